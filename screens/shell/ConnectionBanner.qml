// The strip across the top while the server connection is lost (shown only over the sale layouts).
// API: ConnectionBanner { text: ...; color: ... }   white 13 px medium text, padded 6 px / 12 px.
import QtQuick
import Tarvio

Rectangle {
    id: root
    property alias text: label.text
    implicitHeight: label.implicitHeight + 12
    Text {
        id: label
        objectName: "bannerText"
        anchors.fill: parent
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: "#ffffff"
        font.family: Theme.fontFamily
        font.pixelSize: 13
        font.weight: Font.Medium
        elide: Text.ElideRight
    }
}
