// The cash panel's rules.
#include "screens/cashpanel/CashBalancePanelViewModel.h"

#include "client/ConfigStore.h"
#include "client/FinishedSales.h"
#include "client/Notifications.h"
#include "client/TerminalRecord.h"
#include "client/ServerClient.h"
#include "client/SessionStore.h"
#include "screens/cashpanel/CashAmount.h"
#include "screens/common/Formats.h"
#include "printing/HtmlPrinter.h"
#include "printing/LeituraX.h"
#include "printing/PrintFailure.h"
#include "printing/VoucherPrinter.h"
#include "screens/common/SettingsText.h"
#include "screens/shell/AppContext.h"

#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarvio::screens {

namespace {

// Builds one row of the composition list. The three keys are the names the QML side reads through
// `composicao`, so renaming one here means renaming it there too.
QVariantMap linha(const QString& rotulo, const QString& texto, const QString& cor)
{
    return {{QStringLiteral("rotulo"), rotulo}, {QStringLiteral("texto"), texto}, {QStringLiteral("cor"), cor}};
}

} // namespace

// The initialisers are positional and follow the order of Desenho: icon, icon colour, sign, amount
// colour. A withdrawal, for example, yields the down-left arrow in red, "-" and a red amount. The
// sign is chosen by kind alone; `comSinal` later corrects it when the amount itself is negative.
CashBalancePanelViewModel::Desenho CashBalancePanelViewModel::desenhoDoTipo(const QString& tipo)
{
    const QString mais = QStringLiteral("+");
    const QString menos = QStringLiteral("-");
    const QString verde = QStringLiteral("emerald");
    const QString vermelho = QStringLiteral("red");
    if (tipo == QLatin1String("venda"))
        return {QStringLiteral("catalog/icons/receipt"), verde, mais, verde};
    if (tipo == kEntrada)
        return {QStringLiteral("cashpanel/icons/arrow-up-right"), QStringLiteral("blue"), mais, verde};
    if (tipo == kSangria)
        return {QStringLiteral("cashpanel/icons/arrow-down-left"), vermelho, menos, vermelho};
    if (tipo == QLatin1String("outro"))
        return {QStringLiteral("wallet"), QStringLiteral("muted"), menos, vermelho};
    // A kind not known here still gets a row, drawn like "outro" but without an icon, so a new
    // kind sent by the server shows up instead of vanishing from the list.
    return {QString(), QStringLiteral("muted"), menos, vermelho};
}

// With "+" and 10 the result is "+R$ 10,00"; with "-" and -5 the sign is turned over and the
// amount negated, giving "+R$ 5,00". Zero is not negative and so keeps the sign it was given.
QString CashBalancePanelViewModel::comSinal(const QString& sinal, double valor)
{
    if (valor < 0) {
        const QString oposto = sinal == QLatin1String("-") ? QStringLiteral("+") : QStringLiteral("-");
        return oposto + formatMoney(-valor);
    }
    return sinal + formatMoney(valor);
}

CashBalancePanelViewModel::CashBalancePanelViewModel(QObject* parent) : QObject(parent)
{
    // `conferindo` and `textoConferencia` both read from m_conferencia and share this
    // notification, so forwarding its signal refreshes the two bindings together.
    connect(&m_conferencia, &OutcomeCheck::conferindoChanged, this, &CashBalancePanelViewModel::conferindoChanged);
}

// Defined here and not in the header because the header only forward-declares ISettingsText and
// IHtmlPrinter, and destroying the unique_ptrs that own them needs the complete types.
CashBalancePanelViewModel::~CashBalancePanelViewModel() = default;

// ---- The context ----

AppContext* CashBalancePanelViewModel::context() const
{
    return m_context;
}

