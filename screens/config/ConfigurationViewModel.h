// The station set-up screen's rules: working copies of the terminal configuration and the print settings,
// thermal settings stored at every change, the printer list, validation, the connection test, a test
// voucher, saving, and the theme shown at once and restored when the screen is left without saving.
//
// QML: ConfigurationViewModel { context: AppContext; onFechar: root.back() }
#pragma once

#include "client/ConfigStore.h"
#include "client/ContingencySettings.h"
#include "client/HostBridge.h"
#include "client/Notifications.h"
#include "client/ServerClient.h"
#include "client/SettingsStore.h"
#include "printing/PrintConfig.h"
#include "screens/common/Theme.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace tarvio::screens {

class AppContext;

class ConfigurationViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tarvio::screens::AppContext* context READ context WRITE setContext NOTIFY contextChanged)

    // Terminal configuration (working copy; stored by salvar()).
    Q_PROPERTY(QString servidor READ servidor WRITE setServidor NOTIFY configChanged)
    Q_PROPERTY(QString portaTexto READ portaTexto WRITE setPortaTexto NOTIFY configChanged)
    Q_PROPERTY(QString codempTexto READ codempTexto WRITE setCodempTexto NOTIFY configChanged)
    Q_PROPERTY(QString empresa READ empresa WRITE setEmpresa NOTIFY configChanged)
    Q_PROPERTY(QString dbuser READ dbuser WRITE setDbuser NOTIFY configChanged)
    Q_PROPERTY(QString dbname READ dbname WRITE setDbname NOTIFY configChanged)
    Q_PROPERTY(QString theme READ theme WRITE setTheme NOTIFY configChanged)
    Q_PROPERTY(QString temaMarcado READ temaMarcado NOTIFY configChanged)
    Q_PROPERTY(QString layoutPDV READ layoutPDV WRITE setLayoutPDV NOTIFY configChanged)

    // Print settings (working copy; stored by salvar()).
    Q_PROPERTY(QString largura READ largura WRITE setLargura NOTIFY printChanged)
    Q_PROPERTY(QString cab1 READ cab1 WRITE setCab1 NOTIFY printChanged)
    Q_PROPERTY(QString cab2 READ cab2 WRITE setCab2 NOTIFY printChanged)
    Q_PROPERTY(bool autoVale READ autoVale WRITE setAutoVale NOTIFY printChanged)
    Q_PROPERTY(bool autoCupom READ autoCupom WRITE setAutoCupom NOTIFY printChanged)

    // Thermal settings (stored at every change).
    Q_PROPERTY(QString model READ model WRITE setModel NOTIFY thermalChanged)
    Q_PROPERTY(bool modoBrowser READ modoBrowser NOTIFY thermalChanged)
    Q_PROPERTY(QString printerName READ printerName WRITE setPrinterName NOTIFY thermalChanged)
    Q_PROPERTY(bool corteParcial READ corteParcial WRITE setCorteParcial NOTIFY thermalChanged)
    Q_PROPERTY(bool cupomTermico READ cupomTermico WRITE setCupomTermico NOTIFY thermalChanged)
    Q_PROPERTY(bool abrirGaveta READ abrirGaveta WRITE setAbrirGaveta NOTIFY thermalChanged)

    // PIX receiver and scale labels (working copies; stored by salvar()).
    Q_PROPERTY(QString pixChave READ pixChave WRITE setPixChave NOTIFY extrasChanged)
    Q_PROPERTY(QString pixNome READ pixNome WRITE setPixNome NOTIFY extrasChanged)
    Q_PROPERTY(QString pixCidade READ pixCidade WRITE setPixCidade NOTIFY extrasChanged)
    Q_PROPERTY(QString pixTxid READ pixTxid WRITE setPixTxid NOTIFY extrasChanged)
    // How the name and city go into the code: "FULANO DE TAL · BRASILIA"-like, or empty while incomplete.
    Q_PROPERTY(QString pixPrevia READ pixPrevia NOTIFY extrasChanged)
    Q_PROPERTY(bool balancaAtiva READ balancaAtiva WRITE setBalancaAtiva NOTIFY extrasChanged)
    Q_PROPERTY(int balancaDigitos READ balancaDigitos WRITE setBalancaDigitos NOTIFY extrasChanged)
    Q_PROPERTY(QString balancaValor READ balancaValor WRITE setBalancaValor NOTIFY extrasChanged)
    // Selling while the back office is out of reach, and the payment forms allowed then:
    // {id, nome, permitida, aPrazo} for each form the session knows (empty before a login).
    Q_PROPERTY(bool vendaContingencia READ vendaContingencia WRITE setVendaContingencia NOTIFY extrasChanged)
    Q_PROPERTY(QVariantList formasContingencia READ formasContingencia NOTIFY extrasChanged)
    Q_PROPERTY(QString notaFormasContingencia READ notaFormasContingencia NOTIFY extrasChanged)

    // The printer choice: entries {value, label}, the one shown, and the last listing's names and error.
    Q_PROPERTY(QVariantList opcoesImpressora READ opcoesImpressora NOTIFY impressorasChanged)
    Q_PROPERTY(int indiceImpressora READ indiceImpressora NOTIFY impressorasChanged)
    Q_PROPERTY(QStringList impressoras READ impressoras NOTIFY impressorasChanged)
    Q_PROPERTY(QString erroImpressoras READ erroImpressoras NOTIFY impressorasChanged)
    Q_PROPERTY(bool listando READ listando NOTIFY impressorasChanged)

    Q_PROPERTY(bool mostrarUsuarioBanco READ mostrarUsuarioBanco WRITE setMostrarUsuarioBanco
                   NOTIFY mostrarUsuarioBancoChanged)
    Q_PROPERTY(bool testando READ testando NOTIFY testeChanged)
    Q_PROPERTY(bool temResultadoTeste READ temResultadoTeste NOTIFY testeChanged)
    Q_PROPERTY(bool testeOk READ testeOk NOTIFY testeChanged)
    Q_PROPERTY(QString mensagemTeste READ mensagemTeste NOTIFY testeChanged)
    Q_PROPERTY(bool imprimindoTeste READ imprimindoTeste NOTIFY impressaoTesteChanged)
    Q_PROPERTY(bool temResultadoImpressao READ temResultadoImpressao NOTIFY impressaoTesteChanged)
    Q_PROPERTY(bool impressaoOk READ impressaoOk NOTIFY impressaoTesteChanged)
    Q_PROPERTY(QString mensagemImpressao READ mensagemImpressao NOTIFY impressaoTesteChanged)
    Q_PROPERTY(bool naoSalvo READ naoSalvo NOTIFY naoSalvoChanged)
    // The footer: unsaved changes, a stored configuration, or none stored yet.
    Q_PROPERTY(QString estadoSalvo READ estadoSalvo NOTIFY naoSalvoChanged)
    // Escape asked whether the unsaved changes may go.
    Q_PROPERTY(bool perguntandoDescarte READ perguntandoDescarte NOTIFY perguntandoDescarteChanged)
    // The token file in effect, with its server; empty when the connection does not come from one.
    Q_PROPERTY(QString avisoToken READ avisoToken NOTIFY contextChanged)
    // The printer choice's caption and warning, in the platform's words.
    Q_PROPERTY(QString rotuloImpressora READ rotuloImpressora CONSTANT)
    Q_PROPERTY(QString avisoImpressora READ avisoImpressora CONSTANT)
    Q_PROPERTY(QString temaSalvo READ temaSalvo NOTIFY configChanged)

    // The fixed choice lists: themes {value, label, descricao, fundo, superficie, destaque, texto},
    // layouts {value, label, descricao, icone}, models {value, label}.
    Q_PROPERTY(QVariantList temas READ temas CONSTANT)
    Q_PROPERTY(QVariantList layouts READ layouts CONSTANT)
    Q_PROPERTY(QVariantList modelos READ modelos CONSTANT)

