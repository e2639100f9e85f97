// The login screen: user and password, plus the connection fields when the connection is not known.
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tarvio

Item {
    id: root
    signal openConfig()
    property alias viewModel: vm

    LoginViewModel {
        id: vm
        context: AppContext
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 384)
        spacing: 20

        ColumnLayout { // brand
            Layout.alignment: Qt.AlignHCenter
            spacing: 10
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 64; height: 64; radius: 18
                color: Theme.accentSubtle
                border.width: 1
                border.color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.35)
                Icon { anchors.centerIn: parent; name: "shopping-cart"; color: Theme.accent; size: 32 }
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Tarvio"
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 28
                font.weight: Font.Bold
            }
            Rectangle { // company pill
                objectName: "companyPill"
                Layout.alignment: Qt.AlignHCenter
                visible: vm.companyLabel.length > 0
                implicitHeight: 28
                implicitWidth: pillRow.implicitWidth + 24
                radius: 14
                color: Theme.bgElevated
                border.width: 1
                border.color: Theme.border
                Row {
                    id: pillRow
                    anchors.centerIn: parent
                    spacing: 6
                    Icon { name: "building"; size: 14; color: Theme.textSecondary; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        text: vm.companyLabel
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        font.weight: Font.Medium
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }

        Card {
            Layout.fillWidth: true
            ColumnLayout {
                anchors.left: parent.left
                anchors.right: parent.right
                spacing: 14

                // The connection fields exist only while the station has no token file: a station that
                // has one (the usual case) builds and lays out none of them.
                Loader {
                    objectName: "conexaoCampos"
                    Layout.fillWidth: true
                    active: !vm.preset
                    visible: active
                    sourceComponent: ColumnLayout {
                        spacing: 14
                        RowLayout {
                            spacing: 10
                            Layout.fillWidth: true
                            Input {
                                objectName: "servidorInput"
                                Layout.fillWidth: true
                                label: "Servidor"
                                placeholder: "localhost"
                                prefixIcon: "server"
                                text: vm.servidor
                                field.onTextEdited: vm.servidor = field.text
                            }
                            Input {
                                objectName: "portaInput"
                                Layout.fillWidth: false
                                Layout.preferredWidth: 96
                                label: "Porta"
                                placeholder: "4567"
                                text: vm.porta
                                field.inputMethodHints: Qt.ImhDigitsOnly
                                field.onTextEdited: vm.porta = field.text
                            }
                        }
                        RowLayout {
                            spacing: 10
                            Layout.fillWidth: true
                            Input {
                                objectName: "empresaInput"
                                Layout.fillWidth: true
                                label: "Empresa"
                                placeholder: "Nome da empresa"
                                prefixIcon: "building"
                                text: vm.empresa
                                field.onTextEdited: vm.empresa = field.text
                            }
                            Input {
                                objectName: "codempInput"
                                Layout.fillWidth: false
                                Layout.preferredWidth: 96
                                label: "Cód. Emp"
                                placeholder: "1"
                                text: vm.codemp
                                field.inputMethodHints: Qt.ImhDigitsOnly
                                field.onTextEdited: vm.codemp = field.text
                            }
                        }
                    }
                }

                Input {
                    objectName: "usuarioInput"
                    Layout.fillWidth: true
                    label: "Usuário"
                    placeholder: "Digite seu usuário"
                    prefixIcon: "user"
                    suffixText: vm.showLastLoginHint ? "último acesso" : ""
                    text: vm.usuario
                    field.onTextEdited: vm.usuario = field.text
                    // It comes filled with the last user: typing another name replaces it instead of
                    // appending to it. Selected after the press that gave the focus has placed the cursor,
                    // and only if nothing was typed meanwhile (a fast typist's first letters stay).
                    field.onActiveFocusChanged: {
                        if (!field.activeFocus)
                            return
                        const antes = field.text
                        Qt.callLater(() => { if (field.activeFocus && field.text === antes) field.selectAll() })
                    }
                    onAccepted: vm.entrar()
                }
                Input {
                    objectName: "senhaInput"
                    Layout.fillWidth: true
                    label: "Senha"
                    placeholder: "Digite sua senha"
                    prefixIcon: "lock"
                    echoMode: TextInput.Password
                    text: vm.senha
                    field.onTextEdited: vm.senha = field.text
                    onAccepted: vm.entrar()
                }

                ErrorBox {
                    objectName: "loginError"
                    Layout.fillWidth: true
                    text: vm.error
                }

                Button {
                    objectName: "entrarButton"
                    text: "Entrar"
                    variant: "primary"
                    size: "lg"
                    fullWidth: true
                    loading: vm.busy
                    onClicked: vm.entrar()
                }
            }
        }

        Text {
            objectName: "hostLine"
            Layout.alignment: Qt.AlignHCenter
            visible: vm.preset
            text: vm.hostLine
            color: Theme.textMuted
            font.family: Theme.fontFamily
            font.pixelSize: 12
        }

        Button {
            id: configButton
            objectName: "configButton"
            Layout.alignment: Qt.AlignHCenter
            text: "Configurações"
            iconName: "settings"
            variant: "ghost"
            size: "sm"
            T.ToolTip.visible: hovered
            T.ToolTip.text: "Configurações de conexão"
            T.ToolTip.delay: 500
            onClicked: root.openConfig()
        }
    }
}
