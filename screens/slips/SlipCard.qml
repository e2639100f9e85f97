// One open slip in the list: label, customer, time, item count and total; the whole card enters it.
// API: SlipCard { ficha: <map of ConsumptionSlipViewModel.fichas>; onClicked: ... }
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

B.AbstractButton {
    id: root
    property var ficha: ({})
    readonly property bool temItens: ficha.temItens === true
    Accessible.onPressAction: if (enabled) clicked()

    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    Accessible.name: (ficha.rotulo || "") + ", " + (ficha.textoItens || "") + ", " + (ficha.valor || "")
    scale: root.down ? 0.98 : root.hovered ? 1.02 : 1.0
    Behavior on scale { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }

    HoverHandler { cursorShape: Qt.PointingHandCursor }

    background: Rectangle {
        radius: 12
        color: root.hovered ? Theme.bgElevated : Theme.bgSurface
        border.width: 1
        border.color: root.hovered ? Theme.accent : Theme.border
    }

    contentItem: ColumnLayout {
        spacing: 2
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Text {
                objectName: "rotuloFicha"
                Layout.fillWidth: true
                text: root.ficha.rotulo || ""
                color: Theme.textPrimary
                font.pixelSize: 15
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Text {
                text: root.ficha.hrslnc || ""
                color: Theme.textMuted
                font.pixelSize: 11
            }
        }
        Text {
            Layout.fillWidth: true
            // An empty customer keeps its line, so every card lines up.
            text: root.ficha.nomecli ? root.ficha.nomecli : " "
            color: Theme.textSecondary
            font.pixelSize: 12
            elide: Text.ElideRight
        }
        Item { Layout.fillHeight: true }
        RowLayout {
            Layout.fillWidth: true
            Rectangle {
                objectName: "contagemFicha"
                radius: 8
                color: root.temItens ? Theme.accentSubtle : Theme.bgOverlay
                implicitWidth: itens.implicitWidth + 12
                implicitHeight: itens.implicitHeight + 6
                Text {
                    id: itens
                    anchors.centerIn: parent
                    text: root.ficha.textoItens || ""
                    color: root.temItens ? Theme.accent : Theme.textMuted
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                }
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "valorFicha"
                text: root.ficha.valor || ""
                color: root.temItens ? Theme.textPrimary : Theme.textMuted
                font.pixelSize: 16
                font.bold: true
            }
        }
    }
    padding: 14
}
