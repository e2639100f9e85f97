// "Selecionar Caixa": the company's cash registers, the open ones and the last used one marked.
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

Item {
    id: root
    signal leave()
    property alias viewModel: vm

    CashRegisterViewModel {
        id: vm
        context: AppContext
        Component.onCompleted: carregar()
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 384)
        height: Math.min(implicitHeight, parent.height - 32)
        spacing: 16

        ColumnLayout { // header
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                width: 56; height: 56; radius: 16
                color: Theme.accentSubtle
                border.width: 1
                border.color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.35)
                Icon { anchors.centerIn: parent; name: "monitor"; color: Theme.accent; size: 30 }
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Selecionar Caixa"
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 24
                font.weight: Font.Bold
            }
            Row {
                Layout.alignment: Qt.AlignHCenter
                spacing: 6
                Icon { name: "building"; size: 14; color: Theme.textSecondary; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    objectName: "empresaText"
                    text: vm.empresa
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    text: "·"
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "usuarioText"
                    text: vm.usuario
                    color: Theme.accent
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }

        Card {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: implicitHeight
            Layout.minimumHeight: 120
            padding: 16

            Item { // one body, sized by the state shown
                id: body
                readonly property bool showError: !vm.loading && vm.error.length > 0 && vm.caixas.length === 0
                readonly property bool showList: !vm.loading && vm.caixas.length > 0
                implicitWidth: 300
                implicitHeight: vm.loading ? loadingColumn.implicitHeight + 40
                              : showError ? errorBox.implicitHeight
                              : showList ? listColumn.implicitHeight : 0
                anchors.fill: parent

                ColumnLayout { // loading
                    id: loadingColumn
                    anchors.centerIn: parent
                    visible: vm.loading
                    spacing: 12
                    Spinner { size: "md"; Layout.alignment: Qt.AlignHCenter }
                    Text {
                        objectName: "loadingText"
                        text: "Carregando caixas..."
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        Layout.alignment: Qt.AlignHCenter
                    }
                }

                ErrorBox {
                    id: errorBox
                    objectName: "caixaError"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: body.showError
                    text: vm.error
                }

                ColumnLayout {
                    id: listColumn
                    anchors.fill: parent
                    visible: body.showList
                    spacing: 10
                    Text {
                        text: "Escolha o caixa que vai trabalhar:"
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                    }
                    ListView {
                        id: list
                        objectName: "caixaList"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        // The margins are outside contentHeight: without them the last card was clipped
                        // and the list scrolled though it had room.
                        readonly property real alturaTotal: contentHeight + topMargin + bottomMargin
                        Layout.preferredHeight: alturaTotal
                        implicitHeight: alturaTotal
                        // Flicks only when the registers do not all fit.
                        interactive: alturaTotal > height + 0.5
                        clip: true
                        spacing: 8
                        topMargin: 4
                        bottomMargin: 4
                        boundsBehavior: Flickable.StopAtBounds
                        model: vm.caixas
                        B.ScrollBar.vertical: ThinScrollBar {}
                        delegate: CashRegisterButton {
                            required property var modelData
                            x: 4
                            width: list.width - 12
                            cod: modelData.cod
                            nome: modelData.nome
                            aberto: modelData.aberto
                            ultimo: modelData.ultimo
                            choosing: vm.choosing === modelData.cod
                            enabled: vm.choosing < 0
                            onClicked: vm.escolher(modelData.cod)
                        }
                    }
                }
            }
        }

        Button {
            objectName: "sairButton"
            Layout.alignment: Qt.AlignHCenter
            text: "Sair"
            iconName: "log-out"
            variant: "ghost"
            size: "sm"
            onClicked: root.leave()
        }
    }
}
