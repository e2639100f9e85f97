// The production printers of the configuration screen (kitchen, bar): name, raw queue, paper and the
// product groups each prints; and whether a slip's order goes out when the operator leaves it.
// API: ProductionPrintersSection { vm: <ProductionPrintersViewModel> }
import QtQuick
import QtQuick.Layouts
import Tarvio

ConfigSection {
    id: root
    required property ProductionPrintersViewModel vm

    objectName: "secaoProducao"
    title: "Impressoras de Produção"
    icon: "printer"
    note: "(pedidos da ficha para cozinha e bar)"

    // The stored set-up could not be read: said plainly, kept until the operator starts over.
    Rectangle {
        objectName: "erroProducao"
        visible: root.vm.erro.length > 0
        Layout.fillWidth: true
        implicitHeight: erroTexto.implicitHeight + 24
        radius: 10
        color: ConfigPalette.redSubtle
        border.width: 1
        border.color: ConfigPalette.red
        Text {
            id: erroTexto
            anchors.fill: parent
            anchors.margins: 12
            text: root.vm.erro
            color: ConfigPalette.redText
            font.family: ConfigPalette.fontFamily
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
    }
    ConfigButton {
        objectName: "recomecarProducao"
        visible: root.vm.danificada
        text: "Começar de novo"
        iconName: "config/icons/rotate"
        Accessible.name: "Descartar a configuração danificada das impressoras de produção e começar de novo"
        onClicked: root.vm.recomecar()
    }

    Text {
        visible: !root.vm.danificada && root.vm.impressoras.length === 0
        Layout.fillWidth: true
        text: "Nenhuma impressora de produção: os pedidos não são impressos."
        color: ConfigPalette.text40
        font.family: ConfigPalette.fontFamily
        font.pixelSize: 13
        wrapMode: Text.Wrap
    }

    Repeater {
        // By count: a change of a field never rebuilds the row being typed in.
        model: root.vm.impressoras.length
        delegate: Rectangle {
            id: linha
            required property int index
            readonly property var dados: root.vm.impressoras[index] || ({})
            objectName: "impressoraProducao" + index
            Layout.fillWidth: true
            implicitHeight: conteudo.implicitHeight + 28
            radius: 12
            color: ConfigPalette.surface
            border.width: 1
            border.color: ConfigPalette.border

            ColumnLayout {
                id: conteudo
                anchors.fill: parent
                anchors.margins: 14
                spacing: 10
                RowLayout {
                    spacing: 12
                    Layout.fillWidth: true
                    ConfigField {
                        objectName: "nomeProducao"
                        label: "Nome"
                        placeholder: "Cozinha"
                        maximumLength: 40
                        text: linha.dados.nome || ""
                        onEdited: (text) => root.vm.setNome(linha.index, text)
                    }
                    ConfigField {
                        objectName: "filaProducao"
                        label: "Fila CUPS"
                        placeholder: "cozinha_epson"
                        maximumLength: 127
                        text: linha.dados.fila || ""
                        onEdited: (text) => root.vm.setFila(linha.index, text)
                    }
                }
                RowLayout {
                    spacing: 12
                    Layout.fillWidth: true
                    ConfigField {
                        objectName: "gruposProducao"
                        label: "Grupos de produtos (códigos)"
                        placeholder: "ex: 1, 4"
                        maximumLength: 200
                        text: linha.dados.grupos || ""
                        onEdited: (text) => root.vm.setGrupos(linha.index, text)
                    }
                    ColumnLayout {
                        spacing: 6
                        Layout.alignment: Qt.AlignBottom
                        ConfigNote { text: "Papel" }
                        RowLayout {
                            spacing: 6
                            ConfigButton {
                                objectName: "papel80"
                                text: "80 mm"
                                variant: linha.dados.largura === "58mm" ? "secondary" : "primary"
                                Accessible.name: "Papel de 80 mm para " + (linha.dados.nome || "")
                                onClicked: root.vm.setLargura(linha.index, "80mm")
                            }
                            ConfigButton {
                                objectName: "papel58"
                                text: "58 mm"
                                variant: linha.dados.largura === "58mm" ? "primary" : "secondary"
                                Accessible.name: "Papel de 58 mm para " + (linha.dados.nome || "")
                                onClicked: root.vm.setLargura(linha.index, "58mm")
                            }
                        }
                    }
                    ConfigButton {
                        objectName: "removerProducao"
                        Layout.alignment: Qt.AlignBottom
                        text: "Remover"
                        variant: "ghost"
                        Accessible.name: "Remover a impressora de produção " + (linha.dados.nome || "")
                        onClicked: root.vm.remover(linha.index)
                    }
                }
            }
        }
    }

    Text {
        visible: root.vm.gruposConhecidos.length > 0 && root.vm.impressoras.length > 0
        Layout.fillWidth: true
        text: "Grupos: " + root.vm.gruposConhecidos
        color: ConfigPalette.text40
        font.family: ConfigPalette.fontFamily
        font.pixelSize: 12
        wrapMode: Text.Wrap
    }

    RowLayout {
        spacing: 12
        Layout.fillWidth: true
        ConfigButton {
            objectName: "adicionarProducao"
            enabled: !root.vm.danificada
            text: "Adicionar impressora de produção"
            iconName: "printer"
            onClicked: root.vm.adicionar()
        }
        Item { Layout.fillWidth: true }
    }
    ConfigToggleRow {
        objectName: "enviarAoSairRow"
        enabled: !root.vm.danificada
        opacity: enabled ? 1 : 0.5
        title: "Enviar pedido ao sair da ficha"
        descricao: "Os itens novos vão para a produção quando o operador volta à lista de fichas"
        checked: root.vm.enviarAoSair
        onToggledByUser: root.vm.enviarAoSair = !root.vm.enviarAoSair
    }
}
