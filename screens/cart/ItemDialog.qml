// The item dialog: the product, its price tables, a quantity, the total and "Adicionar ao Carrinho".
// API: ItemDialog { anchors.fill: parent; produto: vm.itemDialogProduto;
//                   onConfirmar: (produto, quantidade, precoUnitario) => ...; onFechar: ... }
//   Open while `produto` is set. Enter confirms, Escape closes, + and − change the quantity.
//   The price tables come from AppContext's server.
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

FocusScope {
    id: root
    property var produto: null
    readonly property alias viewModel: dialog
    signal confirmar(var produto, real quantidade, real precoUnitario)
    signal fechar()

    visible: dialog.aberto
    onProdutoChanged: dialog.setProdutoDoHost(produto)

    ItemDialogViewModel {
        id: dialog
        context: AppContext
        onConfirmado: (produto, quantidade, preco) => root.confirmar(produto, quantidade, preco)
        onFechado: root.fechar()
        onProdutoChanged: if (aberto) { qtyField.text = Format.qtde(quantidade); focusTimer.restart() }
        onQuantidadeChanged: if (!qtyField.activeFocus || !qtyField.editando) qtyField.text = Format.qtde(quantidade)
    }

    Timer {
        id: focusTimer
        interval: 80
        onTriggered: { qtyField.forceActiveFocus(); qtyField.selectAll() }
    }

    function teclas(event) {
        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            event.accepted = true
            dialog.confirmar()
        } else if (event.key === Qt.Key_Escape) {
            event.accepted = true
            dialog.fechar()
        } else if (event.text === "+") {
            event.accepted = true
            qtyField.editando = false
            dialog.mais()
        } else if (event.text === "-") {
            event.accepted = true
            qtyField.editando = false
            dialog.menos()
        }
    }
    Keys.onPressed: (event) => teclas(event)

    Rectangle {
        objectName: "fundoDialogo"
        anchors.fill: parent
        color: "#99000000"
        MouseArea { anchors.fill: parent; onClicked: dialog.fechar() }
    }

    Rectangle {
        id: panel
        anchors.centerIn: parent
        width: Math.min(320, parent.width - 32)
        height: body.implicitHeight
        radius: 16
        color: Theme.bgSurface
        border.width: 1
        border.color: Theme.border
        clip: true
        MouseArea { anchors.fill: parent } // touches inside the panel do not reach the backdrop

        ColumnLayout {
            id: body
            width: parent.width
            spacing: 0

            Rectangle {
                Layout.fillWidth: true
                readonly property bool comFoto: picture.status === Image.Ready
                Layout.preferredHeight: comFoto ? 144 : 112
                color: Theme.cardImgBg
                Image {
                    id: picture
                    anchors.fill: parent
                    visible: status === Image.Ready
                    source: dialog.aberto && dialog.produto.hasImg ? Fotos.url(dialog.produto.img) : ""
                    sourceSize: Qt.size(640, 288)
                    asynchronous: true
                    fillMode: Image.PreserveAspectFit
                }
                Icon {
                    anchors.centerIn: parent
                    visible: !picture.visible
                    name: "catalog/icons/package"
                    size: 44
                    color: Theme.textMuted
                    opacity: 0.4
                }
                B.AbstractButton {
                    objectName: "fecharDialogo"
                    Accessible.onPressAction: if (enabled) clicked()
                    Accessible.name: "Fechar"
                    anchors.top: parent.top
                    anchors.right: parent.right
                    anchors.margins: 8
                    implicitWidth: 32; implicitHeight: 32
                    focusPolicy: Qt.NoFocus
                    onClicked: dialog.fechar()
                    background: Rectangle { radius: 16; color: "#80000000" }
                    contentItem: Icon { name: "x"; size: 16; color: "#ffffff" }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.margins: 16
                spacing: 12

                ColumnLayout {
                    spacing: 6
                    Text {
                        Layout.fillWidth: true
                        text: dialog.aberto ? dialog.produto.nome : ""
                        color: Theme.textPrimary
                        font.pixelSize: 16
                        font.bold: true
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    RowLayout {
                        spacing: 8
                        Text {
                            objectName: "precoEmVigor"
                            text: Format.money(dialog.precoEmVigor)
                            color: Theme.priceColor
                            font.pixelSize: 18
                            font.bold: true
                        }
                        Rectangle {
                            visible: dialog.aberto && dialog.produto.codund !== ""
                            radius: 4; color: Theme.bgOverlay
                            implicitWidth: und.implicitWidth + 10; implicitHeight: und.implicitHeight + 4
                            Text { id: und; anchors.centerIn: parent; text: dialog.aberto ? dialog.produto.codund : ""; color: Theme.textSecondary; font.pixelSize: 10; font.weight: Font.DemiBold }
                        }
                        Rectangle {
                            visible: dialog.nomeTabela !== ""
                            radius: 4; color: Theme.accentSubtle
                            implicitWidth: tab.implicitWidth + 10; implicitHeight: tab.implicitHeight + 4
                            Text { id: tab; anchors.centerIn: parent; text: dialog.nomeTabela; color: Theme.accent; font.pixelSize: 10; font.weight: Font.DemiBold }
                        }
                    }
                }

                ColumnLayout {
                    objectName: "tabelasPreco"
                    visible: dialog.mostrarTabelas
                    Layout.fillWidth: true
                    spacing: 6
                    RowLayout {
                        spacing: 6
                        Icon { name: "catalog/icons/tag"; size: 14; color: Theme.textMuted }
                        Text { text: "Tabela de Preço"; color: Theme.textSecondary; font.pixelSize: 12; font.weight: Font.DemiBold }
                        Spinner { size: "sm"; visible: dialog.carregando }
                    }
                    component PriceRow: B.AbstractButton {
                        id: priceRow
                        property string nome
                        property real valor
                        property bool marcado
                        Accessible.onPressAction: if (enabled) clicked()
                        // One price among the product's tables: a choice, checked when in force.
                        Accessible.name: nome + ", " + Format.money(valor)
                        Accessible.role: Accessible.RadioButton
                        Accessible.checkable: true
                        Accessible.checked: marcado
                        Layout.fillWidth: true
                        implicitHeight: 40
                        focusPolicy: Qt.NoFocus
                        background: Rectangle {
                            radius: 8
                            color: priceRow.marcado ? Theme.accentSubtle : Theme.bgElevated
                            border.width: 1
                            border.color: priceRow.marcado ? Theme.accent : Theme.borderSubtle
                        }
                        contentItem: RowLayout {
                            spacing: 8
                            Icon { Layout.leftMargin: 10; name: "check"; size: 14; color: Theme.accent; opacity: priceRow.marcado ? 1 : 0 }
                            Text { Layout.fillWidth: true; text: priceRow.nome; color: Theme.textPrimary; font.pixelSize: 13; elide: Text.ElideRight }
                            Text { Layout.rightMargin: 10; text: Format.money(priceRow.valor); color: Theme.priceColor; font.pixelSize: 13; font.bold: true }
                        }
                    }
                    PriceRow {
                        objectName: "precoPadrao"
                        visible: !dialog.carregando
                        nome: "Preço Padrão"
                        valor: dialog.aberto ? dialog.produto.vlrvnd : 0
                        marcado: dialog.selecionado === null || dialog.selecionado === undefined
                        onClicked: dialog.precoPadrao()
                    }
                    Repeater {
                        model: dialog.carregando ? [] : dialog.precos
                        delegate: PriceRow {
                            required property var modelData
                            nome: modelData.nometbprc
                            valor: modelData.vlrprc
                            marcado: dialog.selecionado === modelData.cod
                            onClicked: dialog.selecionarPreco(modelData.cod)
                        }
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    Text { text: "Quantidade"; color: Theme.textSecondary; font.pixelSize: 12; font.weight: Font.DemiBold }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Button {
                            objectName: "menosQuantidade"
                            Accessible.name: "Diminuir quantidade"
                            iconName: "minus"; size: "lg"
                            focusPolicy: Qt.NoFocus
                            onClicked: { qtyField.editando = false; dialog.menos() }
                        }
                        B.TextField {
                            id: qtyField
                            objectName: "campoQuantidadeItem"
                            Accessible.name: "Quantidade"
                            property bool editando: false
                            Layout.fillWidth: true
                            Layout.preferredHeight: 48
                            horizontalAlignment: Text.AlignHCenter
                            inputMethodHints: Qt.ImhFormattedNumbersOnly
                            color: Theme.textPrimary
                            font.pixelSize: 18
                            font.bold: true
                            onTextEdited: {
                                editando = true
                                const mostrar = dialog.digitarQuantidade(text)
                                // "0" or an empty field became 1: show it, selected so the next digit replaces it.
                                if (mostrar !== text) {
                                    text = mostrar
                                    selectAll()
                                }
                            }
                            onActiveFocusChanged: if (activeFocus) selectAll(); else { editando = false; text = Format.qtde(dialog.quantidade) }
                            Keys.onPressed: (event) => root.teclas(event)
                            background: Rectangle {
                                radius: 10
                                color: Theme.bgElevated
                                border.width: qtyField.activeFocus ? 2 : 1
                                border.color: qtyField.activeFocus ? Theme.accent : Theme.border
                            }
                        }
                        Button {
                            objectName: "maisQuantidade"
                            Accessible.name: "Aumentar quantidade"
                            iconName: "plus"; size: "lg"
                            focusPolicy: Qt.NoFocus
                            onClicked: { qtyField.editando = false; dialog.mais() }
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Text { text: "Total"; color: Theme.textSecondary; font.pixelSize: 14 }
                    Item { Layout.fillWidth: true }
                    Text { objectName: "totalItem"; text: Format.money(dialog.total); color: Theme.textPrimary; font.pixelSize: 20; font.bold: true }
                }

                Button {
                    objectName: "adicionarAoCarrinho"
                    text: "Adicionar ao Carrinho"
                    iconName: "shopping-cart"
                    variant: "primary"
                    size: "lg"
                    fullWidth: true
                    focusPolicy: Qt.NoFocus
                    onClicked: dialog.confirmar()
                }
            }
        }
    }
}
