// The back office dies while the cashier sells, and comes back: the terminal (its real host, client core,
// shell and touch sale screen, offscreen) against movirasrv-ref run as a separate process, killed with
// SIGKILL and restarted on the same data and port. The banner must tell of the loss within one heartbeat
// (killed during a command), or within a second when it dies between commands (the kernel closes its
// connections, and the terminal sees that at once); the connection must come back by itself, the sale must go on without a new login, and the server's sale
// must hold exactly the lines the cashier saw acknowledged. The heartbeat and the reconnection waits run
// on virtual time; the measured wall times are printed for the record.
#include "client/HostBridge.h"
#include "client/SettingsStore.h"
#include "host/Host.h"
#include "screens/shell/AppContext.h"
#include "screens/touchsale/TouchSaleViewModel.h"
#include "server/testing/RefServer.h"
#include "tests/client/FakeTiming.h"

#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <csignal>
#include <fstream>
#include <sstream>

using namespace tarvio;
using client::json;

namespace {

// Runs a task to its end on the event loop; nothing when it failed.
template <class T>
std::optional<T> runOrNothing(QCoro::Task<T> task)
{
    std::optional<T> out;
    bool failed = false;
    [](QCoro::Task<T> t, std::optional<T>& o, bool& f) -> QCoro::Task<> {
        try {
            o = co_await t;
        } catch (...) {
            f = true;
        }
    }(std::move(task), out, failed);
    (void)QTest::qWaitFor([&] { return out.has_value() || failed; }, 30000);
    return out;
}

// Whether a request line has reached the server's end of a connection to `port` and waits there unread
// (the kernel's table of TCP sockets: an established socket on that local port with bytes queued).
bool requestWaitingAt(quint16 port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        const auto colon = local.find(':');
        const auto queueColon = queues.find(':');
        if (colon == std::string::npos || queueColon == std::string::npos || state != "01")
            continue;
        if (std::stoul(local.substr(colon + 1), nullptr, 16) == port
            && std::stoul(queues.substr(queueColon + 1), nullptr, 16) > 0)
            return true;
    }
    return false;
}

// Whether every thread of the process is stopped (state T in /proc).
bool allThreadsStopped(pid_t pid)
{
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList ids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (ids.isEmpty())
        return false;
    for (const QString& id : ids) {
        std::ifstream stat(tasks.filePath(id + QStringLiteral("/stat")).toStdString());
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'T')
            return false;
    }
    return true;
}

QString tcpTable(quint16 port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    QStringList out;
    const QString hex = QString::number(port, 16).toUpper();
    while (std::getline(table, line))
        if (QString::fromStdString(line).contains(QLatin1Char(':') + hex))
            out << QString::fromStdString(line).simplified();
    return out.join(QStringLiteral(" / "));
}

QMap<qint64, int> lineCount(const client::Venda& venda)
{
    QMap<qint64, int> out;
    for (const auto& item : venda.itens)
        out[item.codprod] += 1;
    return out;
}

} // namespace

class ServerOutageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void saleSurvivesTheServersDeath_data()
    {
        QTest::addColumn<bool>("duringAnAdd");
        QTest::addColumn<bool>("backAtOnce");
        QTest::addColumn<int>("failedAttempts"); // attempts that meet the dead server before it is back
        QTest::newRow("killed during an add, back later") << true << false << 1;
        QTest::newRow("killed during an add, back at once") << true << true << 0;
        QTest::newRow("killed while idle, back for the last attempt") << false << false << 4;
    }

    void saleSurvivesTheServersDeath()
    {
        QFETCH(bool, duringAnAdd);
        QFETCH(bool, backAtOnce);
        QFETCH(int, failedAttempts);

        RefServer server(MOVIRASRV_REF_EXE);
        QVERIFY2(server.start(), server.lastError().c_str());
        const quint16 port = server.port();
        QTemporaryDir dir;
        client::testing::FakeTiming timing;
        auto hostBridge = host::makeHost();
        client::HostBridge bridge(*hostBridge);
        client::SettingsStore settings(dir.filePath(QStringLiteral("settings.ini")));
        screens::AppContext ctx(bridge, settings, {.timing = &timing, .console = [](const QString&) {}});
        auto& srv = ctx.server();
        auto& session = ctx.session();
        auto& shell = ctx.shell();
        // A station configured for this server, so the shell goes to the sale screen (which shows the
        // banner) once the cashier has logged in and chosen a register.
        client::TerminalConfig config;
        config.servidor = QStringLiteral("127.0.0.1");
        config.porta = port;
        config.codemp = 1;
        config.empresa = QStringLiteral("Mercadinho Boa Vista");
        config.dbuser = QStringLiteral("movira");
        config.dbname = QStringLiteral("demo");
        QVERIFY(ctx.config().setConfig(config));
        shell.begin();
        QTRY_VERIFY_WITH_TIMEOUT(!shell.starting(), 30000);

        // What the operator sees, as it happens.
        QElapsedTimer wall;
        wall.start();
        struct Banner {
            qint64 wallMs;
            qint64 virtualMs;
            bool visible;
            QString text;
        };
        QList<Banner> banner;
        connect(&shell, &screens::AppShell::bannerChanged, this, [&] {
            banner.push_back({wall.elapsed(), timing.now(), shell.bannerVisible(), shell.bannerText()});
        });
        // The client's own status, with the virtual time of each change: (true, true) starts an attempt.
        QList<qint64> attemptsAt;
        connect(&srv, &client::ServerClient::statusChanged, this, [&](bool lost, bool reconnecting) {
            if (lost && reconnecting)
                attemptsAt << timing.now();
        });
        QStringList shown;
        int seen = 0;
        connect(&ctx.notifications(), &client::Notifications::countChanged, this, [&] {
            const auto& entries = ctx.notifications().entries();
            if (entries.size() > seen)
                shown << entries.last().text;
            seen = int(entries.size());
        });

        // Logged in, a register chosen, two products sold.
        bool connected = false;
        [](client::ServerClient& s, quint16 p, bool& done) -> QCoro::Task<> {
            co_await s.connect(QStringLiteral("127.0.0.1"), p);
            done = true;
        }(srv, port, connected);
        QTRY_VERIFY_WITH_TIMEOUT(connected, 30000);
        const auto login =
            runOrNothing(srv.login(QStringLiteral("caixa"), QStringLiteral("1234"), 1, QStringLiteral("movira"), QStringLiteral("demo")));
        QVERIFY(login && login->ok());
        const QString token = QString::fromStdString(login->data["token"].get<std::string>());
        srv.setToken(token);
        session.setAuth(token, QStringLiteral("Mercadinho Boa Vista"),
                        QString::fromStdString(login->data["usuario"]["nome"].get<std::string>()),
                        login->data["usuario"]["cod"].get<qint64>());
        const auto caixas = runOrNothing(srv.listarCaixas());
        QVERIFY(caixas);
        std::optional<client::Caixa> aberto;
        for (const auto& c : client::listFrom<client::Caixa>(caixas->data, "items"))
            if (c.aberto() && !aberto)
                aberto = c;
        QVERIFY(aberto);
        session.setCaixa(client::CaixaSelecionado::fromCaixa(*aberto));
        QCOMPARE(shell.screen(), QStringLiteral("touch"));

        screens::TouchSaleViewModel vm;
        vm.setContext(&ctx);
        vm.iniciar();
        QTRY_VERIFY_WITH_TIMEOUT(!session.loadingProdutos() && session.produtos().size() >= 4, 30000);
        const auto produtos = session.produtos();
        vm.adicionarDireto(QVariant::fromValue(produtos.at(0)), 1);
        vm.adicionarDireto(QVariant::fromValue(produtos.at(1)), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado(), 30000);
        QVERIFY(session.vendaAtual());
        QCOMPARE(session.vendaAtual()->itens.size(), 2);
        QCOMPARE(shown, QStringList());
        const qint64 codvnd = *session.codVendaAtual();

        // The death: in the middle of an add (its request has reached the stopped server, which never
        // reads it), or between two exchanges.
        const pid_t serverPid = server.pid();
        // A failing check must not leave a stopped server behind (it would not end on SIGTERM).
        const auto resume = qScopeGuard([serverPid] { ::kill(serverPid, SIGCONT); });
        if (duringAnAdd) {
            QCOMPARE(::kill(serverPid, SIGSTOP), 0);
            // The stop takes effect thread by thread; a request read before it would be executed.
            QTRY_VERIFY_WITH_TIMEOUT(allThreadsStopped(serverPid), 30000);
            vm.adicionarDireto(QVariant::fromValue(produtos.at(2)), 1);
            QTRY_VERIFY2_WITH_TIMEOUT(requestWaitingAt(port),
                                      qPrintable(QStringLiteral("busy %1, shown: %2, table: %3")
                                                     .arg(vm.ocupado())
                                                     .arg(shown.join(QLatin1Char('|')))
                                                     .arg(tcpTable(port))),
                                      30000);
        }
        const qsizetype bannerBeforeTheDeath = banner.size();
        const qint64 killedAtWall = wall.elapsed();
        const qint64 killedAtVirtual = timing.now();
        attemptsAt.clear();
        server.crash();
        qint64 restartedAtWall = -1;
        if (backAtOnce) {
            server.setListenPort(port);
            QVERIFY2(server.start(), server.lastError().c_str());
            restartedAtWall = wall.elapsed();
        }
        // Between commands no heartbeat is needed: the host sees the connection's end as the kernel closes
        // it, so the virtual clock is not moved at all.

        // The banner tells of it, within one heartbeat of the death.
        const auto firstShown = [&]() -> std::optional<Banner> {
            for (qsizetype i = bannerBeforeTheDeath; i < banner.size(); ++i)
                if (banner.at(i).visible)
                    return banner.at(i);
            return std::nullopt;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(firstShown().has_value(),
                                  qPrintable(QStringLiteral("connected %1, lost %2, shown: %3")
                                                 .arg(srv.isConnected())
                                                 .arg(session.connectionLost())
                                                 .arg(shown.join(QLatin1Char('|')))),
                                  30000);
        const Banner lost = *firstShown();
        QVERIFY(lost.virtualMs - killedAtVirtual <= client::ServerClient::kHeartbeatPeriod.count());
        if (!duringAnAdd) {
            QCOMPARE(lost.virtualMs, killedAtVirtual);
            QVERIFY2(lost.wallMs - killedAtWall <= 1000,
                     qPrintable(QStringLiteral("lost shown %1 ms after the kill").arg(lost.wallMs - killedAtWall)));
        }

        if (!backAtOnce) {
            // Every attempt meets a dead server; the series waits for its next one, as its constants say.
            for (int failed = 1; failed <= failedAttempts; ++failed) {
                QTRY_VERIFY_WITH_TIMEOUT(timing.pendingSleeps() == 1 && !session.isReconnecting(), 30000);
                QVERIFY(session.connectionLost());
                QVERIFY(shell.bannerVisible());
                QCOMPARE(shell.bannerText(), screens::AppShell::kLostText);
                if (failed == failedAttempts) {
                    server.setListenPort(port);
                    QVERIFY2(server.start(), server.lastError().c_str());
                    restartedAtWall = wall.elapsed();
                }
                timing.advance(client::ServerClient::kReconnectWaits[failed - 1].count());
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(srv.isConnected() && !session.connectionLost() && !shell.bannerVisible(), 30000);
        const qint64 backAtWall = wall.elapsed();
        if (!duringAnAdd) {
            // Attempt n + 1 follows attempt n after the n-th wait: 0, 10, 30, 60 and 120 s after the loss.
            QList<qint64> expected{killedAtVirtual};
            for (int n = 0; n < failedAttempts; ++n)
                expected << expected.last() + client::ServerClient::kReconnectWaits[n].count();
            QCOMPARE(attemptsAt, expected);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado(), 30000);
        bool sawReconnecting = false;
        for (const auto& b : banner.mid(bannerBeforeTheDeath))
            sawReconnecting = sawReconnecting || (b.visible && b.text == screens::AppShell::kReconnectingText);
        QVERIFY(sawReconnecting);

        // The interrupted add was reported to the cashier, not acknowledged; once the server was back, the
        // sale read back said what it holds.
        if (duringAnAdd) {
            QCOMPARE(shown.size(), 2);
            QVERIFY2(client::ServerClient::isConnectionLost(shown.first()), qPrintable(shown.first()));
            QVERIFY2(shown.at(1).startsWith(QStringLiteral("Conferido no servidor: a venda %1 tem ").arg(codvnd)),
                     qPrintable(shown.at(1)));
        } else {
            QCOMPARE(shown, QStringList());
        }

        // The sale goes on, without a new login.
        vm.adicionarDireto(QVariant::fromValue(produtos.at(3)), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado(), 30000);
        QVERIFY2(!shown.contains(screens::AppShell::kSessionExpiredText), qPrintable(shown.join(QLatin1Char('|'))));
        QCOMPARE(session.token(), token);
        QCOMPARE(session.codVendaAtual(), std::optional<qint64>(codvnd));

        // The server's sale holds exactly the acknowledged lines, once each, and the cart shows it.
        const auto lida = runOrNothing(srv.obterVenda(codvnd));
        QVERIFY(lida && lida->ok());
        const auto venda = client::normalizarVenda(lida->data);
        QVERIFY(venda);
        QMap<qint64, int> acknowledged;
        for (int i : {0, 1, 3})
            acknowledged[produtos.at(i).cod] += 1;
        QCOMPARE(lineCount(*venda), acknowledged);
        QCOMPARE(*session.vendaAtual(), *venda);

        qInfo("%s: lost shown %lld ms after the kill (virtual %lld ms); back %lld ms after the restart "
              "(restart %lld ms after the kill)",
              QTest::currentDataTag(), lost.wallMs - killedAtWall, lost.virtualMs - killedAtVirtual,
              backAtWall - restartedAtWall, restartedAtWall - killedAtWall);
        server.stop();
    }
};

QTEST_GUILESS_MAIN(ServerOutageTest)
#include "tst_server_outage.moc"
