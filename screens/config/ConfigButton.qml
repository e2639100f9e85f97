// A push button in the configuration screen's fixed colours.
// API: ConfigButton { text: "Salvar"; iconName: "check"; variant: "primary" | "secondary" | "ghost";
//                     loading: vm.busy; onClicked: ... }
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

B.AbstractButton {
    id: root
    property string variant: "secondary"
    property string iconName
    property bool loading: false
    readonly property color textColor: variant === "primary" ? "#ffffff"
                                     : variant === "ghost" ? ConfigPalette.text60 : ConfigPalette.text80

    enabled: !loading
    opacity: enabled ? 1.0 : 0.4
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitHeight: 42
    implicitWidth: row.implicitWidth + 32
    Accessible.name: text
    Accessible.onPressAction: if (enabled) clicked()

    HoverHandler { cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ForbiddenCursor }

    background: Rectangle {
        radius: 10
        color: root.variant === "primary" ? (root.down || root.hovered ? ConfigPalette.accentHover : ConfigPalette.accent)
             : root.variant === "ghost" ? (root.down || root.hovered ? ConfigPalette.hover : "transparent")
             : (root.down || root.hovered ? ConfigPalette.hover : ConfigPalette.field)
        border.width: root.variant === "secondary" ? 1 : 0
        border.color: ConfigPalette.border
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 3
            color: "transparent"
            border.width: 2
            border.color: ConfigPalette.accent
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
            Icon {
                name: root.iconName
                visible: name.length > 0 && !root.loading
                color: root.textColor
                size: 16
                anchors.verticalCenter: parent.verticalCenter
            }
            Icon { // turning while busy
                name: "config/icons/rotate"
                visible: root.loading
                color: root.textColor
                size: 16
                anchors.verticalCenter: parent.verticalCenter
                RotationAnimator on rotation {
                    from: 0; to: 360; duration: 900
                    loops: Animation.Infinite
                    running: root.loading
                }
            }
            Text {
                text: root.text
                color: root.textColor
                font.family: ConfigPalette.fontFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
