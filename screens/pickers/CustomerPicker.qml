// Choosing the sale's customer: "Consumidor Final" or a search by name, CPF or telephone.
// API: CustomerPicker { open: vm.clientePickerAberto; clienteAtual: session.clienteSelecionado;
//                       bloqueio: vm.bloqueioPessoas; onSelect: (cliente) => ...  (null for "Consumidor Final");
//                       onClose: ... }
//   The search goes to AppContext's loaders.
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

PickerFrame {
    id: root
    property bool open: false
    property alias clienteAtual: picker.clienteAtual
    property alias bloqueio: picker.bloqueio
    readonly property alias viewModel: picker
    signal select(var cliente)

    visible: open
    title: "Selecionar Cliente"
    iconName: "user"
    onOpenChanged: if (open) { picker.abrir(); focusTimer.restart() }

    CustomerPickerViewModel {
        id: picker
        context: AppContext
        onEscolhido: (cliente) => root.select(cliente)
        onFechado: root.close()
        onTextoChanged: if (field.text !== texto) field.text = texto
    }
    Timer { id: focusTimer; interval: 100; onTriggered: if (picker.bloqueio === "") field.forceActiveFocus() }

    // The sale is open on the server: its customer is shown, and no other can be chosen.
    Rectangle {
        objectName: "avisoBloqueio"
        visible: picker.bloqueio !== ""
        Layout.fillWidth: true
        implicitHeight: avisoTexto.implicitHeight + 20
        radius: 10
        color: Theme.bgElevated
        border.width: 1
        border.color: Theme.warning
        Text {
            id: avisoTexto
            anchors.fill: parent
            anchors.margins: 10
            text: picker.bloqueio
            color: Theme.textPrimary
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
    }

    PersonPickerRow {
        objectName: "clienteDaVenda"
        visible: picker.bloqueio !== ""
        enabled: false
        Layout.fillWidth: true
        nome: picker.consumidorFinalMarcado ? "Consumidor Final" : picker.clienteAtual.nome
        detalhe: picker.consumidorFinalMarcado ? "Venda sem identificação" : picker.clienteAtual.doc
        letra: picker.consumidorFinalMarcado ? "CF" : picker.inicial(picker.clienteAtual.nome)
        marcado: true
    }

    Rectangle {
        visible: picker.bloqueio === ""
        Layout.fillWidth: true
        implicitHeight: 46
        radius: 10
        color: Theme.bgElevated
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? Theme.accent : Theme.border
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 8
            Item {
                implicitWidth: 18; implicitHeight: 18
                Spinner { anchors.centerIn: parent; size: "sm"; visible: picker.buscando }
                Icon { anchors.centerIn: parent; name: "search"; size: 16; visible: !picker.buscando; color: Theme.textMuted }
            }
            B.TextField {
                id: field
                objectName: "campoCliente"
                Layout.fillWidth: true
                placeholderText: "Nome, CPF ou telefone..."
                Accessible.name: "Buscar cliente"
                placeholderTextColor: Theme.textMuted
                color: Theme.textPrimary
                background: Item {}
                onTextEdited: picker.texto = text
            }
        }
    }

    PersonPickerRow {
        objectName: "consumidorFinal"
        visible: picker.bloqueio === ""
        Layout.fillWidth: true
        nome: "Consumidor Final"
        detalhe: "Venda sem identificação"
        letra: "CF"
        marcado: picker.consumidorFinalMarcado
        onClicked: picker.escolherConsumidorFinal()
    }

    Text {
        objectName: "nenhumCliente"
        visible: picker.bloqueio === "" && picker.mostrarNenhum
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        text: "Nenhum cliente encontrado"
        color: Theme.textMuted
    }

    Text {
        objectName: "falhaBuscaCliente"
        visible: picker.falha !== "" && picker.bloqueio === ""
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        text: picker.falha
        color: Theme.danger
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }

    ListView {
        id: list
        objectName: "listaClientes"
        visible: picker.bloqueio === "" && !picker.mostrarNenhum && count > 0
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(240, contentHeight)
        clip: true
        spacing: 2
        model: picker.resultados
        boundsBehavior: Flickable.StopAtBounds
        B.ScrollBar.vertical: ThinScrollBar {}
        delegate: PersonPickerRow {
            required property var modelData
            required property int index
            width: list.width
            nome: modelData.nome
            detalhe: modelData.doc
            letra: picker.inicial(modelData.nome)
            marcado: picker.marcado(modelData.cod)
            onClicked: picker.escolher(index)
        }
    }
}
