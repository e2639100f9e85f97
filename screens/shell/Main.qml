// The terminal's one window: "Tarvio", maximized, 1280 × 800 when restored, at least 1024 × 680.
import QtQuick
import Tarvio

Window {
    id: window
    title: "Tarvio"
    width: 1280
    height: 800
    minimumWidth: 1024
    minimumHeight: 680
    visibility: Window.Maximized
    visible: true
    color: Theme.bgBase

    // Closing with contingency sales still to send asks first (they stay on this terminal either way).
    onClosing: (close) => { if (!shellView.podeFechar()) close.accepted = false }

    ShellView {
        id: shellView
        anchors.fill: parent
    }
}