// Moves the panel from one set of services to another: drops the old connections, takes the new
// pointers, then connects again and rebuilds what the drawer and the report use. A null context
// detaches the panel; the methods that need the server then return early on a null m_client.
void CashBalancePanelViewModel::setContext(AppContext* context)
{
    if (m_context == context)
        return;
    m_context = context;
    // The old connections must go while m_session and m_client still point at the old objects.
    // Once the pointers are replaced, signals of the previous context could still reach this
    // panel.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    if (m_client)
        disconnect(m_client, nullptr, this, nullptr);
    m_client = context ? &context->server() : nullptr;
    m_session = context ? &context->session() : nullptr;
    m_notifications = context ? &context->notifications() : nullptr;
    m_conferencia.setServidor(m_client);
    // Without a server there is nothing left to read a lost movement back from, so a check under
    // way is given up.
    if (!m_client)
        m_conferencia.abandonar();
    if (m_client) {
        // Back after a lost connection: the open panel reads the balance again (a movement being
        // checked reads its own).
        connect(m_client, &client::ServerClient::statusChanged, this, [this](bool perdida, bool reconectando) {
            if (perdida || reconectando) {
                m_conexaoPerdida = true;
                return;
            }
            // The exchange clears the flag as it reads it, so one reconnection causes one read.
            // For (true, false), (false, true), (false, false) only the third signal gets here and
            // loads. A closed panel clears the flag too and loses nothing, since opening it reads
            // the balance anyway.
            if (std::exchange(m_conexaoPerdida, false) && m_aberto && !m_registrando)
                carregar();
        });
    }
    if (m_session)
        connect(m_session, &client::SessionStore::caixaChanged, this, &CashBalancePanelViewModel::codctrlcxChanged);
    if (context) {
        // The thermal settings are read at each movement: the configuration screen may have changed them.
        setAbrirGaveta([bridge = &context->bridge(), settings = &context->settings()] {
            const SettingsText texto(*settings);
            return printing::VoucherPrinter::abrirGaveta(*bridge, printing::carregarThermalConfig(texto));
        });
        // Replacing this object destroys the previous one, which m_settingsLeitura may still point
        // to. The `setLeituraX` call below points it at the new object, so the two must stay
        // together. The page printer does not depend on the context and is kept from one to the
        // next.
        m_settingsProprio = std::make_unique<SettingsText>(context->settings());
        if (!m_htmlProprio)
            m_htmlProprio = std::make_unique<printing::DialogHtmlPrinter>();
        setLeituraX(m_settingsProprio.get(), context->vendasFinalizadas(), m_htmlProprio.get());
    } else {
        setAbrirGaveta({});
    }
    emit contextChanged();
    // The code is derived from the session, which has just been replaced, so bindings on it must
    // read again even though the session itself signalled nothing.
    emit codctrlcxChanged();
}

// ---- State ----

void CashBalancePanelViewModel::setAberto(bool aberto)
{
    // Opening reads the balance even when one is still held from last time; that one stays on
    // screen until the answer arrives. Closing also closes the movement dialog, so it does not
    // reappear at the next opening.
    if (m_aberto == aberto)
        return;
    m_aberto = aberto;
    emit abertoChanged();
    if (aberto)
        carregar();
    else
        setTipoMovimento(QString());
}

// No session, no register and a register without a control code all come out as 0. `carregar` and
// the report take 0 as "nothing to read".
qint64 CashBalancePanelViewModel::codctrlcx() const
{
    if (!m_session || !m_session->caixa() || !m_session->caixa()->codctrlcx)
        return 0;
    return *m_session->caixa()->codctrlcx;
}

// A held balance wins over loading. A first read goes "vazio", "carregando", "saldo", while a
// refresh stays on "saldo" and does not blank the figures. If the first read fails the state falls
// back to "vazio".
QString CashBalancePanelViewModel::estado() const
{
    if (m_saldo)
        return QStringLiteral("saldo");
    return m_carregando ? QStringLiteral("carregando") : QStringLiteral("vazio");
}

QVariant CashBalancePanelViewModel::saldoVariant() const
{
    return m_saldo ? QVariant::fromValue(*m_saldo) : QVariant();
}

QString CashBalancePanelViewModel::aberturaTexto() const
{
    if (!m_saldo || m_saldo->dtabrtText().isEmpty())
        return {};
    return QStringLiteral("Aberto em ") + m_saldo->dtabrtText();
}

