// A row that turns one setting on and off: a check box (green when on), a title and a description;
// with `switchStyle` an on/off switch at the right instead.
// API: ConfigToggleRow { title; descricao; checked: vm.autoVale; onToggled: vm.autoVale = !vm.autoVale }
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

B.AbstractButton {
    id: root
    property string title
    property string descricao
    property string iconName
    property bool switchStyle: false
    Accessible.onPressAction: if (enabled) clicked()
    checked: false
    signal toggledByUser()

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    Layout.fillWidth: true
    implicitHeight: row.implicitHeight + 22
    Accessible.name: title
    Accessible.description: descricao
    Accessible.role: root.switchStyle ? Accessible.Button : Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: checked

    HoverHandler { cursorShape: Qt.PointingHandCursor }
    onClicked: root.toggledByUser()

    background: Rectangle {
        radius: 12
        color: root.hovered ? ConfigPalette.hover : ConfigPalette.field
        border.width: 1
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
        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            spacing: 12
            Rectangle { // check box
                visible: !root.switchStyle
                width: 20; height: 20; radius: 6
                color: root.checked ? ConfigPalette.green : "transparent"
                border.width: root.checked ? 0 : 2
                border.color: ConfigPalette.borderStrong
                Icon { anchors.centerIn: parent; visible: root.checked; name: "check"; color: "#ffffff"; size: 14 }
            }
            Icon {
                visible: root.iconName.length > 0
                name: root.iconName
                color: ConfigPalette.text60
                size: 18
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Text {
                    text: root.title
                    color: ConfigPalette.text
                    font.family: ConfigPalette.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                }
                Text {
                    text: root.descricao
                    color: ConfigPalette.text40
                    font.family: ConfigPalette.fontFamily
                    font.pixelSize: 12
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                }
            }
            Rectangle { // on/off switch
                visible: root.switchStyle
                width: 42; height: 24; radius: 12
                color: root.checked ? ConfigPalette.green : ConfigPalette.borderStrong
                Rectangle {
                    width: 18; height: 18; radius: 9
                    y: 3
                    x: root.checked ? parent.width - width - 3 : 3
                    color: "#ffffff"
                    Behavior on x { NumberAnimation { duration: 120 } }
                }
            }
        }
    }
}
