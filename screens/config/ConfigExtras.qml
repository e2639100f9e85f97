// The counter extras of the configuration screen: receipt on the thermal printer and the cash drawer
// (ESC/POS mode), the PIX receiver for the payment screen's QR code, shop-scale labels, and selling in
// contingency (while the back office is out of reach) with the payment forms allowed then.
// API: ConfigExtras { vm: <ConfigurationViewModel> }
import QtQuick
import QtQuick.Layouts
import Tarvio

ColumnLayout {
    id: root
    required property ConfigurationViewModel vm

    spacing: 28
    Layout.fillWidth: true

    ConfigSection {
        objectName: "secaoCupomGaveta"
        title: "Cupom e Gaveta"
        icon: "printer"
        note: root.vm.modoBrowser ? "(disponível no modo ESC/POS Direto)" : "(na impressora ESC/POS)"

        ConfigToggleRow {
            objectName: "cupomTermicoRow"
            enabled: !root.vm.modoBrowser
            opacity: enabled ? 1 : 0.5
            title: "Cupom na impressora térmica"
            descricao: "O cupom sai em texto ESC/POS na mesma impressora, sem a janela de impressão"
            checked: root.vm.cupomTermico
            onToggledByUser: root.vm.cupomTermico = !root.vm.cupomTermico
        }
        ConfigToggleRow {
            objectName: "abrirGavetaRow"
            enabled: !root.vm.modoBrowser
            opacity: enabled ? 1 : 0.5
            title: "Abrir gaveta de dinheiro"
            descricao: "Ao finalizar uma venda com dinheiro e ao lançar entrada ou sangria"
            checked: root.vm.abrirGaveta
            onToggledByUser: root.vm.abrirGaveta = !root.vm.abrirGaveta
        }
    }

    ConfigSection {
        objectName: "secaoPix"
        title: "PIX"
        icon: "config/icons/qr-code"
        note: "(QR Code na tela de pagamento e no cupom)"

        ConfigField {
            objectName: "pixChaveField"
            label: "Chave PIX"
            placeholder: "CPF, CNPJ, e-mail, telefone (+55…) ou chave aleatória"
            maximumLength: 77
            text: root.vm.pixChave
            onEdited: (text) => root.vm.pixChave = text
        }
        RowLayout {
            spacing: 14
            Layout.fillWidth: true
            ConfigField {
                objectName: "pixNomeField"
                label: "Nome do Recebedor"
                placeholder: "Até 25 letras, sem acentos no QR"
                text: root.vm.pixNome
                onEdited: (text) => root.vm.pixNome = text
            }
            ConfigField {
                objectName: "pixCidadeField"
                label: "Cidade"
                placeholder: "Até 15 letras"
                text: root.vm.pixCidade
                onEdited: (text) => root.vm.pixCidade = text
            }
        }
        ConfigField {
            objectName: "pixTxidField"
            label: "Identificador (opcional)"
            placeholder: "*** (sem identificador)"
            maximumLength: 25
            text: root.vm.pixTxid
            onEdited: (text) => root.vm.pixTxid = text
        }
        Text {
            id: previaText
            objectName: "pixPrevia"
            // Its line is always there, empty until the receiver is complete: the preview appearing
            // while the city is typed moves nothing below it.
            text: root.vm.pixPrevia.length > 0 ? "No QR Code: " + root.vm.pixPrevia : ""
            Layout.preferredHeight: previaMetrics.height
            color: ConfigPalette.text60
            font.family: ConfigPalette.fontFamily
            font.pixelSize: 12
            Layout.fillWidth: true
            elide: Text.ElideRight
            FontMetrics { id: previaMetrics; font: previaText.font }
        }
    }

    ConfigSection {
        objectName: "secaoBalanca"
        title: "Balança"
        icon: "config/icons/scale"
        note: "(etiquetas EAN-13 iniciadas por 2)"

        ConfigToggleRow {
            objectName: "balancaRow"
            title: "Ler etiquetas de balança"
            descricao: "O produto é achado pelo código e entra com a quantidade da etiqueta"
            checked: root.vm.balancaAtiva
            onToggledByUser: root.vm.balancaAtiva = !root.vm.balancaAtiva
        }
        ColumnLayout {
            objectName: "painelBalanca"
            visible: root.vm.balancaAtiva
            spacing: 14
            Layout.fillWidth: true

            ConfigNote { text: "Dígitos do Código do Produto" }
            RowLayout {
                spacing: 12
                Layout.fillWidth: true
                Repeater {
                    model: [4, 5, 6]
                    ConfigOption {
                        required property int modelData
                        objectName: "balancaDigitos-" + modelData
                        title: modelData + " dígitos"
                        lines: [modelData === 4 ? "2 CCCC VVVVVVV D" : modelData === 5 ? "2 CCCCC VVVVVV D" : "2 CCCCCC VVVVV D"]
                        selected: root.vm.balancaDigitos === modelData
                        onClicked: root.vm.balancaDigitos = modelData
                    }
                }
            }
            ConfigNote { text: "Valor na Etiqueta" }
            RowLayout {
                spacing: 12
                Layout.fillWidth: true
                ConfigOption {
                    objectName: "balancaValor-preco"
                    title: "Preço"
                    lines: ["Total em centavos; quantidade = preço ÷ preço do produto"]
                    selected: root.vm.balancaValor === "preco"
                    onClicked: root.vm.balancaValor = "preco"
                }
                ConfigOption {
                    objectName: "balancaValor-peso"
                    title: "Peso"
                    lines: ["Gramas; quantidade em kg com 3 casas"]
                    selected: root.vm.balancaValor === "peso"
                    onClicked: root.vm.balancaValor = "peso"
                }
            }
        }
    }

    ConfigSection {
        objectName: "secaoContingencia"
        title: "Contingência"
        icon: "config/icons/wifi"
        note: "(vender com o servidor fora)"

        ConfigToggleRow {
            objectName: "contingenciaRow"
            title: "Vender em contingência quando o servidor estiver fora"
            descricao: "As vendas ficam guardadas neste terminal e são enviadas, uma única vez, quando o servidor voltar"
            checked: root.vm.vendaContingencia
            onToggledByUser: root.vm.vendaContingencia = !root.vm.vendaContingencia
        }
        Button {
            objectName: "verContingencia"
            visible: AppContext.contingencia !== null
            text: "Ver vendas em contingência"
            iconName: "server"
            onClicked: listaContingenciaConfig.abrir()
        }
        ColumnLayout {
            objectName: "painelContingencia"
            visible: root.vm.vendaContingencia
            spacing: 10
            Layout.fillWidth: true

            ConfigNote { text: root.vm.notaFormasContingencia }
            GridLayout {
                columns: 2
                columnSpacing: 12
                rowSpacing: 10
                Layout.fillWidth: true
                Repeater {
                    model: root.vm.formasContingencia
                    ConfigToggleRow {
                        required property var modelData
                        objectName: "formaContingencia-" + modelData.id
                        title: modelData.nome
                        descricao: modelData.aPrazo ? "Forma a prazo" : "À vista"
                        checked: modelData.permitida
                        Layout.fillWidth: true
                        onToggledByUser: root.vm.alternarFormaContingencia(modelData.id)
                    }
                }
            }
        }
    }

    // Over the whole window, not in this column: kept out of the layout, and moved to the window's content.
    Item {
        id: abrigoContingencia
        visible: false
        ContingencyListDialog {
            id: listaContingenciaConfig
            objectName: "dialogoContingenciaConfig"
            parent: root.Window.window ? root.Window.window.contentItem : abrigoContingencia
        }
    }
}
