// Pictures of the shell, login and cash register selection in every state, in all three themes.
#include "ShotKit.h"

#include "client/SessionStore.h"
#include "screens/shell/AppShell.h"

using namespace tarvio;
using namespace tarvio::testing;
using client::json;

namespace {

// Its codemp is not 0 and its empresa is not empty, so start-up takes the token as complete and
// lands on the login screen instead of the configuration.
const json kToken = {{"host", "127.0.0.1"}, {"port", 4567}, {"codemp", 1}, {"empresa", "Mercadinho Boa Vista"},
                     {"dbuser", "movira"}, {"dbname", "demo"}};
// Mixes numbers, null and 0 in codctrlcx_aberto so that one picture shows rows of each kind. The
// caixa-list shot waits for an item named caixa_6, so keep the sixth entry in step with it.
const json kCaixas = json::array({
    {{"cod", 1}, {"nome", "Caixa Frente"}, {"codctrlcx_aberto", 101}},
    {{"cod", 2}, {"nome", "Caixa Balcão"}, {"codctrlcx_aberto", 102}},
    {{"cod", 3}, {"nome", "Caixa Fundos"}, {"codctrlcx_aberto", nullptr}},
    {{"cod", 4}, {"nome", "Caixa Bar"}, {"codctrlcx_aberto", 0}},
    {{"cod", 5}, {"nome", "Caixa Delivery"}, {"codctrlcx_aberto", 105}},
    {{"cod", 6}, {"nome", "Caixa Conveniência"}, {"codctrlcx_aberto", nullptr}},
});

// The bridge: a token file (or none), and the reply to caixa.listar.
void script(ScreenFixture& f, bool token, json listar, bool connectFails = false)
{
    // Captures by value: the bridge keeps this function and calls it long after script() has
    // returned.
    f.bridge.script = [token, listar, connectFails](const QString& command, const json& args) -> json {
        if (command == QLatin1String("read_token_file"))
            return token ? kToken : json(nullptr);
        // Thrown inside the bridge's coroutine, so it surfaces where the caller awaits the
        // connection.
        if (command == QLatin1String("connect_server") && connectFails)
            throw client::HostError(QStringLiteral("Erro ao conectar em localhost:4567: Connection refused (os error 111)"));
        // The command name is tested first because only send_command is sure to carry
        // args["command"]; indexing a const json by a missing key is undefined.
        if (command == QLatin1String("send_command") && args["command"] == "caixa.listar") {
            return listar;
        }
        return json{{"status", "ok"}, {"data", json::object()}};
    };
}

// Logged in (as after the login screen), with the server client connected.
void loggedIn(ScreenFixture& f)
{
    // While `hold` is set a connect would wait for release(), and waitFor would never return. A
    // shot that holds its answers must therefore connect beforehand, as caixa-loading does.
    if (!f.context->server().isConnected() && !f.bridge.hold)
        QCoro::waitFor(f.context->server().connect(QStringLiteral("127.0.0.1"), 4567));
    // Authenticated with no register chosen, the shell routes to the cash register selection.
    f.context->session().setAuth(QStringLiteral("T"), QStringLiteral("Mercadinho Boa Vista"), QStringLiteral("Ana Souza"), 4);
}

bool on(ScreenFixture& f, const char* screen) { return f.context->shell().screen() == QLatin1String(screen); }

} // namespace

