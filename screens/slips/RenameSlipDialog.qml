// "Renomear Ficha": the field starts with the slip's current label text each time.
// API: RenameSlipDialog { open; busy; initialText: obs; onConfirm: (texto) => ...; onClose: ... }
import QtQuick
import Tarvio

SlipLabelDialog {
    title: "Renomear Ficha"
    placeholder: "Nome ou rótulo..."
    confirmText: "Salvar"
    busyText: "Salvando..."
}