QString CashBalancePanelViewModel::saldoTexto() const
{
    return m_saldo ? formatMoney(m_saldo->saldo) : QString();
}

QVariantList CashBalancePanelViewModel::composicao() const
{
    if (!m_saldo)
        return {};
    // The opening amount is a plain figure without a sign. Withdrawals are given "-" here, so a
    // vlrsangrias of 50 reads "-R$ 50,00".
    return {
        linha(QStringLiteral("Abertura"), formatMoney(m_saldo->vlrabrt), QStringLiteral("primary")),
        linha(QStringLiteral("Vendas"), comSinal(QStringLiteral("+"), m_saldo->vlrvendas), QStringLiteral("emerald")),
        linha(QStringLiteral("Entradas"), comSinal(QStringLiteral("+"), m_saldo->vlrentradas), QStringLiteral("blue")),
        linha(QStringLiteral("Sangrias"), comSinal(QStringLiteral("-"), m_saldo->vlrsangrias), QStringLiteral("red")),
    };
}

QVariantList CashBalancePanelViewModel::movimentos() const
{
    QVariantList out;
    if (!m_saldo)
        return out;
    for (const client::MovimentoCaixa& m : m_saldo->movimentos) {
        const Desenho d = desenhoDoTipo(m.tipo);
        out.push_back(QVariantMap{
            {QStringLiteral("tipo"), m.tipo},
            {QStringLiteral("icone"), d.icone},
            {QStringLiteral("cor"), d.cor},
            {QStringLiteral("historico"), m.hist.isEmpty() ? QStringLiteral("—") : m.hist},
            {QStringLiteral("hora"), m.hora},
            {QStringLiteral("valorTexto"), comSinal(d.sinal, m.valor)},
            {QStringLiteral("corValor"), d.corValor},
        });
    }
    return out;
}

void CashBalancePanelViewModel::setCarregando(bool on)
{
    if (m_carregando == on)
        return;
    // `estado` is derived from m_carregando and m_saldo, so it is compared before and after the
    // change. During a refresh with a balance held, carregando changes but estado does not, and
    // only the first is signalled.
    const QString antes = estado();
    m_carregando = on;
    emit carregandoChanged();
    if (estado() != antes)
        emit estadoChanged();
}

void CashBalancePanelViewModel::setRegistrando(bool on)
{
    if (m_registrando == on)
        return;
    m_registrando = on;
    emit registrandoChanged();
}

// `saldoChanged` goes out at each call, without comparing with the previous balance, because the
// texts and both lists hang on this one signal. Passing nullopt drops the held balance.
void CashBalancePanelViewModel::setSaldo(std::optional<client::SaldoCaixa> saldo)
{
    const QString antes = estado();
    m_saldo = std::move(saldo);
    emit saldoChanged();
    if (estado() != antes)
        emit estadoChanged();
}

void CashBalancePanelViewModel::setTipoMovimento(const QString& tipo)
{
    if (m_tipoMovimento == tipo)
        return;
    m_tipoMovimento = tipo;
    emit tipoMovimentoChanged();
}

void CashBalancePanelViewModel::erro(const QString& texto)
{
    if (m_notifications)
        m_notifications->error(texto);
}

// Called at the end of a read and of a movement. When they overlap, the first to finish finds the
// other flag still set and stays silent; the last one emits.
void CashBalancePanelViewModel::avisarSeOcioso()
{
    if (!m_carregando && !m_registrando)
        emit ocioso();
}

QCoro::Task<> CashBalancePanelViewModel::aguardar()
{
    // `ocioso` marks a moment and is not repeated, so waiting for it on a panel that is already
    // idle would last until some later read or movement ended.
    if (!m_carregando && !m_registrando)
        co_return;
    co_await qCoro(this, &CashBalancePanelViewModel::ocioso);
}

// ---- The balance ----

QCoro::Task<CashBalancePanelViewModel::PedidoSaldo> CashBalancePanelViewModel::pedirSaldo(client::ServerClient& server,
                                                                                          qint64 codigo)
{
    PedidoSaldo p;
    try {
        p.resposta = co_await server.saldoCaixa(codigo);
    } catch (const client::HostError& e) {
        p.falhou = true;
        p.falha = e.text();
    } catch (const std::exception& e) {
        p.falhou = true;
        p.falha = QString::fromUtf8(e.what());
    }
    co_return p;
}

