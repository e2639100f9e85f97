// The terminal's one connection manager for the back-office server: commands, heartbeat, reconnection.
#pragma once

#include "client/HostBridge.h"
#include "client/Records.h"
#include "client/Timing.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvio::client {

class ServerClient : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool connected READ isConnected NOTIFY connectedChanged)
    Q_PROPERTY(bool reconnecting READ isReconnecting NOTIFY reconnectingChanged)
    Q_PROPERTY(QString host READ host NOTIFY hostChanged)
    Q_PROPERTY(int port READ port NOTIFY hostChanged)

public:
    static constexpr int kDefaultPort = 4567;
    static constexpr std::chrono::milliseconds kHeartbeatPeriod{30000};
    static constexpr int kReconnectAttempts = 5;
    // Wait after failed attempt 1, 2, 3 and 4 of a series.
    static constexpr std::chrono::milliseconds kReconnectWaits[4] = {
        std::chrono::milliseconds{10000}, std::chrono::milliseconds{20000},
        std::chrono::milliseconds{30000}, std::chrono::milliseconds{60000}};
    static inline const QString kNotConnectedText = QStringLiteral("Não conectado ao servidor");

    using StatusCallback = std::function<void(bool lost, bool reconnecting)>;
    using SessionExpiredCallback = std::function<void()>;

    // `bridge` and `timing` must outlive the client; without `timing`, real Qt timers are used.
    explicit ServerClient(IHostBridge& bridge, Timing* timing = nullptr, QObject* parent = nullptr);
    ~ServerClient() override;

    // Whether a failure text tells of a lost connection: one of the markers in the Unicode upper-cased
    // text, or the code of a lost connection in its "(os error N)" part (any system language).
    [[nodiscard]] static bool isConnectionLost(const QString& errorText);

    [[nodiscard]] bool isConnected() const { return m_connected; }
    [[nodiscard]] bool isReconnecting() const { return m_reconnecting; }
    [[nodiscard]] bool hasReconnectSeries() const { return m_seriesRunning; }
    [[nodiscard]] QString host() const { return m_host; }
    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] QString token() const { return m_token; }
    [[nodiscard]] bool heartbeatRunning() const { return m_heartbeat != nullptr; }

    // Opens the connection (host `connect_server`); throws HostError with the host's text. On success
    // the client is connected, the heartbeat restarts and any running reconnection series ends.
    QCoro::Task<> connect(QString host, int port, QString token = {});
    void setToken(const QString& token);
    // Ends the session's connection at once: heartbeat and any reconnection series stop, status
    // (false, false), host `disconnect_server` without waiting.
    void disconnect();

    void startHeartbeat();
    void stopHeartbeat();
    // One reconnection attempt; true when the connection is back.
    QCoro::Task<bool> doReconnect();
    // Starts a reconnection series unless one is already registered; does not wait.
    void scheduleReconnect();

    // Sends `module.action` with the compact JSON text of `params`; returns the parsed reply unchanged.
    // Throws HostError ("Não conectado ao servidor", or the host's text). On a lost connection it makes
    // one reconnection attempt and sends again, unless the command changes the server's data and may
    // already have reached it (it then fails with the first text, so nothing is done twice).
    QCoro::Task<json> sendCommand(QString module, QString action, ordered_json params = ordered_json::object());

    void onStatusChange(StatusCallback callback);
    void onSessionExpired(SessionExpiredCallback callback);
    void notifyStatus(bool lost, bool reconnecting);
    void notifySessionExpired();

    // ---- The command catalogue. Each throws HostError when the command itself fails. ----
    QCoro::Task<CommandResponse> login(QString login, QString senha, qint64 empresaCod, QString dbuser = {},
                                       QString dbname = {});
    QCoro::Task<CommandResponse> listarCaixas();
    QCoro::Task<CommandResponse> listarGrupos();
    QCoro::Task<CommandResponse> produtosPorGrupo(qint64 codgrupo);
    QCoro::Task<CommandResponse> buscarProdutos2(QString termo, qint64 limite = 50);
    QCoro::Task<CommandResponse> listarFormasPgto();
    QCoro::Task<CommandResponse> listarPrazosPgto();
    QCoro::Task<CommandResponse> carregarParametros();
    QCoro::Task<CommandResponse> buscarCliente(QString termo);
    QCoro::Task<CommandResponse> buscarFuncionarios(QString termo);
    QCoro::Task<CommandResponse> abrirVenda(qint64 codcx, qint64 codctrlcx, qint64 codcli = 0, qint64 codfun = 0);
    QCoro::Task<CommandResponse> obterVenda(qint64 codvnd);
    // `vlrunit` is sent only when given and above 0.
    QCoro::Task<CommandResponse> adicionarItem(qint64 codvnd, qint64 codprod, double qtde,
                                               std::optional<double> vlrunit = std::nullopt);
    QCoro::Task<CommandResponse> alterarItemQtde(qint64 codvnd, qint64 coditm, double qtde);
    QCoro::Task<CommandResponse> removerItem(qint64 codvnd, qint64 coditm);
    QCoro::Task<CommandResponse> cancelarVenda(qint64 codvnd);
    QCoro::Task<CommandResponse> finalizarVenda(qint64 codvnd, QList<Pagamento> pagamentos, qint64 codlcstq,
                                                qint64 codentsdavenda, qint64 codcx = 0, qint64 codctrlcx = 0);
    // `codctrlcx` is sent only when present and not 0.
    QCoro::Task<CommandResponse> listarVendasAbertas(qint64 codcx, std::optional<qint64> codctrlcx);
    QCoro::Task<CommandResponse> atualizarObsVenda(qint64 codvnd, QString obs);
    QCoro::Task<CommandResponse> produtoListarPrecos(qint64 codprd);
    QCoro::Task<CommandResponse> sangria(double valor, QString hist, qint64 codctrlcx, QString senha = {});
    QCoro::Task<CommandResponse> saldoCaixa(qint64 codctrlcx);
    QCoro::Task<CommandResponse> entradaCaixa(double valor, QString hist, qint64 codctrlcx);

Q_SIGNALS:
    // Same flags as the status listener: (true, true) attempt running; (true, false) lost, no attempt
    // running; (false, false) connected again or disconnected on request.
    void statusChanged(bool lost, bool reconnecting);
    void sessionExpired();
    void connectedChanged();
    void reconnectingChanged();
    void hostChanged();

private:
    QCoro::Task<CommandResponse> call(QString module, QString action, ordered_json params);
    QCoro::Task<> heartbeatTick();
    QCoro::Task<> runSeries(quint64 generation);
    void linkLost();
    void setConnected(bool connected);
    void setReconnecting(bool reconnecting);

    IHostBridge& m_bridge;
    std::unique_ptr<Timing> m_ownTiming;
    Timing* m_timing = nullptr;

    QString m_token;
    QString m_host;
    int m_port = kDefaultPort;
    bool m_connected = false;
    bool m_reconnecting = false;
    bool m_seriesRunning = false;      // a series is registered (no further one starts)
    bool m_lastStatusLost = false;     // the last status reported said "lost"
    quint64 m_seriesGeneration = 0;    // bumped to end a running series
    std::unique_ptr<RepeatingTimer> m_heartbeat;
    StatusCallback m_statusCallback;
    SessionExpiredCallback m_sessionExpiredCallback;
};

} // namespace tarvio::client
