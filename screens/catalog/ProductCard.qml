// One product as a touch card: picture band, name, price and unit; the whole card is one button.
// API: ProductCard { nome; vlrvnd; codund; foto: "image://…" or ""; loading; showImage; onAdd: ... }
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

B.AbstractButton {
    id: root
    property string nome
    property real vlrvnd
    property string codund
    property string foto
    property bool loading: false
    property bool showImage: false
    // A picture that failed once stays replaced by the icon.
    property bool fotoFalhou: false
    signal add()

    enabled: !loading
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    Accessible.name: nome + ", " + Format.money(vlrvnd)
    Accessible.onPressAction: if (enabled) clicked()
    onClicked: if (!loading) root.add()
    // A reused card shows another product: a picture that failed belonged to the previous one.
    onFotoChanged: fotoFalhou = false

    background: Rectangle {
        radius: 12
        color: root.down ? Theme.bgOverlay : Theme.bgSurface
        border.width: 1
        border.color: root.hovered ? Theme.accent : Theme.border
    }

    contentItem: ColumnLayout {
        spacing: 0
        opacity: root.loading ? 0.5 : 1.0

        Rectangle {
            visible: root.showImage
            Layout.fillWidth: true
            Layout.preferredHeight: 90
            Layout.margins: 1
            radius: 11
            color: Theme.cardImgBg
            clip: true

            Image {
                id: picture
                anchors.fill: parent
                anchors.margins: 6
                visible: root.foto !== "" && !root.fotoFalhou && status === Image.Ready
                source: root.showImage && !root.fotoFalhou ? root.foto : ""
                // One fixed decode box: every card of every width shares one cached picture.
                sourceSize: Qt.size(256, 180)
                asynchronous: true
                fillMode: Image.PreserveAspectFit
                smooth: true
                onStatusChanged: if (status === Image.Error) root.fotoFalhou = true
            }
            Icon {
                anchors.centerIn: parent
                visible: !picture.visible
                name: "catalog/icons/package"
                size: 36
                color: Theme.textMuted
                opacity: 0.5
            }
        }

        // Under the 90 px band of a 158 px card there is just room for two lines of name and the price row.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 10
            Layout.rightMargin: 10
            Layout.topMargin: 6
            Layout.bottomMargin: 8
            spacing: 2

            Text {
                objectName: "nomeProduto"
                Layout.fillWidth: true
                Layout.fillHeight: true
                text: root.nome
                color: Theme.textPrimary
                font.pixelSize: 13
                font.weight: Font.Medium
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                verticalAlignment: Text.AlignTop
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    Layout.fillWidth: true
                    text: Format.money(root.vlrvnd)
                    color: Theme.priceColor
                    font.pixelSize: 14
                    font.bold: true
                    elide: Text.ElideRight
                }
                Rectangle {
                    visible: root.codund !== ""
                    radius: 4
                    color: Theme.bgOverlay
                    implicitWidth: unitText.implicitWidth + 10
                    implicitHeight: unitText.implicitHeight + 4
                    Text {
                        id: unitText
                        anchors.centerIn: parent
                        text: root.codund
                        color: Theme.textSecondary
                        font.pixelSize: 10
                        font.weight: Font.DemiBold
                    }
                }
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        visible: root.loading
        radius: 12
        color: Theme.bgBase
        opacity: 0.55
    }
    Spinner {
        anchors.centerIn: parent
        visible: root.loading
        size: "sm"
    }
}