public:
    static constexpr int kPortaPadrao = 4567;
    static inline const QString kServidorVazio = QStringLiteral("Informe o servidor MoviraSrv");
    static inline const QString kPortaInvalida = QStringLiteral("Porta inválida (1–65535)");
    static inline const QString kCodempVazio = QStringLiteral("Informe o código da empresa");
    static inline const QString kServidorAcessivel = QStringLiteral("Servidor MoviraSrv acessível!");
    static inline const QString kConfiguracaoSalva = QStringLiteral("Configuração salva!");
    static inline const QString kGravacaoFalhou =
        QStringLiteral("Não foi possível gravar a configuração neste computador.");
    static inline const QString kSemImpressora = QStringLiteral("Nome da impressora não configurado.");
    static inline const QString kPlaceholderImpressora = QStringLiteral("— Clique para listar impressoras —");
    static inline const QString kAlteracoesNaoSalvas = QStringLiteral("● Alterações não salvas");
    static inline const QString kEstadoSalvo = QStringLiteral("Configuração salva");
    static inline const QString kNadaSalvo = QStringLiteral("Nenhuma configuração salva neste terminal");
    static inline const QString kDescartar = QStringLiteral("Descartar alterações?");
    // Server, port, company code, company name.
    static inline const QString kTokenEmUso =
        QStringLiteral("Arquivo token em uso: servidor %1, porta %2, empresa %3 (%4). Ele prevalece sobre os campos "
                       "abaixo, que valem quando o PDV é aberto sem ele.");

    using Clock = std::function<QDateTime()>;

    explicit ConfigurationViewModel(QObject* parent = nullptr);
    ~ConfigurationViewModel() override;

    [[nodiscard]] AppContext* context() const { return m_context; }
    // Takes the working copies from the context's stores now; the context must outlive the view-model.
    void setContext(AppContext* context);
    // The printed date and time of the test voucher (the current local time when empty).
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Field rules: the port's text as a number, with 4567 for an empty text, 0 or no number; the
    // company code likewise with 0.
    [[nodiscard]] static int portaDoTexto(const QString& text);
    [[nodiscard]] static qint64 codempDoTexto(const QString& text);
    // The first validation failure's text, or empty when the configuration may be tested or saved.
    [[nodiscard]] static QString validar(const client::TerminalConfig& config);

    [[nodiscard]] const client::TerminalConfig& workingConfig() const { return m_cfg; }
    [[nodiscard]] const printing::PrintConfig& workingPrint() const { return m_print; }
    [[nodiscard]] const printing::ThermalConfig& thermal() const { return m_thermal; }

    [[nodiscard]] QString servidor() const;
    [[nodiscard]] QString portaTexto() const;
    [[nodiscard]] QString codempTexto() const;
    [[nodiscard]] QString empresa() const;
    [[nodiscard]] QString dbuser() const;
    [[nodiscard]] QString dbname() const;
    [[nodiscard]] QString theme() const;
    // The theme button shown as chosen: the working copy's theme, or "dark" when it is empty.
    [[nodiscard]] QString temaMarcado() const;
    [[nodiscard]] QString layoutPDV() const;
    void setServidor(const QString& v);
    void setPortaTexto(const QString& text);
    void setCodempTexto(const QString& text);
    void setEmpresa(const QString& v);
    void setDbuser(const QString& v);
    void setDbname(const QString& v);
    void setTheme(const QString& v);
    void setLayoutPDV(const QString& v);

    [[nodiscard]] QString largura() const { return m_print.largura(); }
    [[nodiscard]] QString cab1() const { return m_print.cab1(); }
    [[nodiscard]] QString cab2() const { return m_print.cab2(); }
    [[nodiscard]] bool autoVale() const { return m_print.autoVale(); }
    [[nodiscard]] bool autoCupom() const { return m_print.autoCupom(); }
    void setLargura(const QString& v);
    void setCab1(const QString& v);
    void setCab2(const QString& v);
    void setAutoVale(bool v);
    void setAutoCupom(bool v);

    [[nodiscard]] QString model() const { return m_thermal.model(); }
    [[nodiscard]] bool modoBrowser() const { return m_thermal.isBrowser(); }
    [[nodiscard]] QString printerName() const { return m_thermal.printerName(); }
    [[nodiscard]] bool corteParcial() const { return m_thermal.corteParcial(); }
    void setModel(const QString& v);
    void setPrinterName(const QString& v);
    void setCorteParcial(bool v);
    [[nodiscard]] bool cupomTermico() const { return m_thermal.cupomTermico(); }
    [[nodiscard]] bool abrirGaveta() const { return m_thermal.abrirGaveta(); }
    void setCupomTermico(bool v);
    void setAbrirGaveta(bool v);

    [[nodiscard]] const printing::PixConfig& workingPix() const { return m_pix; }
    [[nodiscard]] const printing::BalancaConfig& workingBalanca() const { return m_balanca; }
    [[nodiscard]] QString pixChave() const { return m_pix.chave(); }
    [[nodiscard]] QString pixNome() const { return m_pix.nome(); }
    [[nodiscard]] QString pixCidade() const { return m_pix.cidade(); }
    [[nodiscard]] QString pixTxid() const { return m_pix.txid(); }
    [[nodiscard]] QString pixPrevia() const;
    void setPixChave(const QString& v);
    void setPixNome(const QString& v);
    void setPixCidade(const QString& v);
    void setPixTxid(const QString& v);
    [[nodiscard]] bool balancaAtiva() const { return m_balanca.ativo(); }
    [[nodiscard]] int balancaDigitos() const { return m_balanca.digitosCodigo(); }
    [[nodiscard]] QString balancaValor() const { return m_balanca.valor(); }
    void setBalancaAtiva(bool v);
    void setBalancaDigitos(int v);
    void setBalancaValor(const QString& v);
    [[nodiscard]] const client::ContingenciaConfig& workingContingencia() const { return m_contingencia; }
    [[nodiscard]] bool vendaContingencia() const { return m_contingencia.ativa(); }
    void setVendaContingencia(bool v);
    [[nodiscard]] QVariantList formasContingencia() const;
    [[nodiscard]] QString notaFormasContingencia() const;
    // Allows or forbids a payment form of the session's list in contingency.
    Q_INVOKABLE void alternarFormaContingencia(qint64 idforma);

    [[nodiscard]] QVariantList opcoesImpressora() const;
    [[nodiscard]] int indiceImpressora() const;
    [[nodiscard]] QStringList impressoras() const { return m_impressoras; }
    [[nodiscard]] QString erroImpressoras() const { return m_erroImpressoras; }
    [[nodiscard]] bool listando() const { return m_listando; }

    [[nodiscard]] bool mostrarUsuarioBanco() const { return m_mostrarUsuarioBanco; }
    void setMostrarUsuarioBanco(bool v);
    [[nodiscard]] bool testando() const { return m_testando; }
    [[nodiscard]] bool temResultadoTeste() const { return m_temResultadoTeste; }
    [[nodiscard]] bool testeOk() const { return m_testeOk; }
    [[nodiscard]] QString mensagemTeste() const { return m_mensagemTeste; }
    [[nodiscard]] bool imprimindoTeste() const { return m_imprimindoTeste; }
    [[nodiscard]] bool temResultadoImpressao() const { return m_temResultadoImpressao; }
    [[nodiscard]] bool impressaoOk() const { return m_impressaoOk; }
    [[nodiscard]] QString mensagemImpressao() const { return m_mensagemImpressao; }
    [[nodiscard]] bool naoSalvo() const { return m_naoSalvo; }
    [[nodiscard]] QString temaSalvo() const { return m_temaSalvo; }
    [[nodiscard]] QString estadoSalvo() const;
    [[nodiscard]] bool perguntandoDescarte() const { return m_perguntandoDescarte; }
    [[nodiscard]] QString avisoToken() const { return m_avisoToken; }
    [[nodiscard]] static QString rotuloImpressora();
    [[nodiscard]] static QString avisoImpressora();

    [[nodiscard]] static QVariantList temas();
    [[nodiscard]] static QVariantList layouts();
    [[nodiscard]] static QVariantList modelos();

    // The awaitable operations (tests await them; QML calls the invokables below).
    QCoro::Task<> listar();
    QCoro::Task<> testar();
    QCoro::Task<> imprimirTeste();

    // The ESC/POS button: any model but "browser" is raw printing; this one is the default of that mode.
    Q_INVOKABLE void escolherEscPos() { setModel(QStringLiteral("bematech4200")); }
    Q_INVOKABLE void escolherBrowser() { setModel(QStringLiteral("browser")); }
    Q_INVOKABLE void escolherImpressora(int index);
    Q_INVOKABLE void listarImpressoras();
    // The printer choice received the focus: list again, whatever the list holds.
    Q_INVOKABLE void focoNaImpressora() { listarImpressoras(); }
    Q_INVOKABLE void testarConexao();
    Q_INVOKABLE void imprimirValeTeste();
    // Validates, stores the three records and closes; false when it stayed open.
    Q_INVOKABLE bool salvar();
    // Leaves without saving: the stored theme is shown again.
    Q_INVOKABLE void cancelar();
    // Escape outside the fields: leaves at once when nothing is unsaved, else asks first; while asking,
    // Escape goes back to editing.
    Q_INVOKABLE void sair();
    Q_INVOKABLE void descartar();
    Q_INVOKABLE void continuarEditando();

