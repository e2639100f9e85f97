// A surface card with the theme's border: the box that holds a screen's form or list.
// API: Card { padding: 24; ColumnLayout { ... } }   (children go inside; it sizes to them)
import QtQuick
import QtQuick.Controls.Basic as B
import Tarvio

B.Pane {
    padding: 24
    background: Rectangle {
        radius: 16
        color: Theme.bgSurface
        border.width: 1
        border.color: Theme.border
    }
}
