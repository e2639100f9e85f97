// The terminal's one connection manager for the back-office server.
#include "client/ServerClient.h"

#include "client/CommandCatalogue.h"

#include <QPointer>
#include <QRegularExpression>

#include <cmath>

namespace tarvio::client {

namespace {

const QString kSendCommand = QStringLiteral("send_command");
const QString kConnectServer = QStringLiteral("connect_server");
const QString kDisconnectServer = QStringLiteral("disconnect_server");

const char* const kLostMarkers[] = {"CONNECTION", "CLOSED", "BROKEN",    "RESET",   "EOF",    "PIPE",
                                    "TIMED OUT",  "TIMEOUT", "REFUSED",  "NETWORK", "SOCKET", "NÃO CONECTADO",
                                    // The host's text for a server that closed the connection instead of
                                    // answering (it shuts the connection down then).
                                    "RESPOSTA VAZIA DO SERVIDOR"};

// Host failures that say the request never reached the server: the connection was gone before or while
// it was written (a request cut short has no line end, so the server executes nothing of it).
bool requestNotDelivered(const QString& errorText)
{
    return errorText.startsWith(ServerClient::kNotConnectedText)
        || errorText.startsWith(QStringLiteral("Erro ao enviar comando: "));
}

// System error codes that mean the connection is gone, whatever language the system's text is in:
// reset, aborted, broken pipe, not connected, shut down, timed out, refused, network down, unreachable
// or reset, host down or unreachable. Linux values, then the Windows socket ones.
constexpr int kLostCodes[] = {104, 103, 32, 107, 108, 110, 111, 100, 101, 102, 112, 113,
                              10054, 10053, 10057, 10058, 10060, 10061, 10050, 10051, 10052, 10064, 10065};

// A decimal that is a whole number is written as an integer, as a JavaScript writer would ("2", not
// "2.0"); the server sees the same text for the same amount.
ordered_json num(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9007199254740992.0)
        return ordered_json(static_cast<qint64>(value));
    return ordered_json(value);
}

json sendArgs(const QString& token, const QString& command, const std::string& paramsText)
{
    json args = json::object();
    args["token"] = token.toStdString();
    args["command"] = command.toStdString();
    args["params"] = paramsText;
    return args;
}

} // namespace

ServerClient::ServerClient(IHostBridge& bridge, Timing* timing, QObject* parent)
    : QObject(parent)
    , m_bridge(bridge)
{
    if (!timing) {
        m_ownTiming = std::make_unique<QtTiming>();
        timing = m_ownTiming.get();
    }
    m_timing = timing;
    // The host notices a server that went away between commands at once (its end of the connection
    // closed or reset); the heartbeat stays for a server that falls silent without closing anything.
    m_bridge.onLinkLost([self = QPointer<ServerClient>(this)](const QString&) {
        if (self)
            self->linkLost();
    });
}

ServerClient::~ServerClient() = default;

bool ServerClient::isConnectionLost(const QString& errorText)
{
    const QString upper = errorText.toUpper();
    for (const char* marker : kLostMarkers)
        if (upper.contains(QString::fromUtf8(marker)))
            return true;
    static const QRegularExpression osError(QStringLiteral("\\(os error (-?\\d+)\\)"));
    auto it = osError.globalMatch(errorText);
    while (it.hasNext()) {
        const int code = it.next().captured(1).toInt();
        for (int lost : kLostCodes)
            if (code == lost)
                return true;
    }
    return false;
}

void ServerClient::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    Q_EMIT connectedChanged();
}

void ServerClient::setReconnecting(bool reconnecting)
{
    if (m_reconnecting == reconnecting)
        return;
    m_reconnecting = reconnecting;
    Q_EMIT reconnectingChanged();
}

