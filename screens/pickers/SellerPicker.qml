// Choosing the seller: the employees the server lists, searched by name or CPF.
// API: SellerPicker { open: vm.vendedorPickerAberto; client: AppContext.server; codAtual: session.codVendedor;
//                     onSelect: (funcionario) => ...; onClose: ... }
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

PickerFrame {
    id: root
    property bool open: false
    property alias client: picker.client
    property alias codAtual: picker.codAtual
    readonly property alias viewModel: picker
    signal select(var funcionario)

    visible: open
    title: "Selecionar Vendedor"
    iconName: "catalog/icons/user-check"
    onOpenChanged: if (open) { picker.abrir(); focusTimer.restart() }

    SellerPickerViewModel {
        id: picker
        onEscolhido: (funcionario) => root.select(funcionario)
        onFechado: root.close()
        onTextoChanged: if (field.text !== texto) field.text = texto
    }
    Timer { id: focusTimer; interval: 100; onTriggered: field.forceActiveFocus() }

    Rectangle {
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
                placeholderTextColor: Theme.textMuted
                color: Theme.textPrimary
                background: Item {}
                onTextEdited: picker.texto = text
            }
        }
    }

    Text {
        objectName: "nenhumVendedor"
        visible: picker.mostrarNenhum
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        text: "Nenhum funcionário encontrado"
        color: Theme.textMuted
    }

    ListView {
        id: list
        objectName: "listaVendedores"
        visible: !picker.mostrarNenhum && count > 0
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
