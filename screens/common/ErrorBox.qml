// An error text in a red box with an alert icon (inside forms and cards).
// API: ErrorBox { text: vm.error }   (hidden while text is empty)
import QtQuick
import QtQuick.Layouts
import Tarvio

Rectangle {
    id: root
    property string text
    visible: text.length > 0
    implicitHeight: row.implicitHeight + 20
    implicitWidth: row.implicitWidth + 24
    radius: 10
    color: Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.12)
    border.width: 1
    border.color: Qt.rgba(Theme.danger.r, Theme.danger.g, Theme.danger.b, 0.35)
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 10
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 10
        Icon { name: "alert-circle"; color: Theme.danger; size: 18; Layout.alignment: Qt.AlignTop }
        Text {
            objectName: "errorText"
            text: root.text
            color: Theme.danger
            font.family: Theme.fontFamily
            font.pixelSize: 13
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}