QCoro::Task<> ServerClient::connect(QString host, int port, QString token)
{
    m_host = host;
    m_port = port;
    m_token = token;
    Q_EMIT hostChanged();

    json args = json::object();
    args["host"] = host.toStdString();
    args["port"] = port;
    QPointer<ServerClient> self(this);
    co_await m_bridge.invoke(kConnectServer, std::move(args)); // failures pass on unchanged
    if (!self)
        co_return;

    // A fresh connection ends any reconnection series: its later attempts would only drop it again.
    ++m_seriesGeneration;
    m_seriesRunning = false;
    setReconnecting(false);
    setConnected(true);
    if (m_lastStatusLost)
        notifyStatus(false, false);
    startHeartbeat();
}

void ServerClient::setToken(const QString& token)
{
    m_token = token;
}

void ServerClient::disconnect()
{
    stopHeartbeat();
    ++m_seriesGeneration; // a series still running (waiting, or in an attempt) ends here
    setConnected(false);
    setReconnecting(false);
    m_seriesRunning = false;
    notifyStatus(false, false);
    // Not awaited; its failure is of no interest.
    auto ignored = m_bridge.invoke(kDisconnectServer, json::object());
    Q_UNUSED(ignored);
}

void ServerClient::startHeartbeat()
{
    stopHeartbeat();
    m_heartbeat = m_timing->repeat(kHeartbeatPeriod, [this] {
        auto tick = heartbeatTick();
        Q_UNUSED(tick);
    });
}

void ServerClient::stopHeartbeat()
{
    m_heartbeat.reset();
}

QCoro::Task<> ServerClient::heartbeatTick()
{
    if (!m_connected || m_reconnecting)
        co_return;
    const quint64 generation = m_seriesGeneration;
    QPointer<ServerClient> self(this);
    bool failed = false;
    QString errorText;
    try {
        const json reply = co_await m_bridge.invoke(kSendCommand, sendArgs(m_token, QStringLiteral("pdv.ping"), "{}"));
        if (!self)
            co_return;
        if (reply.is_object()) {
            auto data = reply.find("data");
            if (data != reply.end() && data->is_object()) {
                auto valid = data->find("valid");
                if (valid != data->end() && valid->is_boolean() && !valid->get<bool>())
                    notifySessionExpired();
            }
        }
    } catch (const HostError& e) {
        failed = true;
        errorText = e.text();
    }
    // A ping that fails after a disconnect or a fresh connect speaks of a connection that is gone.
    if (!failed || !self || generation != m_seriesGeneration)
        co_return;
    if (!isConnectionLost(errorText))
        co_return;
    setConnected(false);
    notifyStatus(true, false);
    scheduleReconnect();
}

void ServerClient::linkLost()
{
    // Exactly what a ping that met the lost connection does; news of a connection this client no longer
    // counts on (lost already, being replaced, or dropped on request) changes nothing.
    if (!m_connected || m_reconnecting)
        return;
    setConnected(false);
    notifyStatus(true, false);
    scheduleReconnect();
}

QCoro::Task<bool> ServerClient::doReconnect()
{
    const quint64 generation = m_seriesGeneration;
    QPointer<ServerClient> self(this);
    notifyStatus(true, true);

    // The host serves commands in order, so the old connection is gone before the new one is made.
    auto dropped = m_bridge.invoke(kDisconnectServer, json::object());
    Q_UNUSED(dropped);

    json args = json::object();
    args["host"] = m_host.toStdString();
    args["port"] = m_port;
    bool ok = false;
    try {
        co_await m_bridge.invoke(kConnectServer, std::move(args));
        ok = true;
    } catch (const HostError&) {
        ok = false; // only counts as a failed attempt
    }
    if (!self)
        co_return false;
    // A disconnect or a new connect while the attempt ran: its outcome no longer counts.
    if (generation != m_seriesGeneration)
        co_return false;

    setReconnecting(false);
    if (ok) {
        // Connected again, by a series' attempt, a command's own attempt or the operator's: any series
        // ends here, also one waiting for its next attempt (which would only drop this connection).
        ++m_seriesGeneration;
        m_seriesRunning = false;
        setConnected(true);
        notifyStatus(false, false);
    } else {
        notifyStatus(true, false);
    }
    co_return ok;
}