void CashBalancePanelViewModel::carregar()
{
    const qint64 codigo = codctrlcx();
    if (codigo == 0 || !m_client)
        return;
    lerSaldo(codigo);
}

// Reads may overlap, for instance a refresh pressed twice. Each takes a number from m_leitura:
// with reads 1 and 2 under way m_leitura is 2, so answer 1 is not shown, even if it arrives last.
// A failed read reports its error and leaves the held balance as it was.
QCoro::Task<> CashBalancePanelViewModel::lerSaldo(qint64 codigo)
{
    QPointer<CashBalancePanelViewModel> self(this);
    QPointer<client::ServerClient> server = m_client;
    const quint64 pedido = ++m_leitura;
    ++m_leiturasAbertas;
    setCarregando(true);

    const PedidoSaldo pedidoSaldo = co_await pedirSaldo(*server, codigo);
    // The panel may be destroyed while the request is out. `self` lives in the coroutine frame, so
    // it can be tested when `this` no longer may be used. The same check follows the other waits.
    if (!self)
        co_return;
    const bool falhou = pedidoSaldo.falhou;
    const QString& falha = pedidoSaldo.falha;
    const std::optional<client::CommandResponse>& resposta = pedidoSaldo.resposta;

    const QString padrao = QStringLiteral("Erro ao carregar saldo");
    if (falhou) {
        erro(falha.isEmpty() ? padrao : falha);
    } else if (!resposta->ok()) {
        // `falhou` is false here, so the reply is present; this is the server answering with a
        // refusal.
        erro(resposta->messageOr(padrao));
    } else if (pedido == m_leitura) {
        // An answer to an earlier read never replaces a later one.
        if (resposta->hasData() && resposta->data.is_object())
            setSaldo(client::SaldoCaixa::fromJson(resposta->data));
        else
            setSaldo(std::nullopt);
    }
    // The flag goes down with the last open read, not with the newest: with two under way, the
    // first to end takes the count from 2 to 1 and carregando stays on.
    if (--m_leiturasAbertas == 0)
        setCarregando(false);
    avisarSeOcioso();
}

// ---- Movements ----

void CashBalancePanelViewModel::abrirMovimento(const QString& tipo)
{
    if (tipo == kEntrada || tipo == kSangria)
        setTipoMovimento(tipo);
}

void CashBalancePanelViewModel::fecharMovimento()
{
    setTipoMovimento(QString());
}

void CashBalancePanelViewModel::registrar(const QString& tipo, qint64 centavos, const QString& historico)
{
    // Zero and negative amounts are refused: a withdrawal is sent as a positive amount too, and
    // its direction comes from the kind.
    if (m_registrando || !m_client || (tipo != kEntrada && tipo != kSangria) || centavos <= 0)
        return;
    // Only from its open dialog: a press that lands after the dialog closed (the movement was recorded,
    // or found recorded after a lost answer) must not record it again.
    if (m_tipoMovimento != tipo)
        return;
    // The control code is taken now and passed along, so the movement and its later check refer to
    // the same register period even if the session changes meanwhile.
    gravar(tipo, centavos, historico, codctrlcx());
}

// Amounts are doubles, so they match when they differ by less than half a centavo: 10.00 and
// 10.004 are the same, 10.00 and 10.01 are not. Histories are compared without surrounding spaces.
// An equal movement made earlier has its code in `antes` and is passed over, so two identical
// withdrawals of one day are told apart.
bool CashBalancePanelViewModel::movimentoNovo(const QList<client::MovimentoCaixa>& antes,
                                              const QList<client::MovimentoCaixa>& depois, const QString& tipo,
                                              double valor, const QString& historico)
{
    for (const client::MovimentoCaixa& m : depois) {
        if (m.tipo != tipo || qAbs(m.valor - valor) >= 0.005 || m.hist.trimmed() != historico.trimmed())
            continue;
        const bool jaHavia = std::any_of(antes.begin(), antes.end(),
                                         [&](const client::MovimentoCaixa& a) { return a.cod == m.cod; });
        if (!jaHavia)
            return true;
    }
    return false;
}

