// The login screen's rules: initial texts, every submit step and message, the remembered user name.
#include "../shell/ScreenTestSupport.h"
#include "screens/login/LoginViewModel.h"

#include <QSignalSpy>
#include <QTest>

using namespace tarvio;
using namespace tarvio::testing;
using client::json;
using screens::LoginViewModel;

namespace {

// Runs the login view model against a scripted host bridge, with no server or window. loginServer
// answers the bridge's commands according to a mode string, and the data tables pair each mode
// with the typed texts and the expected outcome. A submission goes through connect_server and then
// auth.login, and the tests compare the recorded command order, the exact parameters, the error
// text, the session and the stored user name. Context must be set on the view model before texts
// are typed, since that is when it takes its initial ones.
struct Preset {
    QString host;
    int port = 4567;
    qint64 codemp = 0;
    QString empresa;
    QString dbuser;
    QString dbname;
};

// A server that accepts "ana"/"1234" and refuses everything else, or follows `mode`.
json loginServer(const QString& mode, const QString& command, const json& args)
{
    // Connecting is a command of its own, so a failure here comes before any login is sent.
    // Success has no content, hence the null reply.
    if (command == QLatin1String("connect_server")) {
        if (mode == QLatin1String("connect-fails"))
            throw client::HostError(QStringLiteral("Erro ao conectar em h:4567: Connection refused (os error 111)"));
        return nullptr;
    }
    // Other commands, disconnect_server among them, get a null reply whatever the mode.
    if (command != QLatin1String("send_command"))
        return nullptr;
    // This and the next mode throw instead of replying: the command itself failed, which the view
    // model handles differently from a reply that refuses the user.
    if (mode == QLatin1String("command-fails"))
        throw client::HostError(QStringLiteral("Erro ao parsear resposta JSON: syntax error"));
    if (mode == QLatin1String("fails-no-text"))
        throw client::HostError(QString());
    // The parameters travel as JSON text inside the JSON arguments, so they need a second parse.
    const json params = json::parse(args["params"].get<std::string>());
    // This reply and the next are chosen before the credentials are looked at, so even
    // "ana"/"1234" gets them.
    if (mode == QLatin1String("refuse-no-message"))
        return json{{"status", "error"}};
    if (mode == QLatin1String("no-status"))
        return json{{"message", "sem status"}};
    if (params["login"] != "ana" || params["senha"] != "1234")
        return json{{"status", "error"}, {"message", "Senha incorreta"}};
    // From here on the credentials were right; the modes differ only in how much the success reply
    // carries. This one has no data at all: no token, user or company.
    if (mode == QLatin1String("bare-ok"))
        return json{{"status", "success"}};
    if (mode == QLatin1String("server-company"))
        return json{{"status", "ok"}, {"data", {{"token", "T1"}, {"usuario", {{"cod", 9}, {"nome", "Ana Souza"}}}, {"empresa", {{"nome", "Empresa do Servidor"}}}}}};
    return json{{"status", "ok"}, {"data", {{"token", "T1"}, {"usuario", {{"cod", 9}, {"nome", "Ana Souza"}}}}}};
}

} // namespace

// Each test builds its own ScreenFixture where it needs a session, so no state passes from one row
// to the next.
class TestLoginViewModel : public QObject {
    Q_OBJECT

    static void setPreset(client::SessionStore& s, const Preset& p)
    {
        s.setConnectionParams(p.host, p.port, p.codemp, p.empresa, p.dbuser, p.dbname);
    }

private Q_SLOTS:
    void leadingNumber_data()
    {
        QTest::addColumn<QString>("text");
        // An invalid QVariant stands for "no number", which keeps it apart from a real zero.
        QTest::addColumn<QVariant>("expected");
        QTest::addRow("digits") << "4567" << QVariant(qint64(4567));
        // Parsing stops at the first character that is not a digit: "4567x" gives 4567, while
        // "x45" gives nothing because no digit comes first.
        QTest::addRow("trailing letter") << "4567x" << QVariant(qint64(4567));
        QTest::addRow("leading blanks") << "  12" << QVariant(qint64(12));
        QTest::addRow("sign") << "-3" << QVariant(qint64(-3));
        QTest::addRow("empty") << "" << QVariant();
        QTest::addRow("letters first") << "x45" << QVariant();
        // Zero is a number here; refusing it as a port is left to submit.
        QTest::addRow("zero") << "0" << QVariant(qint64(0));
    }
    void leadingNumber()
    {
        QFETCH(QString, text);
        QFETCH(QVariant, expected);
        const auto n = LoginViewModel::leadingNumber(text);
        QCOMPARE(n.has_value(), expected.isValid());
        // The optional is read only when it holds a value; the comparison above has already failed
        // the row if one was expected and is absent.
        if (n)
            QCOMPARE(*n, expected.toLongLong());
    }

