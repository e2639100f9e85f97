// "Controle de Caixa": the register's balance as the server computes it, its make-up and the recent
// movements, in a 320 px column that slides in from the right edge; entries and withdrawals from it.
// Drops into any screen over its whole area:
//   CashBalancePanel { anchors.fill: parent; open: caixaAberto; onClose: caixaAberto = false }
//   It takes the application's services from AppContext. The balance
//   held stays between openings for as long as the panel exists; each opening reads it again.
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

Item {
    id: root
    property bool open: false
    readonly property alias viewModel: vm
    // The movement dialog while it is open (tests and tools), else null.
    readonly property alias dialogo: movimento.item
    signal close()

    // 0 shown, 1 hidden beyond the right edge; only opening and closing animate, never a resize.
    property real recuo: open ? 0 : 1
    Behavior on recuo { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
    visible: open || recuo < 1

    CashBalancePanelViewModel {
        id: vm
        context: AppContext
        aberto: root.open
    }

    function cor(chave) {
        switch (chave) {
        case "emerald": return Theme.hues.emerald400
        case "blue": return Theme.hues.blue400
        case "red": return Theme.hues.red400
        case "primary": return Theme.textPrimary
        default: return Theme.textMuted
        }
    }

    // The rest of the window, dimmed; a touch there closes the panel.
    Rectangle {
        objectName: "fundoCaixa"
        anchors.fill: parent
        color: "#a6000000"
        opacity: 1 - root.recuo
        MouseArea { anchors.fill: parent; enabled: root.open; onClicked: root.close() }
    }

    Rectangle {
        id: painel
        objectName: "painelCaixa"
        width: 320
        height: parent.height
        x: root.width - width * (1 - root.recuo)
        color: Theme.bgSurface
        Rectangle { anchors.left: parent.left; width: 1; height: parent.height; color: Theme.border }
        MouseArea { anchors.fill: parent } // touches inside the panel never reach the backdrop

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            // ---- Header ----
            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 60
                Layout.leftMargin: 16
                Layout.rightMargin: 10
                spacing: 10
                Icon { name: "wallet"; size: 20; color: Theme.accent }
                Text {
                    Layout.fillWidth: true
                    text: "Controle de Caixa"
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                    font.bold: true
                    elide: Text.ElideRight
                }
                B.AbstractButton {
                    id: atualizar
                    objectName: "atualizarCaixa"
                    Accessible.onPressAction: if (enabled) clicked()
                    implicitWidth: 36; implicitHeight: 36
                    enabled: !vm.carregando
                    focusPolicy: Qt.NoFocus
                    hoverEnabled: true
                    Accessible.name: "Atualizar saldo"
                    onClicked: vm.carregar()
                    background: Rectangle { radius: 18; color: atualizar.hovered ? Theme.bgOverlay : "transparent" }
                    contentItem: Item {
                        Icon {
                            id: girando
                            anchors.centerIn: parent
                            name: "refresh"
                            size: 17
                            color: Theme.textSecondary
                            opacity: atualizar.enabled ? 1 : 0.5
                            RotationAnimator on rotation {
                                from: 0; to: 360; duration: 900
                                loops: Animation.Infinite
                                running: vm.carregando
                                onRunningChanged: if (!running) girando.rotation = 0
                            }
                        }
                    }
                }
                B.AbstractButton {
                    id: fechar
                    objectName: "fecharCaixa"
                    Accessible.onPressAction: if (enabled) clicked()
                    implicitWidth: 36; implicitHeight: 36
                    focusPolicy: Qt.NoFocus
                    hoverEnabled: true
                    Accessible.name: "Fechar"
                    onClicked: root.close()
                    background: Rectangle { radius: 18; color: fechar.hovered ? Theme.bgOverlay : "transparent" }
                    contentItem: Item { Icon { anchors.centerIn: parent; name: "x"; size: 17; color: Theme.textMuted } }
                }
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: Theme.borderSubtle }

            // ---- Body ----
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ColumnLayout {
                    objectName: "carregandoCaixa"
                    anchors.centerIn: parent
                    visible: vm.estado === "carregando"
                    spacing: 12
                    Spinner { Layout.alignment: Qt.AlignHCenter; size: "lg" }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: "Carregando..."
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                    }
                }

                Text {
                    objectName: "caixaNaoEncontrado"
                    anchors.centerIn: parent
                    visible: vm.estado === "vazio"
                    text: "Caixa não encontrado"
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                }

                Flickable {
                    id: corpo
                    objectName: "corpoCaixa"
                    anchors.fill: parent
                    visible: vm.estado === "saldo"
                    clip: true
                    contentWidth: width
                    contentHeight: conteudo.implicitHeight + 32
                    boundsBehavior: Flickable.StopAtBounds
                    B.ScrollBar.vertical: ThinScrollBar {}

                    ColumnLayout {
                        id: conteudo
                        x: 16
                        y: 16
                        width: corpo.width - 32
                        spacing: 16

                        // Balance tile.
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: tile.implicitHeight + 32
                            radius: 14
                            color: Theme.bgElevated
                            border.width: 1
                            border.color: Theme.border
                            ColumnLayout {
                                id: tile
                                anchors.left: parent.left
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                anchors.margins: 16
                                spacing: 4
                                Text {
                                    objectName: "abertoEm"
                                    visible: vm.aberturaTexto !== ""
                                    text: vm.aberturaTexto
                                    color: Theme.textMuted
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 11
                                }
                                Text {
                                    text: "Saldo atual"
                                    color: Theme.textSecondary
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 13
                                }
                                Text {
                                    objectName: "saldoAtual"
                                    Layout.fillWidth: true
                                    text: vm.saldoTexto
                                    color: vm.saldoNegativo ? Theme.hues.red400 : Theme.hues.emerald400
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 30
                                    font.bold: true
                                    fontSizeMode: Text.HorizontalFit
                                    minimumPixelSize: 18
                                }
                            }
                        }

                        // Make-up of the balance.
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 8
                            Text {
                                text: "Composição"
                                color: Theme.textSecondary
                                font.family: Theme.fontFamily
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                            }
                            Repeater {
                                model: vm.composicao
                                delegate: RowLayout {
                                    required property var modelData
                                    Layout.fillWidth: true
                                    spacing: 8
                                    Text {
                                        Layout.fillWidth: true
                                        text: modelData.rotulo
                                        color: Theme.textSecondary
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 13
                                    }
                                    Text {
                                        objectName: "composicao" + modelData.rotulo
                                        text: modelData.texto
                                        color: root.cor(modelData.cor)
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 13
                                        font.weight: Font.DemiBold
                                    }
                                }
                            }
                        }

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 10
                            CashTintButton {
                                objectName: "botaoEntrada"
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                text: "Entrada"
                                iconName: "cashpanel/icons/arrow-up-right"
                                cor: Theme.hues.blue400
                                onClicked: vm.abrirMovimento("entrada")
                            }
                            CashTintButton {
                                objectName: "botaoSangria"
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                text: "Sangria"
                                iconName: "cashpanel/icons/arrow-down-left"
                                cor: Theme.hues.red400
                                onClicked: vm.abrirMovimento("sangria")
                            }
                        }

                        // The register report: the back office's balance and this terminal's sales.
                        Button {
                            objectName: "imprimirLeituraX"
                            Layout.fillWidth: true
                            fullWidth: true
                            text: "Imprimir leitura X"
                            iconName: "printer"
                            loading: vm.imprimindoLeitura
                            onClicked: vm.imprimirLeituraX()
                        }

                        // Recent movements, in the server's order.
                        ColumnLayout {
                            objectName: "movimentosRecentes"
                            Layout.fillWidth: true
                            visible: vm.movimentos.length > 0
                            spacing: 6
                            Text {
                                text: "Movimentos recentes"
                                color: Theme.textSecondary
                                font.family: Theme.fontFamily
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                            }
                            Repeater {
                                model: vm.movimentos
                                delegate: Rectangle {
                                    required property var modelData
                                    objectName: "movimento"
                                    Layout.fillWidth: true
                                    implicitHeight: 50
                                    radius: 10
                                    color: Theme.bgElevated
                                    RowLayout {
                                        anchors.fill: parent
                                        anchors.leftMargin: 10
                                        anchors.rightMargin: 12
                                        spacing: 10
                                        Rectangle {
                                            implicitWidth: 30; implicitHeight: 30
                                            radius: 15
                                            readonly property color tom: root.cor(modelData.cor)
                                            color: modelData.icone !== "" ? Qt.rgba(tom.r, tom.g, tom.b, 0.15) : "transparent"
                                            Icon {
                                                anchors.centerIn: parent
                                                visible: modelData.icone !== ""
                                                name: modelData.icone
                                                size: 16
                                                color: parent.tom
                                            }
                                        }
                                        ColumnLayout {
                                            Layout.fillWidth: true
                                            spacing: 1
                                            Text {
                                                Layout.fillWidth: true
                                                text: modelData.historico
                                                color: Theme.textPrimary
                                                font.family: Theme.fontFamily
                                                font.pixelSize: 13
                                                elide: Text.ElideRight
                                                maximumLineCount: 1
                                            }
                                            Text {
                                                text: modelData.hora
                                                color: Theme.textMuted
                                                font.family: Theme.fontFamily
                                                font.pixelSize: 11
                                            }
                                        }
                                        Text {
                                            objectName: "valorMovimentoLinha"
                                            text: modelData.valorTexto
                                            color: root.cor(modelData.corValor)
                                            font.family: Theme.fontFamily
                                            font.pixelSize: 13
                                            font.weight: Font.DemiBold
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // Made afresh each time a kind is chosen: the fields start empty.
    Loader {
        id: movimento
        anchors.fill: parent
        active: vm.tipoMovimento !== ""
        sourceComponent: CashMovementDialog {
            objectName: "dialogoMovimento"
            focus: true
            tipo: vm.tipoMovimento
            ocupado: vm.registrando
            onConfirmado: (centavos, historico) => vm.registrar(vm.tipoMovimento, centavos, historico)
            onFechado: vm.fecharMovimento()
        }
    }

    // A movement's answer was lost: the balance is read back before "Confirmar" may record anything.
    OutcomeBanner { visible: root.open && ativo; conferencia: vm.conferencia }
}
