// "Vendas em contingência": a modal card with the contingency sales this terminal keeps, newest first —
// waiting, sent (with the back office's number) and those needing attention (with the refusal and
// "Tentar novamente").
// API: ContingencyListDialog { }  then abrir(); `viewModel` is the ContingencyListViewModel behind it.
import QtQuick
import QtQuick.Layouts
import Tarvio

Item {
    id: root
    readonly property alias viewModel: vm
    readonly property bool aberto: vm.aberto
    function abrir() { vm.abrir() }

    ContingencyListViewModel {
        id: vm
        context: AppContext
    }

    anchors.fill: parent
    visible: vm.aberto
    z: 900

    function corEstado(estado) {
        return estado === "enviada" ? Theme.success
             : estado === "atencao" ? Theme.danger
             : Theme.warning
    }

    // The backdrop swallows every touch; a tap outside the card closes it.
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.6)
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            preventStealing: true
            onWheel: (wheel) => { wheel.accepted = true }
            onClicked: vm.fechar()
        }
    }

    Rectangle {
        objectName: "cartaoContingencia"
        anchors.centerIn: parent
        width: Math.min(640, root.width - 32)
        height: Math.min(560, root.height - 48)
        radius: 16
        color: Theme.bgSurface
        border.width: 1
        border.color: Theme.border
        MouseArea { anchors.fill: parent }
        Keys.onEscapePressed: (event) => { event.accepted = true; vm.fechar() }

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 20
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Icon { name: "server"; color: Theme.textSecondary; size: 20 }
                Text {
                    text: "Vendas em contingência"
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                    Layout.fillWidth: true
                }
                Spinner { objectName: "enviandoContingencia"; size: "sm"; opacity: vm.enviando ? 1 : 0 }
                Button {
                    objectName: "fecharContingencia"
                    text: ""
                    iconName: "x"
                    variant: "ghost"
                    Accessible.name: "Fechar"
                    onClicked: vm.fechar()
                }
            }
            Text {
                objectName: "resumoContingencia"
                text: vm.erro !== "" ? vm.erro : vm.resumo
                color: vm.erro !== "" ? Theme.danger : Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: 14
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }

            ListView {
                id: lista
                objectName: "listaContingencia"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                spacing: 8
                model: vm.vendas
                ThinScrollBar.vertical: ThinScrollBar {}
                delegate: Rectangle {
                    id: linha
                    required property var modelData
                    width: lista.width
                    height: colunaLinha.implicitHeight + 20
                    radius: 10
                    color: Theme.bgElevated
                    border.width: 1
                    border.color: Theme.border
                    Accessible.role: Accessible.ListItem
                    Accessible.name: modelData.nomeAcessivel
                    RowLayout {
                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 10
                        ColumnLayout {
                            id: colunaLinha
                            Layout.fillWidth: true
                            spacing: 2
                            RowLayout {
                                spacing: 8
                                Text {
                                    text: linha.modelData.numero
                                    color: Theme.textPrimary
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 15
                                    font.bold: true
                                }
                                Rectangle {
                                    radius: 6
                                    color: Qt.rgba(root.corEstado(linha.modelData.estado).r,
                                                   root.corEstado(linha.modelData.estado).g,
                                                   root.corEstado(linha.modelData.estado).b, 0.18)
                                    implicitWidth: estadoTexto.implicitWidth + 12
                                    implicitHeight: estadoTexto.implicitHeight + 4
                                    Text {
                                        id: estadoTexto
                                        anchors.centerIn: parent
                                        text: linha.modelData.rotuloEstado
                                        color: root.corEstado(linha.modelData.estado)
                                        font.family: Theme.fontFamily
                                        font.pixelSize: 12
                                        font.weight: Font.Medium
                                    }
                                }
                            }
                            Text {
                                text: linha.modelData.detalhe
                                color: Theme.textSecondary
                                font.family: Theme.fontFamily
                                font.pixelSize: 13
                            }
                            Text {
                                visible: linha.modelData.motivo !== ""
                                Layout.fillWidth: true
                                text: linha.modelData.motivo
                                color: Theme.danger
                                font.family: Theme.fontFamily
                                font.pixelSize: 13
                                wrapMode: Text.Wrap
                            }
                        }
                        Button {
                            visible: linha.modelData.podeTentar
                            objectName: "tentarContingencia-" + linha.modelData.numero
                            text: "Tentar novamente"
                            Accessible.name: "Tentar novamente a venda " + linha.modelData.numero
                            iconName: "refresh"
                            onClicked: vm.tentarNovamente(linha.modelData.id)
                        }
                    }
                }
            }
            Text {
                visible: vm.vendas.length === 0 && vm.erro === ""
                text: "Nenhuma venda em contingência neste terminal."
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 14
            }
            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "enviarContingencia"
                    text: "Enviar agora"
                    iconName: "refresh"
                    enabled: vm.disponivel && !vm.enviando
                    onClicked: vm.enviarAgora()
                }
            }
        }
    }
}
