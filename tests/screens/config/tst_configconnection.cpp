// The connection test of the configuration screen against the reference server and against a port
// where nothing listens, through the real host, on the terminal's one server client.
#include "client/HostBridge.h"
#include "host/Host.h"
#include "screens/config/ConfigurationViewModel.h"
#include "screens/shell/AppContext.h"
#include "server/testing/RefServer.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarvio;
using screens::ConfigurationViewModel;

namespace {

// A loopback port that was free a moment ago and has no listener now.
quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

template <class T>
std::optional<T> result(QCoro::Task<T> task, QString* failure)
{
    std::optional<T> out;
    bool done = false;
    [](QCoro::Task<T> t, std::optional<T>& o, bool& d, QString* f) -> QCoro::Task<> {
        try {
            o = co_await std::move(t);
        } catch (const client::HostError& e) {
            *f = e.text();
        }
        d = true;
    }(std::move(task), out, done, failure);
    if (!QTest::qWaitFor([&] { return done; }, 30000) && failure)
        *failure = QStringLiteral("sem resposta em 30 s");
    return out;
}

} // namespace

class TestConfigConnection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), m_server.lastError().c_str());
    }

    void testAgainst_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::addRow("reference server") << true;
        QTest::addRow("closed port") << false;
    }
    void testAgainst()
    {
        QFETCH(bool, reachable);
        QTemporaryDir dir;
        auto host = host::makeHost();
        client::HostBridge bridge(*host);
        client::SettingsStore settings(dir.filePath(QStringLiteral("settings.ini")));
        screens::AppContext ctx(bridge, settings, {.timing = nullptr, .console = [](const QString&) {}});
        auto& server = ctx.server();

        // An operator is logged in on this client before the screen is opened.
        QString failure;
        bool connected = false;
        [](client::ServerClient& s, quint16 port, bool& done) -> QCoro::Task<> {
            co_await s.connect(QStringLiteral("127.0.0.1"), port);
            done = true;
        }(server, m_server.port(), connected);
        QTRY_VERIFY_WITH_TIMEOUT(connected, 30000);
        const auto login = result(server.login(QStringLiteral("caixa"), QStringLiteral("1234"), 1,
                                               QStringLiteral("movira"), QStringLiteral("demo")),
                                  &failure);
        QVERIFY2(login && login->ok(), qPrintable(failure));
        server.setToken(QString::fromStdString(login->data["token"].get<std::string>()));
        QVERIFY(result(server.listarCaixas(), &failure).has_value());

        ConfigurationViewModel vm;
        vm.setContext(&ctx);
        const quint16 port = reachable ? m_server.port() : closedPort();
        vm.setServidor(QStringLiteral(" 127.0.0.1 "));
        vm.setPortaTexto(QString::number(port));
        vm.setCodempTexto(QStringLiteral("1"));
        vm.testarConexao();
        QVERIFY(vm.testando());
        QTRY_VERIFY_WITH_TIMEOUT(!vm.testando(), 30000);
        QVERIFY(vm.temResultadoTeste());
        QCOMPARE(vm.testeOk(), reachable);
        if (reachable)
            QCOMPARE(vm.mensagemTeste(), ConfigurationViewModel::kServidorAcessivel);
        else
            QCOMPARE(vm.mensagemTeste(), QStringLiteral("Erro ao conectar em 127.0.0.1:%1: Connection refused (os error 111)")
                                             .arg(port));

        // Either way the operator's connection is gone, without its token: requests fail until the login
        // screen connects again.
        QVERIFY(!server.isConnected());
        QCOMPARE(server.token(), QString());
        failure.clear();
        QVERIFY(!result(server.listarCaixas(), &failure).has_value());
        QCOMPARE(failure, client::ServerClient::kNotConnectedText);
        QVERIFY(!settings.value(client::ConfigStore::kKey).has_value()); // a test stores nothing
    }

private:
    RefServer m_server{MOVIRASRV_REF_EXE};
};

QTEST_GUILESS_MAIN(TestConfigConnection)
#include "tst_configconnection.moc"
