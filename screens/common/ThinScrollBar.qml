// The thin scroll bar of scrolling regions, coloured --border.
// API: ListView { ScrollBar.vertical: ThinScrollBar {} }
import QtQuick
import QtQuick.Controls.Basic as B
import Tarvio

B.ScrollBar {
    id: root
    padding: 2
    contentItem: Rectangle {
        implicitWidth: 4
        implicitHeight: 4
        radius: 2
        color: Theme.border
        opacity: root.policy === B.ScrollBar.AlwaysOn || root.size < 1.0 ? 1.0 : 0.0
    }
    background: null
}
