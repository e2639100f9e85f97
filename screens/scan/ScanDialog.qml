// The bar-code scan dialog: the code being read, not found (or why the search failed), one product with
// a quantity, or a choice among several products sharing the code.
// API: ScanDialog { anchors.fill: parent; scanState: vm.scan }
//   Open while the scan state's phase is not "idle"; adding and closing go through the scan state.
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

FocusScope {
    id: root
    property alias scanState: dialog.scanState
    readonly property alias viewModel: dialog
    // Where the keyboard was before the dialog opened; it goes back there when the dialog closes.
    property Item focoAnterior: null

    visible: dialog.aberto

    ScanDialogViewModel {
        id: dialog
        onAbertoChanged: {
            if (aberto) {
                root.focoAnterior = root.Window.activeFocusItem
                root.forceActiveFocus()
            } else {
                focusTimer.stop()
                if (root.focoAnterior && root.focoAnterior.visible)
                    root.focoAnterior.forceActiveFocus()
                root.focoAnterior = null
            }
        }
        onProdutoMostrado: focusTimer.restart()
        onQuantidadeTextoChanged: if (qtyField.text !== quantidadeTexto) qtyField.text = quantidadeTexto
    }

    Timer {
        id: focusTimer
        interval: 80
        onTriggered: { qtyField.forceActiveFocus(); qtyField.selectAll() }
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape) {
            event.accepted = true
            if (dialog.fundoFecha)
                dialog.fechar()
        }
    }

    readonly property string codigo: root.scanState ? root.scanState.barcode : ""

    component Codigo: Text {
        color: Theme.textSecondary
        font.family: "monospace"
        font.pixelSize: 13
        elide: Text.ElideRight
    }
    component Foto: Rectangle {
        id: foto
        property var produto: null
        property int edge: 64
        implicitWidth: edge; implicitHeight: edge
        Layout.preferredWidth: edge; Layout.preferredHeight: edge
        radius: edge / 6
        color: Theme.cardImgBg
        clip: true
        Image {
            id: picture
            anchors.fill: parent
            visible: status === Image.Ready
            source: foto.produto && foto.produto.hasImg ? Fotos.url(foto.produto.img) : ""
            sourceSize: Qt.size(foto.edge * 2, foto.edge * 2)
            asynchronous: true
            fillMode: Image.PreserveAspectCrop
        }
        Icon {
            anchors.centerIn: parent
            visible: !picture.visible
            name: "shopping-cart"
            size: Math.round(foto.edge * 0.45)
            color: Theme.textMuted
        }
    }
    component Fechar: B.AbstractButton {
        Accessible.onPressAction: if (enabled) clicked()
        implicitWidth: 32; implicitHeight: 32
        focusPolicy: Qt.NoFocus
        Accessible.name: "Fechar"
        background: Rectangle { radius: 16; color: parent.hovered ? Theme.bgOverlay : "transparent" }
        contentItem: Item { Icon { anchors.centerIn: parent; name: "x"; size: 16; color: Theme.textMuted } }
    }

    Rectangle {
        objectName: "fundoScan"
        anchors.fill: parent
        color: "#a6000000"
        MouseArea { anchors.fill: parent; onClicked: dialog.tocarFundo() }
    }

    Rectangle {
        id: panel
        objectName: "painelScan"
        anchors.centerIn: parent
        width: Math.min(448, parent.width - 32)
        height: Math.min(dialog.cartao === "varios" ? parent.height * 0.8 : parent.height - 32, cards.implicitHeight)
        radius: 16
        color: Theme.bgSurface
        border.width: dialog.cartao === "lendo" ? 1 : 2
        border.color: dialog.cartao === "unico" ? Theme.hues.emerald400
                    : dialog.cartao === "varios" ? Theme.hues.amber400
                    : dialog.cartao === "naoEncontrado" || dialog.cartao === "falha" ? Theme.hues.red400
                    : Theme.border
        clip: true
        MouseArea { anchors.fill: parent } // touches on the card never reach the backdrop

        ColumnLayout {
            id: cards
            anchors.fill: parent
            spacing: 0

            // ---- Reading ----
            ColumnLayout {
                objectName: "cartaoLendo"
                visible: dialog.cartao === "lendo"
                Layout.fillWidth: true
                Layout.margins: 28
                spacing: 12
                Icon { Layout.alignment: Qt.AlignHCenter; name: "catalog/icons/scan-line"; size: 40; color: Theme.accent }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "Lendo código de barras…"
                    color: Theme.textPrimary
                    font.pixelSize: 16
                    font.bold: true
                }
                Codigo { text: root.codigo; objectName: "codigoLendo"; Layout.alignment: Qt.AlignHCenter; Layout.maximumWidth: panel.width - 56 }
                Spinner { Layout.alignment: Qt.AlignHCenter }
            }

            // ---- Not found, or the search failed ----
            ColumnLayout {
                objectName: "cartaoNaoEncontrado"
                visible: dialog.cartao === "naoEncontrado" || dialog.cartao === "falha"
                readonly property bool falhou: dialog.cartao === "falha"
                Layout.fillWidth: true
                Layout.margins: 28
                spacing: 10
                Icon {
                    Layout.alignment: Qt.AlignHCenter
                    name: parent.falhou ? "alert-circle" : "alert-triangle"
                    size: 40
                    color: Theme.hues.red400
                }
                Text {
                    objectName: "tituloNaoEncontrado"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: !parent.falhou ? "Produto não encontrado"
                          : root.scanState && root.scanState.tituloFalha.length > 0 ? root.scanState.tituloFalha
                          : "Não foi possível buscar o produto"
                    color: Theme.textPrimary
                    font.pixelSize: 16
                    font.bold: true
                }
                Text {
                    objectName: "textoFalha"
                    visible: parent.falhou
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: root.scanState ? root.scanState.erro : ""
                    color: Theme.hues.red400
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                }
                Codigo { text: root.codigo; Layout.alignment: Qt.AlignHCenter; Layout.maximumWidth: panel.width - 56 }
                Text {
                    visible: !parent.falhou
                    Layout.alignment: Qt.AlignHCenter
                    text: "Fechando automaticamente…"
                    color: Theme.textMuted
                    font.pixelSize: 12
                }
                Button {
                    objectName: "fecharFalha"
                    visible: parent.falhou
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 6
                    text: "Fechar"
                    focusPolicy: Qt.NoFocus
                    onClicked: dialog.fechar()
                }
            }

            // ---- One product ----
            ColumnLayout {
                id: unico
                objectName: "cartaoUnico"
                visible: dialog.cartao === "unico"
                readonly property var produto: root.scanState && root.scanState.produto ? root.scanState.produto : null
                Layout.fillWidth: true
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 16
                    spacing: 10
                    Icon { name: "catalog/icons/scan-line"; size: 20; color: Theme.hues.emerald400 }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Text { text: "Produto encontrado"; color: Theme.textPrimary; font.pixelSize: 15; font.bold: true }
                        Codigo { text: root.codigo; Layout.fillWidth: true; font.pixelSize: 12; color: Theme.textMuted }
                    }
                    Fechar { objectName: "fecharUnico"; onClicked: dialog.fechar() }
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.borderSubtle }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 16
                    spacing: 14
                    Foto { Layout.alignment: Qt.AlignTop; produto: unico.produto; edge: 64 }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Text {
                            objectName: "nomeUnico"
                            Layout.fillWidth: true
                            text: unico.produto ? unico.produto.nome : ""
                            color: Theme.textPrimary
                            font.pixelSize: 15
                            font.bold: true
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                        Text {
                            visible: !!unico.produto && unico.produto.codbrras !== ""
                            text: unico.produto ? unico.produto.codbrras : ""
                            color: Theme.textMuted
                            font.family: "monospace"
                            font.pixelSize: 12
                        }
                        Text {
                            objectName: "precoUnico"
                            text: Format.money(unico.produto ? unico.produto.vlrvnd : 0)
                            color: Theme.hues.emerald400
                            font.pixelSize: 22
                            font.bold: true
                        }
                        Text {
                            visible: !!unico.produto && unico.produto.codund !== ""
                            text: "Unid.: " + (unico.produto ? unico.produto.codund : "")
                            color: Theme.textSecondary
                            font.pixelSize: 12
                        }
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    spacing: 6
                    Text { text: "Quantidade"; color: Theme.textSecondary; font.pixelSize: 12; font.weight: Font.DemiBold }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Button {
                            objectName: "menosScan"
                            iconName: "minus"; size: "lg"
                            focusPolicy: Qt.NoFocus
                            Accessible.name: "Diminuir quantidade"
                            onClicked: dialog.menos()
                        }
                        B.TextField {
                            id: qtyField
                            objectName: "campoQuantidadeScan"
                            // A reader's burst here is the next product's code, never a quantity: no key of
                            // it lands in the field, and a person's fast keys are given back.
                            property bool scannerGuard: true
                            Layout.fillWidth: true
                            Layout.preferredHeight: 48
                            text: dialog.quantidadeTexto
                            horizontalAlignment: Text.AlignHCenter
                            inputMethodHints: Qt.ImhFormattedNumbersOnly
                            color: Theme.textPrimary
                            font.pixelSize: 18
                            font.bold: true
                            Accessible.name: "Quantidade"
                            onTextEdited: dialog.quantidadeTexto = text
                            onActiveFocusChanged: if (activeFocus) selectAll()
                            Keys.onPressed: (event) => {
                                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                                    event.accepted = true
                                    dialog.adicionar()
                                } else if (event.key === Qt.Key_Escape) {
                                    event.accepted = true
                                    dialog.fechar()
                                }
                            }
                            background: Rectangle {
                                radius: 10
                                color: Theme.bgElevated
                                border.width: qtyField.activeFocus ? 2 : 1
                                border.color: qtyField.activeFocus ? Theme.hues.emerald400 : Theme.border
                            }
                        }
                        Button {
                            objectName: "maisScan"
                            iconName: "plus"; size: "lg"
                            focusPolicy: Qt.NoFocus
                            Accessible.name: "Aumentar quantidade"
                            onClicked: dialog.mais()
                        }
                    }
                    Text {
                        objectName: "linhaTotalScan"
                        Layout.fillWidth: true
                        text: dialog.linhaTotal
                        color: Theme.textSecondary
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 16
                    spacing: 10
                    Button {
                        objectName: "cancelarScan"
                        Layout.fillWidth: true
                        text: "Cancelar"
                        focusPolicy: Qt.NoFocus
                        onClicked: dialog.fechar()
                    }
                    Button {
                        objectName: "adicionarScan"
                        Layout.fillWidth: true
                        text: "Adicionar ao carrinho"
                        iconName: "shopping-cart"
                        variant: "primary"
                        focusPolicy: Qt.NoFocus
                        onClicked: dialog.adicionar()
                    }
                }
            }

            // ---- Several products with this code ----
            ColumnLayout {
                objectName: "cartaoVarios"
                visible: dialog.cartao === "varios"
                Layout.fillWidth: true
                Layout.fillHeight: visible
                spacing: 0

                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 16
                    spacing: 10
                    Icon { name: "search"; size: 20; color: Theme.hues.amber400 }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 0
                        Text { objectName: "tituloVarios"; text: dialog.tituloVarios; color: Theme.textPrimary; font.pixelSize: 15; font.bold: true }
                        Codigo { text: root.codigo; Layout.fillWidth: true; font.pixelSize: 12; color: Theme.textMuted }
                    }
                    Fechar { objectName: "fecharVarios"; onClicked: dialog.fechar() }
                }
                Rectangle { Layout.fillWidth: true; height: 1; color: Theme.borderSubtle }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.margins: 16
                    Layout.bottomMargin: 8
                    implicitHeight: aviso.implicitHeight + 16
                    radius: 8
                    color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.12)
                    border.width: 1
                    border.color: Qt.rgba(Theme.warning.r, Theme.warning.g, Theme.warning.b, 0.35)
                    Text {
                        id: aviso
                        anchors.fill: parent
                        anchors.margins: 8
                        text: "Mais de um produto com este código — selecione qual deseja adicionar:"
                        color: Theme.hues.amber400
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                        verticalAlignment: Text.AlignVCenter
                    }
                }

                ListView {
                    id: lista
                    objectName: "listaVarios"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.preferredHeight: contentHeight
                    implicitHeight: contentHeight
                    clip: true
                    spacing: 6
                    boundsBehavior: Flickable.StopAtBounds
                    model: root.scanState && dialog.cartao === "varios" ? root.scanState.produtos : []
                    B.ScrollBar.vertical: ThinScrollBar {}
                    delegate: B.AbstractButton {
                        id: row
                        required property var modelData
                        objectName: "linhaVarios"
                        Accessible.onPressAction: if (enabled) clicked()
                        width: ListView.view.width
                        implicitHeight: 56
                        focusPolicy: Qt.NoFocus
                        hoverEnabled: true
                        Accessible.name: modelData.nome + ", " + Format.money(modelData.vlrvnd)
                        onClicked: dialog.escolher(modelData)
                        background: Rectangle {
                            radius: 10
                            color: row.down || row.hovered ? Theme.bgOverlay : Theme.bgElevated
                            border.width: 1
                            border.color: Theme.borderSubtle
                        }
                        contentItem: RowLayout {
                            spacing: 10
                            Foto { Layout.leftMargin: 8; produto: row.modelData; edge: 40 }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 1
                                Text {
                                    Layout.fillWidth: true
                                    text: row.modelData.nome
                                    color: Theme.textPrimary
                                    font.pixelSize: 13
                                    font.weight: Font.DemiBold
                                    elide: Text.ElideRight
                                }
                                Text {
                                    visible: row.modelData.codbrras !== ""
                                    text: row.modelData.codbrras
                                    color: Theme.textMuted
                                    font.family: "monospace"
                                    font.pixelSize: 11
                                }
                            }
                            ColumnLayout {
                                Layout.rightMargin: 10
                                spacing: 1
                                Text {
                                    Layout.alignment: Qt.AlignRight
                                    text: Format.money(row.modelData.vlrvnd)
                                    color: Theme.hues.emerald400
                                    font.pixelSize: 14
                                    font.bold: true
                                }
                                Text {
                                    Layout.alignment: Qt.AlignRight
                                    visible: row.modelData.codund !== ""
                                    text: row.modelData.codund
                                    color: Theme.textSecondary
                                    font.pixelSize: 11
                                }
                            }
                        }
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    Layout.margins: 16
                    Item { Layout.fillWidth: true }
                    Button {
                        objectName: "cancelarVarios"
                        text: "Cancelar"
                        focusPolicy: Qt.NoFocus
                        onClicked: dialog.fechar()
                    }
                }
            }
        }
    }
}
