// One theme's button: a small sample in the theme's preview colours, its label and description.
// API: ThemeOption { label; descricao; fundo; superficie; destaque; texto; selected; onClicked }
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

B.AbstractButton {
    id: root
    property string label
    property string descricao
    property color fundo
    property color superficie
    property color destaque
    property color texto
    property bool selected: false
    Accessible.onPressAction: if (enabled) clicked()

    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    padding: 12
    Layout.fillWidth: true
    Layout.preferredWidth: 1 // equal thirds
    implicitHeight: column.implicitHeight + 24
    Accessible.name: label + ", " + descricao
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
        ColumnLayout {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            spacing: 8

            Rectangle { // the sample
                objectName: "sample"
                Layout.fillWidth: true
                implicitHeight: 40
                radius: 6
                color: root.fundo
                border.width: 1
                border.color: ConfigPalette.border
                clip: true
                Rectangle { // surface strip
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 1
                    height: 14
                    color: root.superficie
                    Rectangle { // text bar
                        anchors.left: parent.left
                        anchors.leftMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width * 0.45
                        height: 4
                        radius: 2
                        color: root.texto
                        opacity: 0.3
                    }
                    Rectangle { // accent square
                        anchors.right: parent.right
                        anchors.rightMargin: 6
                        anchors.verticalCenter: parent.verticalCenter
                        width: 8; height: 8; radius: 2
                        color: root.destaque
                    }
                }
                Rectangle { // accent dot
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: 6
                    width: 8; height: 8; radius: 4
                    color: root.destaque
                }
            }

            RowLayout {
                spacing: 6
                Layout.fillWidth: true
                Text {
                    text: root.label
                    color: ConfigPalette.text
                    font.family: ConfigPalette.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    Layout.fillWidth: true
                }
                Icon {
                    visible: root.selected
                    name: "check"
                    color: ConfigPalette.accentText
                    size: 16
                }
            }
            Text {
                text: root.descricao
                color: ConfigPalette.text40
                font.family: ConfigPalette.fontFamily
                font.pixelSize: 11
                wrapMode: Text.WordWrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }
}