void ServerClient::scheduleReconnect()
{
    if (m_seriesRunning)
        return;
    m_seriesRunning = true;
    setReconnecting(true);
    auto series = runSeries(m_seriesGeneration);
    Q_UNUSED(series);
}

QCoro::Task<> ServerClient::runSeries(quint64 generation)
{
    QPointer<ServerClient> self(this);
    for (int attempt = 1; attempt <= kReconnectAttempts; ++attempt) {
        if (co_await doReconnect())
            co_return;
        if (!self || generation != m_seriesGeneration)
            co_return;
        // A series waiting between attempts is still running: a second one must not start beside it,
        // and nobody is offered to try by hand meanwhile.
        if (attempt == kReconnectAttempts) {
            m_seriesRunning = false;
            co_return;
        }
        co_await m_timing->sleep(kReconnectWaits[attempt - 1]);
        if (!self || generation != m_seriesGeneration)
            co_return;
    }
}

QCoro::Task<json> ServerClient::sendCommand(QString module, QString action, ordered_json params)
{
    if (!m_connected)
        throw HostError(kNotConnectedText);

    const QString name = module + QLatin1Char('.') + action;
    const json args = sendArgs(m_token, name, params.dump());
    QPointer<ServerClient> self(this);

    QString firstError;
    try {
        co_return co_await m_bridge.invoke(kSendCommand, args);
    } catch (const HostError& e) {
        firstError = e.text();
    }
    if (!self || !isConnectionLost(firstError))
        throw HostError(firstError);

    setConnected(false);
    const quint64 generation = m_seriesGeneration;
    const bool back = co_await doReconnect();
    if (!self)
        throw HostError(firstError);
    if (back && (requestNotDelivered(firstError) || !changesServerData(name)))
        co_return co_await m_bridge.invoke(kSendCommand, args); // a failure here is passed on as it is
    if (back)
        throw HostError(firstError); // connected again; the operator sees the failure and what the server holds
    // No series after the operator disconnected (or reconnected by hand) meanwhile.
    if (generation == m_seriesGeneration)
        scheduleReconnect();
    throw HostError(firstError);
}

void ServerClient::onStatusChange(StatusCallback callback)
{
    m_statusCallback = std::move(callback);
}

void ServerClient::onSessionExpired(SessionExpiredCallback callback)
{
    m_sessionExpiredCallback = std::move(callback);
}

void ServerClient::notifyStatus(bool lost, bool reconnecting)
{
    m_lastStatusLost = lost;
    if (m_statusCallback)
        m_statusCallback(lost, reconnecting);
    Q_EMIT statusChanged(lost, reconnecting);
}

void ServerClient::notifySessionExpired()
{
    if (m_sessionExpiredCallback)
        m_sessionExpiredCallback();
    Q_EMIT sessionExpired();
}

// ---- The command catalogue ----

QCoro::Task<CommandResponse> ServerClient::call(QString module, QString action, ordered_json params)
{
    json reply = co_await sendCommand(std::move(module), std::move(action), std::move(params));
    co_return CommandResponse::fromJson(std::move(reply));
}

QCoro::Task<CommandResponse> ServerClient::login(QString login, QString senha, qint64 empresaCod, QString dbuser,
                                                 QString dbname)
{
    // The database user and name travel only as a pair.
    if (dbuser.isEmpty() || dbname.isEmpty()) {
        dbuser.clear();
        dbname.clear();
    }
    ordered_json p = ordered_json::object();
    p["login"] = login.toStdString();
    p["senha"] = senha.toStdString();
    p["empresa_cod"] = empresaCod;
    p["dbuser"] = dbuser.toStdString();
    p["dbname"] = dbname.toStdString();
    return call(QStringLiteral("auth"), QStringLiteral("login"), std::move(p));
}

