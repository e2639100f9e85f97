// The search view: find products by name or bar code, Enter to add a single match, quantity first.
// API: ProductSearchBox { qtdPrimeiro: vm.qtdPrimeiro; loadingProduto: ...;
//                         abreDialogo: true; onAdd: (produto, qtd) => ...; onClickProduto: (produto) => ... }
//   Searches go to AppContext's loaders.
//   focusScan() / focusQtd(): focus a field with its text selected.
//   digitar(texto): characters typed before a field had the focus, appended to the field the view
//   focuses first (the quantity in quantity-first mode), with the cursor after them.
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

Item {
    id: root
    property alias qtdPrimeiro: vm.qtdPrimeiro
    property alias abreDialogo: vm.abreDialogo
    property var loadingProduto: null
    property var loadingProdutos: []
    readonly property alias viewModel: vm
    signal add(var produto, real quantidade)
    signal clickProduto(var produto)

    function focusScan() { searchField.forceActiveFocus(); searchField.selectAll() }
    function focusQtd() { if (qtdField.visible) { qtdField.forceActiveFocus(); qtdField.selectAll() } }
    // Once something was typed in, the first focusing must not select it (the next key would replace it).
    property bool digitado: false
    function digitar(texto) {
        const campo = vm.qtdPrimeiro ? qtdField : searchField
        campo.forceActiveFocus()
        campo.deselect()
        campo.insert(campo.length, texto)
        campo.cursorPosition = campo.length
        if (campo === qtdField)
            vm.textoQuantidade = campo.text
        else
            vm.textoBusca = campo.text
        digitado = true
    }

    ProductSearchViewModel {
        id: vm
        context: AppContext
        onAdicionar: (produto, quantidade) => root.add(produto, quantidade)
        onProdutoTocado: (produto) => root.clickProduto(produto)
        onFocarBusca: root.focusScan()
        onFocarQuantidade: root.focusQtd()
        onTextoBuscaChanged: if (searchField.text !== textoBusca) searchField.text = textoBusca
        onTextoQuantidadeChanged: if (qtdField.text !== textoQuantidade) qtdField.text = textoQuantidade
    }
    Component.onCompleted: Qt.callLater(function() { if (!root.digitado) vm.mostrar() })

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 10

        RowLayout {
            visible: vm.qtdPrimeiro
            spacing: 12
            B.TextField {
                id: qtdField
                objectName: "campoQuantidade"
                Layout.preferredWidth: 84
                Layout.preferredHeight: 44
                text: vm.textoQuantidade
                placeholderText: "Qtd"
                horizontalAlignment: Text.AlignHCenter
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                color: Theme.hues.amber400
                placeholderTextColor: Theme.textMuted
                font.pixelSize: 18
                font.bold: true
                onTextEdited: vm.textoQuantidade = text
                onActiveFocusChanged: if (activeFocus) selectAll()
                Keys.onPressed: (event) => {
                    if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Tab) {
                        event.accepted = true
                        vm.enterQuantidade()
                    }
                }
                background: Rectangle {
                    radius: 10
                    color: Theme.bgElevated
                    border.width: qtdField.activeFocus ? 2 : 1
                    border.color: Theme.hues.amber400
                }
            }
            Text {
                Layout.fillWidth: true
                text: "① Digite a quantidade → Enter → ② Leia o código"
                color: Theme.textSecondary
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            radius: 12
            color: Theme.bgElevated
            border.width: searchField.activeFocus ? 2 : 1
            border.color: searchField.activeFocus ? Theme.accent : Theme.border

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 14
                anchors.rightMargin: 12
                spacing: 10
                Item {
                    implicitWidth: 20; implicitHeight: 20
                    Spinner { anchors.centerIn: parent; size: "sm"; visible: vm.buscando }
                    Icon { anchors.centerIn: parent; name: "search"; size: 18; visible: !vm.buscando; color: Theme.textMuted }
                }
                B.TextField {
                    id: searchField
                    objectName: "campoBusca"
                    Accessible.name: "Buscar produto"
                    Layout.fillWidth: true
                    placeholderText: vm.placeholder
                    placeholderTextColor: Theme.textMuted
                    color: Theme.textPrimary
                    font.pixelSize: 16
                    background: Item {}
                    onTextEdited: vm.textoBusca = text
                    onActiveFocusChanged: if (activeFocus) selectAll()
                    Keys.onPressed: (event) => {
                        if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                            event.accepted = true
                            vm.enter()
                        }
                    }
                }
                B.AbstractButton {
                    objectName: "limparBusca"
                    Accessible.onPressAction: if (enabled) clicked()
                    visible: vm.textoBusca !== ""
                    implicitWidth: 28; implicitHeight: 28
                    focusPolicy: Qt.NoFocus
                    onClicked: vm.limpar()
                    contentItem: Icon { name: "x"; size: 16; color: Theme.textMuted }
                    background: Rectangle { radius: 14; color: parent.hovered ? Theme.bgOverlay : "transparent" }
                }
                Icon { name: "catalog/icons/scan-line"; size: 18; color: Theme.textMuted }
            }
        }

        Text {
            objectName: "dicaBusca"
            visible: vm.dicaVisivel
            text: vm.dica
            color: Theme.success
            font.pixelSize: 13
            Layout.fillWidth: true
            wrapMode: Text.Wrap
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                anchors.centerIn: parent
                visible: vm.estado === "vazio"
                spacing: 12
                Icon { Layout.alignment: Qt.AlignHCenter; name: "catalog/icons/scan-line"; size: 44; color: Theme.textMuted }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: 360
                    text: vm.convite
                    color: Theme.textMuted
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }
            Text {
                objectName: "nenhumResultado"
                anchors.centerIn: parent
                width: Math.min(implicitWidth, parent.width - 32)
                visible: vm.estado === "nenhum"
                text: vm.mensagemNenhum
                color: Theme.textMuted
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
            }
            // The search failed: its text, never "nothing found".
            ColumnLayout {
                objectName: "falhaBusca"
                anchors.centerIn: parent
                width: Math.min(420, parent.width - 32)
                visible: vm.estado === "falha"
                spacing: 10
                Icon { Layout.alignment: Qt.AlignHCenter; name: "alert-circle"; size: 36; color: Theme.danger }
                Text {
                    Layout.fillWidth: true
                    text: vm.mensagemFalha
                    color: Theme.danger
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                }
            }
            ProductGrid {
                id: results
                anchors.fill: parent
                anchors.margins: -16
                visible: vm.estado === "lista"
                model: vm.resultados
                minColumnWidth: 140
                padding: 16
                gap: 12
                loadingProduto: root.loadingProduto
                loadingProdutos: root.loadingProdutos
                showEmpty: false
                onAddAt: (index) => vm.tocarResultado(index)
            }
        }
    }
}
