// "Transferir itens": the slip's lines, each chosen whole or in part, and the open slip they go to.
// The choice lives here; the move itself is the view-model's (confirmarTransferir). Escape or the
// backdrop closes it, except while the lines are on their way.
// With `dividir` it is "Dividir a ficha": the chosen lines, or one equal part of every line, go to a new
// slip that is paid at once; there is no target to pick.
// API: TransferDialog { open; busy; dividir; linhas; destinos; onConfirm: (partes, destino) => ...;
//      onConfirmNova: (partes, rotulo) => ...; onDividirLinhas: (partes) => ...;
//      onDividirPorPessoas: (n) => ...; onClose: ... }
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

FocusScope {
    id: root
    property bool open: false
    property bool busy: false
    property var linhas: []
    property var destinos: []
    property bool dividir: false
    signal confirm(var partes, int destino)
    signal confirmNova(var partes, string rotulo)
    signal dividirLinhas(var partes)
    signal dividirPorPessoas(int pessoas)
    signal close()

    // -1: "Nova ficha…", labelled with the field below.
    readonly property int novaFicha: -1
    property int pessoas: 2

    // coditm → quantity chosen (absent: not moved)
    property var escolha: ({})
    property int destino: 0

    visible: open
    z: 500

    onOpenChanged: {
        if (open) {
            escolha = ({})
            destino = 0
            pessoas = 2
            rotuloNova.text = ""
            forceActiveFocus()
        }
    }
    Keys.onEscapePressed: (event) => { event.accepted = true; if (!root.busy) root.close() }

    function quantidade(coditm) { return escolha[coditm] !== undefined ? escolha[coditm] : 0 }
    function definir(coditm, q) {
        const e = Object.assign({}, escolha)
        if (q > 0) e[coditm] = q; else delete e[coditm]
        escolha = e
    }
    readonly property int quantasEscolhidas: Object.keys(escolha).length
    function confirmar() {
        if (root.busy || quantasEscolhidas === 0 || (!root.dividir && destino === 0))
            return
        const partes = []
        for (const k in escolha)
            partes.push({ coditm: Number(k), qtde: escolha[k] })
        if (root.dividir)
            root.dividirLinhas(partes)
        else if (destino === root.novaFicha)
            root.confirmNova(partes, rotuloNova.text)
        else
            root.confirm(partes, destino)
    }

    Rectangle {
        anchors.fill: parent
        color: "#b3000000"
        MouseArea {
            objectName: "fundoTransferir"
            anchors.fill: parent
            onClicked: { if (!root.busy) root.close() }
        }
    }

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(560, parent.width - 32)
        height: Math.min(parent.height - 32, column.implicitHeight + 48)
        radius: 16
        color: Theme.bgSurface
        border.width: 1
        border.color: Theme.border
        MouseArea { anchors.fill: parent }

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 24
            spacing: 14
            Text {
                Layout.fillWidth: true
                text: root.dividir ? "Dividir a ficha" : "Transferir itens"
                color: Theme.textPrimary
                font.pixelSize: 18
                font.bold: true
            }
            Text {
                Layout.fillWidth: true
                text: root.dividir ? "Escolha os itens desta parte, ou divida tudo em partes iguais. A parte vai para uma ficha nova e segue para o pagamento."
                                   : "Escolha os itens e a ficha que vai recebê-los."
                color: Theme.textSecondary
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }

            ListView {
                id: lista
                objectName: "linhasTransferir"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(contentHeight, 260)
                clip: true
                spacing: 6
                model: root.linhas
                delegate: Rectangle {
                    id: linha
                    required property var modelData
                    readonly property real escolhida: root.quantidade(modelData.coditm)
                    readonly property bool inteiros: modelData.emPartes
                    width: ListView.view.width
                    height: 56
                    radius: 10
                    color: escolhida > 0 ? Theme.accentSubtle : Theme.bgElevated
                    border.width: 1
                    border.color: escolhida > 0 ? Theme.accent : Theme.border

                    B.AbstractButton {
                        objectName: "linhaTransferir"
                        anchors.fill: parent
                        focusPolicy: Qt.NoFocus
                        enabled: !root.busy
                        Accessible.role: Accessible.CheckBox
                        Accessible.checkable: true
                        Accessible.checked: linha.escolhida > 0
                        Accessible.name: linha.modelData.nome + ", " + linha.modelData.textoQtde + ", " + linha.modelData.valor
                        Accessible.onPressAction: clicked()
                        onClicked: root.definir(linha.modelData.coditm, linha.escolhida > 0 ? 0 : linha.modelData.qtde)
                    }
                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 14
                        anchors.rightMargin: 10
                        spacing: 10
                        Icon {
                            name: linha.escolhida > 0 ? "check-circle" : "plus"
                            size: 18
                            color: linha.escolhida > 0 ? Theme.accent : Theme.textMuted
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: linha.modelData.nome
                                color: Theme.textPrimary
                                font.pixelSize: 14
                                elide: Text.ElideRight
                            }
                            Text {
                                text: linha.modelData.textoQtde + " · " + linha.modelData.valor
                                color: Theme.textSecondary
                                font.pixelSize: 12
                            }
                        }
                        // How many units of the line move; always laid out, so nothing shifts when chosen.
                        RowLayout {
                            spacing: 4
                            opacity: linha.inteiros && linha.escolhida > 0 ? 1 : 0
                            enabled: linha.inteiros && linha.escolhida > 0 && !root.busy
                            Button {
                                objectName: "menosTransferir"
                                iconName: "minus"; variant: "outline"
                                Accessible.name: "Menos " + linha.modelData.nome
                                enabled: parent.enabled && linha.escolhida > 1
                                onClicked: root.definir(linha.modelData.coditm, linha.escolhida - 1)
                            }
                            Text {
                                Layout.preferredWidth: 28
                                horizontalAlignment: Text.AlignHCenter
                                text: linha.escolhida > 0 ? String(Math.round(linha.escolhida)) : ""
                                color: Theme.textPrimary
                                font.pixelSize: 14
                                font.weight: Font.DemiBold
                            }
                            Button {
                                objectName: "maisTransferir"
                                iconName: "plus"; variant: "outline"
                                Accessible.name: "Mais " + linha.modelData.nome
                                enabled: parent.enabled && linha.escolhida < linha.modelData.qtde - 0.0005
                                onClicked: root.definir(linha.modelData.coditm, linha.escolhida + 1)
                            }
                        }
                    }
                }
            }

            // "Dividir por N pessoas": one equal part of every line.
            RowLayout {
                visible: root.dividir
                Layout.fillWidth: true
                spacing: 8
                Button {
                    objectName: "menosPessoas"
                    text: "−"
                    Accessible.name: "Uma pessoa a menos"
                    enabled: !root.busy && root.pessoas > 2
                    onClicked: root.pessoas = root.pessoas - 1
                }
                Text {
                    objectName: "quantasPessoas"
                    Layout.preferredWidth: 28
                    horizontalAlignment: Text.AlignHCenter
                    text: root.pessoas
                    color: Theme.textPrimary
                    font.pixelSize: 16
                    font.bold: true
                }
                Button {
                    objectName: "maisPessoas"
                    text: "+"
                    Accessible.name: "Uma pessoa a mais"
                    enabled: !root.busy && root.pessoas < 20
                    onClicked: root.pessoas = root.pessoas + 1
                }
                Button {
                    objectName: "dividirPorPessoas"
                    Layout.fillWidth: true
                    text: "Dividir por " + root.pessoas + " pessoas"
                    variant: "outline"
                    loading: root.busy
                    enabled: !root.busy
                    onClicked: root.dividirPorPessoas(root.pessoas)
                }
            }
            Text {
                visible: !root.dividir
                text: "Para a ficha"
                color: Theme.textSecondary
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
            Text {
                visible: !root.dividir && root.destinos.length === 0
                Layout.fillWidth: true
                text: "Nenhuma outra ficha aberta: os itens podem ir para uma nova."
                color: Theme.textMuted
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            Flow {
                visible: !root.dividir
                Layout.fillWidth: true
                spacing: 8
                Button {
                    objectName: "novaFichaTransferir"
                    text: "Nova ficha…"
                    Accessible.name: "Transferir para uma nova ficha"
                    variant: root.destino === root.novaFicha ? "primary" : "secondary"
                    enabled: !root.busy
                    onClicked: root.destino = root.novaFicha
                }
                Repeater {
                    model: root.destinos
                    delegate: Button {
                        required property var modelData
                        objectName: "destinoTransferir"
                        text: modelData.rotulo
                        Accessible.name: "Transferir para " + modelData.rotulo
                        variant: root.destino === modelData.cod ? "primary" : "secondary"
                        enabled: !root.busy
                        onClicked: root.destino = modelData.cod
                    }
                }
            }

            // Always in place, so nothing moves when "Nova ficha…" is chosen; used only then.
            Input {
                id: rotuloNova
                objectName: "rotuloNovaFicha"
                visible: !root.dividir
                Layout.fillWidth: true
                placeholder: "Rótulo da nova ficha (opcional)"
                field.objectName: "campoRotuloNovaFicha"
                enabled: !root.busy && root.destino === root.novaFicha
                opacity: enabled ? 1 : 0.5
                onAccepted: root.confirmar()
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "cancelarTransferir"
                    text: "Cancelar"
                    variant: "ghost"
                    enabled: !root.busy
                    onClicked: root.close()
                }
                Button {
                    objectName: "confirmarTransferir"
                    text: root.dividir ? (root.busy ? "Dividindo..." : "Pagar itens escolhidos")
                                       : (root.busy ? "Transferindo..." : "Transferir")
                    variant: "primary"
                    loading: root.busy
                    enabled: !root.busy && root.quantasEscolhidas > 0 && (root.dividir || root.destino !== 0)
                    onClicked: root.confirmar()
                }
            }
        }
    }
}
