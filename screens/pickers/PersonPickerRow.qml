// A row of a picker: a square with the first letter, the name, a second line, and a check mark.
// API: PersonPickerRow { nome; detalhe; marcado; onClicked: ... }
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

B.AbstractButton {
    id: row
    property string nome
    property string detalhe
    property string letra
    property bool marcado: false
    Accessible.onPressAction: if (enabled) clicked()
    implicitHeight: 56
    Accessible.name: row.nome
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    background: Rectangle { radius: 10; color: row.marcado ? Theme.accentSubtle : row.hovered ? Theme.bgElevated : "transparent" }
    contentItem: RowLayout {
        spacing: 12
        Rectangle {
            Layout.leftMargin: 8
            width: 36; height: 36; radius: 8
            color: Theme.bgOverlay
            Text { anchors.centerIn: parent; text: row.letra; color: Theme.accent; font.pixelSize: 15; font.bold: true }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text { Layout.fillWidth: true; text: row.nome; color: Theme.textPrimary; font.pixelSize: 14; font.weight: Font.Medium; elide: Text.ElideRight }
            Text { visible: row.detalhe !== ""; text: row.detalhe; color: Theme.textMuted; font.pixelSize: 12 }
        }
        Icon { Layout.rightMargin: 10; visible: row.marcado; name: "check"; size: 18; color: Theme.success }
    }
}