Q_SIGNALS:
    void contextChanged();
    void configChanged();
    void printChanged();
    void thermalChanged();
    void extrasChanged();
    void impressorasChanged();
    void mostrarUsuarioBancoChanged();
    void testeChanged();
    void impressaoTesteChanged();
    void naoSalvoChanged();
    void perguntandoDescarteChanged();
    // The screen is done (saved or left): the shell takes it away.
    void fechar();

private:
    class Store;

    void attach(client::IHostBridge& bridge, client::ServerClient& server, client::ConfigStore& config,
                client::SettingsStore& settings, client::Notifications& notifications, Theme* theme);
    // A terminal configuration field changed: unsaved, and the last test result no longer applies.
    void configEdited();
    void printEdited();
    void thermalEdited();
    void extrasEdited();
    void setNaoSalvo(bool v);
    void setPerguntandoDescarte(bool v);
    void setTestResult(bool has, bool ok, const QString& message);
    void listarSeNecessario();
    [[nodiscard]] QDateTime agora() const;

    QPointer<AppContext> m_context;
    client::IHostBridge* m_bridge = nullptr;
    client::ServerClient* m_server = nullptr;
    client::ConfigStore* m_config = nullptr;
    client::Notifications* m_notifications = nullptr;
    QPointer<Theme> m_theme;
    std::unique_ptr<Store> m_store;
    Clock m_clock;

    client::TerminalConfig m_cfg;
    printing::PrintConfig m_print;
    printing::ThermalConfig m_thermal;
    printing::PixConfig m_pix;
    printing::BalancaConfig m_balanca;
    client::ContingenciaConfig m_contingencia;
    QStringList m_impressoras;
    QString m_erroImpressoras;
    bool m_listando = false;
    quint64 m_listagem = 0; // only the newest listing's answer is shown
    bool m_mostrarUsuarioBanco = false;
    bool m_testando = false;
    bool m_temResultadoTeste = false;
    bool m_testeOk = false;
    QString m_mensagemTeste;
    bool m_imprimindoTeste = false;
    bool m_temResultadoImpressao = false;
    bool m_impressaoOk = false;
    QString m_mensagemImpressao;
    bool m_naoSalvo = false;
    bool m_temConfig = false; // a configuration is stored on this terminal
    bool m_perguntandoDescarte = false;
    QString m_avisoToken;
    QString m_temaSalvo = QStringLiteral("dark");
};

} // namespace tarvio::screens
