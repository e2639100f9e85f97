// The cart column: sale code, customer and seller rows, the lines, total, "Pagamento" and "Cancelar Venda".
// API: CartPanel { fila: <the host's SaleCommandQueue>; nomeVendedor; codVendedor; loading;
//                  onChangeQtde: (coditm, qtde) => ...; onRemoveItem: (coditm) => ...; onCheckout; onSelectCliente;
//                  onSelectVendedor; onCancelar }
//   The sale shown is AppContext's session's.
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

Rectangle {
    id: root
    property alias fila: cart.fila
    property string nomeVendedor
    property var codVendedor
    property bool loading: false
    readonly property alias viewModel: cart
    signal changeQtde(var coditm, real qtde)
    signal removeItem(var coditm)
    signal checkout()
    signal selectCliente()
    signal selectVendedor()
    signal cancelar()

    color: Theme.bgSurface

    // No second removal under the same finger while the lines close the gap.
    RemovalGuard { id: guardaRemocao }

    CartPanelViewModel {
        id: cart
        context: AppContext
        onRemocaoPedida: (coditm) => root.removeItem(coditm)
    }

    component PersonRow: B.AbstractButton {
        id: person
        Accessible.onPressAction: if (enabled) clicked()
        Accessible.name: label.length > 0 ? label + ": " + value : value
        property string label
        property string value
        property string iconName
        Layout.fillWidth: true
        implicitHeight: 52
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        background: Rectangle {
            radius: 10
            color: person.hovered ? Theme.bgOverlay : Theme.bgElevated
            border.width: 1
            border.color: Theme.borderSubtle
        }
        contentItem: RowLayout {
            spacing: 10
            Icon { Layout.leftMargin: 12; name: person.iconName; size: 18; color: Theme.textMuted }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1
                Text {
                    visible: person.label !== ""
                    text: person.label
                    color: Theme.textMuted
                    font.pixelSize: 10
                    font.weight: Font.DemiBold
                }
                Text {
                    Layout.fillWidth: true
                    text: person.value
                    color: Theme.textPrimary
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    elide: Text.ElideRight
                }
            }
            Icon { Layout.rightMargin: 10; name: "chevron-right"; size: 16; color: Theme.textMuted }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 8
            Icon { name: "shopping-cart"; size: 20; color: Theme.accent }
            Text { text: "Carrinho"; color: Theme.textPrimary; font.pixelSize: 16; font.bold: true }
            Rectangle {
                objectName: "contagemItens"
                visible: cart.temItens
                radius: 10
                color: Theme.accentSubtle
                implicitWidth: countText.implicitWidth + 14
                implicitHeight: countText.implicitHeight + 6
                Text {
                    id: countText
                    anchors.centerIn: parent
                    text: cart.contagem
                    color: Theme.accent
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                }
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "codigoVenda"
                visible: cart.codigo !== ""
                text: cart.codigo
                color: Theme.textMuted
                font.pixelSize: 12
                font.family: "monospace"
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            spacing: 8
            PersonRow {
                objectName: "linhaCliente"
                iconName: "user"
                label: cart.temCliente ? "Cliente" : ""
                value: cart.temCliente ? cart.nomeCliente : "Consumidor final"
                onClicked: root.selectCliente()
            }
            PersonRow {
                objectName: "linhaVendedor"
                iconName: "catalog/icons/user-check"
                label: "Vendedor"
                value: cart.textoVendedor(root.nomeVendedor)
                onClicked: root.selectVendedor()
            }
        }

        Rectangle { Layout.fillWidth: true; Layout.topMargin: 12; height: 1; color: Theme.borderSubtle }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "carrinhoVazio"
                anchors.centerIn: parent
                width: parent.width - 48
                visible: !cart.temItens
                spacing: 8
                Icon { Layout.alignment: Qt.AlignHCenter; name: "catalog/icons/receipt"; size: 40; color: Theme.textMuted; opacity: 0.6 }
                Text { Layout.alignment: Qt.AlignHCenter; text: "Nenhum item"; color: Theme.textSecondary; font.pixelSize: 15; font.weight: Font.Medium }
                Text {
                    Layout.fillWidth: true
                    text: "Selecione produtos no catálogo para iniciar a venda"
                    color: Theme.textMuted
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
            }

            ListView {
                id: lines
                objectName: "linhasCarrinho"
                anchors.fill: parent
                anchors.margins: 4
                visible: cart.temItens
                clip: true
                // Keyed by the line's code: a refresh updates the rows in place.
                model: cart.linhas
                boundsBehavior: Flickable.StopAtBounds
                B.ScrollBar.vertical: ThinScrollBar {}
                delegate: CartLine {
                    required property var linha
                    required property bool removendo
                    width: lines.width
                    item: linha
                    saindo: removendo
                    regras: cart
                    guarda: guardaRemocao
                    onChangeQtde: (coditm, qtde) => root.changeQtde(coditm, qtde)
                    onRemove: (coditm) => cart.remover(coditm)
                }
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: Theme.borderSubtle }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 10
            RowLayout {
                Layout.fillWidth: true
                Text { text: "Total"; color: Theme.textSecondary; font.pixelSize: 15 }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "totalVenda"
                    text: Format.money(cart.total)
                    color: Theme.textPrimary
                    font.pixelSize: 26
                    font.bold: true
                }
            }
            Button {
                objectName: "botaoPagamento"
                text: "Pagamento"
                iconName: "catalog/icons/credit-card"
                variant: "primary"
                size: "xl"
                fullWidth: true
                enabled: cart.temItens && !root.loading
                loading: root.loading
                onClicked: root.checkout()
            }
            Button {
                objectName: "botaoCancelarVenda"
                visible: cart.temItens
                text: "Cancelar Venda"
                iconName: "trash"
                variant: "danger"
                size: "md"
                fullWidth: true
                onClicked: root.cancelar()
            }
        }
    }
}
