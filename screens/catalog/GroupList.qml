// The product groups: "Todos", a divider when there are groups, then one row per group. "Todos" and the
// divider stand above the scrolling list, not in a list header: a header scrolls, and one that grew when
// the groups arrived (the divider appearing) was left partly above the list's top, under the row above.
// API: GroupList { grupos: session.grupos; grupoAtivo: session.grupoAtivo; onSelect: (id) => ... }
//   `id` is a group's id, or null for "Todos".
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

Item {
    id: root
    property var grupos: []
    property var grupoAtivo: null
    // How many groups the list shows.
    readonly property alias count: lista.count
    signal select(var id)

    implicitWidth: 160

    component GroupRow: B.AbstractButton {
        id: row
        Accessible.onPressAction: if (enabled) clicked()
        Accessible.name: text
        property bool ativo: false
        property string foto
        property string iconName: "catalog/icons/tag"
        width: parent ? parent.width : implicitWidth
        implicitHeight: 40
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        background: Rectangle {
            radius: 8
            color: row.ativo ? Theme.accentSubtle : row.hovered ? Theme.bgElevated : "transparent"
        }
        contentItem: RowLayout {
            spacing: 10
            Item {
                Layout.leftMargin: 10
                implicitWidth: 20; implicitHeight: 20
                Image {
                    id: pic
                    anchors.fill: parent
                    visible: row.foto !== "" && status === Image.Ready
                    source: row.foto
                    sourceSize: Qt.size(40, 40)
                    asynchronous: true
                    fillMode: Image.PreserveAspectCrop
                    layer.enabled: visible
                }
                Icon {
                    anchors.centerIn: parent
                    visible: !pic.visible
                    name: row.iconName
                    size: 16
                    color: row.ativo ? Theme.accent : Theme.textMuted
                }
            }
            Text {
                Layout.fillWidth: true
                Layout.rightMargin: 8
                text: row.text
                elide: Text.ElideRight
                color: row.ativo ? Theme.accent : Theme.textSecondary
                font.pixelSize: 13
                font.weight: row.ativo ? Font.DemiBold : Font.Normal
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 2
        GroupRow {
            objectName: "grupoTodos"
            Layout.fillWidth: true
            text: "Todos"
            iconName: "catalog/icons/grid"
            ativo: root.grupoAtivo === null || root.grupoAtivo === undefined
            onClicked: root.select(null)
        }
        Rectangle {
            objectName: "divisorGrupos"
            visible: lista.count > 0
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? 9 : 0
            color: "transparent"
            Rectangle { anchors.centerIn: parent; width: parent.width - 16; height: 1; color: Theme.borderSubtle }
        }
        ListView {
            id: lista
            objectName: "listaDeGrupos"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 2
            boundsBehavior: Flickable.StopAtBounds
            model: root.grupos
            B.ScrollBar.vertical: ThinScrollBar {}

            delegate: GroupRow {
                required property var modelData
                text: modelData.nome
                foto: modelData.hasImg ? Fotos.grupoUrl(modelData.img) : ""
                ativo: root.grupoAtivo !== null && root.grupoAtivo !== undefined && root.grupoAtivo === modelData.id
                onClicked: root.select(modelData.id)
            }
        }
    }
}
