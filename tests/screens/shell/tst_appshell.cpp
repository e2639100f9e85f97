// The shell's start-up decisions, routing, banner, session expiry, leaving and the way back from the
// configuration screen.
#include "ScreenTestSupport.h"
#include "screens/shell/AppShell.h"

#include <QSignalSpy>
#include <QTest>

using namespace tarvio;
using namespace tarvio::testing;
using client::json;

namespace {

// Each value differs from those of the token in the tables below (cfg.host, 5000 and 7 against
// tok.host, 4600 and 3), so a comparison shows which source was used.
const QString kStoredConfig = QStringLiteral(
    R"({"state":{"config":{"servidor":"cfg.host","porta":5000,"codemp":7,"empresa":"Loja Cfg","dbuser":"cu","dbname":"cn","layoutPDV":"PDVTouch","theme":"light"},"hasConfig":true},"version":0})");
// codemp and empresa are filled in and only servidor is empty, so the missing server alone makes
// this configuration unusable.
const QString kConfigNoServer = QStringLiteral(
    R"({"state":{"config":{"servidor":"","porta":4567,"codemp":1,"empresa":"X","dbuser":"","dbname":"","layoutPDV":"PDVTouch","theme":"dark"},"hasConfig":true},"version":0})");

// A bridge whose token file gives a complete connection.
void withToken(ScreenFixture& f)
{
    f.bridge.script = [](const QString& command, const json&) -> json {
        if (command == QLatin1String("read_token_file"))
            return json{{"host", "h"}, {"port", 4567}, {"codemp", 1}, {"empresa", "E"}, {"dbuser", "u"}, {"dbname", "d"}};
        return nullptr;
    };
}

// Start-up is a coroutine. waitFor runs the event loop until it ends, so the checks that follow
// see the final screen and session.
void runStart(ScreenFixture& f)
{
    auto task = f.context->shell().start();
    QCoro::waitFor(task);
}

} // namespace

