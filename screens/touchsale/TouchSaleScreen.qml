// The touch sale screen: groups and actions on the left, catalogue or search in the centre, the cart on
// the right; the item dialog, the pickers and the cancel question over it.
// Routed by the shell; `leave()` logs out, `openConfig()` opens the configuration screen.
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

FocusScope {
    id: root
    signal leave()
    signal openConfig()
    // Given by the shell: shows "Configurações".
    property bool configDisponivel: true
    readonly property alias viewModel: vm
    readonly property var session: AppContext.session
    // The cash panel ("Caixa") is open.
    property bool caixaAberto: false

    focus: true

    TouchSaleViewModel {
        id: vm
        context: AppContext
        Component.onCompleted: iniciar()
    }

    // Every key of the window: Ctrl+Q and type-to-search, wherever the focus is.
    WindowKeys {
        window: root.Window.window
        alvo: vm
        enabled: root.visible
        // A modal over the screen (item dialog, picker, question) has the keyboard to itself, but for Ctrl+Q.
        modal: itemDialog.visible || vm.clientePickerAberto || vm.vendedorPickerAberto
               || vm.confirmandoCancelamento || finalizador.concluida || !vm.scan.idle || root.caixaAberto
               || segundaVia.aberto || listaContingencia.aberto
    }

    // A bar-code reader's keys, before anything else in the window (the keys above included). On
    // whenever the screen is shown: a code scanned with the scan card open is the next item, and one
    // scanned with the cash panel open is taken away from its amount field and dropped.
    ScanDetector {
        window: root.Window.window
        enabled: root.visible
        onScan: (codigo) => { if (!root.caixaAberto) vm.scan.codigoLido(codigo) }
    }

    // Finalises the sale from the payment column; its completion dialog is below.
    SaleFinalizer {
        id: finalizador
        // After the commands before it; a product touched meanwhile goes to the next sale.
        context: AppContext
        fila: vm.fila
    }

    Rectangle { anchors.fill: parent; color: Theme.bgBase }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        // ---- Left column ----
        Rectangle {
            Layout.preferredWidth: 176
            Layout.fillHeight: true
            color: Theme.bgSurface
            Rectangle { anchors.right: parent.right; width: 1; height: parent.height; color: Theme.border }

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 10
                spacing: 8

                RowLayout {
                    Layout.fillWidth: true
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
                            objectName: "nomeEmpresa"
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

                RowLayout {
                    objectName: "estadoConexao"
                    spacing: 6
                    readonly property bool perdida: root.session ? root.session.connectionLost : false
                    Icon {
                        name: parent.perdida ? "wifi-off" : "catalog/icons/wifi"
                        size: 14
                        color: parent.perdida ? Theme.danger : Theme.success
                    }
                    Text {
                        text: parent.perdida ? "Desconectado" : "Conectado"
                        color: parent.perdida ? Theme.danger : Theme.success
                        font.pixelSize: 12
                        font.weight: Font.Medium
                    }
                }

                Text {
                    objectName: "contingenciaPendentes"
                    readonly property int pendentes: AppContext.contingencia ? AppContext.contingencia.pendentes : 0
                    visible: AppContext.contingencia !== null
                    Layout.fillWidth: true
                    // Room for two lines is kept, so the groups below never move when the count appears.
                    Layout.preferredHeight: 30
                    text: pendentes === 1 ? "1 venda em contingência a enviar"
                        : pendentes > 1 ? pendentes + " vendas em contingência a enviar" : ""
                    color: Theme.warning
                    font.pixelSize: 11
                    font.weight: Font.Medium
                    wrapMode: Text.WordWrap
                    verticalAlignment: Text.AlignTop
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    // The count opens the list of contingency sales too.
                    MouseArea {
                        anchors.fill: parent
                        enabled: parent.pendentes > 0
                        onClicked: listaContingencia.abrir()
                    }
                }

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
                        objectName: "caixaLateral"
                        text: "Caixa"; iconName: "wallet"; fullWidth: true
                        onClicked: root.caixaAberto = true
                    }
                    Button {
                        objectName: "contingenciaLateral"
                        visible: AppContext.contingencia !== null
                        text: "Contingência"; iconName: "server"; fullWidth: true
                        Accessible.name: "Vendas em contingência"
                        onClicked: listaContingencia.abrir()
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
        }

        // ---- Centre ----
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
                        variant: root.session && root.session.view === "busca" ? "primary" : "ghost"
                        onClicked: vm.mostrarBusca()
                    }
                    Item { Layout.fillWidth: true }
                    Button {
                        objectName: "reimprimirUltimo"
                        // The short label keeps the bar on one line on the narrowest window.
                        text: parent.width >= 640 ? "Reimprimir último cupom" : "Reimprimir"
                        Accessible.name: "Reimprimir último cupom"
                        iconName: "printer"; variant: "ghost"
                        onClicked: segundaVia.abrir()
                    }
                    Button {
                        id: qtdToggle
                        objectName: "qtdPrimeiro"
                        text: vm.rotuloQtdPrimeiro
                        variant: vm.qtdPrimeiro ? "outline" : "ghost"
                        textColor: vm.qtdPrimeiro ? Theme.hues.amber400 : Theme.textSecondary
                        onClicked: vm.botaoQtdPrimeiro()
                        B.ToolTip.visible: hovered
                        B.ToolTip.delay: 400
                        B.ToolTip.text: vm.dicaQtdPrimeiro
                    }
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true

                ProductGrid {
                    id: grid
                    objectName: "grade"
                    anchors.fill: parent
                    visible: !root.session || root.session.view !== "busca"
                    model: vm.produtos
                    loading: root.session ? root.session.loadingProdutos : false
                    loadingProduto: vm.produtoAdicionando
                    loadingProdutos: vm.produtosAdicionando
                    onAdd: (produto) => vm.abrirItemDialog(produto)
                }

                // Selling while the back office is out of reach: said plainly for as long as it lasts. It lies over
                // the bottom of the catalogue, so nothing above it moves when it appears.
                Rectangle {
                    id: bannerContingencia
                    objectName: "bannerContingencia"
                    z: 2
                    visible: vm.textoContingencia !== ""
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 64
                    color: Theme.warning
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: vm.textoContingencia
                    MouseArea { anchors.fill: parent } // touches on it do not reach the cards below
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 12
                        spacing: 12
                        Icon { name: "alert-triangle"; size: 22; color: "#1c1917" }
                        Text {
                            objectName: "textoContingencia"
                            Layout.fillWidth: true
                            text: vm.textoContingencia
                            color: "#1c1917"
                            font.pixelSize: 14
                            font.bold: vm.emContingencia
                            wrapMode: Text.WordWrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        Button {
                            objectName: "botaoContingencia"
                            visible: vm.botaoContingencia !== ""
                            text: vm.botaoContingencia
                            iconName: "server"
                            onClicked: vm.iniciarContingencia()
                        }
                    }
                }

                // Made anew each time the search view opens: it starts empty.
                Loader {
                    id: searchLoader
                    anchors.fill: parent
                    active: root.session !== null && root.session.view === "busca"
                    sourceComponent: ProductSearchBox {
                        objectName: "busca"
                        qtdPrimeiro: vm.qtdPrimeiro
                        abreDialogo: true
                        loadingProduto: vm.produtoAdicionando
                        loadingProdutos: vm.produtosAdicionando
                        onAdd: (produto, quantidade) => vm.adicionarDireto(produto, quantidade)
                        onClickProduto: (produto) => vm.abrirItemDialog(produto)
                    }
                }
            }
        }

        // ---- Right column ----
        CartPanel {
            id: cart
            objectName: "carrinho"
            visible: !pagamento.active
            Layout.preferredWidth: 320
            Layout.fillHeight: true
            fila: vm.fila
            nomeVendedor: root.session ? root.session.nomeVendedor : ""
            codVendedor: root.session ? root.session.codVendedor : 0
            onChangeQtde: (coditm, qtde) => vm.alterarQuantidade(coditm, qtde)
            onRemoveItem: (coditm) => vm.removerItem(coditm)
            onCheckout: vm.irParaPagamento()
            onSelectCliente: vm.abrirClientePicker()
            onSelectVendedor: vm.abrirVendedorPicker()
            onCancelar: vm.pedirCancelamento()
            Rectangle { anchors.left: parent.left; width: 1; height: parent.height; color: Theme.border }
        }
        // In "checkout" the payment column takes the cart's place; its own state goes when it is left.
        Loader {
            id: pagamento
            objectName: "pagamento"
            active: root.session !== null && root.session.view === "checkout"
            visible: active
            Layout.preferredWidth: 320
            Layout.fillHeight: true
            sourceComponent: PaymentScreen {
                // Also while sale commands run, so a late sale read cannot follow the finished sale.
                loading: finalizador.finalizando || vm.ocupado
                onConfirmar: finalizador.finalizar()
                onVoltar: root.session.setView("produtos")
                Rectangle { anchors.left: parent.left; width: 1; height: parent.height; color: Theme.border }
            }
        }
    }

    // ---- Over the screen ----
    SaleCompletionDialog { finalizer: finalizador }
    SegundaViaDialog { id: segundaVia }
    ContingencyListDialog { id: listaContingencia; objectName: "dialogoContingencia" }

    ItemDialog {
        id: itemDialog
        objectName: "dialogoItem"
        anchors.fill: parent
        produto: vm.itemDialogProduto
        onConfirmar: (produto, quantidade, preco) => vm.adicionarComPreco(produto, quantidade, preco)
        onFechar: vm.fecharItemDialog()
    }

    CustomerPicker {
        objectName: "pickerCliente"
        anchors.fill: parent
        open: vm.clientePickerAberto
        clienteAtual: root.session ? root.session.clienteSelecionado : null
        bloqueio: vm.bloqueioPessoas
        onSelect: (cliente) => vm.escolherCliente(cliente)
        onClose: vm.fecharClientePicker()
    }

    SellerPicker {
        objectName: "pickerVendedor"
        anchors.fill: parent
        open: vm.vendedorPickerAberto
        codAtual: root.session ? root.session.codVendedor : 0
        nomeAtual: root.session ? root.session.nomeVendedor : ""
        bloqueio: vm.bloqueioPessoas
        onSelect: (funcionario) => vm.escolherVendedor(funcionario)
        onClose: vm.fecharVendedorPicker()
    }

    ScanDialog {
        objectName: "dialogoScan"
        anchors.fill: parent
        scanState: vm.scan
    }

    CashBalancePanel {
        objectName: "painelCaixaVenda"
        anchors.fill: parent
        open: root.caixaAberto
        onClose: root.caixaAberto = false
    }

    // The blocking question before a sale is cancelled.
    Item {
        objectName: "confirmarCancelamento"
        anchors.fill: parent
        visible: vm.confirmandoCancelamento
        Rectangle { anchors.fill: parent; color: "#a6000000"; MouseArea { anchors.fill: parent } }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(360, parent.width - 32)
            height: question.implicitHeight + 48
            radius: 16
            color: Theme.bgSurface
            border.width: 1
            border.color: Theme.border
            ColumnLayout {
                id: question
                anchors.fill: parent
                anchors.margins: 24
                spacing: 20
                Text {
                    Layout.fillWidth: true
                    text: "Cancelar a venda atual?"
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
