// A text field of the configuration screen: caption above, fixed dark look, no autocompletion or spell
// checking. With `revealable` the characters are hidden until the eye button at the right shows them.
// API: ConfigField { label: "Host / IP"; icon: "server"; placeholder: "..."; text: vm.servidor;
//                    onEdited: (text) => vm.servidor = text; revealable: true; revealed: vm.mostrar;
//                    onRevealToggled: ...; digitsOnly: true }
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

ColumnLayout {
    id: root
    property string label
    property string icon
    property string placeholder
    property string text
    property bool digitsOnly: false
    property bool revealable: false
    property bool revealed: false
    property int maximumLength: 255
    property alias field: inner
    signal edited(string text)
    signal revealToggled()

    spacing: 6
    Layout.fillWidth: true

    ConfigNote { text: root.label; icon: root.icon }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 44
        radius: 10
        color: ConfigPalette.field
        border.width: 1
        border.color: inner.activeFocus ? ConfigPalette.accent : ConfigPalette.border

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: root.revealable ? 4 : 12
            spacing: 6
            B.TextField {
                id: inner
                objectName: "field"
                Layout.fillWidth: true
                Layout.fillHeight: true
                text: root.text
                placeholderText: root.placeholder
                placeholderTextColor: ConfigPalette.text25
                color: ConfigPalette.text
                selectionColor: ConfigPalette.accent
                selectedTextColor: "#ffffff"
                font.family: ConfigPalette.fontFamily
                font.pixelSize: 14
                leftPadding: 0
                rightPadding: 0
                verticalAlignment: TextInput.AlignVCenter
                background: null
                maximumLength: root.maximumLength
                echoMode: root.revealable && !root.revealed ? TextInput.Password : TextInput.Normal
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData
                                  | (root.digitsOnly ? Qt.ImhDigitsOnly : Qt.ImhNone)
                validator: root.digitsOnly ? digits : null
                Accessible.name: root.label
                // Qt withholds a password field's name (see common/Input.qml): its caption goes in the
                // description, where Qt would put the placeholder when accessibility comes on.
                Accessible.description: echoMode === TextInput.Normal ? placeholderText : root.label
                Accessible.onDescriptionChanged: {
                    if (echoMode !== TextInput.Normal && Accessible.description !== root.label)
                        Accessible.description = root.label
                }
                onTextEdited: {
                    root.edited(text)
                    // The view-model may answer with a value equal to the one it had ("" and "0" in "Porta"
                    // are 4567): the caption's text did not change, so the binding would not run again and
                    // the field would keep showing what was typed. Show what the view-model holds.
                    if (text !== root.text)
                        text = Qt.binding(() => root.text)
                }
            }
            B.AbstractButton {
                id: eye
                objectName: "revealButton"
                Accessible.onPressAction: if (enabled) clicked()
                visible: root.revealable
                Layout.preferredWidth: 36
                Layout.preferredHeight: 36
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                Accessible.name: root.revealed ? "Ocultar " + root.label : "Mostrar " + root.label
                background: Rectangle { radius: 8; color: eye.hovered ? ConfigPalette.hover : "transparent" }
                contentItem: Item {
                    Icon {
                        anchors.centerIn: parent
                        name: root.revealed ? "config/icons/eye-off" : "config/icons/eye"
                        color: ConfigPalette.text60
                        size: 18
                    }
                }
                onClicked: root.revealToggled()
            }
        }
    }

    RegularExpressionValidator { id: digits; regularExpression: /[0-9]*/ }
}