QCoro::Task<CommandResponse> ServerClient::listarCaixas()
{
    return call(QStringLiteral("caixa"), QStringLiteral("listar"), ordered_json::object());
}

QCoro::Task<CommandResponse> ServerClient::listarGrupos()
{
    return call(QStringLiteral("pdv"), QStringLiteral("listarGrupos"), ordered_json::object());
}

QCoro::Task<CommandResponse> ServerClient::produtosPorGrupo(qint64 codgrupo)
{
    ordered_json p = ordered_json::object();
    p["codgrupo"] = codgrupo;
    return call(QStringLiteral("pdv"), QStringLiteral("produtosPorGrupo"), std::move(p));
}

QCoro::Task<CommandResponse> ServerClient::buscarProdutos2(QString termo, qint64 limite)
{
    ordered_json p = ordered_json::object();
    p["termo"] = termo.toStdString();
    p["limite"] = limite;
    return call(QStringLiteral("pdv"), QStringLiteral("buscarProdutos"), std::move(p));
}

QCoro::Task<CommandResponse> ServerClient::listarFormasPgto()
{
    return call(QStringLiteral("pdv"), QStringLiteral("listarFormasPgto"), ordered_json::object());
}

QCoro::Task<CommandResponse> ServerClient::listarPrazosPgto()
{
    return call(QStringLiteral("pdv"), QStringLiteral("listarPrazosPgto"), ordered_json::object());
}

QCoro::Task<CommandResponse> ServerClient::carregarParametros()
{
    return call(QStringLiteral("pdv"), QStringLiteral("carregarParametros"), ordered_json::object());
}

QCoro::Task<CommandResponse> ServerClient::buscarCliente(QString termo)
{
    ordered_json p = ordered_json::object();
    p["termo"] = termo.toStdString();
    return call(QStringLiteral("pdv"), QStringLiteral("buscarCliente"), std::move(p));
}

QCoro::Task<CommandResponse> ServerClient::buscarFuncionarios(QString termo)
{
    ordered_json p = ordered_json::object();
    p["termo"] = termo.toStdString();
    return call(QStringLiteral("pdv"), QStringLiteral("buscarFuncionarios"), std::move(p));
}

QCoro::Task<CommandResponse> ServerClient::abrirVenda(qint64 codcx, qint64 codctrlcx, qint64 codcli, qint64 codfun)
{
    ordered_json p = ordered_json::object();
    p["codcx"] = codcx;
    p["codctrlcx"] = codctrlcx;
    p["codcli"] = codcli;
    p["codfun"] = codfun;
    return call(QStringLiteral("pdv"), QStringLiteral("abrirVenda"), std::move(p));
}

QCoro::Task<CommandResponse> ServerClient::obterVenda(qint64 codvnd)
{
    ordered_json p = ordered_json::object();
    p["codvnd"] = codvnd;
    return call(QStringLiteral("pdv"), QStringLiteral("obterVenda"), std::move(p));
}

QCoro::Task<CommandResponse> ServerClient::adicionarItem(qint64 codvnd, qint64 codprod, double qtde,
                                                         std::optional<double> vlrunit)
{
    ordered_json p = ordered_json::object();
    p["codvnd"] = codvnd;
    p["codprod"] = codprod;
    p["qtde"] = num(qtde);
    if (vlrunit && *vlrunit > 0)
        p["vlrunit"] = num(*vlrunit);
    return call(QStringLiteral("pdv"), QStringLiteral("adicionarItem"), std::move(p));
}

QCoro::Task<CommandResponse> ServerClient::alterarItemQtde(qint64 codvnd, qint64 coditm, double qtde)
{
    ordered_json p = ordered_json::object();
    p["codvnd"] = codvnd;
    p["coditm"] = coditm;
    p["qtde"] = num(qtde);
    return call(QStringLiteral("pdv"), QStringLiteral("alterarItemQtde"), std::move(p));
}

