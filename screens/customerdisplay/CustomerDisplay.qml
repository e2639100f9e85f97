// The screen facing the customer: lays out what its view-model says, in the theme's colours. No
// controls: the window takes neither focus nor input.
// API: CustomerDisplay { vm: <CustomerDisplayViewModel> }   (made by CustomerDisplayWindow)
import QtQuick
import Tarvio

Window {
    id: root
    required property CustomerDisplayViewModel vm
    readonly property real unidade: Math.max(8, Math.min(width / 64, height / 40))

    title: "Tela do cliente"
    color: Theme.bgBase
    visible: false

    // ---- Idle ----
    Column {
        objectName: "livre"
        visible: root.vm.estado === "livre"
        anchors.centerIn: parent
        width: parent.width * 0.9
        spacing: root.unidade * 2
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.vm.nomeLoja
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: root.unidade * 4
            font.weight: Font.Bold
            wrapMode: Text.WordWrap
        }
        Text {
            objectName: "textoLivre"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.vm.textoLivre
            color: Theme.accent
            font.family: Theme.fontFamily
            font.pixelSize: root.unidade * 3
        }
    }

    // ---- Selling and paying: the lines on the left, the figures on the right ----
    Item {
        id: venda
        visible: root.vm.estado === "venda" || root.vm.estado === "pagamento"
        anchors.fill: parent
        anchors.margins: root.unidade * 1.5

        Text {
            id: loja
            anchors.left: parent.left
            anchors.right: parent.right
            text: root.vm.nomeLoja
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: root.unidade * 1.6
            font.weight: Font.DemiBold
            elide: Text.ElideRight
        }

        Rectangle {
            id: quadroLinhas
            anchors.top: loja.bottom
            anchors.topMargin: root.unidade
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            width: parent.width * 0.58
            radius: root.unidade
            color: Theme.bgSurface
            border.color: Theme.borderSubtle
            border.width: 1

            ListView {
                id: lista
                objectName: "linhas"
                anchors.fill: parent
                anchors.margins: root.unidade * 0.6
                clip: true
                interactive: false
                spacing: root.unidade * 0.3
                model: root.vm.linhas
                // The highlighted line is always in sight.
                onCountChanged: Qt.callLater(mostrarDestaque)
                Connections {
                    target: root.vm
                    function onMudou() { Qt.callLater(lista.mostrarDestaque) }
                }
                function mostrarDestaque() {
                    if (root.vm.indiceDestaque >= 0 && root.vm.indiceDestaque < count)
                        positionViewAtIndex(root.vm.indiceDestaque, ListView.Contain)
                }
                delegate: Rectangle {
                    required property var modelData
                    required property int index
                    objectName: "linha" + index
                    width: ListView.view.width
                    height: root.unidade * 2.8
                    radius: root.unidade * 0.5
                    color: modelData.destaque ? Theme.accentSubtle : "transparent"
                    border.color: modelData.destaque ? Theme.accent : "transparent"
                    border.width: modelData.destaque ? 2 : 0
                    Text {
                        id: qtde
                        anchors.left: parent.left
                        anchors.leftMargin: root.unidade * 0.6
                        anchors.verticalCenter: parent.verticalCenter
                        // Room for a weighed quantity ("0,350 ×"), right-aligned so the names line up.
                        width: root.unidade * 5.2
                        horizontalAlignment: Text.AlignRight
                        text: modelData.qtde + " ×"
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: root.unidade * 1.2
                    }
                    Text {
                        anchors.left: qtde.right
                        anchors.leftMargin: root.unidade * 0.8
                        anchors.right: valor.left
                        anchors.rightMargin: root.unidade * 0.6
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.nome
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: root.unidade * 1.3
                        font.weight: modelData.destaque ? Font.Bold : Font.Normal
                        elide: Text.ElideRight
                    }
                    Text {
                        id: valor
                        anchors.right: parent.right
                        anchors.rightMargin: root.unidade * 0.6
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.valor
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: root.unidade * 1.3
                        font.weight: Font.DemiBold
                    }
                }
            }
        }

        Column {
            anchors.top: quadroLinhas.top
            anchors.left: quadroLinhas.right
            anchors.leftMargin: root.unidade * 1.5
            anchors.right: parent.right
            spacing: root.unidade

            Text {
                text: "Total"
                color: Theme.textSecondary
                font.family: Theme.fontFamily
                font.pixelSize: root.unidade * 1.6
            }
            Text {
                objectName: "total"
                width: parent.width
                text: root.vm.total
                color: Theme.priceColor
                font.family: Theme.fontFamily
                font.pixelSize: root.unidade * 4.2
                font.weight: Font.Bold
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: root.unidade * 2
            }

            Column {
                objectName: "pagamento"
                visible: root.vm.estado === "pagamento"
                width: parent.width
                spacing: root.unidade * 0.5
                Rectangle { width: parent.width; height: 1; color: Theme.border }
                Repeater {
                    model: root.vm.pagamentos
                    delegate: Item {
                        required property var modelData
                        width: parent ? parent.width : 0
                        height: root.unidade * 2
                        Text {
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.nome
                            color: Theme.textSecondary
                            font.family: Theme.fontFamily
                            font.pixelSize: root.unidade * 1.2
                        }
                        Text {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.valor
                            color: Theme.textPrimary
                            font.family: Theme.fontFamily
                            font.pixelSize: root.unidade * 1.2
                        }
                    }
                }
                Item {
                    width: parent.width
                    height: root.unidade * 2.2
                    Text {
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Pago"
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: root.unidade * 1.4
                    }
                    Text {
                        objectName: "pago"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.vm.pago
                        color: Theme.textPrimary
                        font.family: Theme.fontFamily
                        font.pixelSize: root.unidade * 1.6
                        font.weight: Font.DemiBold
                    }
                }
                Item {
                    width: parent.width
                    height: root.unidade * 3
                    Text {
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.vm.temTroco ? "Troco" : "Falta"
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: root.unidade * 1.6
                    }
                    Text {
                        objectName: "trocoOuFalta"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: root.vm.temTroco ? root.vm.troco : root.vm.restante
                        color: root.vm.temTroco ? Theme.success : Theme.warning
                        font.family: Theme.fontFamily
                        font.pixelSize: root.unidade * 2.4
                        font.weight: Font.Bold
                    }
                }
            }
        }
    }

    // ---- PIX: the code and "Pague com PIX" fill the screen ----
    Item {
        visible: root.vm.estado === "pix"
        anchors.fill: parent

        Text {
            id: tituloPix
            anchors.top: parent.top
            anchors.topMargin: root.unidade * 1.2
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.vm.textoPix
            color: Theme.textPrimary
            font.family: Theme.fontFamily
            font.pixelSize: root.unidade * 3.2
            font.weight: Font.Bold
        }
        Rectangle {
            // White under the code whatever the theme: phones read dark modules on a light ground.
            id: fundoQr
            anchors.top: tituloPix.bottom
            anchors.topMargin: root.unidade
            anchors.bottom: valorPix.top
            anchors.bottomMargin: root.unidade
            anchors.horizontalCenter: parent.horizontalCenter
            width: height
            radius: root.unidade * 0.6
            color: "white"
            PixQrCode {
                objectName: "pixQr"
                anchors.fill: parent
                anchors.margins: root.unidade * 0.4
                texto: root.vm.pixPayload
            }
        }
        Text {
            id: valorPix
            objectName: "pixValor"
            anchors.bottom: parent.bottom
            anchors.bottomMargin: root.unidade * 1.2
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.vm.pixValor
            color: Theme.priceColor
            font.family: Theme.fontFamily
            font.pixelSize: root.unidade * 3
            font.weight: Font.Bold
        }
    }

    // ---- After the sale ----
    Column {
        visible: root.vm.estado === "obrigado"
        anchors.centerIn: parent
        width: parent.width * 0.9
        spacing: root.unidade * 2
        Text {
            objectName: "obrigado"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.vm.textoObrigado
            color: Theme.accent
            font.family: Theme.fontFamily
            font.pixelSize: root.unidade * 6
            font.weight: Font.Bold
        }
        Text {
            visible: root.vm.temTroco
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Troco " + root.vm.troco
            color: Theme.success
            font.family: Theme.fontFamily
            font.pixelSize: root.unidade * 3.4
            font.weight: Font.DemiBold
        }
    }
}
