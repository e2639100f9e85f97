// A surface card with the theme's border: the box that holds a screen's form or list.
// API: Card { padding: 24; ColumnLayout { ... } }   (children go inside; it sizes to them)
import QtQuick
import QtQuick.Templates as T
import Tarvio

T.Pane {
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, contentHeight + topPadding + bottomPadding)
    padding: 24
    background: Rectangle {
        radius: 16
        color: Theme.bgSurface
        border.width: 1
        border.color: Theme.border
    }
}
