// A button tinted with one colour: a light wash of it (or filled with it when `solido`), its icon
// and caption in that colour (white when filled). While `loading` it shows a spinning ring and is disabled.
// API: CashTintButton { text: "Entrada"; iconName: "cashpanel/icons/arrow-up-right"; cor: Theme.hues.blue400;
//                       solido: false; loading: false; onClicked: ... }
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

B.AbstractButton {
    id: root
    property color cor: Theme.accent
    property bool solido: false
    property bool loading: false
    property string iconName
    readonly property color corTexto: solido ? "#ffffff" : cor
    Accessible.onPressAction: if (enabled) clicked()

    enabled: !loading
    opacity: enabled ? 1.0 : 0.6
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitHeight: 44
    implicitWidth: Math.max(44, row.implicitWidth + 28)
    Accessible.name: text

    HoverHandler { cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ForbiddenCursor }

    background: Rectangle {
        radius: 10
        color: root.solido ? (root.down || root.hovered ? Qt.darker(root.cor, 1.12) : root.cor)
                           : Qt.rgba(root.cor.r, root.cor.g, root.cor.b, root.down ? 0.26 : root.hovered ? 0.2 : 0.14)
        border.width: root.solido ? 0 : 1
        border.color: Qt.rgba(root.cor.r, root.cor.g, root.cor.b, 0.35)
        Rectangle { // keyboard focus ring
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 3
            color: "transparent"
            border.width: 2
            border.color: root.cor
            opacity: 0.5
            visible: root.visualFocus
        }
    }

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8
            Spinner {
                size: "sm"
                color: root.corTexto
                visible: root.loading
                anchors.verticalCenter: parent.verticalCenter
            }
            Icon {
                name: root.iconName
                color: root.corTexto
                size: 18
                visible: root.iconName.length > 0 && !root.loading
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: root.text
                color: root.corTexto
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
