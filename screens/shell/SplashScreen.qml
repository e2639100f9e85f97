// Shown while the start-up sequence runs: a spinning ring over "Carregando...".
import QtQuick
import Tarvio

Item {
    Column {
        anchors.centerIn: parent
        spacing: 16
        Spinner {
            size: "lg"
            anchors.horizontalCenter: parent.horizontalCenter
        }
        Text {
            text: "Carregando..."
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: 14
            anchors.horizontalCenter: parent.horizontalCenter
        }
    }
}
