// Stands in for a screen this build does not include yet, with the ways out of it.
import QtQuick
import QtQuick.Layouts
import Tarvio

Item {
    id: root
    readonly property var shell: AppContext.shell
    readonly property bool isConfig: shell.screen === "config"
    signal back()
    signal leave()
    signal openConfig()

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        spacing: 16
        Icon { name: "info"; size: 40; color: Theme.textMuted; Layout.alignment: Qt.AlignHCenter }
        Text {
            text: root.shell.screenTitle
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 22
            font.weight: Font.DemiBold
            Layout.alignment: Qt.AlignHCenter
        }
        Text {
            text: "Esta tela não está disponível nesta versão do Tarvio."
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: 14
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            Button {
                objectName: "backButton"
                visible: root.isConfig
                text: "Voltar"
                iconName: "chevron-left"
                size: "lg"
                onClicked: root.back()
            }
            Button {
                visible: !root.isConfig
                text: "Configurações"
                iconName: "settings"
                size: "lg"
                onClicked: root.openConfig()
            }
            Button {
                objectName: "leaveButton"
                visible: !root.isConfig
                text: "Sair"
                iconName: "log-out"
                variant: "danger"
                size: "lg"
                onClicked: root.leave()
            }
        }
    }
}
