// The modal dialog over a sale screen once a sale is finalised: totals, printing, "Nova Venda".
// API: SaleCompletionDialog { finalizer: <SaleFinalizer>; ficha: <the slip's label, or empty> }
//   Opens while the finaliser holds a finished sale; "Nova Venda" (the only way out) drops it.
//   It prints through AppContext's services; `viewModel` is the SaleCompletionModel behind it.
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

Item {
    id: root
    property SaleFinalizer finalizer
    property string ficha
    readonly property alias viewModel: vm

    SaleCompletionModel {
        id: vm
        context: AppContext
        finalizer: root.finalizer
        ficha: root.ficha
    }

    // Covers the whole screen it is declared in; only "Nova Venda" closes it.
    anchors.fill: parent
    visible: vm.open
    z: 1000

    // The backdrop swallows every touch and wheel: nothing behind it can be reached.
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.7)
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            preventStealing: true
            onWheel: (wheel) => { wheel.accepted = true }
        }
    }

    Rectangle {
        id: cartao
        objectName: "cartao"
        anchors.centerIn: parent
        width: Math.min(440, root.width - 32)
        // On a short window the card scrolls rather than leave the screen.
        height: Math.min(conteudo.implicitHeight, root.height - 32)
        radius: 16
        color: Theme.bgSurface
        border.width: 1
        border.color: Theme.border
        clip: true
        Keys.onEscapePressed: (event) => { event.accepted = true }
    }

    // A check box in the theme's colours, green when on.
    component Marcador: B.CheckBox {
        id: marcador
        spacing: 8
        indicator: Rectangle {
            implicitWidth: 22
            implicitHeight: 22
            x: marcador.leftPadding
            anchors.verticalCenter: parent.verticalCenter
            radius: 6
            color: marcador.checked ? Theme.success : Theme.bgBase
            border.width: 1
            border.color: marcador.checked ? Theme.success : Theme.border
            Icon {
                anchors.centerIn: parent
                visible: marcador.checked
                name: "check"
                color: "#ffffff"
                size: 16
            }
        }
        contentItem: Text {
            text: marcador.text
            leftPadding: marcador.indicator.width + marcador.spacing
            verticalAlignment: Text.AlignVCenter
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 14
        }
    }

    component Linha: RowLayout {
        property alias rotulo: r.text
        property alias valor: v.text
        property alias corValor: v.color
        property alias tamanho: v.font.pixelSize
        property alias peso: v.font.weight
        Layout.fillWidth: true
        Text {
            id: r
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: 14
            Layout.fillWidth: true
        }
        Text {
            id: v
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: 15
            font.weight: Font.DemiBold
        }
    }

    Flickable {
        id: rolagem
        parent: cartao
        anchors.fill: parent
        contentWidth: width
        contentHeight: conteudo.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        B.ScrollBar.vertical: ThinScrollBar {}

        ColumnLayout {
            id: conteudo
            width: rolagem.width
            spacing: 0

            // ---- Header band ----
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 120
                // Opaque, so the square patch below blends with it.
                color: Qt.tint(Theme.bgSurface, Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, 0.14))
                radius: 16
                Rectangle { // squares the band's lower corners
                    anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                    height: 16
                    color: parent.color
                }
                ColumnLayout {
                    anchors.centerIn: parent
                    spacing: 6
                    Rectangle {
                        Layout.alignment: Qt.AlignHCenter
                        implicitWidth: 48; implicitHeight: 48; radius: 24
                        color: Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, 0.22)
                        Icon { anchors.centerIn: parent; name: "check"; color: Theme.success; size: 28 }
                    }
                    Text {
                        Layout.alignment: Qt.AlignHCenter
                        text: "Venda Finalizada!"
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: 20
                        font.weight: Font.Bold
                    }
                    Text {
                        objectName: "codigo"
                        Layout.alignment: Qt.AlignHCenter
                        text: vm.textoCodigo
                        color: Theme.textMuted
                        font.family: Theme.fontFamily
                        font.pixelSize: 13
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.margins: 20
                spacing: 12

                // ---- Totals ----
                Linha { objectName: "linhaTotal"; rotulo: "Total"; valor: Format.money(vm.totalVenda) }
                Linha {
                    objectName: "linhaPago"
                    rotulo: "Pago"
                    valor: Format.money(vm.totalPago)
                    corValor: Theme.success
                }
                Linha {
                    objectName: "linhaTroco"
                    visible: vm.mostrarTroco
                    rotulo: "Troco"
                    valor: Format.money(vm.troco)
                    corValor: Theme.warning
                    tamanho: 24
                    peso: Font.Bold
                }

                Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.border }

                // ---- Print section ----
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Icon {
                        name: "printer"; color: Theme.textSecondary; size: 18
                        Layout.preferredWidth: 18; Layout.preferredHeight: 18
                    }
                    Text {
                        text: "Impressão"
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        Layout.fillWidth: true
                    }
                    Button {
                        objectName: "configurar"
                        Accessible.name: "Configurar impressão"
                        variant: vm.painelConfig ? "secondary" : "ghost"
                        size: "sm"
                        iconName: "settings"
                        onClicked: vm.alternarPainel()
                        B.ToolTip.visible: hovered
                        B.ToolTip.text: "Configurar impressão"
                        B.ToolTip.delay: 400
                    }
                }

                Rectangle {
                    objectName: "painelConfig"
                    visible: vm.painelConfig
                    Layout.fillWidth: true
                    implicitHeight: painel.implicitHeight + 24
                    radius: 10
                    color: Theme.bgElevated
                    border.width: 1
                    border.color: Theme.border
                    ColumnLayout {
                        id: painel
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 10
                        Text {
                            text: "Largura"
                            color: Theme.textSecondary
                            font.family: Theme.fontFamily
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            font.letterSpacing: 0.6
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            Repeater {
                                model: [{ valor: "80mm", nome: "80mm (padrão)" }, { valor: "58mm", nome: "58mm" }]
                                delegate: Button {
                                    required property var modelData
                                    objectName: "largura" + modelData.valor
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    size: "sm"
                                    text: modelData.nome
                                    variant: vm.largura === modelData.valor ? "primary" : "secondary"
                                    onClicked: vm.largura = modelData.valor
                                }
                            }
                        }
                        Input {
                            objectName: "cab1"
                            Layout.fillWidth: true
                            label: "Cabeçalho 1"
                            placeholder: "Ex: Rua das Flores, 123"
                            text: vm.cab1
                            field.onTextEdited: vm.cab1 = field.text
                        }
                        Input {
                            objectName: "cab2"
                            Layout.fillWidth: true
                            label: "Cabeçalho 2"
                            placeholder: "Ex: Tel: (65) 9999-9999"
                            text: vm.cab2
                            field.onTextEdited: vm.cab2 = field.text
                        }
                        RowLayout {
                            spacing: 16
                            Marcador {
                                objectName: "autoVale"
                                text: "Auto-vales"
                                checked: vm.autoVale
                                onToggled: vm.autoVale = checked
                            }
                            Marcador {
                                objectName: "autoCupom"
                                text: "Auto-cupom"
                                checked: vm.autoCupom
                                onToggled: vm.autoCupom = checked
                            }
                        }
                    }
                }

                Text {
                    objectName: "modo"
                    text: vm.textoModo
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "erro"
                    visible: vm.erro.length > 0
                    text: vm.erro
                    color: Theme.danger
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                }

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Button {
                        objectName: "vales"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        fullWidth: true
                        variant: "success"
                        size: "lg"
                        iconName: "printer"
                        text: vm.textoVales
                        enabled: !vm.imprimindoVales
                        onClicked: vm.imprimirVales()
                    }
                    Button {
                        objectName: "cupom"
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        fullWidth: true
                        size: "lg"
                        iconName: "printer"
                        text: vm.textoCupom
                        enabled: !vm.imprimindoCupom
                        textColor: Theme.hues.blue400
                        onClicked: vm.imprimirCupom()
                    }
                }

                Button {
                    objectName: "novaVenda"
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    fullWidth: true
                    variant: "primary"
                    size: "xl"
                    text: "Nova Venda"
                    onClicked: vm.novaVenda()
                }
            }
        }
    }
}
