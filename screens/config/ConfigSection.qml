// A section of the configuration screen: an icon and a heading (with an optional note), then its fields.
// API: ConfigSection { title: "Empresa"; icon: "building"; note: "(opcional)"; ...fields... }
import QtQuick
import QtQuick.Layouts
import Tarvio

ColumnLayout {
    id: root
    property string title
    property string icon
    property string note
    default property alias content: body.data

    Layout.fillWidth: true
    spacing: 14

    RowLayout {
        spacing: 10
        Layout.fillWidth: true
        Rectangle {
            width: 30; height: 30; radius: 8
            color: ConfigPalette.accentSubtle
            Icon { anchors.centerIn: parent; name: root.icon; color: ConfigPalette.accentText; size: 16 }
        }
        Text {
            text: root.title
            color: ConfigPalette.text
            font.family: ConfigPalette.fontFamily
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
        Text {
            visible: root.note.length > 0
            text: root.note
            color: ConfigPalette.text40
            font.family: ConfigPalette.fontFamily
            font.pixelSize: 12
            Layout.fillWidth: true
            elide: Text.ElideRight
        }
        Item { Layout.fillWidth: true; visible: root.note.length === 0 }
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: body.implicitHeight + 36
        radius: 14
        color: ConfigPalette.surface
        border.width: 1
        border.color: ConfigPalette.border
        ColumnLayout {
            id: body
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 18
            spacing: 16
        }
    }
}
