// The configuration screen's "Tela do cliente" section: none or one of the connected screens, stored at
// once (like the printer's thermal settings) and shown on the display right away.
// API: CustomerDisplaySection { }   (takes the AppContext itself)
import QtQuick
import QtQuick.Layouts
import Tarvio

ConfigSection {
    id: root
    objectName: "secaoTelaCliente"
    title: "Tela do cliente"
    icon: "monitor"
    note: "(segunda tela voltada ao cliente: itens, total e QR Code do PIX)"

    CustomerDisplaySetting {
        id: setting
        context: AppContext
    }

    ConfigSelect {
        objectName: "telaClienteSelect"
        label: "Tela do cliente"
        icon: "monitor"
        model: setting.opcoes
        currentIndex: setting.indice
        onActivated: (index) => setting.escolher(index)
    }
    Text {
        objectName: "telaClienteErro"
        visible: setting.erro.length > 0
        Layout.fillWidth: true
        text: setting.erro
        color: ConfigPalette.redText
        font.family: ConfigPalette.fontFamily
        font.pixelSize: 13
        wrapMode: Text.WordWrap
    }
}