QCoro::Task<CommandResponse> ServerClient::removerItem(qint64 codvnd, qint64 coditm)
{
    ordered_json p = ordered_json::object();
    p["codvnd"] = codvnd;
    p["coditm"] = coditm;
    return call(QStringLiteral("pdv"), QStringLiteral("removerItem"), std::move(p));
}

QCoro::Task<CommandResponse> ServerClient::cancelarVenda(qint64 codvnd)
{
    ordered_json p = ordered_json::object();
    p["codvnd"] = codvnd;
    return call(QStringLiteral("pdv"), QStringLiteral("cancelarVenda"), std::move(p));
}

QCoro::Task<CommandResponse> ServerClient::finalizarVenda(qint64 codvnd, QList<Pagamento> pagamentos, qint64 codlcstq,
                                                          qint64 codentsdavenda, qint64 codcx, qint64 codctrlcx)
{
    ordered_json list = ordered_json::array();
    for (const auto& pg : pagamentos) {
        ordered_json w = pg.toWire();
        w["valor"] = num(pg.valor);
        list.push_back(std::move(w));
    }
    ordered_json p = ordered_json::object();
    p["codvnd"] = codvnd;
    p["pagamentos"] = std::move(list);
    p["codlcstq"] = codlcstq;
    p["codentsdavenda"] = codentsdavenda;
    p["codcx"] = codcx;
    p["codctrlcx"] = codctrlcx;
    return call(QStringLiteral("pdv"), QStringLiteral("finalizarVenda"), std::move(p));
}

QCoro::Task<CommandResponse> ServerClient::listarVendasAbertas(qint64 codcx, std::optional<qint64> codctrlcx)
{
    ordered_json p = ordered_json::object();
    p["codcx"] = codcx;
    if (codctrlcx && *codctrlcx != 0)
        p["codctrlcx"] = *codctrlcx;
    return call(QStringLiteral("pdv"), QStringLiteral("listarVendasAbertas"), std::move(p));
}

QCoro::Task<CommandResponse> ServerClient::atualizarObsVenda(qint64 codvnd, QString obs)
{
    ordered_json p = ordered_json::object();
    p["codvnd"] = codvnd;
    p["obs"] = obs.toStdString();
    return call(QStringLiteral("pdv"), QStringLiteral("atualizarObsVenda"), std::move(p));
}

QCoro::Task<CommandResponse> ServerClient::produtoListarPrecos(qint64 codprd)
{
    ordered_json p = ordered_json::object();
    p["codprd"] = codprd;
    return call(QStringLiteral("produto"), QStringLiteral("listarprecos"), std::move(p));
}

QCoro::Task<CommandResponse> ServerClient::sangria(double valor, QString hist, qint64 codctrlcx, QString senha)
{
    ordered_json p = ordered_json::object();
    p["valor"] = num(valor);
    p["hist"] = hist.toStdString();
    p["codctrlcx"] = codctrlcx;
    p["senha"] = senha.toStdString();
    return call(QStringLiteral("pdv"), QStringLiteral("sangria"), std::move(p));
}

QCoro::Task<CommandResponse> ServerClient::saldoCaixa(qint64 codctrlcx)
{
    ordered_json p = ordered_json::object();
    p["codctrlcx"] = codctrlcx;
    return call(QStringLiteral("pdv"), QStringLiteral("saldoCaixa"), std::move(p));
}

QCoro::Task<CommandResponse> ServerClient::entradaCaixa(double valor, QString hist, qint64 codctrlcx)
{
    ordered_json p = ordered_json::object();
    p["valor"] = num(valor);
    p["hist"] = hist.toStdString();
    p["codctrlcx"] = codctrlcx;
    return call(QStringLiteral("pdv"), QStringLiteral("entradaCaixa"), std::move(p));
}

} // namespace tarvio::client

#include "moc_ServerClient.cpp"
