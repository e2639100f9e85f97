// The transient notifications at the top right of the window, from the client core's Notifications.
// API: Toasts { model: AppContext.notifications; anchors.fill: parent }  (the shell has one; screens
//      post through AppContext.notifications.error(text) / success(text) / warning(text, ms))
import QtQuick
import QtQuick.Layouts
import Tarvio

Item {
    id: root
    property var model
    z: 1000

    Column {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: 16
        anchors.rightMargin: 16
        spacing: 8
        width: Math.min(380, root.width - 32)

        Repeater {
            model: root.model
            delegate: Rectangle {
                id: toast
                required property int id
                required property int kind
                required property string text
                required property int duration
                objectName: "toast"
                width: parent.width
                implicitHeight: row.implicitHeight + 24
                radius: 10
                color: Theme.bgElevated
                border.width: 1
                border.color: Theme.border

                readonly property color kindColour: kind === 0 ? Theme.danger : kind === 1 ? Theme.success : Theme.warning

                Rectangle { // the kind's colour as a left bar
                    width: 4
                    radius: 2
                    color: toast.kindColour
                    anchors { left: parent.left; top: parent.top; bottom: parent.bottom; margins: 6 }
                }
                RowLayout {
                    id: row
                    anchors.fill: parent
                    anchors.margins: 12
                    anchors.leftMargin: 18
                    spacing: 10
                    Icon {
                        name: toast.kind === 0 ? "alert-circle" : toast.kind === 1 ? "check-circle" : "alert-triangle"
                        color: toast.kindColour
                        size: 18
                        Layout.alignment: Qt.AlignTop
                    }
                    Text {
                        text: toast.text
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
                TapHandler { onTapped: root.model.dismiss(toast.id) }
                Timer {
                    interval: toast.duration
                    running: toast.duration > 0
                    onTriggered: root.model.dismiss(toast.id)
                }
            }
        }
    }
}
