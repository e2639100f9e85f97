// Station set-up: working copies, field rules, validation, printers, connection test, test voucher, saving.
#include "screens/config/ConfigurationViewModel.h"

#include "printing/Pix.h"
#include "printing/PrintFailure.h"
#include "printing/ValeTeste.h"
#include "printing/VoucherPrinter.h"
#include "screens/config/PrinterWording.h"
#include "screens/shell/AppContext.h"

#include <limits>

namespace tarvio::screens {

using client::json;

// The settings store as the printing records write it, remembering whether a write failed: a failed
// save must not be reported as saved.
class ConfigurationViewModel::Store final : public printing::ISettingsText {
public:
    // Keeps a reference only: the settings must outlive this object, which attach creates and the
    // view model owns.
    explicit Store(client::SettingsStore& settings) : m_settings(settings) {}
    [[nodiscard]] std::optional<QString> readText(const QString& key) const override { return m_settings.value(key); }
    void writeText(const QString& key, const QString& text) override
    {
        // The flag is only ever raised here, so one failure among several writes is still seen at
        // the end. salvar lowers it before its own run of writes.
        if (!m_settings.setValue(key, text))
            failed = true;
    }
    bool failed = false;

private:
    client::SettingsStore& m_settings;
};

namespace {

// A whole number from a field's text; nothing when the text holds no number.
std::optional<qint64> wholeNumber(const QString& text)
{
    // Spaces around the number are accepted. Letters, an empty text and a number beyond 64 bits
    // all fail the conversion and give nothing, leaving each caller to choose its own fallback.
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// All seven arguments have the same type, so two swapped colours would compile unnoticed: the
// order is background, surface, accent, text. The texts are read as UTF-8 because the descriptions
// carry accents and dashes.
QVariantMap tema(const char* value, const char* label, const char* descricao, const char* fundo,
                 const char* superficie, const char* destaque, const char* texto)
{
    return {{QStringLiteral("value"), QString::fromUtf8(value)},
            {QStringLiteral("label"), QString::fromUtf8(label)},
            {QStringLiteral("descricao"), QString::fromUtf8(descricao)},
            {QStringLiteral("fundo"), QString::fromUtf8(fundo)},
            {QStringLiteral("superficie"), QString::fromUtf8(superficie)},
            {QStringLiteral("destaque"), QString::fromUtf8(destaque)},
            {QStringLiteral("texto"), QString::fromUtf8(texto)}};
}

QVariantMap opcao(const QString& value, const QString& label)
{
    return {{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
}

} // namespace

ConfigurationViewModel::ConfigurationViewModel(QObject* parent) : QObject(parent) {}

ConfigurationViewModel::~ConfigurationViewModel() = default;

// The token notice is settled before attach and contextChanged, so whoever reacts to the signal
// reads the notice of the new context. salvar also relies on it: a notice that is not empty means
// a token file supplies the connection.
void ConfigurationViewModel::setContext(AppContext* context)
{
    if (context == m_context)
        return;
    m_context = context;
    m_avisoToken.clear();
    if (context)
        if (const auto& token = context->shell().tokenParams())
            m_avisoToken = kTokenEmUso.arg(token->host, QString::number(token->port), QString::number(token->codemp),
                                           token->empresa);
    if (context)
        // The forms offered for contingency are the session's: a login while the screen is open shows them.
        connect(&context->session(), &client::SessionStore::formasPgtoChanged, this,
                &ConfigurationViewModel::extrasChanged, Qt::UniqueConnection);
    if (context)
        attach(context->bridge(), context->server(), context->config(), context->settings(),
               context->notifications(), &context->theme());
    Q_EMIT contextChanged();
}

// Replaces every working copy with what is stored and keeps the services by address, so they must
// outlive the view model. The bridge, server, config, notifications and store are set together,
// which is why the other methods test just one of them before using several.
void ConfigurationViewModel::attach(client::IHostBridge& bridge, client::ServerClient& server,
                                    client::ConfigStore& config, client::SettingsStore& settings,
                                    client::Notifications& notifications, Theme* theme)
{
    m_bridge = &bridge;
    m_server = &server;
    m_config = &config;
    m_notifications = &notifications;
    m_theme = theme;
    m_store = std::make_unique<Store>(settings);

    // Each showing starts from the stored records.
    m_cfg = config.config();
    m_print = printing::carregarPrintConfig(*m_store);
    m_thermal = printing::carregarThermalConfig(*m_store);
    m_pix = printing::carregarPixConfig(*m_store);
    m_balanca = printing::carregarBalancaConfig(*m_store);
    m_contingencia = client::ContingenciaConfig::fromJsonText(
        m_store->readText(client::ContingenciaConfig::kKey).value_or(QString()));
    const QString stored = config.theme();
    // The theme to go back to when the user leaves without saving. setTheme changes the colours at
    // once but never touches this value; only a successful salvar moves it.
    m_temaSalvo = stored.isEmpty() ? QStringLiteral("dark") : stored;
    m_temConfig = config.hasConfig();
    // Emptying the list makes listarSeNecessario, at the end, ask this bridge for its printers
    // instead of keeping those of an earlier one.
    m_impressoras.clear();
    m_erroImpressoras.clear();
    setNaoSalvo(false);
    Q_EMIT naoSalvoChanged(); // the footer tells whether anything is stored
    // A result shown before belongs to the earlier configuration, so it is withdrawn.
    setTestResult(false, false, {});
    Q_EMIT configChanged();
    Q_EMIT printChanged();
    Q_EMIT thermalChanged();
    Q_EMIT extrasChanged();
    Q_EMIT impressorasChanged();
    // Comes last because it needs the new bridge, the loaded thermal settings and the emptied
    // list.
    listarSeNecessario();
}

// ---- Field rules ----

int ConfigurationViewModel::portaDoTexto(const QString& text)
{
    const auto n = wholeNumber(text);
    if (!n || *n == 0)
        return kPortaPadrao;
    // Out of any port's range either way; kept out of range so that validation refuses it.
    if (*n > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (*n < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(*n);
}

// A text without a number gives 0, which codempTexto shows as an empty field and validar refuses.
qint64 ConfigurationViewModel::codempDoTexto(const QString& text) { return wholeNumber(text).value_or(0); }

// Reports the first failure only, in the order server, port, company: a blank server with port 0
// gives just the server's message. An empty result means valid. After that, porta and codemp are
// known to hold values, and testar dereferences the port on the strength of it.
QString ConfigurationViewModel::validar(const client::TerminalConfig& config)
{
    if (config.servidor.value_or(QString()).trimmed().isEmpty())
        return kServidorVazio;
    if (!config.porta || *config.porta < 1 || *config.porta > 65535)
        return kPortaInvalida;
    if (!config.codemp || *config.codemp < 1)
        return kCodempVazio;
    return {};
}

// ---- Terminal configuration ----

QString ConfigurationViewModel::servidor() const { return m_cfg.servidor.value_or(QString()); }
QString ConfigurationViewModel::portaTexto() const { return m_cfg.porta ? QString::number(*m_cfg.porta) : QString(); }
QString ConfigurationViewModel::codempTexto() const
{
    // Zero stands for no company, so the field is shown empty, the same as when the value is
    // missing.
    return m_cfg.codemp && *m_cfg.codemp != 0 ? QString::number(*m_cfg.codemp) : QString();
}
QString ConfigurationViewModel::empresa() const { return m_cfg.empresa.value_or(QString()); }
QString ConfigurationViewModel::dbuser() const { return m_cfg.dbuser.value_or(QString()); }
QString ConfigurationViewModel::dbname() const { return m_cfg.dbname.value_or(QString()); }
QString ConfigurationViewModel::theme() const { return m_cfg.theme.value_or(QString()); }
QString ConfigurationViewModel::temaMarcado() const
{
    // An empty theme counts as dark, the same fallback attach and setTheme use, so the marked
    // choice agrees with the colours on screen.
    return theme().isEmpty() ? QStringLiteral("dark") : theme();
}
QString ConfigurationViewModel::layoutPDV() const { return m_cfg.layoutPDV.value_or(QString()); }

// The common end of each edit of the terminal configuration. The connection test result goes away
// because it was obtained with the values before the edit.
void ConfigurationViewModel::configEdited()
{
    setNaoSalvo(true);
    setTestResult(false, false, {});
    Q_EMIT configChanged();
}

// The fields are optional, and a missing one differs from every text, even an empty one. Setting
// an empty text on a missing field therefore counts as an edit and leaves the field present but
// empty.
#define TARVIO_CONFIG_TEXT(Setter, field)                                                                   \
    void ConfigurationViewModel::Setter(const QString& v)                                                  \
    {                                                                                                       \
        if (m_cfg.field == v)                                                                               \
            return;                                                                                         \
        m_cfg.field = v;                                                                                    \
        configEdited();                                                                                     \
    }
TARVIO_CONFIG_TEXT(setServidor, servidor)
TARVIO_CONFIG_TEXT(setEmpresa, empresa)
TARVIO_CONFIG_TEXT(setDbuser, dbuser)
TARVIO_CONFIG_TEXT(setDbname, dbname)
TARVIO_CONFIG_TEXT(setLayoutPDV, layoutPDV)
#undef TARVIO_CONFIG_TEXT

void ConfigurationViewModel::setPortaTexto(const QString& text)
{
    const int porta = portaDoTexto(text);
    if (m_cfg.porta == porta) {
        // The field may show a text the number does not have ("" or "0" for 4567): show the number.
        Q_EMIT configChanged();
        return;
    }
    m_cfg.porta = porta;
    configEdited();
}

void ConfigurationViewModel::setCodempTexto(const QString& text)
{
    const qint64 codemp = codempDoTexto(text);
    if (m_cfg.codemp == codemp) {
        // As with the port, the signal puts the number's own form back in the field without
        // marking an edit.
        Q_EMIT configChanged();
        return;
    }
    m_cfg.codemp = codemp;
    configEdited();
}

void ConfigurationViewModel::setTheme(const QString& v)
{
    if (m_cfg.theme == v)
        return;
    m_cfg.theme = v;
    // Shown at once: the notifications and the screens shown next take its colours.
    if (m_theme)
        m_theme->setName(v.isEmpty() ? QStringLiteral("dark") : v);
    configEdited();
}

// ---- Print settings ----

void ConfigurationViewModel::printEdited()
{
    setNaoSalvo(true);
    Q_EMIT printChanged();
}

// The setter runs on a copy and the whole records are compared, so the record's own rules decide
// what is kept. A value that leaves the record equal to the old one is no edit and emits nothing.
// The view model's setter and the record's must share one name.
#define TARVIO_PRINT_FIELD(Setter, Type)                                                                    \
    void ConfigurationViewModel::Setter(Type v)                                                            \
    {                                                                                                       \
        printing::PrintConfig next = m_print;                                                               \
        next.Setter(v);                                                                                     \
        if (next == m_print)                                                                                \
            return;                                                                                         \
        m_print = std::move(next);                                                                          \
        printEdited();                                                                                      \
    }
TARVIO_PRINT_FIELD(setLargura, const QString&)
TARVIO_PRINT_FIELD(setCab1, const QString&)
TARVIO_PRINT_FIELD(setCab2, const QString&)
TARVIO_PRINT_FIELD(setAutoVale, bool)
TARVIO_PRINT_FIELD(setAutoCupom, bool)
#undef TARVIO_PRINT_FIELD

// ---- Thermal settings: stored at every change ----

void ConfigurationViewModel::thermalEdited()
{
    if (m_store)
        printing::salvarThermalConfig(*m_store, m_thermal);
    setNaoSalvo(true);
    Q_EMIT thermalChanged();
    Q_EMIT impressorasChanged(); // the stored printer is part of the choice
}

// Works on a copy like the print fields, which here also spares the store: an unchanged value
// causes no write.
#define TARVIO_THERMAL_FIELD(Setter, Type)                                                                  \
    void ConfigurationViewModel::Setter(Type v)                                                            \
    {                                                                                                       \
        printing::ThermalConfig next = m_thermal;                                                           \
        next.Setter(v);                                                                                     \
        if (next == m_thermal)                                                                              \
            return;                                                                                         \
        m_thermal = std::move(next);                                                                        \
        thermalEdited();                                                                                    \
    }
TARVIO_THERMAL_FIELD(setPrinterName, const QString&)
TARVIO_THERMAL_FIELD(setCorteParcial, bool)
TARVIO_THERMAL_FIELD(setCupomTermico, bool)
TARVIO_THERMAL_FIELD(setAbrirGaveta, bool)
#undef TARVIO_THERMAL_FIELD

// ---- PIX receiver and scale labels: stored by "Salvar" ----

void ConfigurationViewModel::extrasEdited()
{
    setNaoSalvo(true);
    Q_EMIT extrasChanged();
}

// Takes the member as well, since one macro serves two records, and the view model's setter name
// apart from the record's: setPixNome calls setNome on m_pix. As above, a value that leaves the
// record equal is no edit.
#define TARVIO_EXTRA_FIELD(Member, Setter, Name, Type)                                                     \
    void ConfigurationViewModel::Name(Type v)                                                              \
    {                                                                                                       \
        auto next = Member;                                                                                 \
        next.Setter(v);                                                                                     \
        if (next == Member)                                                                                 \
            return;                                                                                         \
        Member = std::move(next);                                                                           \
        extrasEdited();                                                                                     \
    }
TARVIO_EXTRA_FIELD(m_pix, setChave, setPixChave, const QString&)
TARVIO_EXTRA_FIELD(m_pix, setNome, setPixNome, const QString&)
TARVIO_EXTRA_FIELD(m_pix, setCidade, setPixCidade, const QString&)
TARVIO_EXTRA_FIELD(m_pix, setTxid, setPixTxid, const QString&)
TARVIO_EXTRA_FIELD(m_balanca, setAtivo, setBalancaAtiva, bool)
TARVIO_EXTRA_FIELD(m_balanca, setDigitosCodigo, setBalancaDigitos, int)
TARVIO_EXTRA_FIELD(m_balanca, setValor, setBalancaValor, const QString&)
#undef TARVIO_EXTRA_FIELD

void ConfigurationViewModel::setVendaContingencia(bool v)
{
    if (m_contingencia.ativa() == v)
        return;
    m_contingencia.setAtiva(v);
    extrasEdited();
}

// Built afresh at each read from the session's forms and the working copy of the choice, so an
// unsaved toggle already shows. Without a context the list is empty; forms with tipolnc 1 are the
// ones flagged aPrazo.
QVariantList ConfigurationViewModel::formasContingencia() const
{
    QVariantList out;
    if (!m_context)
        return out;
    for (const auto& f : m_context->session().formasPgto())
        out.append(QVariantMap{{QStringLiteral("id"), f.id},
                               {QStringLiteral("nome"), f.nome},
                               {QStringLiteral("permitida"), m_contingencia.formaPermitida(f)},
                               {QStringLiteral("aPrazo"), f.tipolnc == 1}});
    return out;
}

// Three cases: with forms loaded it is the heading of the list; without them it tells whether the
// default rule or an earlier choice applies, since there is nothing to tick until a login brings
// the forms.
QString ConfigurationViewModel::notaFormasContingencia() const
{
    if (m_context && !m_context->session().formasPgto().isEmpty())
        return QStringLiteral("Formas de pagamento aceitas em contingência");
    return m_contingencia.formasPadrao()
        ? QStringLiteral("Formas de pagamento: as sem prazo. Entre no sistema para escolher outras.")
        : QStringLiteral("Formas de pagamento: as escolhidas. Entre no sistema para mudar a escolha.");
}

void ConfigurationViewModel::alternarFormaContingencia(qint64 idforma)
{
    if (!m_context)
        return;
    const auto& todas = m_context->session().formasPgto();
    for (const auto& f : todas) {
        if (f.id != idforma)
            continue;
        // The present permission is read and inverted, so the caller passes only the id. The whole
        // list goes along with the form. An id that is not in the session's list changes nothing
        // and leaves no unsaved mark.
        m_contingencia.setFormaPermitida(f, !m_contingencia.formaPermitida(f), todas);
        extrasEdited();
        return;
    }
}

// Shows name and city after textoBrCode with the PIX length limits, not as typed, so the user sees
// what those rules make of the text. Empty while the PIX receiver is not active.
QString ConfigurationViewModel::pixPrevia() const
{
    if (!m_pix.ativo())
        return {};
    return printing::textoBrCode(m_pix.nome(), printing::kPixNomeMax) + QStringLiteral(" · ")
           + printing::textoBrCode(m_pix.cidade(), printing::kPixCidadeMax);
}

// Written out instead of using the macro for its last step: changing from browser printing to a
// thermal model makes the printer list necessary, and it may never have been fetched.
void ConfigurationViewModel::setModel(const QString& v)
{
    printing::ThermalConfig next = m_thermal;
    next.setModel(v);
    if (next == m_thermal)
        return;
    m_thermal = std::move(next);
    thermalEdited();
    listarSeNecessario();
}

// ---- Printers ----

QVariantList ConfigurationViewModel::opcoesImpressora() const
{
    QVariantList out{opcao(QString(), kPlaceholderImpressora)};
    for (const QString& name : m_impressoras)
        out.push_back(opcao(name, name));
    const QString stored = m_thermal.printerName();
    if (!stored.isEmpty() && !m_impressoras.contains(stored))
        out.push_back(opcao(stored, stored));
    return out;
}

// Must follow the order of opcoesImpressora. With A and B listed, a stored B is found at 1 and
// gives 2, after the placeholder; a stored C is not found and gives 2 + 1 = 3, the extra entry at
// the end.
int ConfigurationViewModel::indiceImpressora() const
{
    const QString stored = m_thermal.printerName();
    if (stored.isEmpty())
        return 0;
    const qsizetype i = m_impressoras.indexOf(stored);
    return i >= 0 ? int(i) + 1 : int(m_impressoras.size()) + 1;
}

void ConfigurationViewModel::escolherImpressora(int index)
{
    // Rebuilds the same list the index was chosen from. Index 0 yields the placeholder's empty
    // value and so clears the printer, while -1, a list with no selection, is ignored.
    const QVariantList options = opcoesImpressora();
    if (index < 0 || index >= options.size())
        return;
    setPrinterName(options[index].toMap().value(QStringLiteral("value")).toString());
}

// Browser printing needs no printer list, and a list already held is kept; calling
// listarImpressoras directly fetches it again regardless.
void ConfigurationViewModel::listarSeNecessario()
{
    if (!m_thermal.isBrowser() && m_impressoras.isEmpty())
        listarImpressoras();
}

void ConfigurationViewModel::listarImpressoras()
{
    // The coroutine starts at the call and goes on after its task object is dropped. It guards
    // itself against the view model's end with a QPointer.
    auto task = listar();
    Q_UNUSED(task);
}

QCoro::Task<> ConfigurationViewModel::listar()
{
    if (!m_bridge)
        co_return;
    // Numbers this request so that only the newest one reports. If request 1 is still waiting when
    // request 2 starts, the counter is 2, and the answer to 1 is dropped on return. m_listando
    // then stays true until 2 has answered.
    const quint64 listagem = ++m_listagem;
    m_erroImpressoras.clear();
    m_listando = true;
    Q_EMIT impressorasChanged();
    QPointer<ConfigurationViewModel> self(this);
    const printing::ListaImpressoras result = co_await printing::VoucherPrinter::listarImpressoras(*m_bridge);
    if (!self || listagem != m_listagem)
        co_return;
    m_impressoras = result.lista;
    m_erroImpressoras = result.erro;
    m_listando = false;
    Q_EMIT impressorasChanged();
}

// ---- Connection test ----

void ConfigurationViewModel::setTestResult(bool has, bool ok, const QString& message)
{
    if (has == m_temResultadoTeste && ok == m_testeOk && message == m_mensagemTeste)
        return;
    m_temResultadoTeste = has;
    m_testeOk = ok;
    m_mensagemTeste = message;
    Q_EMIT testeChanged();
}

void ConfigurationViewModel::testarConexao()
{
    auto task = testar();
    Q_UNUSED(task);
}

QCoro::Task<> ConfigurationViewModel::testar()
{
    if (!m_server || m_testando)
        co_return;
    // Tests the working copy, saved or not. The check also guarantees that the port dereferenced
    // below has a value.
    const QString failure = validar(m_cfg);
    if (!failure.isEmpty()) {
        m_notifications->error(failure);
        co_return;
    }
    m_testando = true;
    // Written directly because setTestResult would stay silent when no result was on show, and the
    // signal is also needed for m_testando.
    m_temResultadoTeste = false;
    m_mensagemTeste.clear();
    Q_EMIT testeChanged();

    // The terminal's one client: whatever it had open is closed, and it is left closed, without a
    // session token, until the login screen connects again.
    client::ServerClient* server = m_server;
    QPointer<ConfigurationViewModel> self(this);
    bool ok = true;
    QString message = kServidorAcessivel;
    // Whatever connection was open is given up first, so the test really connects with the typed
    // values. Reaching the server is enough to pass: no login and no query is made.
    server->disconnect();
    try {
        co_await server->connect(servidor().trimmed(), *m_cfg.porta);
        server->disconnect();
    } catch (const client::HostError& e) {
        ok = false;
        message = e.text();
    } catch (const std::exception& e) {
        ok = false;
        message = QString::fromUtf8(e.what());
    }
    // From here on members are used, so a view model destroyed during the wait must stop.
    if (!self)
        co_return;
    m_testando = false;
    m_temResultadoTeste = true;
    m_testeOk = ok;
    m_mensagemTeste = message;
    Q_EMIT testeChanged();
}

// ---- Test voucher ----

QDateTime ConfigurationViewModel::agora() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

void ConfigurationViewModel::imprimirValeTeste()
{
    auto task = imprimirTeste();
    Q_UNUSED(task);
}

QCoro::Task<> ConfigurationViewModel::imprimirTeste()
{
    if (!m_bridge || m_imprimindoTeste)
        co_return;
    const QString printer = m_thermal.printerName();
    // Without a printer nothing is sent; the outcome is shown in the same place as a real failure,
    // with m_imprimindoTeste never raised.
    if (printer.isEmpty()) {
        m_temResultadoImpressao = true;
        m_impressaoOk = false;
        m_mensagemImpressao = kSemImpressora;
        Q_EMIT impressaoTesteChanged();
        co_return;
    }
    const QString nome = empresa().trimmed();
    // The width and company name come from the working copies, so an unsaved change can be tried
    // on paper before saving. A company name that is blank after trimming gives way to the sample
    // name.
    const auto bytes = printing::valeTesteEscPos(m_print.largura(), nome.isEmpty() ? printing::kValeTesteEmpresa : nome,
                                                 agora());
    m_imprimindoTeste = true;
    m_temResultadoImpressao = false;
    m_mensagemImpressao.clear();
    Q_EMIT impressaoTesteChanged();

    QPointer<ConfigurationViewModel> self(this);
    bool ok = true;
    // The success text is prepared before the wait, while the byte count is at hand; a failure
    // replaces it.
    QString message = QStringLiteral("Vale de teste enviado para %1 (%2 bytes).").arg(printer).arg(bytes.size());
    try {
        json args = {{"printerName", printer.toStdString()}, {"data", json(bytes)}};
        co_await m_bridge->invoke(QStringLiteral("print_raw"), std::move(args));
    } catch (const client::HostError& e) {
        ok = false;
        // Print failures go through textoFalhaImpressao, as the second copies do, whereas the
        // connection test shows the raw text.
        message = printing::textoFalhaImpressao(e.text());
    } catch (const std::exception& e) {
        ok = false;
        message = printing::textoFalhaImpressao(QString::fromUtf8(e.what()));
    }
    if (!self)
        co_return;
    m_imprimindoTeste = false;
    m_temResultadoImpressao = true;
    m_impressaoOk = ok;
    m_mensagemImpressao = message;
    Q_EMIT impressaoTesteChanged();
}

// ---- Saving and leaving ----

void ConfigurationViewModel::setNaoSalvo(bool v)
{
    if (v == m_naoSalvo)
        return;
    m_naoSalvo = v;
    Q_EMIT naoSalvoChanged();
}

void ConfigurationViewModel::setMostrarUsuarioBanco(bool v)
{
    if (v == m_mostrarUsuarioBanco)
        return;
    m_mostrarUsuarioBanco = v;
    Q_EMIT mostrarUsuarioBancoChanged();
}

// Validates, then writes all the records, and only when every write succeeded takes over the new
// state and closes. On any failure it returns false with the screen open and the unsaved mark as
// it was; records written before the failure stay written.
bool ConfigurationViewModel::salvar()
{
    if (!m_config)
        return false;
    // With a token file in effect the connection comes from it: an installer setting up printers need not
    // type a server there. Whatever is typed in the connection fields is still checked.
    const bool conexaoDoToken = !m_avisoToken.isEmpty() && servidor().trimmed().isEmpty();
    const QString failure = conexaoDoToken ? QString() : validar(m_cfg);
    if (!failure.isEmpty()) {
        m_notifications->error(failure);
        return false;
    }
    // Trimming is done on a copy, so after a failed save the fields still show exactly what was
    // typed.
    client::TerminalConfig cfg = m_cfg;
    // A field missing from an older stored configuration stays missing.
    for (std::optional<QString>* text : {&cfg.servidor, &cfg.empresa, &cfg.dbuser, &cfg.dbname})
        if (*text)
            *text = (*text)->trimmed();
    // Drops a failure left by an earlier save or thermal change; the flag then speaks for the five
    // records written below. The terminal configuration bypasses this store and reports through
    // its own return value.
    m_store->failed = false;
    const bool written = m_config->setConfig(cfg);
    printing::salvarPrintConfig(*m_store, m_print);
    printing::salvarThermalConfig(*m_store, m_thermal);
    printing::salvarPixConfig(*m_store, m_pix);
    printing::salvarBalancaConfig(*m_store, m_balanca);
    m_store->writeText(client::ContingenciaConfig::kKey, m_contingencia.toJsonText());
    if (!written || m_store->failed) {
        m_notifications->error(kGravacaoFalhou);
        return false;
    }
    // The trimmed copy becomes the working copy, and the signal below refreshes the fields with
    // it. The theme shown becomes the one a later cancelar returns to.
    m_cfg = cfg;
    m_temaSalvo = temaMarcado();
    m_temConfig = true;
    setNaoSalvo(false);
    Q_EMIT naoSalvoChanged(); // the footer now says saved
    Q_EMIT configChanged();
    m_notifications->success(kConfiguracaoSalva);
    Q_EMIT fechar();
    return true;
}

// Only the colours need undoing, because setTheme applied them at once. The working copies stay as
// edited until attach loads the stored ones again. The question is closed first, so leaving from
// it does not leave it open.
void ConfigurationViewModel::cancelar()
{
    setPerguntandoDescarte(false);
    if (m_theme)
        m_theme->setName(m_temaSalvo);
    Q_EMIT fechar();
}

// Escape is pressed to undo a slip as often as to leave: typed changes are never dropped without asking.
void ConfigurationViewModel::sair()
{
    // While the question is showing, a second Escape answers it with "keep editing". So pressing
    // the key repeatedly switches between the question and the form and never discards anything;
    // only descartar does.
    if (m_perguntandoDescarte)
        continuarEditando();
    else if (m_naoSalvo)
        setPerguntandoDescarte(true);
    else
        cancelar();
}

void ConfigurationViewModel::descartar() { cancelar(); }

void ConfigurationViewModel::continuarEditando() { setPerguntandoDescarte(false); }

void ConfigurationViewModel::setPerguntandoDescarte(bool v)
{
    if (v == m_perguntandoDescarte)
        return;
    m_perguntandoDescarte = v;
    Q_EMIT perguntandoDescarteChanged();
}

QString ConfigurationViewModel::estadoSalvo() const
{
    if (m_naoSalvo)
        return kAlteracoesNaoSalvas;
    // "Salva" only when something is stored: a first start, even one running from a token file, has not
    // saved anything yet.
    return m_temConfig ? kEstadoSalvo : kNadaSalvo;
}

QString ConfigurationViewModel::rotuloImpressora() { return printerWording(kPrintSystem).rotulo; }
QString ConfigurationViewModel::avisoImpressora() { return printerWording(kPrintSystem).aviso; }

// ---- Choice lists ----

QVariantList ConfigurationViewModel::temas()
{
    return {tema("dark", "Dark", "Azul escuro profissional — ideal para qualquer ambiente", "#0a0a0f", "#111118",
                 "#6366f1", "#f0f0ff"),
            tema("midnight", "Midnight", "Preto puro, alto contraste — perfeito para telas OLED", "#000000", "#0c0c0c",
                 "#00d4aa", "#ffffff"),
            tema("light", "Light", "Branco limpo — ideal para ambientes iluminados", "#f0f0f5", "#ffffff", "#6366f1",
                 "#1a1a2e")};
}

// The value is what setLayoutPDV stores, so changing one would leave stations already set up with
// a layout no longer listed.
QVariantList ConfigurationViewModel::layouts()
{
    auto layout = [](const char* value, const char* label, const char* descricao, const char* icone) {
        return QVariantMap{{QStringLiteral("value"), QString::fromUtf8(value)},
                           {QStringLiteral("label"), QString::fromUtf8(label)},
                           {QStringLiteral("descricao"), QString::fromUtf8(descricao)},
                           {QStringLiteral("icone"), QString::fromUtf8(icone)}};
    };
    return {layout("PDVTouch", "PDV Touch", "Layout padrão — grade de produtos com carrinho lateral",
                   "config/icons/layout-grid"),
            layout("FichaConsumo", "Ficha de Consumo", "Fichas abertas por caixa — ideal para bar, restaurante e balcão",
                   "config/icons/clipboard")};
}

// The values go to setModel and are stored with the thermal settings; the labels are display text
// and can change freely.
QVariantList ConfigurationViewModel::modelos()
{
    return {opcao(QStringLiteral("bematech4200"), QStringLiteral("Bematech MP-4200 TH")),
            opcao(QStringLiteral("elgin_i9"), QStringLiteral("Elgin i9")),
            opcao(QStringLiteral("epson_tm"), QStringLiteral("Epson TM-T20 / T88")),
            opcao(QStringLiteral("generic"), QStringLiteral("Genérico ESC/POS"))};
}

} // namespace tarvio::screens

#include "moc_ConfigurationViewModel.cpp"
