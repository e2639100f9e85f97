// Choosing the seller: the employees the server lists, searched by name or CPF.
// API: SellerPicker { open: vm.vendedorPickerAberto; codAtual: session.codVendedor;
//                     nomeAtual: session.nomeVendedor; bloqueio: vm.bloqueioPessoas;
//                     onSelect: (funcionario) => ...; onClose: ... }
//   The search goes to AppContext's server.
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

PickerFrame {
    id: root
    property bool open: false
    property alias codAtual: picker.codAtual
    property alias nomeAtual: picker.nomeAtual
    property alias bloqueio: picker.bloqueio
    readonly property alias viewModel: picker
    signal select(var funcionario)

    visible: open
    title: "Selecionar Vendedor"
    iconName: "catalog/icons/user-check"
    onOpenChanged: if (open) { picker.abrir(); focusTimer.restart() }

    SellerPickerViewModel {
        id: picker
        context: AppContext
        onEscolhido: (funcionario) => root.select(funcionario)
        onFechado: root.close()
        onTextoChanged: if (field.text !== texto) field.text = texto
    }
    Timer { id: focusTimer; interval: 100; onTriggered: if (picker.bloqueio === "") field.forceActiveFocus() }

    // The sale is open on the server: its seller is shown, and no other can be chosen.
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
        objectName: "vendedorDaVenda"
        visible: picker.bloqueio !== ""
        enabled: false
        Layout.fillWidth: true
        nome: picker.nomeAtual !== "" ? picker.nomeAtual : "Não definido"
        letra: picker.nomeAtual.trim().charAt(0).toUpperCase()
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
                objectName: "campoVendedor"
                Layout.fillWidth: true
                placeholderText: "Nome ou CPF..."
                Accessible.name: "Buscar vendedor"
                placeholderTextColor: Theme.textMuted
                color: Theme.textPrimary
                background: Item {}
                onTextEdited: picker.texto = text
            }
        }
    }

    Text {
        objectName: "falhaBuscaVendedor"
        visible: picker.falha !== "" && picker.bloqueio === ""
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        text: picker.falha
        color: Theme.danger
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }

    Text {
        objectName: "nenhumVendedor"
        visible: picker.bloqueio === "" && picker.mostrarNenhum
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        text: "Nenhum funcionário encontrado"
        color: Theme.textMuted
    }

    ListView {
        id: list
        objectName: "listaVendedores"
        visible: picker.bloqueio === "" && !picker.mostrarNenhum && count > 0
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(288, contentHeight)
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
            detalhe: modelData.cpf
            letra: modelData.nome.trim().charAt(0).toUpperCase()
            marcado: modelData.cod === picker.codAtual
            onClicked: picker.escolher(index)
        }
    }
}
