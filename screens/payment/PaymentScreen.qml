// The payment column of a sale screen: summary, entries, form grid, entry panel and "Finalizar Venda".
// API: PaymentScreen { loading: finalizer.finalizando
//                      onConfirmar: finalizer.finalizar(); onVoltar: AppContext.session.setView("produtos") }
//   The forms, terms, entries and payment locks are AppContext's session's; F1-F6 work anywhere in the window
//   while this screen exists. `viewModel` is the PaymentViewModel behind it.
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

Rectangle {
    id: root
    property bool loading: false
    readonly property alias viewModel: vm
    signal confirmar()
    signal voltar()

    color: Theme.bgSurface
    implicitWidth: 320

    PaymentViewModel {
        id: vm
        context: AppContext
        loading: root.loading
        janela: root.Window.window
        onConfirmar: root.confirmar()
        onVoltarSolicitado: root.voltar()
        onMensagemBloqueante: (texto) => { aviso.texto = texto; aviso.open() }
        // The amount put in for the operator is selected: typing replaces it.
        onValorPreenchido: {
            campoValor.field.forceActiveFocus()
            campoValor.field.selectAll()
        }
    }

    component Rotulo: Text {
        color: Theme.textSecondary
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }
    component Valor: Text {
        color: Theme.textPrimary
        font.family: Theme.fontFamily
        font.pixelSize: 14
        font.weight: Font.DemiBold
        horizontalAlignment: Text.AlignRight
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // ---- Header ----
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 8
            Button {
                objectName: "voltar"
                Accessible.name: "Voltar aos produtos"
                variant: "ghost"
                size: "sm"
                iconName: "chevron-left"
                onClicked: vm.voltar()
            }
            Text {
                text: "Pagamento"
                color: Theme.textPrimary
                font.family: Theme.fontFamily
                font.pixelSize: 17
                font.weight: Font.Bold
                Layout.fillWidth: true
            }
            Text {
                text: "F1-F6 = formas"
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 11
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.border }

        // ---- Summary ----
        Rectangle {
            Layout.fillWidth: true
            Layout.margins: 12
            radius: 10
            color: Theme.bgElevated
            border.width: 1
            border.color: Theme.border
            implicitHeight: resumo.implicitHeight + 24
            GridLayout {
                id: resumo
                anchors.fill: parent
                anchors.margins: 12
                columns: 2
                rowSpacing: 6
                Rotulo { text: "Total da Venda"; Layout.fillWidth: true }
                Valor {
                    objectName: "totalVenda"
                    text: Format.money(vm.totalVenda)
                    font.pixelSize: 18
                }
                Rotulo { text: "Pago"; visible: vm.pago > 0 }
                Valor {
                    objectName: "pago"
                    visible: vm.pago > 0
                    text: Format.money(vm.pago)
                    color: Theme.success
                }
                Rotulo { text: vm.coberto ? "Troco" : "Restante"; visible: vm.pago > 0 }
                Valor {
                    objectName: "trocoOuRestante"
                    visible: vm.pago > 0
                    text: Format.money(vm.coberto ? vm.troco : vm.restante)
                    color: vm.coberto ? Theme.warning : Theme.danger
                    font.weight: Font.Bold
                    font.pixelSize: 16
                }
            }
        }

        // ---- Entries, form grid and entry panel (scroll together) ----
        Flickable {
            id: rolagem
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: conteudo.implicitHeight + 12
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            B.ScrollBar.vertical: ThinScrollBar {}

            ColumnLayout {
                id: conteudo
                x: 12
                width: rolagem.width - 24
                spacing: 8

                Repeater {
                    objectName: "entradas"
                    model: vm.entradas
                    delegate: Rectangle {
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        implicitHeight: Math.max(48, linha.implicitHeight + 16)
                        radius: 8
                        color: Theme.bgElevated
                        border.width: 1
                        border.color: Theme.borderSubtle
                        RowLayout {
                            id: linha
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 4
                            spacing: 10
                            Rectangle {
                                implicitWidth: 10; implicitHeight: 10; radius: 5
                                color: modelData.cor
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 1
                                Text {
                                    text: modelData.nomeforma
                                    color: Theme.textPrimary
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 14
                                    font.weight: Font.Medium
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                }
                                Text {
                                    visible: modelData.nomeprazo.length > 0
                                    text: modelData.nomeprazo
                                    color: Theme.textMuted
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 12
                                }
                                Text {
                                    visible: modelData.vencimento.length > 0
                                    text: "Venc. " + modelData.vencimento
                                    color: Theme.textMuted
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 12
                                }
                            }
                            Valor { text: Format.money(modelData.valor) }
                            Button {
                                objectName: "remover" + index
                                Accessible.name: "Remover pagamento " + modelData.nome
                                variant: "ghost"
                                size: "sm"
                                iconName: "x"
                                onClicked: vm.remover(index)
                            }
                        }
                    }
                }

                Text {
                    visible: !vm.coberto
                    text: "Forma de Pagamento"
                    color: Theme.textSecondary
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    Layout.topMargin: 6
                }

                GridLayout {
                    objectName: "gradeFormas"
                    visible: !vm.coberto
                    Layout.fillWidth: true
                    columns: 3
                    rowSpacing: 6
                    columnSpacing: 6
                    Repeater {
                        model: vm.formas
                        delegate: B.AbstractButton {
                            id: botaoForma
                            required property var modelData
                            required property int index
                            readonly property color corForma: modelData.cor
                            objectName: "forma" + index
                            Accessible.onPressAction: if (enabled) clicked()
                            Accessible.name: modelData.nome
                            Accessible.description: modelData.dica
                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            Layout.preferredHeight: 56
                            enabled: !modelData.bloqueada
                            opacity: modelData.bloqueada ? 0.35 : 1.0
                            hoverEnabled: true
                            onClicked: vm.selecionarForma(index)
                            B.ToolTip.visible: hovered
                            B.ToolTip.text: modelData.dica
                            B.ToolTip.delay: 400
                            background: Rectangle {
                                radius: 8
                                clip: true
                                color: botaoForma.modelData.selecionada
                                       ? Qt.rgba(botaoForma.corForma.r, botaoForma.corForma.g, botaoForma.corForma.b, 0.18)
                                       : botaoForma.down ? Theme.bgOverlay : Theme.bgElevated
                                border.width: botaoForma.modelData.selecionada ? 2 : 1
                                border.color: botaoForma.modelData.selecionada ? botaoForma.corForma : Theme.border
                                Rectangle {
                                    objectName: "barra"
                                    visible: !botaoForma.modelData.bloqueada
                                    anchors { left: parent.left; right: parent.right; top: parent.top; margins: 1 }
                                    height: 3
                                    radius: 1
                                    color: botaoForma.corForma
                                }
                            }
                            contentItem: Item {
                                Text {
                                    anchors.centerIn: parent
                                    width: parent.width - 12
                                    text: botaoForma.modelData.nome
                                    horizontalAlignment: Text.AlignHCenter
                                    wrapMode: Text.Wrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                    color: botaoForma.modelData.selecionada ? botaoForma.corForma : Theme.textPrimary
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 12
                                    font.weight: Font.DemiBold
                                }
                                Text {
                                    visible: botaoForma.modelData.atalho.length > 0
                                    text: botaoForma.modelData.atalho
                                    anchors { right: parent.right; bottom: parent.bottom; margins: 4 }
                                    color: Theme.textMuted
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 9
                                    font.weight: Font.Bold
                                }
                            }
                        }
                    }
                }

                // ---- Entry panel ----
                Rectangle {
                    id: painel
                    objectName: "painel"
                    visible: !vm.coberto && vm.painelAberto
                    Layout.fillWidth: true
                    implicitHeight: colunaPainel.implicitHeight + 24
                    radius: 10
                    color: Theme.bgElevated
                    border.width: 1
                    border.color: Theme.border
                    onVisibleChanged: if (visible) campoValor.field.forceActiveFocus()

                    ColumnLayout {
                        id: colunaPainel
                        anchors.fill: parent
                        anchors.margins: 12
                        spacing: 8

                        Rotulo { text: "Data de Vencimento"; visible: vm.mostrarVencimento }
                        // A touch calendar, not free text: days before today cannot be chosen.
                        B.AbstractButton {
                            id: campoVencimento
                            objectName: "vencimento"
                            visible: vm.mostrarVencimento
                            Layout.fillWidth: true
                            implicitHeight: 46
                            focusPolicy: Qt.NoFocus
                            text: vm.vencimentoTexto
                            Accessible.name: "Data de Vencimento: " + vm.vencimentoTexto
                            onClicked: calendario.abrir()
                            background: Rectangle {
                                radius: 10
                                color: Theme.bgElevated
                                border.width: 1
                                border.color: calendario.visible ? Theme.accent : Theme.border
                            }
                            contentItem: RowLayout {
                                spacing: 8
                                Icon { Layout.leftMargin: 12; name: "calendar"; size: 18; color: Theme.textMuted }
                                Text {
                                    Layout.fillWidth: true
                                    text: campoVencimento.text
                                    color: Theme.textPrimary
                                    font.family: Theme.fontFamily
                                    font.pixelSize: 15
                                }
                                Icon { Layout.rightMargin: 12; name: "chevron-right"; size: 16; color: Theme.textMuted }
                            }
                        }

                        Rotulo { text: "Prazo"; visible: vm.mostrarPrazos }
                        GridLayout {
                            visible: vm.mostrarPrazos
                            Layout.fillWidth: true
                            columns: 2
                            rowSpacing: 6
                            columnSpacing: 6
                            Repeater {
                                model: vm.prazos
                                delegate: Button {
                                    required property var modelData
                                    objectName: "prazo" + modelData.cod
                                    Layout.fillWidth: true
                                    Layout.preferredWidth: 1
                                    size: "sm"
                                    text: modelData.nome
                                    variant: modelData.selecionado ? "primary" : "secondary"
                                    onClicked: vm.selecionarPrazo(modelData.cod)
                                }
                            }
                        }

                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 6
                            Input {
                                id: campoValor
                                objectName: "valor"
                                // A bar-code reader's keys never reach an amount, not even a burst's first one.
                                property bool scannerGuard: true
                                Layout.fillWidth: true
                                placeholder: "0,00"
                                text: vm.textoValor
                                field.inputMethodHints: Qt.ImhFormattedNumbersOnly
                                field.onTextEdited: vm.textoValor = field.text
                                onAccepted: vm.adicionar()
                            }
                            Button {
                                objectName: "restante"
                                text: "Restante"
                                Layout.preferredHeight: 46
                                onClicked: vm.usarRestante()
                            }
                            Button {
                                objectName: "adicionar"
                                Accessible.name: "Adicionar pagamento"
                                variant: "primary"
                                Layout.preferredHeight: 46
                                Layout.preferredWidth: 46
                                iconName: "plus"
                                onClicked: vm.adicionar()
                                B.ToolTip.visible: hovered
                                B.ToolTip.text: "Adicionar (Enter)"
                                B.ToolTip.delay: 400
                            }
                        }

                        RowLayout {
                            objectName: "trocoPrevia"
                            visible: vm.mostrarTrocoPrevia
                            Layout.fillWidth: true
                            Rotulo { text: "Troco"; Layout.fillWidth: true }
                            Valor {
                                text: Format.money(vm.trocoPrevia)
                                color: vm.trocoPrevia > 0 ? Theme.warning : Theme.textSecondary
                                font.weight: vm.trocoPrevia > 0 ? Font.Bold : Font.Normal
                            }
                        }

                        // The caption carries amount and change: it shrinks to fit rather than overflow.
                        B.AbstractButton {
                            id: botaoConfirmar
                            objectName: "confirmar"
                            Accessible.onPressAction: if (enabled) clicked()
                            Accessible.name: text
                            visible: vm.mostrarConfirmar
                            Layout.fillWidth: true
                            Layout.preferredHeight: 48
                            text: vm.textoConfirmar
                            onClicked: vm.adicionar()
                            background: Rectangle {
                                radius: 10
                                color: Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b,
                                               botaoConfirmar.down ? 0.28 : 0.16)
                                border.width: 1
                                border.color: Qt.rgba(Theme.success.r, Theme.success.g, Theme.success.b, 0.35)
                            }
                            contentItem: Text {
                                text: botaoConfirmar.text
                                color: Theme.success
                                font.family: Theme.fontFamily
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: 10
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                leftPadding: 8
                                rightPadding: 8
                            }
                        }

                        PixPanel {
                            objectName: "pixPanel"
                            pagamento: vm
                            Layout.fillWidth: true
                        }
                    }
                }
            }
        }

        // ---- Footer ----
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.border }
        Item {
            Layout.fillWidth: true
            implicitHeight: 84
            Button {
                objectName: "finalizar"
                visible: vm.coberto
                anchors.fill: parent
                anchors.margins: 12
                variant: "primary"
                size: "lg"
                loading: vm.loading
                text: vm.textoFinalizar
                onClicked: vm.finalizar()
            }
            Text {
                objectName: "dicaCobrir"
                visible: !vm.coberto
                anchors.fill: parent
                anchors.margins: 12
                text: "Adicione formas de pagamento até cobrir o total"
                color: Theme.textMuted
                font.family: Theme.fontFamily
                font.pixelSize: 13
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }

    // The due-date calendar: one month at a time, from the current month on; today and later can be touched.
    B.Popup {
        id: calendario
        objectName: "calendario"
        property int ano: 2000
        property int mes: 0 // 0-11, as the month grid counts
        // Today by the view-model's clock, as [year, month 1-12, day].
        readonly property var hoje: vm.vencimentoMinimo.split("-").map(Number)
        readonly property bool noMesAtual: ano < hoje[0] || (ano === hoje[0] && mes <= hoje[1] - 1)
        function abrir() {
            const partes = vm.vencimento.length === 10 ? vm.vencimento.split("-").map(Number) : hoje
            ano = partes[0]
            mes = partes[1] - 1
            open()
        }
        function mudarMes(delta) {
            const d = new Date(ano, mes + delta, 1)
            ano = d.getFullYear()
            mes = d.getMonth()
        }
        anchors.centerIn: parent
        modal: true
        padding: 14
        width: 300
        background: Rectangle {
            radius: 12
            color: Theme.bgElevated
            border.width: 1
            border.color: Theme.border
        }
        contentItem: ColumnLayout {
            spacing: 8
            RowLayout {
                Layout.fillWidth: true
                Button {
                    objectName: "mesAnterior"
                    Accessible.name: "Mês anterior"
                    variant: "ghost"
                    size: "sm"
                    iconName: "chevron-left"
                    enabled: !calendario.noMesAtual
                    onClicked: calendario.mudarMes(-1)
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: {
                        const nome = Qt.locale("pt_BR").standaloneMonthName(calendario.mes)
                        return nome.charAt(0).toUpperCase() + nome.slice(1) + " " + calendario.ano
                    }
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                Button {
                    objectName: "proximoMes"
                    Accessible.name: "Próximo mês"
                    variant: "ghost"
                    size: "sm"
                    iconName: "chevron-right"
                    onClicked: calendario.mudarMes(1)
                }
            }
            B.DayOfWeekRow {
                Layout.fillWidth: true
                locale: Qt.locale("pt_BR")
                delegate: Text {
                    required property string shortName
                    text: shortName.charAt(0).toUpperCase() + shortName.slice(1, 3)
                    horizontalAlignment: Text.AlignHCenter
                    color: Theme.textMuted
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                }
            }
            B.MonthGrid {
                id: grade
                objectName: "gradeDias"
                Layout.fillWidth: true
                locale: Qt.locale("pt_BR")
                year: calendario.ano
                month: calendario.mes
                spacing: 2
                delegate: B.AbstractButton {
                    id: dia
                    required property var model
                    readonly property bool doMes: model.month === grade.month
                    readonly property bool permitido: doMes && vm.vencimentoPermitido(model.year, model.month + 1, model.day)
                    readonly property bool escolhido: doMes && vm.vencimento
                        === model.year + "-" + String(model.month + 1).padStart(2, "0") + "-" + String(model.day).padStart(2, "0")
                    objectName: doMes ? "dia" + model.day : ""
                    implicitHeight: 36
                    visible: doMes
                    enabled: permitido
                    focusPolicy: Qt.NoFocus
                    text: model.day
                    Accessible.name: model.day + "/" + (model.month + 1) + "/" + model.year
                    onClicked: if (vm.escolherVencimento(model.year, model.month + 1, model.day)) calendario.close()
                    background: Rectangle {
                        radius: 8
                        color: dia.escolhido ? Theme.accent : dia.down ? Theme.bgOverlay : "transparent"
                        border.width: dia.model.today && !dia.escolhido ? 1 : 0
                        border.color: Theme.accent
                    }
                    contentItem: Text {
                        text: dia.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: dia.escolhido ? "#ffffff" : Theme.textPrimary
                        opacity: dia.permitido ? 1 : 0.3
                        font.family: Theme.fontFamily
                        font.pixelSize: 14
                    }
                }
            }
        }
    }

    // The due-date refusal: the operator acknowledges it before going on.
    B.Dialog {
        id: aviso
        objectName: "aviso"
        property string texto
        anchors.centerIn: parent
        modal: true
        closePolicy: B.Popup.NoAutoClose
        width: Math.min(300, root.width - 20)
        padding: 20
        background: Rectangle {
            radius: 12
            color: Theme.bgElevated
            border.width: 1
            border.color: Theme.border
        }
        contentItem: ColumnLayout {
            spacing: 16
            RowLayout {
                spacing: 10
                Icon { name: "alert-triangle"; color: Theme.warning; size: 22 }
                Text {
                    text: aviso.texto
                    color: Theme.textPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
            Button {
                objectName: "avisoOk"
                Layout.alignment: Qt.AlignRight
                variant: "primary"
                text: "OK"
                onClicked: aviso.close()
            }
        }
        onOpened: contentItem.forceActiveFocus()
    }
}
