// A line icon tinted by the theme.
// API: Icon { name: "user"; color: Theme.textMuted; size: 18 }
//   name   an icon of screens/common/icons ("user", "lock", "alert-circle", ...) or a module path
//          without ".svg" ("touchsale/icons/tag") for a folder's own icons (stroke="currentColor")
//   color  the stroke colour (default Theme.textSecondary); size  edge in pixels (default 18)
import QtQuick
import QtQuick.Layouts
import Tarvio

Image {
    id: root
    property string name
    property color color: Theme.textSecondary
    property int size: 18

    width: size
    height: size
    // Images report their source size as implicit size; in layouts the icon keeps its edge.
    Layout.preferredWidth: size
    Layout.preferredHeight: size
    Layout.maximumWidth: size
    Layout.maximumHeight: size
    sourceSize: Qt.size(size * 2, size * 2)
    smooth: true
    fillMode: Image.PreserveAspectFit
    source: name.length > 0 ? "image://tarvio-icon/" + name + "?" + encodeURIComponent(String(root.color)) : ""
}
