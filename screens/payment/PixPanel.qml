// The static PIX QR code for the amount being added with the PIX form, as large as the column allows
// so a phone reads it across the counter, with the key and the amount written under it. Shown only
// once a PIX receiver is set up on the configuration screen.
// API: PixPanel { pagamento: vm }   (vm: the PaymentViewModel)
import QtQuick
import QtQuick.Layouts
import Tarvio

ColumnLayout {
    id: root
    required property PaymentViewModel pagamento
    readonly property alias viewModel: pix

    visible: pix.mostrar
    spacing: 6

    PixViewModel {
        id: pix
        ativo: root.pagamento.formaPix
        textoValor: root.pagamento.textoValor
    }

    Rectangle {
        objectName: "pixQr"
        Layout.fillWidth: true
        Layout.preferredHeight: width
        radius: 8
        color: "#ffffff"
        border.width: 1
        border.color: Theme.border
        Accessible.role: Accessible.Graphic
        Accessible.name: "QR Code PIX de " + pix.valorTexto
        PixQrCode {
            anchors.fill: parent
            anchors.margins: 4
            texto: pix.payload
        }
    }
    Text {
        objectName: "pixValor"
        Layout.fillWidth: true
        text: "PIX " + pix.valorTexto
        horizontalAlignment: Text.AlignHCenter
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: 18
        font.weight: Font.Bold
    }
    Text {
        objectName: "pixChave"
        Layout.fillWidth: true
        text: "Chave: " + pix.chave
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WrapAnywhere
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
}
