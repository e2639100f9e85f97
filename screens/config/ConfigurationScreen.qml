// The configuration screen: the station's server, company, database, theme, layout and printing.
// Routed by the shell; `back()` returns to whichever screen the shell then selects.
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Basic as B
import Tarvio

Rectangle {
    id: root
    signal back()
    property alias viewModel: vm
    color: ConfigPalette.background

    ProductionPrintersViewModel {
        id: producao
        objectName: "producao"
        context: AppContext
    }
    ConfigurationViewModel {
        id: vm
        context: AppContext
        onFechar: root.back()
    }

    // Escape in a text field only leaves the field (an installer undoing a typo keeps the rest);
    // elsewhere it leaves the screen, asking first when something is unsaved.
    focus: true
    Keys.onEscapePressed: (event) => {
        const item = root.Window.activeFocusItem
        if (item && item !== root && item instanceof TextInput)
            root.forceActiveFocus()
        else
            vm.sair()
    }

    // ---- Header ----
    Rectangle {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 68
        color: ConfigPalette.header
        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: ConfigPalette.border }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 24
            spacing: 14
            B.AbstractButton {
                id: backButton
                objectName: "backButton"
                Accessible.onPressAction: if (enabled) clicked()
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                Accessible.name: "Voltar sem salvar"
                background: Rectangle { radius: 10; color: backButton.hovered ? ConfigPalette.hover : "transparent" }
                contentItem: Item {
                    Icon { anchors.centerIn: parent; name: "config/icons/arrow-left"; color: ConfigPalette.text80; size: 20 }
                }
                onClicked: vm.cancelar()
            }
            Rectangle {
                Layout.preferredWidth: 40
                Layout.preferredHeight: 40
                radius: 10
                color: ConfigPalette.accentSubtle
                border.width: 1
                border.color: Qt.rgba(0.388, 0.4, 0.945, 0.35)
                Icon { anchors.centerIn: parent; name: "settings"; color: ConfigPalette.accentText; size: 20 }
            }
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Text {
                    Layout.fillWidth: true
                    text: "Configuração de Conexão"
                    color: ConfigPalette.text
                    font.family: ConfigPalette.fontFamily
                    font.pixelSize: 18
                    font.weight: Font.Bold
                }
                Text {
                    Layout.fillWidth: true
                    text: "Tarvio — configuração local da estação"
                    color: ConfigPalette.text40
                    font.family: ConfigPalette.fontFamily
                    font.pixelSize: 12
                }
            }
        }
    }

    // ---- Body ----
    Flickable {
        id: body
        objectName: "body"
        anchors.top: header.bottom
        anchors.bottom: footer.top
        anchors.left: parent.left
        anchors.right: parent.right
        contentWidth: width
        contentHeight: column.implicitHeight + 56
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        B.ScrollBar.vertical: B.ScrollBar {
            padding: 2
            contentItem: Rectangle { implicitWidth: 4; radius: 2; color: ConfigPalette.borderStrong }
        }

        ColumnLayout {
            id: column
            width: Math.min(body.width - 48, 760)
            x: (body.width - width) / 2
            y: 28
            spacing: 28

            ConfigSection {
                objectName: "secaoServidor"
                title: "Servidor MoviraSrv"
                icon: "server"
                Rectangle { // the token file wins over these fields at every start
                    objectName: "avisoToken"
                    visible: vm.avisoToken.length > 0
                    Layout.fillWidth: true
                    implicitHeight: tokenRow.implicitHeight + 22
                    radius: 10
                    color: ConfigPalette.accentSubtle
                    border.width: 1
                    border.color: Qt.rgba(0.388, 0.4, 0.945, 0.35)
                    RowLayout {
                        id: tokenRow
                        anchors.fill: parent
                        anchors.margins: 11
                        anchors.leftMargin: 14
                        spacing: 10
                        Icon { name: "config/icons/file-text"; color: ConfigPalette.accentText; size: 18; Layout.alignment: Qt.AlignTop }
                        Text {
                            objectName: "avisoTokenTexto"
                            text: vm.avisoToken
                            color: ConfigPalette.text80
                            font.family: ConfigPalette.fontFamily
                            font.pixelSize: 13
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                    }
                }
                RowLayout {
                    spacing: 14
                    Layout.fillWidth: true
                    ConfigField {
                        objectName: "servidorField"
                        label: "Host / IP"
                        icon: "server"
                        placeholder: "192.168.1.10 ou servidor.minhaempresa.com.br"
                        text: vm.servidor
                        onEdited: (text) => vm.servidor = text
                    }
                    ConfigField {
                        objectName: "portaField"
                        Layout.fillWidth: false
                        Layout.preferredWidth: 150
                        label: "Porta"
                        placeholder: "4567"
                        digitsOnly: true
                        maximumLength: 9
                        text: vm.portaTexto
                        onEdited: (text) => vm.portaTexto = text
                    }
                }
            }

            ConfigSection {
                title: "Empresa"
                icon: "building"
                RowLayout {
                    spacing: 14
                    Layout.fillWidth: true
                    ConfigField {
                        objectName: "codempField"
                        Layout.fillWidth: false
                        Layout.preferredWidth: 150
                        label: "Código"
                        placeholder: "1"
                        digitsOnly: true
                        maximumLength: 15
                        text: vm.codempTexto
                        onEdited: (text) => vm.codempTexto = text
                    }
                    ConfigField {
                        objectName: "empresaField"
                        label: "Nome (opcional)"
                        placeholder: "Nome da empresa"
                        text: vm.empresa
                        onEdited: (text) => vm.empresa = text
                    }
                }
            }

            ConfigSection {
                title: "Banco de Dados"
                icon: "config/icons/database"
                note: "(opcional — necessário para login direto)"
                RowLayout {
                    spacing: 14
                    Layout.fillWidth: true
                    ConfigField {
                        objectName: "dbuserField"
                        label: "Usuário PostgreSQL"
                        icon: "user"
                        placeholder: "cli_movira_01"
                        revealable: true
                        revealed: vm.mostrarUsuarioBanco
                        onRevealToggled: vm.mostrarUsuarioBanco = !vm.mostrarUsuarioBanco
                        text: vm.dbuser
                        onEdited: (text) => vm.dbuser = text
                    }
                    ConfigField {
                        objectName: "dbnameField"
                        label: "Nome do Banco"
                        icon: "config/icons/database"
                        placeholder: "cli_movira_01"
                        text: vm.dbname
                        onEdited: (text) => vm.dbname = text
                    }
                }
            }

            ConfigSection {
                title: "Interface"
                icon: "monitor"
                ConfigNote { text: "Tema de Cores"; icon: "config/icons/palette" }
                RowLayout {
                    spacing: 12
                    Layout.fillWidth: true
                    Repeater {
                        model: vm.temas
                        ThemeOption {
                            required property var modelData
                            objectName: "tema-" + modelData.value
                            label: modelData.label
                            descricao: modelData.descricao
                            fundo: modelData.fundo
                            superficie: modelData.superficie
                            destaque: modelData.destaque
                            texto: modelData.texto
                            selected: vm.temaMarcado === modelData.value
                            onClicked: vm.theme = modelData.value
                        }
                    }
                }
                ConfigNote { text: "Layout do PDV"; icon: "config/icons/layout-grid"; Layout.topMargin: 4 }
                Repeater {
                    model: vm.layouts
                    ConfigOption {
                        required property var modelData
                        objectName: "layout-" + modelData.value
                        inline: true
                        iconName: modelData.icone
                        title: modelData.label
                        lines: [modelData.descricao]
                        selected: vm.layoutPDV === modelData.value
                        onClicked: vm.layoutPDV = modelData.value
                    }
                }
            }

            ConfigSection {
                title: "Impressora Térmica"
                icon: "printer"
                note: "(cupom e vales)"

                ConfigNote { text: "Largura do Papel"; icon: "config/icons/file-text" }
                RowLayout {
                    spacing: 12
                    Layout.fillWidth: true
                    ConfigOption {
                        objectName: "largura-80mm"
                        title: "80 mm"
                        lines: ["Padrão balcão"]
                        selected: vm.largura === "80mm"
                        onClicked: vm.largura = "80mm"
                    }
                    ConfigOption {
                        objectName: "largura-58mm"
                        title: "58 mm"
                        lines: ["Compacta"]
                        selected: vm.largura === "58mm"
                        onClicked: vm.largura = "58mm"
                    }
                }

                ConfigField {
                    objectName: "cab1Field"
                    label: "Cabeçalho Linha 1"
                    placeholder: "Ex: Rua das Flores, 123 — Centro"
                    text: vm.cab1
                    onEdited: (text) => vm.cab1 = text
                }
                ConfigField {
                    objectName: "cab2Field"
                    label: "Cabeçalho Linha 2"
                    placeholder: "Ex: Tel: (65) 9 9999-9999"
                    text: vm.cab2
                    onEdited: (text) => vm.cab2 = text
                }

                ConfigNote { text: "Impressão Automática ao Finalizar"; icon: "printer"; Layout.topMargin: 4 }
                ConfigToggleRow {
                    objectName: "autoValeRow"
                    title: "Imprimir Vales / Tickets automaticamente"
                    descricao: "1 ticket por unidade vendida com código anti-fraude"
                    checked: vm.autoVale
                    onToggledByUser: vm.autoVale = !vm.autoVale
                }
                ConfigToggleRow {
                    objectName: "autoCupomRow"
                    title: "Imprimir Cupom Não Fiscal automaticamente"
                    descricao: "Via completa com itens, totais e formas de pagamento"
                    checked: vm.autoCupom
                    onToggledByUser: vm.autoCupom = !vm.autoCupom
                }

                ConfigNote { text: "Modo de Impressão dos Vales"; icon: "config/icons/scissors"; Layout.topMargin: 4 }
                RowLayout {
                    spacing: 12
                    Layout.fillWidth: true
                    ConfigOption {
                        objectName: "modoBrowser"
                        iconName: "printer"
                        title: "Browser"
                        lines: ["window.print()", "Corte no final de tudo"]
                        selected: vm.modoBrowser
                        onClicked: vm.escolherBrowser()
                    }
                    ConfigOption {
                        objectName: "modoEscPos"
                        iconName: "config/icons/scissors"
                        title: "ESC/POS Direto"
                        lines: ["Corte após cada vale", "Bematech / Elgin / Epson"]
                        selected: !vm.modoBrowser
                        onClicked: vm.escolherEscPos()
                    }
                }

                ColumnLayout { // the raw printing panel
                    objectName: "painelEscPos"
                    visible: !vm.modoBrowser
                    spacing: 16
                    Layout.fillWidth: true

                    RowLayout {
                        spacing: 10
                        Layout.fillWidth: true
                        ConfigSelect {
                            id: printerSelect
                            objectName: "impressoraSelect"
                            label: vm.rotuloImpressora
                            icon: "printer"
                            model: vm.opcoesImpressora
                            currentIndex: vm.indiceImpressora
                            onActivated: (index) => vm.escolherImpressora(index)
                            onFocused: vm.focoNaImpressora()
                        }
                        ConfigButton {
                            objectName: "listarButton"
                            Layout.alignment: Qt.AlignBottom
                            Layout.preferredHeight: 44
                            text: "Listar"
                            iconName: "refresh"
                            loading: vm.listando
                            Accessible.name: "Listar impressoras"
                            onClicked: vm.listarImpressoras()
                        }
                    }

                    RowLayout {
                        spacing: 14
                        Layout.fillWidth: true
                        ConfigSelect {
                            objectName: "modeloSelect"
                            label: "Modelo"
                            model: vm.modelos
                            currentIndex: {
                                for (let i = 0; i < vm.modelos.length; ++i)
                                    if (vm.modelos[i].value === vm.model)
                                        return i
                                return -1
                            }
                            onActivated: (index) => vm.model = vm.modelos[index].value
                        }
                    }

                    ConfigToggleRow {
                        objectName: "corteParcialRow"
                        switchStyle: true
                        iconName: "config/icons/scissors"
                        title: "Corte Parcial"
                        descricao: "Deixa uma pequena tira unindo os vales"
                        checked: vm.corteParcial
                        onToggledByUser: vm.corteParcial = !vm.corteParcial
                    }

                    Rectangle { // the listing's failure
                        objectName: "erroImpressoras"
                        visible: vm.erroImpressoras.length > 0
                        Layout.fillWidth: true
                        implicitHeight: erroRow.implicitHeight + 22
                        radius: 10
                        color: ConfigPalette.redSubtle
                        border.width: 1
                        border.color: Qt.rgba(0.937, 0.267, 0.267, 0.35)
                        RowLayout {
                            id: erroRow
                            anchors.fill: parent
                            anchors.margins: 11
                            anchors.leftMargin: 14
                            spacing: 10
                            Icon { name: "alert-circle"; color: ConfigPalette.redText; size: 18; Layout.alignment: Qt.AlignTop }
                            Text {
                                id: erroText
                                text: vm.erroImpressoras
                                color: ConfigPalette.redText
                                font.family: ConfigPalette.fontFamily
                                font.pixelSize: 13
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                        }
                    }

                    Rectangle { // the printer name must match the spooler's
                        objectName: "avisoImpressora"
                        Layout.fillWidth: true
                        implicitHeight: avisoRow.implicitHeight + 22
                        radius: 10
                        color: ConfigPalette.amberSubtle
                        border.width: 1
                        border.color: Qt.rgba(0.961, 0.62, 0.043, 0.30)
                        RowLayout {
                            id: avisoRow
                            anchors.fill: parent
                            anchors.margins: 11
                            anchors.leftMargin: 14
                            spacing: 10
                            Text {
                                text: "⚠"
                                color: ConfigPalette.amberText
                                font.pixelSize: 16
                                Layout.alignment: Qt.AlignTop
                            }
                            Text {
                                id: avisoText
                                text: vm.avisoImpressora
                                color: ConfigPalette.amberText
                                font.family: ConfigPalette.fontFamily
                                font.pixelSize: 12
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                        }
                    }

                    ColumnLayout {
                        spacing: 10
                        Layout.fillWidth: true
                        ConfigButton {
                            objectName: "valeTesteButton"
                            text: vm.imprimindoTeste ? "Imprimindo..." : "Imprimir Vale de Teste"
                            iconName: "printer"
                            loading: vm.imprimindoTeste
                            Accessible.name: "Imprimir Vale de Teste"
                            onClicked: vm.imprimirValeTeste()
                        }
                        ResultLine {
                            objectName: "resultadoImpressao"
                            visible: vm.temResultadoImpressao
                            ok: vm.impressaoOk
                            text: vm.mensagemImpressao
                        }
                    }
                }
            }

            // After the printing section, as the station's own check of what was typed above; the test sits beside
            // its result: a result appearing moves nothing below it.
            RowLayout {
                spacing: 14
                Layout.fillWidth: true
                ConfigButton {
                    objectName: "testarButton"
                    Layout.preferredWidth: 220
                    Layout.alignment: Qt.AlignTop
                    implicitHeight: 48
                    text: vm.testando ? "Testando..." : "Testar Conexão"
                    iconName: "config/icons/wifi"
                    loading: vm.testando
                    Accessible.name: "Testar Conexão"
                    onClicked: vm.testarConexao()
                }
                ResultLine {
                    objectName: "resultadoTeste"
                    visible: vm.temResultadoTeste
                    ok: vm.testeOk
                    text: vm.mensagemTeste
                    Layout.alignment: Qt.AlignVCenter
                }
                Item { Layout.fillWidth: true; visible: !vm.temResultadoTeste }
            }

            ConfigExtras { vm: vm }
            ProductionPrintersSection { vm: producao }

            CustomerDisplaySection { }
        }
    }

    // ---- Footer ----
    Rectangle {
        id: footer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 72
        color: ConfigPalette.header
        Rectangle { anchors.top: parent.top; width: parent.width; height: 1; color: ConfigPalette.border }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 24
            anchors.rightMargin: 24
            spacing: 12
            Text {
                objectName: "estadoSalvo"
                text: vm.estadoSalvo
                color: vm.naoSalvo ? ConfigPalette.amberText : ConfigPalette.text40
                font.family: ConfigPalette.fontFamily
                font.pixelSize: 13
                font.weight: vm.naoSalvo ? Font.Medium : Font.Normal
                Layout.fillWidth: true
            }
            ConfigButton {
                objectName: "cancelarButton"
                text: "Cancelar"
                variant: "secondary"
                onClicked: vm.cancelar()
            }
            ConfigButton {
                objectName: "salvarButton"
                text: "Salvar"
                iconName: "check"
                variant: "primary"
                // The production printers first: a set-up that cannot be saved keeps the screen open.
                onClicked: if (producao.salvar()) vm.salvar()
            }
        }
    }

    // Escape with unsaved changes: nothing is dropped without asking.
    Rectangle {
        id: descarte
        objectName: "perguntaDescarte"
        anchors.fill: parent
        visible: vm.perguntandoDescarte
        color: Qt.rgba(0, 0, 0, 0.6)
        z: 10
        // Its buttons vanish with it: the keys go back to the screen, so that Escape still works.
        onVisibleChanged: if (!visible) root.forceActiveFocus()
        MouseArea { anchors.fill: parent } // the screen behind takes no touch while asking

        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 420)
            implicitHeight: descarteColumn.implicitHeight + 48
            radius: 16
            color: ConfigPalette.header
            border.width: 1
            border.color: ConfigPalette.borderStrong
            ColumnLayout {
                id: descarteColumn
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 24
                spacing: 12
                Text {
                    text: "Descartar alterações?"
                    color: ConfigPalette.text
                    font.family: ConfigPalette.fontFamily
                    font.pixelSize: 17
                    font.weight: Font.Bold
                    Layout.fillWidth: true
                }
                Text {
                    text: "As alterações feitas nesta tela ainda não foram salvas e serão perdidas."
                    color: ConfigPalette.text60
                    font.family: ConfigPalette.fontFamily
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                RowLayout {
                    spacing: 12
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    Item { Layout.fillWidth: true }
                    ConfigButton {
                        objectName: "continuarEditandoButton"
                        text: "Continuar editando"
                        variant: "secondary"
                        onClicked: vm.continuarEditando()
                    }
                    ConfigButton {
                        objectName: "descartarButton"
                        text: "Descartar"
                        variant: "primary"
                        onClicked: vm.descartar()
                    }
                }
            }
        }
    }

    // A result under a test: green with a check mark, or red with a cross.
    component ResultLine: RowLayout {
        id: line
        property bool ok: false
        property string text
        spacing: 8
        Layout.fillWidth: true
        Icon {
            name: line.ok ? "check-circle" : "x"
            color: line.ok ? ConfigPalette.greenText : ConfigPalette.redText
            size: 18
            Layout.alignment: Qt.AlignTop
        }
        Text {
            objectName: "mensagem"
            text: line.text
            color: line.ok ? ConfigPalette.greenText : ConfigPalette.redText
            font.family: ConfigPalette.fontFamily
            font.pixelSize: 13
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }
}