// Each test function, and each row of a table, builds its own ScreenFixture with its own settings
// file, so no state passes from one case to the next and their order does not matter. Calls into
// the shell, session or server are followed directly by the checks, which therefore also prove
// that the effects are there without another turn of the event loop.
class TestAppShell : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The order of the sources: a token with codemp and empresa wins, then a stored configuration
    // with a server, then the configuration screen. A failed read differs from a missing token: it
    // is logged, and without a configuration it leads to the manual login.
    void startupDecisions_data()
    {
        QTest::addColumn<QString>("token");    // JSON of read_token_file's value, or "FAIL"
        QTest::addColumn<QString>("stored");   // tarvio-config text, or empty for none
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("connHost");
        QTest::addColumn<int>("connPort");
        // Qt Test checks the type of each value against its column, hence the qint64(...) casts in
        // the rows; a plain 3 would be an int and abort the test.
        QTest::addColumn<qint64>("connCodemp");
        QTest::addColumn<QString>("connEmpresa");
        QTest::addColumn<QString>("connDBUser");
        QTest::addColumn<QStringList>("console");

        const QString full = R"({"host":"tok.host","port":4600,"codemp":3,"empresa":"Loja Tok","dbuser":"tu","dbname":"tn"})";
        const QString noDb = R"({"host":"tok.host","port":4600,"codemp":3,"empresa":"Loja Tok"})";
        const QString zeroCodemp = R"({"host":"tok.host","port":4600,"codemp":0,"empresa":"Loja Tok"})";
        const QString emptyEmpresa = R"({"host":"tok.host","port":4600,"codemp":3,"empresa":""})";
        const QString noWarning;
        const QStringList none;
        const QStringList noTokenNoConfig{screens::AppShell::kNoTokenNoConfigWarning};
        // The expected line is the warning, one space and the HostError text, so the text here
        // must stay equal to the one thrown in startupDecisions().
        const QStringList tokenError{screens::AppShell::kTokenErrorWarning + " Erro ao ler arquivo token: Permission denied (os error 13)"};

        QTest::addRow("token complete, no config") << full << QString() << "login" << "tok.host" << 4600 << qint64(3) << "Loja Tok" << "tu" << none;
        QTest::addRow("token wins over config") << full << kStoredConfig << "login" << "tok.host" << 4600 << qint64(3) << "Loja Tok" << "tu" << none;
        QTest::addRow("token without db fields gives empty ones") << noDb << QString() << "login" << "tok.host" << 4600 << qint64(3) << "Loja Tok" << "" << none;
        // The token is dropped as a whole: with codemp 0 its host tok.host is not used either, and
        // host, port, codemp and empresa all come from the configuration.
        QTest::addRow("zero codemp is absent: config used") << zeroCodemp << kStoredConfig << "login" << "cfg.host" << 5000 << qint64(7) << "Loja Cfg" << "cu" << none;
        QTest::addRow("empty empresa is absent: config used") << emptyEmpresa << kStoredConfig << "login" << "cfg.host" << 5000 << qint64(7) << "Loja Cfg" << "cu" << none;
        // An empty host, port 4567 and codemp 0 are the session's values when no source applies.
        QTest::addRow("incomplete token, no config: configuration") << zeroCodemp << QString() << "config" << "" << 4567 << qint64(0) << "" << "" << noTokenNoConfig;
        QTest::addRow("no token, config") << "null" << kStoredConfig << "login" << "cfg.host" << 5000 << qint64(7) << "Loja Cfg" << "cu" << none;
        QTest::addRow("no token, no config: configuration") << "null" << QString() << "config" << "" << 4567 << qint64(0) << "" << "" << noTokenNoConfig;
        QTest::addRow("no token, config without server: configuration") << "null" << kConfigNoServer << "config" << "" << 4567 << qint64(0) << "" << "" << noTokenNoConfig;
        // The value is valid JSON of the wrong kind. It counts as no token, not as a failed read,
        // so nothing goes to the console.
        QTest::addRow("token not an object is absent") << "[1,2]" << kStoredConfig << "login" << "cfg.host" << 5000 << qint64(7) << "Loja Cfg" << "cu" << none;
        QTest::addRow("command failed, config") << "FAIL" << kStoredConfig << "login" << "cfg.host" << 5000 << qint64(7) << "Loja Cfg" << "cu" << tokenError;
        // Same settings as the "no token, no config" row, but the failure ends on the login with
        // empty parameters instead of the configuration screen.
        QTest::addRow("command failed, no config: manual login") << "FAIL" << QString() << "login" << "" << 4567 << qint64(0) << "" << "" << tokenError;
    }
    void startupDecisions()
    {
        QFETCH(QString, token);
        QFETCH(QString, stored);
        QFETCH(QString, screen);
        QFETCH(QString, connHost);
        QFETCH(int, connPort);
        QFETCH(qint64, connCodemp);
        QFETCH(QString, connEmpresa);
        QFETCH(QString, connDBUser);
        QFETCH(QStringList, console);

        ScreenFixture f;
        // Written before build(), so the context finds the configuration from the start.
        if (!stored.isEmpty())
            f.settings->setValue(QStringLiteral("tarvio-config"), stored);
        f.bridge.script = [token](const QString& command, const json&) -> json {
            if (command == QLatin1String("read_token_file")) {
                if (token == QLatin1String("FAIL"))
                    throw client::HostError(QStringLiteral("Erro ao ler arquivo token: Permission denied (os error 13)"));
                // The text "null" parses to a JSON null, which is how the bridge says that there
                // is no token file.
                return json::parse(token.toStdString());
            }
            return nullptr;
        };
        f.build();
        auto& shell = f.context->shell();
        // Building the context does not start the shell; until start() runs it shows the splash
        // and reports that it is starting.
        QCOMPARE(shell.screen(), QStringLiteral("splash"));
        QVERIFY(shell.starting());

        runStart(f);

        QVERIFY(!shell.starting());
        QCOMPARE(shell.screen(), screen);
        auto& s = f.context->session();
        QCOMPARE(s.connHost(), connHost);
        QCOMPARE(s.connPort(), connPort);
        QCOMPARE(s.connCodemp(), connCodemp);
        QCOMPARE(s.connEmpresa(), connEmpresa);
        QCOMPARE(s.connDBUser(), connDBUser);
        // Compares the whole list, so an extra console line fails the row as well as a missing
        // one.
        QCOMPARE(f.console, console);
        // The shell never connects by itself.
        QCOMPARE(f.bridge.sequence(), QStringList{"read_token_file"});
    }

    // The second start() must still return a task that ends, or waitFor would hang, but it must
    // not read the token file again.
    void startRunsOnce()
    {
        ScreenFixture f;
        f.build();
        runStart(f);
        runStart(f);
        QCOMPARE(f.bridge.callsOf("read_token_file").size(), 1);
    }

    // Back from the configuration screen: a configuration saved there (read afresh) replaces the
    // session's connection parameters, except that a token file in effect keeps winning; left without
    // saving, the parameters in effect before come back, whatever is stored.
    void backFromConfiguration_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("storedAtStart");
        QTest::addColumn<QString>("savedOnScreen");
        QTest::addColumn<QString>("connHost");
        QTest::addColumn<qint64>("connCodemp");
        const QString full = R"({"host":"tok.host","port":4600,"codemp":3,"empresa":"Loja Tok","dbuser":"tu","dbname":"tn"})";
        const QString none;
        QTest::addRow("token start, config saved: token kept") << full << none << kStoredConfig << "tok.host" << qint64(3);
        QTest::addRow("token start, nothing saved: token kept") << full << none << none << "tok.host" << qint64(3);
        QTest::addRow("token start, config stored, nothing saved: token kept") << full << kStoredConfig << none << "tok.host" << qint64(3);
        QTest::addRow("no token, nothing saved: manual login") << "null" << none << none << "" << qint64(0);
        // The stored configuration was already applied at start-up (cfg.host, 7), and coming back
        // without saving must restore it, not clear it.
        QTest::addRow("no token, config stored, nothing saved: config kept") << "null" << kStoredConfig << none << "cfg.host" << qint64(7);
        // Start-up leaves the host empty and codemp 0; the save on the screen then brings cfg.host
        // and 7 without a restart.
        QTest::addRow("no token, saved on the screen: applied at once") << "null" << none << kStoredConfig << "cfg.host" << qint64(7);
        // The saved text has codemp 1, yet the session keeps 0: without a server none of its
        // connection values is taken.
        QTest::addRow("saved config without server: nothing applied") << "null" << none << kConfigNoServer << "" << qint64(0);
    }
    void backFromConfiguration()
    {
        QFETCH(QString, token);
        QFETCH(QString, storedAtStart);
        QFETCH(QString, savedOnScreen);
        QFETCH(QString, connHost);
        QFETCH(qint64, connCodemp);
        ScreenFixture f;
        f.bridge.script = [token](const QString& command, const json&) -> json {
            return command == QLatin1String("read_token_file") ? json::parse(token.toStdString()) : json(nullptr);
        };
        if (!storedAtStart.isEmpty())
            f.settings->setValue(QStringLiteral("tarvio-config"), storedAtStart);
        f.build();
        runStart(f);
        auto& shell = f.context->shell();
        shell.openConfig();
        QCOMPARE(shell.screen(), QStringLiteral("config"));
        if (!savedOnScreen.isEmpty()) {
            // The new text goes into the settings first, load() reads it into the configuration,
            // and setConfig() with that same map stands for the save. Without load() the map would
            // still hold the old values.
            f.settings->setValue(QStringLiteral("tarvio-config"), savedOnScreen);
            f.context->config().load(); // as if the configuration screen had saved it
            const auto map = f.context->config().configMap();
            f.context->config().setConfig(map);
        }
        // Created after openConfig(), so the one signal counted is the closing.
        QSignalSpy configOpen(&shell, &screens::AppShell::configOpenChanged);
        shell.backFromConfig();
        QCOMPARE(configOpen.count(), 1);
        QVERIFY(!shell.configOpen());
        // Nobody is logged in here, so closing the configuration always falls back to the login.
        QCOMPARE(shell.screen(), QStringLiteral("login"));
        QCOMPARE(f.context->session().connHost(), connHost);
        QCOMPARE(f.context->session().connCodemp(), connCodemp);
    }

    // Routing, first match wins, and the banner only over the sale layouts.
    void routing_data()
    {
        // The columns up to configOpen are the state set up by routing(); the rest is what the
        // shell must answer. A `next` screen is expected only while the login or the register
        // selection is shown.
        QTest::addColumn<bool>("authenticated");
        QTest::addColumn<bool>("caixa");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("configOpen");
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("banner");
        QTest::addColumn<QString>("next"); // the screen compiled ahead; empty: none
        QTest::addRow("not logged in") << false << false << "PDVTouch" << false << "login" << false << "caixa";
        QTest::addRow("logged in, no register") << true << false << "PDVTouch" << false << "caixa" << false << "touch";
        QTest::addRow("no register, slips") << true << false << "FichaConsumo" << false << "caixa" << false << "ficha";
        QTest::addRow("register chosen, touch") << true << true << "PDVTouch" << false << "touch" << true << "";
        QTest::addRow("register chosen, slips") << true << true << "FichaConsumo" << false << "ficha" << true << "";
        // A layout name the shell does not know must not leave the operator without a screen.
        QTest::addRow("unknown layout is touch") << true << true << "Outro" << false << "touch" << true << "";
        // The operator is logged in with a register and the connection is lost, yet the open
        // configuration wins the route and hides the banner.
        QTest::addRow("configuration over everything") << true << true << "PDVTouch" << true << "config" << false << "";
    }
    void routing()
    {
        QFETCH(bool, authenticated);
        QFETCH(bool, caixa);
        QFETCH(QString, layout);
        QFETCH(bool, configOpen);
        QFETCH(QString, screen);
        QFETCH(bool, banner);
        QFETCH(QString, next);
        ScreenFixture f;
        // Without a token or a stored configuration start-up would end on the configuration
        // screen, and the login row could not hold.
        withToken(f);
        f.build();
        runStart(f);
        auto& s = f.context->session();
        auto& shell = f.context->shell();
        // Changes one key in a copy of the current map, so the other settings keep their values.
        QVariantMap config = f.context->config().configMap();
        config.insert(QStringLiteral("layoutPDV"), layout);
        f.context->config().setConfig(config);
        if (authenticated)
            s.setAuth(QStringLiteral("tok"), QStringLiteral("Loja"), QStringLiteral("Ana"), 5);
        if (caixa)
            s.setCaixa(client::CaixaSelecionado{1, true, 10, QStringLiteral("Caixa 1")});
        if (configOpen)
            shell.openConfig();
        // Set up after the routing steps, so it counts only what the lost connection causes. The
        // signal is expected even in rows where the banner stays hidden, so a listener must read
        // bannerVisible() and not take the signal as "shown".
        QSignalSpy bannerSpy(&shell, &screens::AppShell::bannerChanged);
        s.setConnectionLost(true, false);
        QCOMPARE(shell.screen(), screen);
        QVERIFY(bannerSpy.count() >= 1);
        QCOMPARE(shell.bannerVisible(), banner);
        // A screen whose QML is in the module is served from it; others get the plain page.
        const QUrl url = shell.screenUrl();
        QVERIFY(url.toString().startsWith(QStringLiteral("qrc:/Tarvio/")));
        // An empty `next` stands for an empty URL; urlFor() is not asked for a screen without a
        // name.
        QCOMPARE(shell.nextScreenUrl(), next.isEmpty() ? QUrl() : screens::AppShell::urlFor(next));
    }

    void bannerTexts_data()
    {
        QTest::addColumn<bool>("reconnecting");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour");
        // The symbol and the two spaces after it belong to the text and are compared exactly. The
        // colour is compared in the #rrggbb form of QColor::name().
        QTest::addRow("attempt running") << true << QStringLiteral("⟳  Reconectando ao servidor Movira...") << "#b45309";
        QTest::addRow("lost, waiting") << false << QStringLiteral("⚠  Conexão com o servidor perdida. Aguardando reconexão...") << "#991b1b";
    }
    void bannerTexts()
    {
        QFETCH(bool, reconnecting);
        QFETCH(QString, text);
        QFETCH(QString, colour);
        // No one is logged in, so this checks the text and colour by themselves; whether the
        // banner is visible is the matter of routing().
        ScreenFixture f;
        f.build();
        runStart(f);
        // The client's status listener feeds the session's flags.
        f.context->server().notifyStatus(true, reconnecting);
        QVERIFY(f.context->session().connectionLost());
        QCOMPARE(f.context->session().isReconnecting(), reconnecting);
        QCOMPARE(f.context->shell().bannerText(), text);
        QCOMPARE(f.context->shell().bannerColor().name(), colour);
        // The first flag false means that the connection is back, and it clears the lost state.
        f.context->server().notifyStatus(false, false);
        QVERIFY(!f.context->session().connectionLost());
    }

    // An expired session: a 10 s warning, the operator logged out, the connection kept.
    void sessionExpired()
    {
        ScreenFixture f;
        withToken(f);
        f.build();
        runStart(f);
        auto& s = f.context->session();
        s.setAuth(QStringLiteral("tok"), QStringLiteral("Loja"), QStringLiteral("Ana"), 5);
        s.setCaixa(client::CaixaSelecionado{1, true, 10, QStringLiteral("Caixa 1")});
        // Taken after the set-up, so an equal count at the end proves that the expiry made no host
        // call of its own.
        const qsizetype callsBefore = f.bridge.calls.size();
        f.context->server().notifySessionExpired();
        QVERIFY(!s.isAuthenticated());
        // The register goes together with the login, or the next operator would land on the sale
        // screen with the register of the previous one.
        QVERIFY(!s.caixa());
        QCOMPARE(f.context->shell().screen(), QStringLiteral("login"));
        const auto& entries = f.context->notifications().entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().kind, client::Notifications::Kind::Warning);
        QCOMPARE(entries.first().text, QStringLiteral("Sessão PDV expirada. Reconecte o terminal."));
        QCOMPARE(entries.first().durationMs, 10000);
        QCOMPARE(f.bridge.calls.size(), callsBefore); // no disconnect
        // Each further expiry repeats the warning.
        f.context->server().notifySessionExpired();
        // The operator is already logged out by now, and the warning is still added as a second
        // entry instead of being merged with the first.
        QCOMPARE(f.context->notifications().entries().size(), 2);
    }

    // Leaving: logout, then disconnect; the connection parameters stay.
    void leave()
    {
        ScreenFixture f;
        f.bridge.script = [](const QString& command, const json&) -> json {
            if (command == QLatin1String("read_token_file"))
                return json{{"host", "h"}, {"port", 4567}, {"codemp", 1}, {"empresa", "E"}, {"dbuser", "u"}, {"dbname", "d"}};
            return nullptr;
        };
        f.build();
        runStart(f);
        auto& s = f.context->session();
        s.setAuth(QStringLiteral("tok"), QStringLiteral("E"), QStringLiteral("Ana"), 5);
        s.setCaixa(client::CaixaSelecionado{1, true, 10, QStringLiteral("Caixa 1")});
        // Checks the starting point: without it, the login screen at the end could just mean that
        // the sale screen was never reached.
        QCOMPARE(f.context->shell().screen(), QStringLiteral("touch"));
        f.context->shell().leave();
        QVERIFY(!s.isAuthenticated());
        QVERIFY(!s.caixa());
        // The bridge records a call before it answers, so disconnect_server is in the list as soon
        // as leave() has issued it. Being last, it is followed by no further host call.
        QCOMPARE(f.bridge.sequence().last(), QStringLiteral("disconnect_server"));
        // The host from the token survives leaving, so the next login needs no new start-up.
        QCOMPARE(s.connHost(), QStringLiteral("h"));
        QCOMPARE(f.context->shell().screen(), QStringLiteral("login"));
    }

    // The theme follows the configuration at once; empty or missing is dark.
    void themeFollowsConfiguration_data()
    {
        // A QVariant rather than a text column, because an invalid QVariant stands for a missing
        // key, which an empty string could not tell apart from an empty theme.
        QTest::addColumn<QVariant>("theme");
        QTest::addColumn<QString>("applied");
        QTest::addColumn<QString>("bgBase");
        QTest::addRow("light") << QVariant("light") << "light" << "#eef0f6";
        QTest::addRow("midnight") << QVariant("midnight") << "midnight" << "#000000";
        QTest::addRow("empty is dark") << QVariant("") << "dark" << "#0d0d14";
        QTest::addRow("missing is dark") << QVariant() << "dark" << "#0d0d14";
    }
    void themeFollowsConfiguration()
    {
        QFETCH(QVariant, theme);
        QFETCH(QString, applied);
        QFETCH(QString, bgBase);
        ScreenFixture f;
        f.build();
        QVariantMap config = f.context->config().configMap();
        // Dark is the fallback, so the dark rows start from light; otherwise they would pass even
        // if the change were ignored.
        config.insert(QStringLiteral("theme"), QStringLiteral("light"));
        f.context->config().setConfig(config); // start from another theme
        if (theme.isValid())
            config.insert(QStringLiteral("theme"), theme);
        else
            config.remove(QStringLiteral("theme"));
        f.context->config().setConfig(config);
        // The name goes through effectiveName(), so the check is on the theme in effect and not on
        // how an empty name is stored. The colour below proves that the palette changed too.
        QCOMPARE(screens::Theme::effectiveName(f.context->theme().name()), applied);
        QCOMPARE(f.context->theme().bgBase().name(), bgBase);
    }
};

// Provides main() with the application object that events and signals need. The class is declared
// with Q_OBJECT in a .cpp file, so the .moc include has to follow it.
QTEST_MAIN(TestAppShell)
#include "tst_appshell.moc"
