// One register in the selection list: icon tile, name, "Caixa #cod", the "último usado" badge and the
// "Aberto"/"Fechado" pill.
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

B.AbstractButton {
    id: root
    property int cod
    property string nome
    property bool aberto
    property bool ultimo
    property bool choosing
    objectName: "caixa_" + cod
    Accessible.onPressAction: if (enabled) clicked()
    Accessible.name: nome + ", " + (aberto ? "Aberto" : "Fechado")
    // Compact enough for six registers under the header at the terminal's 800 px height.
    implicitHeight: 64
    hoverEnabled: true
    opacity: enabled || choosing ? 1.0 : 0.4

    readonly property color emerald: Theme.hues.emerald400
    readonly property color tint: ultimo ? Theme.accent : aberto ? emerald : Theme.textSecondary

    background: Rectangle {
        radius: 12
        color: root.down ? Theme.bgOverlay
             : root.aberto ? Qt.rgba(root.emerald.r, root.emerald.g, root.emerald.b, root.hovered ? 0.12 : 0.07)
             : root.hovered ? Theme.bgOverlay : Theme.bgElevated
        border.width: root.ultimo ? 2 : 1
        border.color: root.ultimo ? Theme.accent
                    : root.aberto ? Qt.rgba(root.emerald.r, root.emerald.g, root.emerald.b, 0.35)
                    : Theme.border
        Rectangle { // the accent ring of the last used register
            visible: root.ultimo
            anchors.fill: parent
            anchors.margins: -4
            radius: parent.radius + 4
            color: "transparent"
            border.width: 3
            border.color: Theme.accentSubtle
        }
    }

    contentItem: RowLayout {
        spacing: 14
        Rectangle { // icon tile
            Layout.leftMargin: 14
            width: 40; height: 40; radius: 10
            color: Qt.rgba(root.tint.r, root.tint.g, root.tint.b, 0.14)
            Icon {
                anchors.centerIn: parent
                visible: !root.choosing
                name: root.ultimo ? "history" : "monitor"
                color: root.tint
                size: 22
            }
            Spinner {
                anchors.centerIn: parent
                visible: root.choosing
                size: "sm"
                color: root.tint
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                text: root.nome
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 15
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            RowLayout {
                spacing: 8
                Text {
                    text: "Caixa #" + root.cod
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
                Rectangle {
                    objectName: "ultimoBadge"
                    visible: root.ultimo
                    implicitHeight: 20
                    implicitWidth: badgeRow.implicitWidth + 12
                    radius: 10
                    color: Theme.accentSubtle
                    Row {
                        id: badgeRow
                        anchors.centerIn: parent
                        spacing: 4
                        Icon { name: "history"; size: 11; color: Theme.accent; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            text: "último usado"
                            color: Theme.accent
                            font.family: Theme.fontFamily
                            font.pixelSize: 11
                            font.weight: Font.Medium
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }
        }
        Rectangle { // open/closed pill
            objectName: "statusPill"
            Layout.rightMargin: 14
            implicitHeight: 24
            implicitWidth: pillRow.implicitWidth + 16
            radius: 12
            readonly property color pillColour: root.aberto ? root.emerald : Theme.textMuted
            color: Qt.rgba(pillColour.r, pillColour.g, pillColour.b, 0.14)
            Row {
                id: pillRow
                anchors.centerIn: parent
                spacing: 6
                Rectangle { width: 7; height: 7; radius: 3.5; color: parent.parent.pillColour; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    objectName: "statusText"
                    text: root.aberto ? "Aberto" : "Fechado"
                    color: parent.parent.pillColour
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }
    }
}