    void initialTexts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<qint64>("codemp");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("expected"); // servidor, porta, codemp, usuario
        QTest::addColumn<bool>("preset");
        // Unset parameters turn into texts: an empty host shows "localhost", port 0 shows "4567",
        // and company 0 shows an empty field rather than "0".
        QTest::addRow("nothing known") << "" << 0 << qint64(0) << "" << QStringList{"localhost", "4567", "", ""} << false;
        QTest::addRow("preset with last user") << "srv" << 4600 << qint64(2) << "ana" << QStringList{"srv", "4600", "2", "ana"} << true;
        // A host and a port alone do not make a preset; the company code must be known too.
        QTest::addRow("host without company is not preset") << "srv" << 4600 << qint64(0) << "" << QStringList{"srv", "4600", "", ""} << false;
    }
    void initialTexts()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(qint64, codemp);
        QFETCH(QString, stored);
        QFETCH(QStringList, expected);
        QFETCH(bool, preset);
        ScreenFixture f;
        // With no stored name the key is left absent rather than written empty, as on a first run.
        if (!stored.isEmpty())
            f.settings->setValue(LoginViewModel::kLastLoginKey, stored);
        f.build();
        f.context->session().setConnectionParams(host, port, codemp, QString());
        LoginViewModel vm;
        vm.setContext(f.context.get());
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE((QStringList{vm.servidor(), vm.porta(), vm.codemp(), vm.usuario()}), expected);
        QVERIFY(vm.senha().isEmpty());
        QCOMPARE(vm.preset(), preset);
        QCOMPARE(vm.showLastLoginHint(), !stored.isEmpty());
        // Changing the remembered name hides the hint: "ana" becomes "anax". In rows with nothing
        // stored the hint was already off and must stay off.
        vm.setUsuario(stored + QStringLiteral("x"));
        QVERIFY(!vm.showLastLoginHint());
    }

    // Each row: the session's parameters, what is typed, how the server behaves; then what is shown,
    // what was sent and what the session and settings hold.
    void submit_data()
    {
        QTest::addColumn<QStringList>("preset");    // host, port, codemp, empresa, dbuser, dbname; empty: none
        QTest::addColumn<QStringList>("typed");     // servidor, porta, codemp, empresa, usuario, senha
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("sequence");
        QTest::addColumn<QString>("loginParams");   // exact JSON text sent, or empty
        QTest::addColumn<bool>("authenticated");
        QTest::addColumn<QStringList>("session");   // empresa, usuario, connHost, connEmpresa
        QTest::addColumn<QString>("lastLogin");

        const QStringList full{"srv", "4600", "2", "Loja Preset", "dbu", "dbn"};
        const QStringList noDb{"srv", "4600", "2", "Loja Preset", "", ""};
        // Only dbuser is filled, to tell a half-given database from one that is missing
        // altogether.
        const QStringList halfDb{"srv", "4600", "2", "Loja Preset", "dbu", ""};
        const QStringList none;
        const QStringList ok{"connect_server", "auth.login"};
        // A refusal comes over an open connection, so the view model must close it; a thrown
        // command error ends with the shorter list above.
        const QStringList refused{"connect_server", "auth.login", "disconnect_server"};

        // Missing credentials stop the submission before any command goes out, hence the empty
        // sequence. The session keeps its preset connection, but no company or user is set.
        QTest::addRow("empty user") << full << QStringList{"", "", "", "", "", "1234"} << "" << "Informe usuário e senha"
                                    << QStringList{} << "" << false << QStringList{"", "", "srv", "Loja Preset"} << "";
        // The password is trimmed before the check, so three blanks count as none.
        QTest::addRow("blank password") << full << QStringList{"", "", "", "", "ana", "   "} << "" << "Informe usuário e senha"
                                        << QStringList{} << "" << false << QStringList{"", "", "srv", "Loja Preset"} << "";
        // The blanks around "  ana " and " 1234 " must be gone from the JSON that is sent, and
        // "ana" is the name stored as the last login.
        QTest::addRow("preset login, trimmed, db sent")
            << full << QStringList{"", "", "", "", "  ana ", " 1234 "} << "" << ""
            << ok << R"({"login":"ana","senha":"1234","empresa_cod":2,"dbuser":"dbu","dbname":"dbn"})" << true
            << QStringList{"Loja Preset", "Ana Souza", "srv", "Loja Preset"} << "ana";
        // The missing database fields are noticed only after connecting: the connection is opened
        // and closed again with no auth.login between.
        QTest::addRow("preset without db: incomplete token")
            << noDb << QStringList{"", "", "", "", "ana", "1234"} << "" << LoginViewModel::kIncompleteToken
            << QStringList{"connect_server", "disconnect_server"} << "" << false
            << QStringList{"", "", "srv", "Loja Preset"} << "";
        // Unlike the row above, one filled field is enough to go on, but the pair is then sent as
        // empty: "dbu" with "" becomes "" and "".
        QTest::addRow("only one db field: both sent empty")
            << halfDb << QStringList{"", "", "", "", "ana", "1234"} << "" << ""
            << ok << R"({"login":"ana","senha":"1234","empresa_cod":2,"dbuser":"","dbname":""})" << true
            << QStringList{"Loja Preset", "Ana Souza", "srv", "Loja Preset"} << "ana";
        QTest::addRow("manual, port with trailing letter")
            << none << QStringList{" 10.0.0.5 ", "4567x", "3", "", "ana", "1234"} << "" << ""
            << ok << R"({"login":"ana","senha":"1234","empresa_cod":3,"dbuser":"","dbname":""})" << true
            << QStringList{"10.0.0.5", "Ana Souza", "10.0.0.5", "10.0.0.5"} << "ana";
        // The order for a manual login's company name is typed text, then the server's, then the
        // host. This row has the first two and the typed one must win.
        QTest::addRow("manual, typed company wins over server's")
            << none << QStringList{"h", "4567", "3", "Minha Loja", "ana", "1234"} << "server-company" << ""
            << ok << R"({"login":"ana","senha":"1234","empresa_cod":3,"dbuser":"","dbname":""})" << true
            << QStringList{"Minha Loja", "Ana Souza", "h", "Minha Loja"} << "ana";
        QTest::addRow("manual, server's company when none typed")
            << none << QStringList{"h", "4567", "3", "", "ana", "1234"} << "server-company" << ""
            << ok << R"({"login":"ana","senha":"1234","empresa_cod":3,"dbuser":"","dbname":""})" << true
            << QStringList{"Empresa do Servidor", "Ana Souza", "h", "Empresa do Servidor"} << "ana";
        // A success without data still authenticates: the user name falls back to the typed "ana",
        // the token is empty and the user code is 0.
        QTest::addRow("bare success: typed name, empty token")
            << full << QStringList{"", "", "", "", "ana", "1234"} << "bare-ok" << ""
            << ok << R"({"login":"ana","senha":"1234","empresa_cod":2,"dbuser":"dbu","dbname":"dbn"})" << true
            << QStringList{"Loja Preset", "ana", "srv", "Loja Preset"} << "ana";
        // In this and the next five rows a bad connection field stops a manual login before
        // anything is sent, and the session's connection stays empty.
        QTest::addRow("empty port") << none << QStringList{"h", "", "3", "", "ana", "1234"} << "" << "Parâmetros de conexão inválidos"
                                    << QStringList{} << "" << false << QStringList{"", "", "", ""} << "";
        QTest::addRow("empty company code") << none << QStringList{"h", "4567", "", "", "ana", "1234"} << "" << "Parâmetros de conexão inválidos"
                                            << QStringList{} << "" << false << QStringList{"", "", "", ""} << "";
        QTest::addRow("zero port") << none << QStringList{"h", "0", "3", "", "ana", "1234"} << "" << "Parâmetros de conexão inválidos"
                                   << QStringList{} << "" << false << QStringList{"", "", "", ""} << "";
        // A TCP port ends at 65535, so 70000 parses as a number but must still be refused.
        QTest::addRow("port out of range") << none << QStringList{"h", "70000", "3", "", "ana", "1234"} << "" << "Parâmetros de conexão inválidos"
                                           << QStringList{} << "" << false << QStringList{"", "", "", ""} << "";
        // "-1" parses too, as the leading sign is accepted, so the company code needs its own
        // range check.
        QTest::addRow("negative company code") << none << QStringList{"h", "4567", "-1", "", "ana", "1234"} << "" << "Parâmetros de conexão inválidos"
                                               << QStringList{} << "" << false << QStringList{"", "", "", ""} << "";
        QTest::addRow("blank server") << none << QStringList{"  ", "4567", "3", "", "ana", "1234"} << "" << "Parâmetros de conexão inválidos"
                                      << QStringList{} << "" << false << QStringList{"", "", "", ""} << "";
        QTest::addRow("refused with message") << full << QStringList{"", "", "", "", "ana", "errada"} << "" << "Senha incorreta"
                                              << refused << R"({"login":"ana","senha":"errada","empresa_cod":2,"dbuser":"dbu","dbname":"dbn"})"
                                              << false << QStringList{"", "", "srv", "Loja Preset"} << "";
        QTest::addRow("refused without message") << full << QStringList{"", "", "", "", "ana", "1234"} << "refuse-no-message" << "Usuário ou senha inválidos"
                                                 << refused << R"({"login":"ana","senha":"1234","empresa_cod":2,"dbuser":"dbu","dbname":"dbn"})"
                                                 << false << QStringList{"", "", "srv", "Loja Preset"} << "";
        // A reply counts as success only through its status; without one it is a refusal, and its
        // message is shown as the error.
        QTest::addRow("reply without status") << full << QStringList{"", "", "", "", "ana", "1234"} << "no-status" << "sem status"
                                              << refused << R"({"login":"ana","senha":"1234","empresa_cod":2,"dbuser":"dbu","dbname":"dbn"})"
                                              << false << QStringList{"", "", "srv", "Loja Preset"} << "";
        // The host's error text is shown unchanged. Nothing was opened, so no disconnect_server
        // may follow.
        QTest::addRow("connection fails: host text, no disconnect")
            << full << QStringList{"", "", "", "", "ana", "1234"} << "connect-fails"
            << "Erro ao conectar em h:4567: Connection refused (os error 111)"
            << QStringList{"connect_server"} << "" << false << QStringList{"", "", "srv", "Loja Preset"} << "";
        QTest::addRow("command fails: its text")
            << full << QStringList{"", "", "", "", "ana", "1234"} << "command-fails" << "Erro ao parsear resposta JSON: syntax error"
            << ok << R"({"login":"ana","senha":"1234","empresa_cod":2,"dbuser":"dbu","dbname":"dbn"})" << false
            << QStringList{"", "", "srv", "Loja Preset"} << "";
        // An exception with an empty text would leave the user with no explanation, so the view
        // model puts its default message in its place.
        QTest::addRow("failure without text: default")
            << full << QStringList{"", "", "", "", "ana", "1234"} << "fails-no-text" << "Erro ao conectar ao servidor"
            << ok << R"({"login":"ana","senha":"1234","empresa_cod":2,"dbuser":"dbu","dbname":"dbn"})" << false
            << QStringList{"", "", "srv", "Loja Preset"} << "";
    }
    void submit()
    {
        QFETCH(QStringList, preset);
        QFETCH(QStringList, typed);
        QFETCH(QString, mode);
        QFETCH(QString, error);
        QFETCH(QStringList, sequence);
        QFETCH(QString, loginParams);
        QFETCH(bool, authenticated);
        QFETCH(QStringList, session);
        QFETCH(QString, lastLogin);

        ScreenFixture f;
        f.bridge.script = [mode](const QString& command, const json& args) { return loginServer(mode, command, args); };
        f.build();
        auto& s = f.context->session();
        // Without a preset the session is left untouched, which is why the rejected manual rows
        // expect an empty connHost.
        if (!preset.isEmpty())
            s.setConnectionParams(preset.at(0), preset.at(1).toInt(), preset.at(2).toLongLong(), preset.at(3), preset.at(4), preset.at(5));
        LoginViewModel vm;
        vm.setContext(f.context.get());
        // The first four typed texts apply only to a manual login. Preset rows leave them blank,
        // and writing those blanks would overwrite the texts taken from the session.
        if (preset.isEmpty()) {
            vm.setServidor(typed.at(0));
            vm.setPorta(typed.at(1));
            vm.setCodemp(typed.at(2));
            vm.setEmpresa(typed.at(3));
        }
        vm.setUsuario(typed.at(4));
        vm.setSenha(typed.at(5));
        // Created after the texts are set, so it records only the changes that submit causes.
        QSignalSpy busy(&vm, &LoginViewModel::busyChanged);

        auto task = vm.submit();
        // Runs the event loop until the coroutine ends, so the checks below see the final state.
        QCoro::waitFor(task);

        QCOMPARE(vm.error(), error);
        QCOMPARE(f.bridge.sequence(), sequence);
        const auto logins = f.bridge.callsOf(QStringLiteral("auth.login"));
        // Compared as text, not as parsed JSON, so the order of the keys and the empty database
        // fields are checked too. When no login was sent, the expected text is empty.
        QCOMPARE(logins.isEmpty() ? QString() : QString::fromStdString(logins.first().args["params"].get<std::string>()), loginParams);
        QCOMPARE(s.isAuthenticated(), authenticated);
        QCOMPARE((QStringList{s.empresa(), s.usuario(), s.connHost(), s.connEmpresa()}), session);
        QCOMPARE(f.settings->value(LoginViewModel::kLastLoginKey).value_or(QString()), lastLogin);
        // Busy was set once a request went out; it stays set only after a successful login.
        QCOMPARE(vm.busy(), authenticated);
        // A submission stopped by its own checks must not touch busy even briefly; one that sends
        // a command must signal the change.
        QCOMPARE(busy.isEmpty(), sequence.isEmpty());
        if (authenticated) {
            // Session and server client each hold the token and must agree, also when it is empty
            // after a bare success.
            QCOMPARE(s.token(), f.context->server().token());
            QCOMPARE(s.usuarioCod(), mode == QLatin1String("bare-ok") ? qint64(0) : qint64(9));
        }
        // The typed texts are kept across a failed attempt, the password included.
        QCOMPARE(vm.senha(), typed.at(5));
    }

    // A manual login keeps the parameters: the next login on the same run asks only user and password.
    void manualLoginMakesNextOnePreset()
    {
        ScreenFixture f;
        f.bridge.script = [](const QString& command, const json& args) { return loginServer(QString(), command, args); };
        f.build();
        auto& s = f.context->session();
        {
            LoginViewModel vm;
            vm.setContext(f.context.get());
            QVERIFY(!vm.preset());
            // The port is not typed, so the initial "4567" is used; it shows up again in hostLine
            // below.
            vm.setServidor(QStringLiteral("h"));
            vm.setCodemp(QStringLiteral("3"));
            vm.setUsuario(QStringLiteral("ana"));
            vm.setSenha(QStringLiteral("1234"));
            auto task = vm.submit();
            QCoro::waitFor(task);
            QVERIFY(s.isAuthenticated());
        }
        // Leaving ends the login but must keep the connection parameters and the stored user name,
        // which the new view model reads.
        f.context->shell().leave();
        LoginViewModel next;
        next.setContext(f.context.get());
        QVERIFY(next.preset());
        QCOMPARE(next.hostLine(), QStringLiteral("h:4567"));
        QCOMPARE(next.usuario(), QStringLiteral("ana"));
        QVERIFY(next.showLastLoginHint());
    }

    // While a submission waits, busy is set and a second submission is ignored.
    void busyWhileWaiting()
    {
        ScreenFixture f;
        f.bridge.script = [](const QString& command, const json& args) { return loginServer(QString(), command, args); };
        f.build();
        // The database values are needed: a preset without both would end in the incomplete token
        // error and never authenticate.
        f.context->session().setConnectionParams(QStringLiteral("h"), 4567, 1, QStringLiteral("E"), QStringLiteral("u"), QStringLiteral("d"));
        LoginViewModel vm;
        vm.setContext(f.context.get());
        vm.setUsuario(QStringLiteral("ana"));
        vm.setSenha(QStringLiteral("1234"));
        // Held replies keep the first submission waiting at connect_server, so its busy state can
        // be observed.
        f.bridge.hold = true;
        // entrar starts the submission and returns without waiting for it, unlike the awaited
        // submit in the other tests.
        vm.entrar();
        QVERIFY(vm.busy());
        vm.entrar();
        // One call means the second entrar sent nothing; the single entry is the first
        // submission's connect_server.
        QCOMPARE(f.bridge.calls.size(), 1);
        // Holding is switched off before the release, since the resumed submission sends
        // auth.login next and that must be answered as well.
        f.bridge.hold = false;
        f.bridge.release();
        QTRY_VERIFY(f.context->session().isAuthenticated());
    }
};

QTEST_MAIN(TestLoginViewModel)
#include "tst_loginviewmodel.moc"
