// "Reimprimir último cupom": a modal card over the sale screen with the last finished sale and two
// choices, its receipt or its vouchers, each printed again marked "2ª VIA".
// API: SegundaViaDialog { }  then abrir(); `viewModel` is the SegundaViaViewModel behind it.
import QtQuick
import QtQuick.Layouts
import Tarvio

Item {
    id: root
    readonly property alias viewModel: vm
    readonly property bool aberto: vm.aberto
    function abrir() { vm.abrir() }

    SegundaViaViewModel {
        id: vm
        context: AppContext
    }

    anchors.fill: parent
    visible: vm.aberto
    z: 900

    // The backdrop swallows every touch; a tap outside the card closes it.
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.6)
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            preventStealing: true
            onWheel: (wheel) => { wheel.accepted = true }
            onClicked: if (!vm.imprimindo) vm.fechar()
        }
    }

    Rectangle {
        objectName: "cartaoSegundaVia"
        anchors.centerIn: parent
        width: Math.min(420, root.width - 32)
        height: conteudo.implicitHeight + 40
        radius: 16
        color: Theme.bgSurface
        border.width: 1
        border.color: Theme.border
        // Taps on the card stay on it.
        MouseArea { anchors.fill: parent }
        Keys.onEscapePressed: (event) => { event.accepted = true; if (!vm.imprimindo) vm.fechar() }

        ColumnLayout {
            id: conteudo
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 20
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Icon { name: "printer"; color: Theme.textSecondary; size: 20 }
                Text {
                    text: "Reimprimir último cupom"
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                    Layout.fillWidth: true
                }
                Spinner { objectName: "imprimindoSegundaVia"; size: "sm"; opacity: vm.imprimindo ? 1 : 0 }
            }
            Text {
                objectName: "descricaoSegundaVia"
                text: vm.descricao
                color: vm.disponivel ? Theme.textSecondary : Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 14
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            Text {
                text: "Impresso com a marca “2ª VIA”, a data e a hora desta reimpressão."
                visible: vm.disponivel
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 12
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "erroSegundaVia"
                visible: vm.erro.length > 0
                text: vm.erro
                color: Theme.danger
                font.family: Theme.fontFamily
                font.pixelSize: 13
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "avisoSegundaVia"
                visible: vm.aviso.length > 0
                text: vm.aviso
                color: Theme.success
                font.family: Theme.fontFamily
                font.pixelSize: 13
                Layout.fillWidth: true
                wrapMode: Text.Wrap
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Button {
                    objectName: "segundaViaCupom"
                    Accessible.name: "Reimprimir cupom"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    fullWidth: true
                    size: "lg"
                    iconName: "printer"
                    text: "Cupom"
                    enabled: vm.disponivel && !vm.imprimindo
                    textColor: Theme.hues.blue400
                    onClicked: vm.imprimirCupom()
                }
                Button {
                    objectName: "segundaViaVales"
                    Accessible.name: "Reimprimir vales"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    fullWidth: true
                    variant: "success"
                    size: "lg"
                    iconName: "printer"
                    text: "Vales (" + vm.quantidadeVales + ")"
                    enabled: vm.disponivel && vm.quantidadeVales > 0 && !vm.imprimindo
                    onClicked: vm.imprimirVales()
                }
            }
            Button {
                objectName: "fecharSegundaVia"
                Layout.fillWidth: true
                fullWidth: true
                variant: "ghost"
                text: "Fechar"
                enabled: !vm.imprimindo
                onClicked: vm.fechar()
            }
        }
    }
}