int main(int argc, char** argv)
{
    // The kit owns the QGuiApplication, so it has to exist before the first shot and outlive the
    // last one.
    ShotKit kit(argc, argv);

    // With `hold` set before the context is built, read_token_file gets no answer, start-up cannot
    // finish and the shell stays on the splash.
    kit.shoot(QStringLiteral("splash"), {
        .prepare = [](ScreenFixture& f) { script(f, true, nullptr); f.bridge.hold = true; },
        .act = {},
        .ready = [](ScreenFixture& f, ShotWindow&) { return on(f, "splash"); },
    });

    kit.shoot(QStringLiteral("login-preset"), {
        .prepare = [](ScreenFixture& f) {
            script(f, true, nullptr);
            f.settings->setValue(QStringLiteral("pdv_last_login"), QStringLiteral("caixa"));
        },
        .act = {},
        .ready = [](ScreenFixture& f, ShotWindow& w) { return on(f, "login") && w.find(QStringLiteral("entrarButton")); },
    });

    // Without a token or a stored configuration the shell opens the configuration screen first;
    // going back from it gives the login with empty connection fields to type in.
    kit.shoot(QStringLiteral("login-manual-error"), {
        .prepare = [](ScreenFixture& f) { script(f, false, nullptr, true); },
        .act = [](ScreenFixture& f, ShotWindow& w) {
            // The result is ignored on purpose of simplicity: after a timeout the steps go on, and
            // `ready` then decides whether the shot counts as failed.
            ShotKit::waitFor([&] { return on(f, "config"); });
            f.context->shell().backFromConfig();
            // type() silently does nothing when the input is not found, so the login screen must
            // be there before the first text.
            ShotKit::waitFor([&] { return w.find(QStringLiteral("codempInput")) != nullptr; });
            w.type(QStringLiteral("codempInput"), QStringLiteral("1"));
            w.type(QStringLiteral("empresaInput"), QStringLiteral("Mercadinho Boa Vista"));
            w.type(QStringLiteral("usuarioInput"), QStringLiteral("caixa"));
            w.type(QStringLiteral("senhaInput"), QStringLiteral("1234"));
            w.click(w.find(QStringLiteral("entrarButton")));
        },
        .ready = [](ScreenFixture&, ShotWindow& w) {
            // The item can exist with an empty text, so finding it is not enough.
            auto* error = w.find(QStringLiteral("loginError"));
            return error && !error->property("text").toString().isEmpty();
        },
    });

    kit.shoot(QStringLiteral("caixa-loading"), {
        .prepare = [](ScreenFixture& f) { script(f, true, json{{"status", "ok"}, {"data", {{"items", kCaixas}}}}); },
        .act = [](ScreenFixture& f, ShotWindow&) {
            ShotKit::waitFor([&] { return on(f, "login"); });
            // Connects while the bridge still answers; from the next line on each new call stays
            // pending, caixa.listar included.
            QCoro::waitFor(f.context->server().connect(QStringLiteral("127.0.0.1"), 4567));
            f.bridge.hold = true; // the list never arrives
            loggedIn(f);
        },
        .ready = [](ScreenFixture& f, ShotWindow& w) { return on(f, "caixa") && w.find(QStringLiteral("loadingText")); },
    });

    // The reply has status "ok" but no items, and the picture waits for the error text that an
    // empty list brings up.
    kit.shoot(QStringLiteral("caixa-error"), {
        .prepare = [](ScreenFixture& f) { script(f, true, json{{"status", "ok"}, {"data", {{"items", json::array()}}}}); },
        .act = [](ScreenFixture& f, ShotWindow&) {
            ShotKit::waitFor([&] { return on(f, "login"); });
            loggedIn(f);
        },
        .ready = [](ScreenFixture& f, ShotWindow& w) {
            auto* error = w.find(QStringLiteral("caixaError"));
            return on(f, "caixa") && error && error->isVisible();
        },
    });

    kit.shoot(QStringLiteral("caixa-list"), {
        .prepare = [](ScreenFixture& f) {
            script(f, true, json{{"status", "ok"}, {"data", {{"items", kCaixas}}}});
            // Stored as text before the context exists; "2" is the cod of Caixa Balcão.
            f.settings->setValue(QStringLiteral("pdv_last_caixa_cod"), QStringLiteral("2"));
        },
        .act = [](ScreenFixture& f, ShotWindow&) {
            ShotKit::waitFor([&] { return on(f, "login"); });
            loggedIn(f);
        },
        .ready = [](ScreenFixture& f, ShotWindow& w) {
            auto* list = w.find(QStringLiteral("caixaList"));
            return on(f, "caixa") && list && list->isVisible() && w.find(QStringLiteral("caixa_6"));
        },
    });

    for (const bool reconnecting : {true, false}) {
        kit.shoot(reconnecting ? QStringLiteral("banner-reconnecting") : QStringLiteral("banner-lost"), {
            .prepare = [](ScreenFixture& f) { script(f, true, nullptr); },
            .act = [reconnecting](ScreenFixture& f, ShotWindow&) {
                ShotKit::waitFor([&] { return on(f, "login"); });
                loggedIn(f);
                // The banner shows only over the sale layouts, so a register must be chosen before
                // the connection is marked as lost.
                f.context->session().setCaixa(client::CaixaSelecionado{1, true, 101, QStringLiteral("Caixa Frente")});
                f.context->session().setConnectionLost(true, reconnecting);
            },
            .ready = [](ScreenFixture& f, ShotWindow& w) {
                auto* banner = w.find(QStringLiteral("connectionBanner"));
                return f.context->shell().bannerVisible() && banner && banner->isVisible();
            },
        });
    }

    // A failed picture does not stop the others; it only turns the exit code into 1.
    return kit.finish();
}
