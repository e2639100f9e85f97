// One line of the cart: name, unit price × quantity, − and +, line total, and a remove button.
// API: CartLine { item: <ItemVenda>; saindo: <the line is being removed>; regras: <CartPanelViewModel>;
//                 guarda: <RemovalGuard shared by the lines>;
//                 onChangeQtde: (coditm, qtde) => ...; onRemove: (coditm) => ... }
//   A removal (by − at quantity 1 or less, or the trash button) is reported at once, unless another line
//   was removed a moment ago (`guarda`); while `saindo` is set the line fades and slides out (200 ms) and
//   takes no more touches.
//   Every button keeps its place whatever the pointer does: the trash always has its room, drawn faint
//   until the pointer is over the line (a touch screen has no hover: its first tap would otherwise
//   show the trash and push "−" and "+" aside under the finger).
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

Item {
    id: root
    property var item
    // The panel's view-model, which decides what "−" does.
    property CartPanelViewModel regras
    property bool saindo: false
    // Shared by the cart's lines: no second removal right after one.
    property RemovalGuard guarda
    signal changeQtde(var coditm, real qtde)
    signal remove(var coditm)

    implicitHeight: content.implicitHeight + 20

    function sair() {
        if (!saindo && (!guarda || guarda.permitir()))
            remove(item.cod)
    }

    // Leaving, or back when the server kept the line.
    onSaindoChanged: {
        if (saindo) {
            leaving.start()
        } else {
            leaving.stop()
            content.opacity = 1
            content.x = 6
        }
    }

    Component.onCompleted: if (saindo) content.opacity = 0

    HoverHandler { id: hover }

    ParallelAnimation {
        id: leaving
        NumberAnimation { target: content; property: "opacity"; to: 0; duration: 200; easing.type: Easing.InQuad }
        NumberAnimation { target: content; property: "x"; to: root.width * 0.3; duration: 200; easing.type: Easing.InQuad }
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: hover.hovered ? Theme.bgElevated : "transparent"
    }

    // Tight enough that "R$ 13,99 × 1,250" stays whole in the 320 px cart beside 48 px tile, the buttons
    // and the total.
    RowLayout {
        id: content
        width: parent.width - 12
        x: 6
        y: 10
        spacing: 8

        Rectangle {
            Layout.alignment: Qt.AlignTop
            width: 48; height: 48; radius: 10
            color: Theme.cardImgBg
            Icon { anchors.centerIn: parent; name: "catalog/icons/package"; size: 22; color: Theme.textMuted }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            // The name, and the trash at its right: out of the price row, which keeps its width, and
            // always in its place.
            RowLayout {
                Layout.fillWidth: true
                spacing: 4
                Text {
                    Layout.fillWidth: true
                    text: root.item ? root.item.nome : ""
                    color: Theme.textPrimary
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    wrapMode: Text.Wrap
                }
                B.AbstractButton {
                    id: removeButton
                    Layout.alignment: Qt.AlignTop
                    objectName: "remover"
                    Accessible.onPressAction: if (enabled) clicked()
                    Accessible.name: "Remover item"
                    implicitWidth: 24; implicitHeight: 24
                    focusPolicy: Qt.NoFocus
                    // Always in its place (see the top); faint until the pointer is over the line.
                    opacity: hover.hovered || removeButton.down ? 1 : 0.4
                    enabled: !root.saindo
                    hoverEnabled: true
                    onClicked: root.sair()
                    B.ToolTip.visible: hovered
                    B.ToolTip.text: "Remover item"
                    background: Rectangle { radius: 6; color: removeButton.hovered ? Theme.accentSubtle : "transparent" }
                    contentItem: Icon { name: "trash"; size: 14; color: Theme.danger }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    objectName: "precoUnitario"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 24
                    text: root.item ? Format.money(root.item.vlrunit) + " × " + Format.qtde(root.item.qtde) : ""
                    color: Theme.textMuted
                    font.pixelSize: 11
                    elide: Text.ElideRight
                }
                Text { text: "·"; color: Theme.textMuted; font.pixelSize: 11 }
                B.AbstractButton {
                    objectName: "menos"
                    Accessible.onPressAction: if (enabled) clicked()
                    Accessible.name: "Diminuir quantidade"
                    implicitWidth: 22; implicitHeight: 22
                    focusPolicy: Qt.NoFocus
                    enabled: !root.saindo
                    onClicked: {
                        if (root.regras.menosRemove(root.item.qtde))
                            root.sair()
                        else
                            root.changeQtde(root.item.cod, root.item.qtde - 1)
                    }
                    background: Rectangle { radius: 6; color: Theme.bgOverlay; border.width: 1; border.color: Theme.border }
                    contentItem: Icon { name: "minus"; size: 12; color: Theme.textPrimary }
                }
                Text {
                    text: root.item ? Format.qtde(root.item.qtde) : ""
                    color: Theme.textPrimary
                    font.pixelSize: 13
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                    Layout.minimumWidth: 18
                }
                B.AbstractButton {
                    objectName: "mais"
                    Accessible.onPressAction: if (enabled) clicked()
                    Accessible.name: "Aumentar quantidade"
                    implicitWidth: 22; implicitHeight: 22
                    focusPolicy: Qt.NoFocus
                    enabled: !root.saindo
                    onClicked: root.changeQtde(root.item.cod, root.item.qtde + 1)
                    background: Rectangle { radius: 6; color: Theme.bgOverlay; border.width: 1; border.color: Theme.border }
                    contentItem: Icon { name: "plus"; size: 12; color: Theme.textPrimary }
                }
                Text {
                    text: root.item ? Format.money(root.item.vlrtot) : ""
                    color: Theme.textPrimary
                    font.pixelSize: 13
                    font.bold: true
                }
            }
        }
    }
}
