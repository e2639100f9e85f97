// The window's content: the one screen the shell selects, the connection banner over the sale layouts,
// and the toasts. Screens are loaded from AppContext.shell.screenUrl.
import QtQuick
import Tarvio

Rectangle {
    id: root
    readonly property var shell: AppContext.shell
    property bool autoStart: true
    color: Theme.bgBase
    clip: true // the page itself never scrolls

    Loader {
        id: screenLoader
        objectName: "screenLoader"
        anchors.fill: parent
        source: root.shell.screenUrl
        focus: true
        onLoaded: {
            // Screens that declare these signals get the shell's actions.
            if (typeof item.leave === "function")
                item.leave.connect(root.pedirSaida)
            if (typeof item.openConfig === "function")
                item.openConfig.connect(root.shell.openConfig)
            if (typeof item.back === "function")
                item.back.connect(root.shell.backFromConfig)
        }
    }

    ConnectionBanner {
        objectName: "connectionBanner"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        visible: root.shell.bannerVisible
        text: root.shell.bannerText
        color: root.shell.bannerColor
        // Above the notifications: a lost connection is never hidden behind a toast.
        z: toasts.z + 1
    }

    Toasts {
        id: toasts
        objectName: "toasts"
        anchors.fill: parent
        model: AppContext.notifications
    }

    // ---- Leaving with contingency sales still to send: asked once, with how many wait ----
    // Set once the operator confirmed closing the window: the window's close then goes through.
    property bool fechamentoConfirmado: false
    function textoPendentes() {
        return AppContext.contingencia ? AppContext.contingencia.textoSaida() : ""
    }
    // "Sair" on a sale layout.
    function pedirSaida() {
        const texto = textoPendentes()
        if (texto === "") {
            root.shell.leave()
            return
        }
        perguntaSaida.acao = "sair"
        perguntaSaida.texto = texto
        perguntaSaida.visible = true
    }
    // The window is being closed; false when the question is shown instead.
    function podeFechar() {
        if (fechamentoConfirmado)
            return true
        const texto = textoPendentes()
        if (texto === "")
            return true
        perguntaSaida.acao = "fechar"
        perguntaSaida.texto = texto
        perguntaSaida.visible = true
        return false
    }

    Item {
        id: perguntaSaida
        objectName: "perguntaSaida"
        property string acao: ""
        property string texto: ""
        anchors.fill: parent
        visible: false
        z: toasts.z + 2
        Rectangle { anchors.fill: parent; color: "#a6000000"; MouseArea { anchors.fill: parent } }
        // Built when asked, not with every screen: most sessions never see it.
        Loader {
            anchors.centerIn: parent
            active: perguntaSaida.visible
            sourceComponent: Rectangle {
                anchors.centerIn: parent
                width: Math.min(440, parent.width - 32)
                height: conteudoSaida.implicitHeight + 48
                radius: 16
                color: Theme.bgSurface
                border.width: 1
                border.color: Theme.border
                Column {
                    id: conteudoSaida
                    anchors.fill: parent
                    anchors.margins: 24
                    spacing: 20
                    Text {
                        width: parent.width
                        text: perguntaSaida.texto
                        color: Theme.textPrimary
                        font.pixelSize: 16
                        font.bold: true
                        wrapMode: Text.Wrap
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Row {
                        anchors.right: parent.right
                        spacing: 10
                        Button {
                            objectName: "saidaVoltar"
                            text: "Voltar"
                            size: "lg"
                            onClicked: perguntaSaida.visible = false
                        }
                        Button {
                            objectName: "saidaConfirmar"
                            text: perguntaSaida.acao === "fechar" ? "Fechar o Tarvio" : "Sair"
                            variant: "danger"
                            size: "lg"
                            onClicked: {
                                perguntaSaida.visible = false
                                if (perguntaSaida.acao === "fechar") {
                                    root.fechamentoConfirmado = true
                                    root.Window.window.close()
                                } else {
                                    root.shell.leave()
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Component.onCompleted: if (autoStart) root.shell.begin()
}