void CashBalancePanelViewModel::registrado(const QString& tipo)
{
    if (m_notifications)
        m_notifications->success(tipo == kSangria ? QStringLiteral("Sangria registrada")
                                                  : QStringLiteral("Entrada registrada"));
    // The dialog may have been closed, or opened for the other kind, while the answer was awaited;
    // in that case it is left alone. Closing it happens before registrando goes off, so a late
    // press of "Confirmar" finds no dialog of its kind in `registrar`.
    if (m_tipoMovimento == tipo)
        setTipoMovimento(QString());
    // Started without waiting, so a slow drawer does not hold up the end of the movement.
    abrirGaveta();
}

// Sends one movement and settles its result: recorded, refused, failed, or unknown because the
// answer was lost. Kind and history are taken by value because the coroutine outlives the call,
// and references to the caller's strings could dangle after the first wait.
QCoro::Task<> CashBalancePanelViewModel::gravar(QString tipo, qint64 centavos, QString historico, qint64 codigo)
{
    QPointer<CashBalancePanelViewModel> self(this);
    QPointer<client::ServerClient> server = m_client;
    setRegistrando(true);

    // The movements before this one: if its answer is lost, a new one of the same kind, amount and
    // history in the balance read back is this one. Read now when no balance is held.
    if (!m_saldo && codigo != 0) {
        try {
            const client::CommandResponse r = co_await server->saldoCaixa(codigo);
            if (!self)
                co_return;
            if (r.ok() && r.hasData() && r.data.is_object())
                setSaldo(client::SaldoCaixa::fromJson(r.data));
        } catch (...) {
        }
        if (!self)
            co_return;
    }
    // A copy, since m_saldo may be replaced by another read while the command is under way.
    const QList<client::MovimentoCaixa> antes = m_saldo ? m_saldo->movimentos : QList<client::MovimentoCaixa>();

    // 12345 centavos are sent as 123.45.
    const double valor = reaisDeCentavos(centavos);
    QString falha;
    bool falhou = false;
    bool desconhecido = false;
    std::optional<client::CommandResponse> resposta;
    try {
        // The panel asks for no password: the withdrawal goes with an empty one.
        if (tipo == kSangria)
            resposta = co_await server->sangria(valor, historico, codigo, QString());
        else
            resposta = co_await server->entradaCaixa(valor, historico, codigo);
    } catch (const client::HostError& e) {
        falhou = true;
        falha = e.text();
        // Only a HostError can leave the result unknown, and its text decides. Other exceptions
        // count as plain failures: the message is shown and nothing is read back.
        desconhecido = OutcomeCheck::resultadoDesconhecido(falha);
    } catch (const std::exception& e) {
        falhou = true;
        falha = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;

    // After a failure or a refusal the dialog stays open, so the cashier can confirm again without
    // typing the amount once more.
    if (falhou) {
        erro(falha.isEmpty() ? QStringLiteral("Erro ao registrar lançamento") : falha);
        if (desconhecido) {
            // Sending it again could record it twice: the balance read back tells whether it was recorded.
            // "Confirmar" stays ignored meanwhile (registrando).
            std::optional<client::SaldoCaixa> depois;
            QString falhaLeitura;
            const QString nome = tipo == kSangria ? QStringLiteral("a sangria") : QStringLiteral("a entrada");
            // Named locals, never temporaries inside the co_await: GCC 12 destroys those twice.
            const QString textoEspera = QStringLiteral("A conexão caiu antes da resposta. Conferindo no servidor se %1 foi registrada…").arg(nome);
            // A reply without a usable balance is thrown as a HostError, so the check sees a
            // failed read and not a balance without the movement, which would wrongly suggest that
            // it was not recorded.
            OutcomeCheck::Leitura leitura = [self, codigo, &depois]() -> QCoro::Task<> {
                if (!self || !self->m_client)
                    co_return;
                const client::CommandResponse r = co_await self->m_client->saldoCaixa(codigo);
                if (!r.ok() || !r.hasData() || !r.data.is_object())
                    throw client::HostError(r.messageOr(QStringLiteral("Erro ao carregar saldo")));
                depois = client::SaldoCaixa::fromJson(r.data);
            };
            auto tarefa = m_conferencia.conferir(textoEspera, std::move(leitura), &falhaLeitura);
            const bool conferido = co_await std::move(tarefa);
            if (!self)
                co_return;
            // `conferido` alone is not enough: the read returns early, leaving `depois` empty,
            // when the client is gone.
            if (!conferido || !depois) {
                erro(QStringLiteral("Não foi possível conferir %1 no servidor: %2. Confira o saldo antes de lançar de novo.")
                         .arg(nome, falhaLeitura));
            } else {
                ++m_leitura; // this balance is newer than any read still on its way
                setSaldo(depois);
                // Found in the balance read back, the movement is treated just as if its answer
                // had arrived, drawer included. No further read is needed because `depois` is
                // already on screen.
                if (movimentoNovo(antes, depois->movimentos, tipo, valor, historico)) {
                    registrado(tipo);
                } else if (m_notifications) {
                    m_notifications->warning(
                        QStringLiteral("Conferido no servidor: %1 não foi registrada. Confira o valor e confirme novamente.")
                            .arg(nome));
                }
            }
        }
    } else if (!resposta->ok()) {
        erro(resposta->messageOr(QStringLiteral("Erro")));
    } else {
        registrado(tipo);
        // The read starts at once and sets carregando before it first waits. When registrando goes
        // off below, the panel therefore does not count as idle, and `ocioso` comes at the end of
        // that read.
        carregar();
    }
    setRegistrando(false);
    avisarSeOcioso();
}

// ---- The register report ----

void CashBalancePanelViewModel::setLeituraX(printing::ISettingsText* settings, client::FinishedSales* vendas,
                                            printing::IHtmlPrinter* html)
{
    if (settings)
        m_settingsLeitura = settings;
    if (vendas)
        m_vendas = vendas;
    if (html)
        m_html = html;
}

void CashBalancePanelViewModel::imprimirLeituraX()
{
    // QML cannot wait for a task, so this one is started and let go. The panel is passed as a
    // parameter and not captured: parameters are kept in the coroutine frame, while captures would
    // die with the temporary lambda.
    [](QPointer<CashBalancePanelViewModel> self) -> QCoro::Task<> {
        if (self)
            co_await self->imprimirLeituraXTask();
    }(this);
}

QCoro::Task<> CashBalancePanelViewModel::imprimirLeituraXTask()
{
    // Nothing waits between this test and the line that sets the flag, so a second tap cannot slip
    // in between.
    if (m_imprimindoLeitura || !m_client || !m_context)
        co_return;
    const qint64 codigo = codctrlcx();
    if (codigo == 0) {
        erro(QStringLiteral("Este caixa não tem período aberto: não há leitura X a imprimir."));
        co_return;
    }
    if (!m_vendas || !m_settingsLeitura || !m_html) {
        erro(QStringLiteral("O registro deste terminal não está disponível: a leitura X não pode ser impressa."));
        co_return;
    }
    QPointer<CashBalancePanelViewModel> self(this);
    QPointer<client::ServerClient> server = m_client;
    client::IHostBridge& bridge = m_context->bridge();
    // Ends the printing state on the exits after the flag is set. The exits for a destroyed panel
    // skip it, because it writes to members.
    const auto fim = [this] {
        m_imprimindoLeitura = false;
        emit imprimindoLeituraChanged();
    };
    m_imprimindoLeitura = true;
    emit imprimindoLeituraChanged();

    const PedidoSaldo pedidoSaldo = co_await pedirSaldo(*server, codigo);
    if (!self)
        co_return;
    bool falhou = pedidoSaldo.falhou;
    QString falha = pedidoSaldo.falha;
    const std::optional<client::CommandResponse>& resposta = pedidoSaldo.resposta;
    const QString semSaldo = QStringLiteral("Não foi possível ler o saldo do caixa; a leitura X não foi impressa.");
    // `falhou` is tested first: after a failed request there is no reply to dereference.
    if (falhou || !resposta->ok()) {
        const QString detalhe = falhou ? falha : resposta->messageOr(QString());
        erro(detalhe.isEmpty() ? semSaldo : semSaldo + QStringLiteral(" ") + detalhe);
        fim();
        co_return;
    }
    // An accepted reply that carries no object means that the server knows no such register
    // period, which is told apart from a failed read.
    if (!resposta->hasData() || !resposta->data.is_object()) {
        erro(QStringLiteral("Caixa não encontrado; a leitura X não foi impressa."));
        fim();
        co_return;
    }

    printing::LeituraX leitura;
    leitura.saldo = client::SaldoCaixa::fromJson(resposta->data);
    // The panel shows the same balance the paper carries; an earlier read still on its way is dropped.
    ++m_leitura;
    setSaldo(leitura.saldo);
    leitura.codctrlcx = codigo;
    leitura.agora = m_relogio ? m_relogio() : QDateTime::currentDateTime();
    leitura.operador = m_session ? m_session->usuario() : QString();
    // The company name in the terminal's configuration comes first; the session's is used when
    // that is empty.
    leitura.empresa = !m_context->config().empresa().isEmpty() ? m_context->config().empresa()
                                                                 : (m_session ? m_session->empresa() : QString());
    // The session is read again after the wait and may have lost its register meanwhile, although
    // the control code was checked before; the number is then 0.
    const qint64 caixa = m_session && m_session->caixa() ? m_session->caixa()->cod : 0;
    leitura.caixa = QString::number(caixa);
    try {
        leitura.terminal = m_vendas->resumo(caixa, codigo);
    } catch (const client::TerminalRecordError& e) {
        // A report without this terminal's own figures would be incomplete, so nothing is printed.
        // The panel keeps the balance it has just read.
        erro(QStringLiteral("Não foi possível ler o registro deste terminal; a leitura X não foi impressa. ")
             + QString::fromUtf8(e.what()));
        fim();
        co_return;
    }

    // Read at each report: the configuration screen may have changed them.
    const printing::ThermalConfig thermal = printing::carregarThermalConfig(*m_settingsLeitura);
    const printing::PrintConfig print = printing::carregarPrintConfig(*m_settingsLeitura);
    // The same report goes out in one of two forms: an HTML page for browser mode, or ESC/POS
    // bytes sent raw to the named printer.
    if (thermal.isBrowser()) {
        m_html->imprimirHtml(printing::gerarHtmlLeituraX(leitura, print));
        if (!self)
            co_return;
    } else {
        falha.clear();
        try {
            co_await printing::VoucherPrinter::enviarRaw(bridge, thermal.printerName(),
                                                         printing::gerarEscPosLeituraX(leitura, print, thermal));
        } catch (const client::HostError& e) {
            falha = e.text();
        } catch (const std::exception& e) {
            falha = QString::fromUtf8(e.what());
        }
        if (!self)
            co_return;
        if (!falha.isEmpty()) {
            erro(printing::textoFalhaImpressao(falha));
            fim();
            co_return;
        }
    }
    if (m_notifications)
        m_notifications->success(QStringLiteral("Leitura X enviada para impressão"));
    fim();
}

// The movement is already recorded by now, so a drawer that fails to open shows an error and
// undoes nothing. The returned bool is not used: no kick because the settings ask for none is no
// error.
QCoro::Task<> CashBalancePanelViewModel::abrirGaveta()
{
    if (!m_abrirGaveta)
        co_return;
    QPointer<CashBalancePanelViewModel> self(this);
    QString falha;
    try {
        co_await m_abrirGaveta();
    } catch (const client::HostError& e) {
        falha = e.text();
    } catch (const std::exception& e) {
        falha = QString::fromUtf8(e.what());
    }
    if (self && !falha.isEmpty())
        erro(falha);
}

} // namespace tarvio::screens

#include "moc_CashBalancePanelViewModel.cpp"
