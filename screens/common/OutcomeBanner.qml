// Over a screen while a command whose answer was lost is being checked on the server: a spinner and
// what is being checked. It takes every touch meant for the screen below, whose commands wait anyway.
// When nothing is bringing the connection back any more, "Tentar novamente" asks for one attempt.
// API: OutcomeBanner { conferencia: <an OutcomeCheck> }   (fills its parent)
import QtQuick
import QtQuick.Layouts
import Tarvio

Rectangle {
    id: root
    property OutcomeCheck conferencia: null
    readonly property bool ativo: conferencia !== null && conferencia.conferindo

    anchors.fill: parent
    visible: ativo
    // A darkened backdrop as other modals have: the sale stays in sight while it cannot be touched.
    color: Qt.rgba(0, 0, 0, 0.6)
    z: 1000

    // Touches on the sale wait for the check: nothing below may be pressed meanwhile.
    MouseArea { anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.AllButtons; onWheel: (w) => w.accepted = true }

    Card {
        objectName: "conferencia"
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 480)

        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 16
            RowLayout {
                Layout.fillWidth: true
                spacing: 16
                Spinner { size: "lg"; running: root.ativo; Layout.alignment: Qt.AlignVCenter }
                Text {
                    objectName: "textoConferencia"
                    Layout.fillWidth: true
                    text: root.conferencia ? root.conferencia.texto : ""
                    wrapMode: Text.WordWrap
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 16
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
            }
            // Always laid out, shown only when useful: nothing moves under the finger when it appears.
            Button {
                objectName: "tentarConexao"
                Layout.alignment: Qt.AlignRight
                text: "Tentar novamente"
                Accessible.name: "Tentar novamente a conexão com o servidor"
                opacity: root.conferencia && root.conferencia.podeTentar ? 1 : 0
                enabled: root.conferencia !== null && root.conferencia.podeTentar
                onClicked: root.conferencia.tentarAgora()
            }
        }
    }
}
