// "Nova Ficha": opens a slip with an optional label; the field starts empty each time.
// API: NewSlipDialog { open; busy; onConfirm: (texto) => ...; onClose: ... }
import QtQuick
import Tarvio

SlipLabelDialog {
    title: "Nova Ficha"
    description: "Identifique a ficha (ex: Mesa 3, João, Balcão 1). Pode deixar em branco."
    placeholder: "Nome ou rótulo da ficha..."
    initialText: ""
    confirmText: "Abrir Ficha"
    busyText: "Abrindo..."
}
