// The movement dialog: amount and history of a cash entry or withdrawal, over everything, centred.
// Made afresh (empty fields) each time it opens; a refused or failed movement leaves what was typed.
// API: CashMovementDialog { anchors.fill: parent; tipo: "sangria"; ocupado: panel.registrando;
//                           onConfirmado: (centavos, historico) => ...; onFechado: ... }
//   Enter in either field confirms, Escape closes. An amount it cannot read is said in AppContext's
//   notifications.
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

FocusScope {
    id: root
    property alias tipo: dialog.tipo
    // The panel is recording: "Confirmar" spins and takes no touch.
    property bool ocupado: false
    readonly property alias viewModel: dialog
    signal confirmado(var centavos, string historico)
    signal fechado()

    CashMovementDialogViewModel {
        id: dialog
        context: AppContext
        onConfirmado: (centavos, historico) => root.confirmado(centavos, historico)
        onFechado: root.fechado()
    }

    function confirmar() {
        if (!root.ocupado)
            dialog.confirmar(valor.text, historico.text)
    }
    function cor(chave) {
        return chave === "red" ? Theme.danger : Theme.success
    }

    Keys.onEscapePressed: (event) => { event.accepted = true; dialog.fechar() }
    Component.onCompleted: valor.field.forceActiveFocus()

    Rectangle {
        objectName: "fundoMovimento"
        anchors.fill: parent
        color: "#99000000"
        MouseArea { anchors.fill: parent } // modal: touches behind it go nowhere
    }

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(320, parent.width - 32)
        height: body.implicitHeight + 40
        radius: 16
        color: Theme.bgSurface
        border.width: 1
        border.color: Theme.border
        MouseArea { anchors.fill: parent }

        ColumnLayout {
            id: body
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 20
            spacing: 14

            ColumnLayout {
                spacing: 2
                Text {
                    objectName: "tituloMovimento"
                    Layout.fillWidth: true
                    text: dialog.titulo
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 17
                    font.bold: true
                }
                Text {
                    Layout.fillWidth: true
                    text: dialog.subtitulo
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    wrapMode: Text.Wrap
                }
            }

            ColumnLayout {
                spacing: 6
                Text {
                    text: "Valor (R$)"
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
                Input {
                    id: valor
                    objectName: "valorMovimento"
                    // A bar-code reader's keys never reach an amount, not even a burst's first one.
                    property bool scannerGuard: true
                    Layout.fillWidth: true
                    placeholder: "0,00"
                    field.objectName: "campoValor"
                    field.inputMethodHints: Qt.ImhFormattedNumbersOnly
                    field.Accessible.name: "Valor (R$)"
                    onAccepted: root.confirmar()
                }
            }

            ColumnLayout {
                spacing: 6
                Text {
                    text: "Histórico (opcional)"
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
                Input {
                    id: historico
                    objectName: "historicoMovimento"
                    Layout.fillWidth: true
                    placeholder: dialog.placeholderHistorico
                    field.objectName: "campoHistorico"
                    field.Accessible.name: "Histórico (opcional)"
                    onAccepted: root.confirmar()
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 4
                spacing: 10
                Button {
                    objectName: "cancelarMovimento"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: "Cancelar"
                    onClicked: dialog.fechar()
                }
                CashTintButton {
                    objectName: "confirmarMovimento"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    implicitHeight: 40
                    text: "Confirmar"
                    solido: true
                    cor: root.cor(dialog.corConfirmar)
                    loading: root.ocupado
                    onClicked: root.confirmar()
                }
            }
        }
    }
}
