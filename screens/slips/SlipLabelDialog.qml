// The modal both slip dialogs share: a title, an optional text, one label field and two buttons.
// The field is refilled and focused each time the dialog opens; Enter confirms (not while busy),
// Escape closes. A touch on the backdrop closes it too, except while busy: a stray touch then must not
// take the dialog, and the label typed in it, away while its request may still fail.
// API: SlipLabelDialog { open; title; description; placeholder; initialText; confirmText; busyText; busy;
//                        onConfirm: (texto) => ...; onClose: ... }
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

FocusScope {
    id: root
    property bool open: false
    property string title
    property string description
    property string placeholder
    property string initialText
    property string confirmText
    property string busyText
    property bool busy: false
    property alias field: campo
    signal confirm(string texto)
    signal close()

    visible: open
    z: 500

    onOpenChanged: {
        if (open) {
            campo.text = root.initialText
            campo.forceActiveFocus()
            campo.cursorPosition = campo.length
        }
    }

    function confirmar() {
        if (!root.busy)
            root.confirm(campo.text)
    }

    Rectangle {
        anchors.fill: parent
        color: "#b3000000"
        MouseArea {
            objectName: "fundoDialogo"
            anchors.fill: parent
            onClicked: {
                if (!root.busy)
                    root.close()
            }
        }
    }

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(420, parent.width - 32)
        height: column.implicitHeight + 48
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
                text: root.title
                color: Theme.textPrimary
                font.pixelSize: 18
                font.bold: true
            }
            Text {
                Layout.fillWidth: true
                visible: root.description.length > 0
                text: root.description
                color: Theme.textSecondary
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 46
                radius: 10
                color: Theme.bgElevated
                border.width: campo.activeFocus ? 2 : 1
                border.color: campo.activeFocus ? Theme.accent : Theme.border
                B.TextField {
                    id: campo
                    objectName: "campoRotulo"
                    anchors.fill: parent
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    placeholderText: root.placeholder
                    placeholderTextColor: Theme.textMuted
                    color: Theme.textPrimary
                    selectionColor: Theme.accent
                    selectedTextColor: "#ffffff"
                    font.pixelSize: 15
                    verticalAlignment: TextInput.AlignVCenter
                    background: null
                    Accessible.name: root.placeholder
                    Keys.onReturnPressed: (event) => { event.accepted = true; root.confirmar() }
                    Keys.onEnterPressed: (event) => { event.accepted = true; root.confirmar() }
                    Keys.onEscapePressed: (event) => { event.accepted = true; root.close() }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 10
                Item { Layout.fillWidth: true }
                Button {
                    objectName: "cancelarDialogo"
                    text: "Cancelar"
                    variant: "ghost"
                    onClicked: root.close()
                }
                Button {
                    objectName: "confirmarDialogo"
                    text: root.busy ? root.busyText : root.confirmText
                    variant: "primary"
                    enabled: !root.busy
                    onClicked: root.confirmar()
                }
            }
        }
    }
}
