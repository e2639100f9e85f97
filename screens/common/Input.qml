// A one-line text field with an optional label, prefix/suffix icons, a right-hand hint and an error line.
// API: Input { label: "Usuário"; placeholder: "Digite seu usuário"; prefixIcon: "user"; text: ...;
//              error: vm.error; suffixText: "último acesso"; echoMode: TextInput.Password;
//              onAccepted: vm.submit() }
//   label      small upper-case text above the field (omitted when empty)
//   prefixIcon / suffixIcon  icon names inside the field; suffixText a small accent hint at its right end
//   error      red text below; also turns the border red
//   field      the inner TextField: every other attribute (validator, inputMethodHints, focus,
//              objectName, ...) is set on it, e.g. `field.inputMethodHints: Qt.ImhDigitsOnly`
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Tarvio

ColumnLayout {
    id: root
    property string label
    property string placeholder
    property string prefixIcon
    property string suffixIcon
    property string suffixText
    property string error
    property alias text: inner.text
    property alias echoMode: inner.echoMode
    property alias field: inner
    signal accepted()

    spacing: 6

    Text {
        visible: root.label.length > 0
        text: root.label.toUpperCase()
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: 11
        font.weight: Font.DemiBold
        font.letterSpacing: 0.6
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 46
        radius: 10
        color: Theme.bgElevated
        border.width: 1
        border.color: root.error.length > 0 ? Theme.danger : inner.activeFocus ? Theme.accent : Theme.border

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 8
            Icon {
                name: root.prefixIcon
                visible: root.prefixIcon.length > 0
                color: Theme.textMuted
                size: 18
            }
            T.TextField {
                id: inner
                readonly property string caption: root.label.length > 0 ? root.label : root.placeholder
                Accessible.name: caption
                // Qt withholds a password field's name from assistive technology (it reads empty while the
                // field is marked as a password), and puts the placeholder in its description when
                // accessibility comes on; a password field keeps its caption in the description instead.
                Accessible.description: echoMode === TextInput.Normal ? root.placeholder : caption
                Accessible.onDescriptionChanged: {
                    if (echoMode !== TextInput.Normal && Accessible.description !== caption)
                        Accessible.description = caption
                }
                Layout.fillWidth: true
                Layout.fillHeight: true
                placeholderText: root.placeholder
                placeholderTextColor: Theme.textMuted
                color: Theme.textPrimary
                selectionColor: Theme.accent
                selectedTextColor: "#ffffff"
                font.family: Theme.fontFamily
                font.pixelSize: 15
                leftPadding: 0
                rightPadding: 0
                verticalAlignment: TextInput.AlignVCenter
                background: null
                onAccepted: root.accepted()

                Text { // the hint while the field is empty
                    x: inner.leftPadding
                    y: inner.topPadding
                    width: inner.width - inner.leftPadding - inner.rightPadding
                    height: inner.height - inner.topPadding - inner.bottomPadding
                    visible: !inner.length && !inner.preeditText
                    text: inner.placeholderText
                    color: inner.placeholderTextColor
                    font: inner.font
                    verticalAlignment: inner.verticalAlignment
                    elide: Text.ElideRight
                    renderType: inner.renderType
                }
            }
            Text {
                visible: root.suffixText.length > 0
                text: root.suffixText
                color: Theme.accent
                font.family: Theme.fontFamily
                font.pixelSize: 11
                font.weight: Font.Medium
            }
            Icon {
                name: root.suffixIcon
                visible: root.suffixIcon.length > 0
                color: Theme.textMuted
                size: 18
            }
        }
    }

    Text {
        visible: root.error.length > 0
        text: root.error
        color: Theme.danger
        font.family: Theme.fontFamily
        font.pixelSize: 12
        Layout.fillWidth: true
        wrapMode: Text.Wrap
    }
}
