import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A login form of stock Qt Quick Controls: what any touch front end of this kind loads before its first
// frame, so the terminal's start-up can be told apart from the toolkit's.
Window {
    width: 1280
    height: 800
    visibility: Window.Maximized
    visible: true
    color: "#0f1115"
    ColumnLayout {
        anchors.centerIn: parent
        width: 360
        spacing: 12
        Text { text: "Tarvio"; color: "white"; font.pixelSize: 28; Layout.alignment: Qt.AlignHCenter }
        TextField { objectName: "usuarioInput"; placeholderText: "Usuário"; Layout.fillWidth: true }
        TextField { placeholderText: "Senha"; echoMode: TextInput.Password; Layout.fillWidth: true }
        Button { text: "Entrar"; Layout.fillWidth: true }
    }
}
