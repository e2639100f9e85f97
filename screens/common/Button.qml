// The push button of every screen.
// API: Button { text: "Entrar"; variant: "primary"; size: "lg"; iconName: "log-out"; loading: vm.busy;
//               fullWidth: true; onClicked: ... }
//   variant  "primary" (accent fill, white text) | "secondary" (default: elevated, bordered) | "ghost"
//            (no background) | "danger" (red tint) | "success" (emerald tint) | "outline" (border only)
//   size     "sm" | "md" (default) | "lg" | "xl"    (heights 32, 40, 48, 60 px: touch targets)
//   loading  disables the button and shows a small spinner before the content
//   fullWidth spans the container (Layout.fillWidth / width: parent.width)
//   disabled buttons are drawn at 40 % opacity.
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tarvio

T.AbstractButton {
    id: root
    property string variant: "secondary"
    property string size: "md"
    property bool loading: false
    property bool fullWidth: false
    property string iconName
    property color textColor: variant === "primary" ? "#ffffff"
                            : variant === "danger" ? Theme.hues.red400
                            : variant === "success" ? Theme.hues.emerald400
                            : variant === "ghost" ? Theme.textSecondary
                            : Theme.textPrimary

    readonly property int buttonHeight: size === "sm" ? 32 : size === "lg" ? 48 : size === "xl" ? 60 : 40
    readonly property int fontPixels: size === "sm" ? 13 : size === "lg" ? 16 : size === "xl" ? 18 : 14
    readonly property int sidePadding: size === "sm" ? 10 : size === "lg" ? 20 : size === "xl" ? 26 : 14

    enabled: !loading
    opacity: enabled ? 1.0 : 0.4
    hoverEnabled: true
    implicitHeight: buttonHeight
    implicitWidth: Math.max(buttonHeight, contentRow.implicitWidth + 2 * sidePadding)
    width: fullWidth && parent ? parent.width : implicitWidth
    Layout.fillWidth: fullWidth
    focusPolicy: Qt.StrongFocus
    Accessible.name: text
    // Qt Quick Controls 6.4 leave the accessible press action unhandled: screen readers and UI
    // automation press through this (every AbstractButton of the screens does the same).
    Accessible.onPressAction: if (enabled) clicked()

    HoverHandler { cursorShape: root.enabled ? Qt.PointingHandCursor : Qt.ForbiddenCursor }

    background: Rectangle {
        radius: 10
        color: {
            switch (root.variant) {
            case "primary": return root.down || root.hovered ? Theme.accentHover : Theme.accent
            case "danger": return Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, root.down ? 0.28 : 0.16)
            case "success": return Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, root.down ? 0.28 : 0.16)
            case "ghost": return root.down || root.hovered ? Theme.bgOverlay : "transparent"
            case "outline": return root.down ? Theme.bgOverlay : "transparent"
            default: return root.down || root.hovered ? Theme.bgOverlay : Theme.bgElevated
            }
        }
        border.width: root.variant === "primary" || root.variant === "ghost" ? 0 : 1
        border.color: root.variant === "danger" ? Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.35)
                    : root.variant === "success" ? Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, 0.35)
                    : Theme.border
        border.pixelAligned: true
        Rectangle { // keyboard focus ring
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 3
            color: "transparent"
            border.width: 2
            border.color: Theme.accent
            opacity: 0.5
            visible: root.visualFocus
        }
    }

    contentItem: Item {
        implicitWidth: contentRow.implicitWidth
        implicitHeight: contentRow.implicitHeight
        Row {
            id: contentRow
            anchors.centerIn: parent
            spacing: 8
            Spinner {
                size: "sm"
                color: root.textColor
                visible: root.loading
                anchors.verticalCenter: parent.verticalCenter
            }
            Icon {
                name: root.iconName
                color: root.textColor
                size: root.fontPixels + 4
                visible: root.iconName.length > 0 && !root.loading
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: root.text
                visible: text.length > 0
                color: root.textColor
                font.family: Theme.fontFamily
                font.pixelSize: root.fontPixels
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
