// A choice button of the configuration screen: highlighted with a check mark while chosen.
// API: ConfigOption { title: "80 mm"; lines: ["Padrão balcão"]; iconName: "..." or emoji: "✂️";
//                    inline: false; selected: vm.largura === "80mm"; onClicked: ... }
//   inline  icon, title and the first line on one row (full-width rows); otherwise stacked.
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

B.AbstractButton {
    id: root
    property string title
    property var lines: []
    property string iconName
    property string emoji
    property bool inline: false
    property bool selected: false
    Accessible.onPressAction: if (enabled) clicked()

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Layout.fillWidth: true
    implicitHeight: (inline ? inlineRow.implicitHeight : stacked.implicitHeight) + 24
    implicitWidth: 160
    Accessible.name: title + (lines.length > 0 ? ", " + lines.join(", ") : "")
    Accessible.role: Accessible.RadioButton
    Accessible.checkable: true
    Accessible.checked: selected

    HoverHandler { cursorShape: Qt.PointingHandCursor }

    background: Rectangle {
        radius: 12
        color: root.selected ? ConfigPalette.accentSubtle : root.hovered ? ConfigPalette.hover : ConfigPalette.field
        border.width: root.selected ? 2 : 1
        border.color: root.selected ? ConfigPalette.accent : ConfigPalette.border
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
        RowLayout { // full-width row: icon, label, description, check
            id: inlineRow
            visible: root.inline
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 12
            Icon {
                visible: root.iconName.length > 0
                name: root.iconName
                color: root.selected ? ConfigPalette.accentText : ConfigPalette.text60
                size: 20
            }
            Text {
                text: root.title
                color: ConfigPalette.text
                font.family: ConfigPalette.fontFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            Text {
                text: root.lines.length > 0 ? root.lines[0] : ""
                color: ConfigPalette.text40
                font.family: ConfigPalette.fontFamily
                font.pixelSize: 12
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Icon {
                visible: root.selected
                name: "check"
                color: ConfigPalette.accentText
                size: 18
            }
        }

        ColumnLayout { // stacked: emoji or icon, title, lines
            id: stacked
            visible: !root.inline
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 3
            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                Text {
                    visible: root.emoji.length > 0
                    text: root.emoji
                    font.pixelSize: 18
                }
                Icon {
                    visible: root.iconName.length > 0
                    name: root.iconName
                    color: root.selected ? ConfigPalette.accentText : ConfigPalette.text60
                    size: 18
                }
                Text {
                    text: root.title
                    color: ConfigPalette.text
                    font.family: ConfigPalette.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                }
                Icon {
                    visible: root.selected
                    name: "check"
                    color: ConfigPalette.accentText
                    size: 16
                }
            }
            Repeater {
                model: root.lines
                Text {
                    required property string modelData
                    text: modelData
                    color: ConfigPalette.text40
                    font.family: ConfigPalette.fontFamily
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                }
            }
        }
    }
}
