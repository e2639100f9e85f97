import QtQuick

Window {
    width: 1280
    height: 800
    visibility: Window.Maximized
    visible: true
    color: "#0f1115"
    Text { anchors.centerIn: parent; text: "Tarvio"; color: "white"; font.pixelSize: 28 }
}
