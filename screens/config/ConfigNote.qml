// A field's small upper-case caption, with an optional icon.
// API: ConfigNote { text: "Porta"; icon: "hash" }
import QtQuick
import QtQuick.Layouts
import Tarvio

RowLayout {
    id: root
    property string text
    property string icon
    spacing: 6
    Icon {
        visible: root.icon.length > 0
        name: root.icon
        color: ConfigPalette.text40
        size: 12
    }
    Text {
        text: root.text.toUpperCase()
        color: ConfigPalette.text60
        font.family: ConfigPalette.fontFamily
        font.pixelSize: 11
        font.weight: Font.DemiBold
        font.letterSpacing: 0.6
    }
}
