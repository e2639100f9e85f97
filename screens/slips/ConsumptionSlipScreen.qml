// The consumption-slip screen: the list of the register's open slips, and selling on one of them
// with the catalogue, the cart or the payment column, and the dialogs over it.
// Routed by the shell; `leave()` logs out, `openConfig()` opens the configuration screen.
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

FocusScope {
    id: root
    signal leave()
    signal openConfig()
    property bool configDisponivel: true
    // The transfer dialog is open for "Dividir" (paying part of the slip) rather than "Transferir".
    property bool dividindo: false
    readonly property alias viewModel: vm
    readonly property var session: AppContext.session
    readonly property bool vendendo: vm.modo === "pdv"
    readonly property bool conexaoPerdida: session ? session.connectionLost : false

    focus: true

    ConsumptionSlipViewModel {
        id: vm
        context: AppContext
        Component.onCompleted: iniciar()
    }

    // Ctrl+Q and type-to-search while selling, wherever the focus is; a modal has the keyboard to itself.
    WindowKeys {
        window: root.Window.window
        alvo: vm
        enabled: root.visible && root.vendendo
        modal: itemDialog.visible || renomear.visible || vm.confirmandoCancelamento || vm.finalizador.concluida
    }

    Connections {
        target: vm
        function onTextoParaBusca(texto) {
            if (searchLoader.item)
                searchLoader.item.digitar(texto)
        }
    }

    Rectangle { anchors.fill: parent; color: Theme.bgBase }

    // The company and operator badge at the top of both left columns.
    component Marca: RowLayout {
        spacing: 8
        Rectangle {
            width: 34; height: 34; radius: 8
            color: Theme.accent
            Text { anchors.centerIn: parent; text: "TA"; color: "#ffffff"; font.pixelSize: 13; font.bold: true }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Text {
                Layout.fillWidth: true
                text: root.session ? root.session.empresa : ""
                color: Theme.textPrimary; font.pixelSize: 13; font.bold: true
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                text: root.session ? root.session.usuario : ""
                color: Theme.textMuted; font.pixelSize: 11
                elide: Text.ElideRight
            }
        }
    }

    // ================= The slip list =================
    RowLayout {
        id: lista
        objectName: "modoFichas"
        anchors.fill: parent
        spacing: 0
        visible: !root.vendendo

        Rectangle {
            Layout.preferredWidth: 176
            Layout.fillHeight: true
            color: Theme.bgSurface
            Rectangle { anchors.right: parent.right; width: 1; height: parent.height; color: Theme.border }

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 10
                spacing: 8
                Marca { Layout.fillWidth: true }
                RowLayout {
                    spacing: 6
                    Icon {
                        name: root.conexaoPerdida ? "wifi-off" : "catalog/icons/wifi"
                        size: 14
                        color: root.conexaoPerdida ? Theme.danger : Theme.success
                    }
                    Text {
                        objectName: "estadoConexao"
                        text: root.conexaoPerdida ? "Desconectado" : "Conectado"
                        color: root.conexaoPerdida ? Theme.danger : Theme.success
                        font.pixelSize: 12
                        font.weight: Font.Medium
                    }
                }
                Item { Layout.fillHeight: true }
                Button {
                    objectName: "caixa"
                    text: "Caixa"; iconName: "wallet"; fullWidth: true
                    onClicked: vm.abrirCaixa()
                }
                Button {
                    objectName: "configuracoes"
                    visible: root.configDisponivel
                    text: "Configurações"; iconName: "settings"; fullWidth: true
                    onClicked: root.openConfig()
                }
                Button {
                    objectName: "sair"
                    text: "Sair"; iconName: "log-out"; fullWidth: true; variant: "ghost"
                    onClicked: root.leave()
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 60
                color: Theme.bgSurface
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 10
                    Icon { name: "slips/icons/clipboard-list"; size: 22; color: Theme.accent }
                    Text { text: "Fichas Abertas"; color: Theme.textPrimary; font.pixelSize: 18; font.bold: true }
                    Rectangle {
                        objectName: "contagemFichas"
                        visible: vm.quantidadeFichas > 0
                        radius: 10
                        color: Theme.accentSubtle
                        implicitWidth: contagem.implicitWidth + 14
                        implicitHeight: contagem.implicitHeight + 6
                        Text {
                            id: contagem
                            anchors.centerIn: parent
                            text: vm.quantidadeFichas
                            color: Theme.accent
                            font.pixelSize: 12
                            font.weight: Font.DemiBold
                        }
                    }
                    Item { Layout.fillWidth: true }
                    B.AbstractButton {
                        id: atualizar
                        objectName: "atualizar"
                        Accessible.onPressAction: if (enabled) clicked()
                        text: "Atualizar"
                        enabled: !vm.carregandoLista
                        opacity: enabled ? 1.0 : 0.4
                        hoverEnabled: true
                        focusPolicy: Qt.NoFocus
                        implicitHeight: 40
                        implicitWidth: atualizarConteudo.implicitWidth + 28
                        Accessible.name: text
                        onClicked: vm.carregarFichas(false)
                        background: Rectangle {
                            radius: 10
                            color: atualizar.down || atualizar.hovered ? Theme.bgOverlay : Theme.bgElevated
                            border.width: 1
                            border.color: Theme.border
                        }
                        contentItem: Item {
                            RowLayout {
                                id: atualizarConteudo
                                anchors.centerIn: parent
                                spacing: 8
                                Icon {
                                    id: iconeAtualizar
                                    name: "refresh"; size: 16; color: Theme.textPrimary
                                    RotationAnimator on rotation {
                                        running: vm.carregandoLista
                                        from: 0; to: 360; duration: 900; loops: Animation.Infinite
                                        onRunningChanged: if (!running) iconeAtualizar.rotation = 0
                                    }
                                }
                                Text { text: atualizar.text; color: Theme.textPrimary; font.pixelSize: 14; font.weight: Font.Medium }
                            }
                        }
                    }
                    Button {
                        objectName: "novaFicha"
                        text: "Nova Ficha"; iconName: "plus"; variant: "primary"
                        onClicked: vm.abrirNovaFicha()
                    }
                }
            }

            Item {
                id: corpo
                Layout.fillWidth: true
                Layout.fillHeight: true

                ColumnLayout {
                    objectName: "carregandoFichas"
                    anchors.centerIn: parent
                    visible: vm.carregandoLista && vm.quantidadeFichas === 0
                    spacing: 12
                    Spinner { Layout.alignment: Qt.AlignHCenter }
                    Text { text: "Carregando fichas..."; color: Theme.textSecondary; font.pixelSize: 14 }
                }

                ColumnLayout {
                    objectName: "semFichas"
                    anchors.centerIn: parent
                    visible: !vm.carregandoLista && vm.quantidadeFichas === 0
                    spacing: 10
                    Icon {
                        Layout.alignment: Qt.AlignHCenter
                        name: "slips/icons/clipboard-list"; size: 64; color: Theme.textMuted
                        opacity: 0.6
                    }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: "Nenhuma ficha aberta"
                        color: Theme.textPrimary; font.pixelSize: 18; font.weight: Font.DemiBold
                    }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: "Clique em \"Nova Ficha\" para iniciar"
                        color: Theme.textMuted; font.pixelSize: 13
                    }
                    Button {
                        objectName: "novaFichaVazia"
                        Layout.alignment: Qt.AlignHCenter
                        Layout.topMargin: 6
                        text: "Nova Ficha"; iconName: "plus"; variant: "primary"; size: "lg"
                        onClicked: vm.abrirNovaFicha()
                    }
                }

                GridView {
                    id: grade
                    objectName: "gradeFichas"
                    anchors.fill: parent
                    anchors.margins: 10
                    visible: vm.quantidadeFichas > 0
                    clip: true
                    readonly property int colunas: vm.colunas(root.Window.window ? root.Window.width : root.width)
                    cellWidth: Math.floor(width / colunas)
                    cellHeight: 110 + 12
                    model: vm.fichas
                    boundsBehavior: Flickable.StopAtBounds
                    B.ScrollBar.vertical: ThinScrollBar {}
                    delegate: Item {
                        required property var modelData
                        width: grade.cellWidth
                        height: grade.cellHeight
                        SlipCard {
                            anchors.fill: parent
                            anchors.margins: 6
                            ficha: parent.modelData
                            onClicked: vm.entrarFicha(parent.modelData.cod)
                        }
                    }
                }
            }
        }
    }

    // ================= Selling on one slip =================
    RowLayout {
        objectName: "modoPdv"
        anchors.fill: parent
        spacing: 0
        visible: root.vendendo

        Rectangle {
            Layout.preferredWidth: 176
            Layout.fillHeight: true
            color: Theme.bgSurface
            Rectangle { anchors.right: parent.right; width: 1; height: parent.height; color: Theme.border }

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 10
                spacing: 8
                Button {
                    objectName: "voltarFichas"
                    text: "Fichas"; iconName: "slips/icons/arrow-left"; fullWidth: true
                    enabled: !vm.finalizando
                    onClicked: vm.sairDaFicha()
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 4
                    Text {
                        objectName: "rotuloFichaAtual"
                        Layout.fillWidth: true
                        text: vm.rotuloFichaAtual
                        color: Theme.textPrimary
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        elide: Text.ElideRight
                    }
                    B.AbstractButton {
                        objectName: "renomear"
                        Accessible.onPressAction: if (enabled) clicked()
                        implicitWidth: 32; implicitHeight: 32
                        focusPolicy: Qt.NoFocus
                        hoverEnabled: true
                        Accessible.name: "Renomear ficha"
                        onClicked: vm.abrirRenomear()
                        background: Rectangle { radius: 8; color: parent.hovered ? Theme.bgOverlay : "transparent" }
                        contentItem: Item { Icon { anchors.centerIn: parent; name: "slips/icons/pencil"; size: 15; color: Theme.textSecondary } }
                    }
                }
                Button {
                    objectName: "transferir"
                    text: "Transferir"; iconName: "slips/icons/clipboard-list"; fullWidth: true
                    variant: "outline"
                    Accessible.name: "Transferir itens para outra ficha"
                    enabled: !vm.finalizando && !vm.transferindo && vm.linhasTransferir.length > 0
                    onClicked: { root.dividindo = false; vm.abrirTransferir() }
                }
                Button {
                    objectName: "dividir"
                    text: "Dividir"; iconName: "slips/icons/clipboard-list"; fullWidth: true
                    variant: "outline"
                    Accessible.name: "Dividir a ficha e pagar uma parte"
                    enabled: !vm.finalizando && !vm.transferindo && vm.linhasTransferir.length > 0
                    onClicked: { root.dividindo = true; vm.abrirTransferir() }
                }
                // Order tickets: shown from the slip's entry on (the set-up is read then), so nothing
                // moves while the operator works on the slip.
                Button {
                    objectName: "enviarPedido"
                    visible: vm.pedidosAtivos
                    text: "Enviar pedido"; iconName: "printer"; fullWidth: true
                    variant: "outline"
                    loading: vm.enviandoPedido
                    Accessible.name: "Enviar pedido às impressoras de produção"
                    enabled: !vm.finalizando && !vm.enviandoPedido
                    onClicked: vm.enviarPedido()
                }
                Button {
                    objectName: "reimprimirPedido"
                    visible: vm.pedidosAtivos
                    // No icon: the whole text fits the column.
                    text: "Reimprimir último pedido"; fullWidth: true
                    variant: "ghost"; size: "sm"
                    Accessible.name: "Reimprimir o último pedido desta ficha"
                    enabled: !vm.finalizando && !vm.enviandoPedido
                    onClicked: vm.reimprimirPedido()
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.borderSubtle }
                GroupList {
                    objectName: "listaGrupos"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    grupos: root.session ? root.session.grupos : []
                    grupoAtivo: root.session ? root.session.grupoAtivo : null
                    onSelect: (id) => vm.selecionarGrupo(id)
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Button {
                        objectName: "buscarLateral"
                        text: "Buscar"; iconName: "search"; fullWidth: true
                        variant: root.session && root.session.view === "busca" ? "primary" : "secondary"
                        onClicked: vm.mostrarBusca()
                    }
                    Button {
                        objectName: "configPdv"
                        visible: root.configDisponivel
                        text: "Config"; iconName: "settings"; fullWidth: true
                        onClicked: root.openConfig()
                    }
                    Button {
                        objectName: "sairPdv"
                        text: "Sair"; iconName: "log-out"; fullWidth: true; variant: "ghost"
                        onClicked: root.leave()
                    }
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 60
                color: Theme.bgSurface
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: Theme.border }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    spacing: 8
                    Button {
                        objectName: "catalogo"
                        text: "Catálogo"; iconName: "catalog/icons/grid"
                        variant: root.session && root.session.view === "produtos" ? "primary" : "ghost"
                        onClicked: vm.mostrarCatalogo()
                    }
                    Button {
                        objectName: "buscar"
                        text: "Buscar"; iconName: "search"
                        variant: root.session && root.session.view === "busca" && !vm.qtdPrimeiro ? "primary" : "ghost"
                        onClicked: vm.mostrarBusca()
                    }
                    Button {
                        objectName: "qtdPrimeiro"
                        text: vm.rotuloQtdPrimeiro
                        variant: vm.qtdPrimeiro ? "outline" : "ghost"
                        textColor: vm.qtdPrimeiro ? Theme.hues.amber400 : Theme.textSecondary
                        onClicked: vm.botaoQtdPrimeiro()
                        B.ToolTip.visible: hovered
                        B.ToolTip.delay: 400
                        B.ToolTip.text: vm.dicaQtdPrimeiro
                    }
                    Item { Layout.fillWidth: true }
                    RowLayout {
                        spacing: 6
                        Rectangle {
                            width: 8; height: 8; radius: 4
                            color: root.conexaoPerdida ? Theme.danger : Theme.success
                        }
                        Text {
                            objectName: "estadoOnline"
                            text: root.conexaoPerdida ? "Offline" : "Online"
                            color: root.conexaoPerdida ? Theme.danger : Theme.success
                            font.pixelSize: 12
                            font.weight: Font.Medium
                        }
                    }
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ProductGrid {
                    objectName: "grade"
                    anchors.fill: parent
                    visible: !root.session || root.session.view !== "busca"
                    model: vm.produtos
                    loading: root.session ? root.session.loadingProdutos : false
                    loadingProduto: vm.produtoAdicionando
                    onAdd: (produto) => vm.abrirItemDialog(produto)
                }

                // Made anew each time the search view opens: it starts empty.
                Loader {
                    id: searchLoader
                    anchors.fill: parent
                    active: root.vendendo && root.session !== null && root.session.view === "busca"
                    sourceComponent: ProductSearchBox {
                        objectName: "busca"
                        qtdPrimeiro: vm.qtdPrimeiro
                        abreDialogo: true
                        loadingProduto: vm.produtoAdicionando
                        onAdd: (produto, quantidade) => vm.adicionarDireto(produto, quantidade)
                        onClickProduto: (produto) => vm.abrirItemDialog(produto)
                    }
                }
            }
        }

        CartPanel {
            objectName: "carrinho"
            // The slip's queue: a line being removed comes back when the server kept it.
            fila: vm.fila
            visible: !pagamento.active
            Layout.preferredWidth: 320
            Layout.fillHeight: true
            nomeVendedor: root.session ? root.session.nomeVendedor : ""
            codVendedor: root.session ? root.session.codVendedor : 0
            onChangeQtde: (coditm, qtde) => vm.alterarQuantidade(coditm, qtde)
            onRemoveItem: (coditm) => vm.removerItem(coditm)
            onCheckout: vm.irParaPagamento()
            onSelectCliente: vm.pedirCliente()
            onSelectVendedor: vm.pedirVendedor()
            onCancelar: vm.pedirCancelamento()
            Rectangle { anchors.left: parent.left; width: 1; height: parent.height; color: Theme.border }
        }
        Loader {
            id: pagamento
            objectName: "pagamento"
            active: root.vendendo && root.session !== null && root.session.view === "checkout"
            visible: active
            Layout.preferredWidth: 320
            Layout.fillHeight: true
            sourceComponent: PaymentScreen {
                // Also while commands run, so a late sale read cannot follow the finished sale.
                loading: vm.finalizando || vm.ocupado
                onConfirmar: vm.finalizar()
                onVoltar: vm.mostrarCatalogo()
                Rectangle { anchors.left: parent.left; width: 1; height: parent.height; color: Theme.border }
            }
        }
    }

    // ================= Over the screen =================
    SaleCompletionDialog {
        objectName: "dialogoConclusao"
        finalizer: vm.finalizador
        ficha: vm.obsFichaAtual
    }

    CashBalancePanel {
        objectName: "painelCaixa"
        anchors.fill: parent
        open: vm.caixaAberto
        onClose: vm.fecharCaixa()
    }

    ItemDialog {
        id: itemDialog
        objectName: "dialogoItem"
        anchors.fill: parent
        produto: vm.itemDialogProduto
        onConfirmar: (produto, quantidade, preco) => vm.adicionarComPreco(produto, quantidade, preco)
        onFechar: vm.fecharItemDialog()
    }

    NewSlipDialog {
        objectName: "dialogoNovaFicha"
        anchors.fill: parent
        open: vm.novaFichaAberta
        busy: vm.abrindo
        onConfirm: (texto) => vm.confirmarNovaFicha(texto)
        onClose: vm.fecharNovaFicha()
    }

    TransferDialog {
        anchors.fill: parent
        objectName: "dialogoTransferir"
        open: vm.transferirAberto
        busy: vm.transferindo
        linhas: vm.linhasTransferir
        destinos: vm.destinosTransferir
        // Opened by "Dividir": the same choice of lines, paid on a new slip.
        dividir: root.dividindo
        onConfirm: (partes, destino) => vm.confirmarTransferir(partes, destino)
        onConfirmNova: (partes, rotulo) => vm.confirmarTransferirNova(partes, rotulo)
        onDividirLinhas: (partes) => vm.dividir(partes)
        onDividirPorPessoas: (pessoas) => vm.dividirPorPessoas(pessoas)
        onClose: vm.fecharTransferir()
    }

    RenameSlipDialog {
        id: renomear
        objectName: "dialogoRenomear"
        anchors.fill: parent
        open: vm.renomearAberto
        busy: vm.renomeando
        initialText: vm.obsFichaAtual
        onConfirm: (texto) => vm.confirmarRenomear(texto)
        onClose: vm.fecharRenomear()
    }

    // The blocking question before a slip is cancelled.
    Item {
        objectName: "confirmarCancelamento"
        anchors.fill: parent
        visible: vm.confirmandoCancelamento
        z: 600
        Rectangle { anchors.fill: parent; color: "#a6000000"; MouseArea { anchors.fill: parent } }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(360, parent.width - 32)
            height: pergunta.implicitHeight + 48
            radius: 16
            color: Theme.bgSurface
            border.width: 1
            border.color: Theme.border
            ColumnLayout {
                id: pergunta
                anchors.fill: parent
                anchors.margins: 24
                spacing: 20
                Text {
                    Layout.fillWidth: true
                    text: "Cancelar esta ficha?"
                    color: Theme.textPrimary
                    font.pixelSize: 16
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    Item { Layout.fillWidth: true }
                    Button { objectName: "cancelamentoNao"; text: "Não"; onClicked: vm.responderCancelamento(false) }
                    Button { objectName: "cancelamentoSim"; text: "Sim"; variant: "danger"; onClicked: vm.responderCancelamento(true) }
                }
            }
        }
    }

    // A command's answer was lost: the sale is read back before anything else is done on it.
    OutcomeBanner { conferencia: vm.fila.conferencia }
}
