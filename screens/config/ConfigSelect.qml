// A choice (drop-down) in the configuration screen's fixed colours; entries are {value, label} maps.
// API: ConfigSelect { label: "Modelo"; model: vm.modelos; currentIndex: ...; onActivated: (i) => ...;
//                     onFocused: ... }
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

ColumnLayout {
    id: root
    property string label
    property string icon
    property alias model: box.model
    property alias currentIndex: box.currentIndex
    property alias box: box
    signal activated(int index)
    signal focused()

    spacing: 6
    Layout.fillWidth: true

    ConfigNote { text: root.label; icon: root.icon }

    B.ComboBox {
        id: box
        objectName: "box"
        Layout.fillWidth: true
        implicitHeight: 44
        textRole: "label"
        valueRole: "value"
        focusPolicy: Qt.StrongFocus
        font.family: ConfigPalette.fontFamily
        font.pixelSize: 14
        Accessible.name: root.label
        onActivated: (index) => root.activated(index)
        onActiveFocusChanged: if (activeFocus) root.focused()

        background: Rectangle {
            radius: 10
            color: box.hovered ? ConfigPalette.hover : ConfigPalette.field
            border.width: 1
            border.color: box.activeFocus ? ConfigPalette.accent : ConfigPalette.border
        }
        contentItem: Text {
            leftPadding: 12
            rightPadding: box.indicator.width + 8
            text: box.displayText
            color: box.currentIndex > 0 || box.currentIndex === 0 && String(box.currentValue).length > 0
                   ? ConfigPalette.text : ConfigPalette.text40
            font: box.font
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        indicator: Icon {
            x: box.width - width - 12
            y: (box.height - height) / 2
            name: "chevron-right"
            rotation: 90
            color: ConfigPalette.text40
            size: 16
        }
        delegate: B.ItemDelegate {
            id: entry
            required property var modelData
            required property int index
            width: ListView.view ? ListView.view.width : 200
            height: 38
            highlighted: box.highlightedIndex === index
            Accessible.name: modelData.label
            contentItem: Text {
                text: entry.modelData.label
                color: entry.index === box.currentIndex ? ConfigPalette.accentText : ConfigPalette.text80
                font.family: ConfigPalette.fontFamily
                font.pixelSize: 14
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            background: Rectangle {
                color: entry.highlighted ? ConfigPalette.hover : "transparent"
                radius: 6
            }
        }
        popup: B.Popup {
            y: box.height + 4
            width: box.width
            implicitHeight: Math.min(contentItem.implicitHeight + 12, 320)
            padding: 6
            contentItem: ListView {
                clip: true
                implicitHeight: contentHeight
                model: box.popup.visible ? box.delegateModel : null
                currentIndex: box.highlightedIndex
            }
            background: Rectangle {
                radius: 10
                color: "#17172a"
                border.width: 1
                border.color: ConfigPalette.borderStrong
            }
        }
    }
}
