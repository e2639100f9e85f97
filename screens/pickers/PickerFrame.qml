// The frame both pickers share: a centred modal at most 448 px wide over a darkened backdrop,
// a header with an icon, a title and ×. Touching the backdrop or × emits `close`.
// API: PickerFrame { title: "Selecionar Cliente"; iconName: "user"; onClose: ...; <content> }
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

FocusScope {
    id: root
    property string title
    property string iconName
    default property alias content: slot.data
    signal close()

    Rectangle {
        anchors.fill: parent
        color: "#a6000000"
        MouseArea { objectName: "fundoPicker"; anchors.fill: parent; onClicked: root.close() }
    }

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(448, parent.width - 32)
        height: Math.min(parent.height - 48, column.implicitHeight)
        radius: 16
        color: Theme.bgSurface
        border.width: 1
        border.color: Theme.border
        clip: true
        MouseArea { anchors.fill: parent }

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 10
                Icon { name: root.iconName; size: 20; color: Theme.accent }
                Text { Layout.fillWidth: true; text: root.title; color: Theme.textPrimary; font.pixelSize: 16; font.bold: true }
                B.AbstractButton {
                    objectName: "fecharPicker"
                    Accessible.onPressAction: if (enabled) clicked()
                    Accessible.name: "Fechar"
                    implicitWidth: 32; implicitHeight: 32
                    focusPolicy: Qt.NoFocus
                    onClicked: root.close()
                    background: Rectangle { radius: 16; color: parent.hovered ? Theme.bgOverlay : "transparent" }
                    contentItem: Icon { name: "x"; size: 16; color: Theme.textMuted }
                }
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.borderSubtle }
            ColumnLayout {
                id: slot
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 10
            }
        }
    }
}
