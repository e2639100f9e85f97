// Pictures of the configuration screen for review: browser mode, started from a token file, raw printing
// with the printer list open, and a test voucher's result (sent, and refused by the spooler), in each theme.
#include "screens/config/ConfigurationViewModel.h"
#include "tests/screens/shell/ShotKit.h"

#include <QQmlProperty>

using namespace tarvio;
using namespace tarvio::testing;
using client::json;

namespace {

// This is the station's stored configuration in the store's own form: the config itself sits under
// "state" beside the hasConfig flag. Its theme is fixed to dark, so open() has to overwrite that
// value for the other themes.
const QString kStored = QStringLiteral(
    R"({"state":{"config":{"servidor":"192.168.1.10","porta":4567,"codemp":1,"empresa":"Mercadinho Boa Vista","dbuser":"cli_movira_01","dbname":"cli_movira_01","layoutPDV":"PDVTouch","theme":"dark"},"hasConfig":true},"version":0})");

// Writes to the settings and the bridge script and leaves f.context alone, so it can serve as the
// prepare step. The two flags are independent: escPos stores a thermal printer, and printFails
// makes the raw print command throw. A shot that adds settings or wraps the script must do so
// after this call, because the script is replaced here.
void station(ScreenFixture& f, bool escPos, bool printFails)
{
    f.settings->setValue(client::ConfigStore::kKey, kStored);
    f.settings->setValue(QStringLiteral("tarvio-print-config"),
                         QStringLiteral(R"({"largura":"80mm","cab1":"Rua das Flores, 123 — Centro","cab2":"Tel: (65) 9 9999-9999","autoVale":true,"autoCupom":false})"));
    if (escPos)
        f.settings->setValue(QStringLiteral("tarvio-thermal-config"),
                             QStringLiteral(R"({"model":"bematech4200","printerName":"Termica_Balcao","corteParcial":true})"));
    // printFails is captured by value because the script is still called long after station() has
    // returned.
    f.bridge.script = [printFails](const QString& command, const json&) -> json {
        // These three names are what the printer list shot waits for by count; change the number
        // here and its ready check must follow.
        if (command == QLatin1String("list_printers"))
            return json::array({"Termica_Balcao", "Cozinha_EPSON", "PDF"});
        // The failure is thrown as a HostError, so it reaches the view-model as a refused host
        // command. With printFails off, print_raw falls through to the null answer below.
        if (command == QLatin1String("print_raw") && printFails)
            throw client::HostError(QStringLiteral(
                "Falha ao enviar para impressora 'Termica_Balcao': The printer or class does not exist., IPP status 0x0406"));
        return nullptr;
    };
}

// The stored theme becomes the one of this picture, and the screen is opened from the login screen.
void open(ScreenFixture& f, ShotWindow&)
{
    // A copy is changed and handed back whole, so the other stored fields stay as station() wrote
    // them. Without this step a light picture would open on a configuration that says dark.
    client::TerminalConfig cfg = f.context->config().config();
    cfg.theme = f.context->theme().name();
    f.context->config().setConfig(cfg);
    // This comes last, so the screen opens over a configuration that already names the right
    // theme.
    f.context->shell().openConfig();
}

// Gives null while no screen is loaded, and also when the property holds something else, since
// qvariant_cast yields null on a mismatch. Callers test the result before using it.
screens::ConfigurationViewModel* vmOf(ShotWindow& w)
{
    QQuickItem* screen = w.screen();
    return screen ? qvariant_cast<screens::ConfigurationViewModel*>(screen->property("viewModel")) : nullptr;
}

// Scrolls the body so that the item named `name` sits near the top (or the body's end is shown); true
// once it was already there, so that a layout still growing is waited for.
bool scrollTo(ShotWindow& w, const QString& name)
{
    // Either item may still be missing while the screen loads; false then means "ask again", not
    // failure.
    QQuickItem* body = w.find(QStringLiteral("body"));
    QQuickItem* target = w.find(name);
    if (!body || !target)
        return false;
    // The position is taken within the content item, so it does not shift with the current scroll
    // offset.
    const qreal y = target->mapToItem(body->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
    const qreal max = body->property("contentHeight").toReal() - body->height();
    // Example: a target at 900 in a content of 1500 with a body of 800 gives a limit of 700, so
    // 876 is cut to 700 and the body's end is shown. The inner qMax covers content shorter than
    // the body, where the limit would be negative and the bounds would cross.
    const qreal wanted = qBound<qreal>(0, y - 24, qMax<qreal>(0, max));
    // The tolerance of one pixel absorbs rounding in the offset. Because the wanted offset is
    // worked out anew on each call, a section that grew since the last call fails here and is
    // scrolled again.
    if (qAbs(body->property("contentY").toReal() - wanted) < 1)
        return true;
    body->setProperty("contentY", wanted);
    return false;
}

// The shell's screen name alone is not enough: the item and its view-model must be there too, as
// the ready steps go on to use them.
bool onConfig(ScreenFixture& f, ShotWindow& w) { return f.context->shell().screen() == QLatin1String("config") && vmOf(w); }

} // namespace

// One kit takes every shot in turn. A shot is described by three steps: prepare fills the fixture,
// act drives the open window, and ready is a condition that may be asked repeatedly, so it has to
// tolerate a screen that is half loaded.
int main(int argc, char** argv)
{
    ShotKit kit(argc, argv);

    kit.shoot(QStringLiteral("config-browser"),
              {.prepare = [](ScreenFixture& f) { station(f, false, false); },
               .act = open,
               .ready = onConfig});

    // Started from a token file: the notice above the connection fields.
    kit.shoot(QStringLiteral("config-token"),
              {.prepare = [](ScreenFixture& f) {
                   station(f, false, false);
                   // The script is copied before it is replaced. If the new lambda called
                   // f.bridge.script instead of its copy, it would call itself without end.
                   auto plain = f.bridge.script;
                   f.bridge.script = [plain](const QString& command, const json& args) -> json {
                       // Host, port and company differ from those in kStored, so the picture shows
                       // which source a value came from. Other commands go on to the station's
                       // script.
                       if (command == QLatin1String("read_token_file"))
                           return json{{"host", "10.0.0.20"}, {"port", 4600}, {"codemp", 3}, {"empresa", "Loja Centro"}};
                       return plain(command, args);
                   };
               },
               .act = open,
               .ready = onConfig});

    kit.shoot(QStringLiteral("config-browser-interface"),
              {.prepare = [](ScreenFixture& f) { station(f, false, false); },
               .act = open,
               .ready = [](ScreenFixture& f, ShotWindow& w) {
                   if (!onConfig(f, w))
                       return false;
                   // The dark theme's button serves as the anchor for the interface section,
                   // whichever theme is being pictured.
                   return scrollTo(w, QStringLiteral("tema-dark"));
               }});

    // The counter extras: drawer and thermal receipt, PIX receiver, scale labels.
    kit.shoot(QStringLiteral("config-extras"),
              {.prepare = [](ScreenFixture& f) {
                   station(f, true, false);
                   // Added to what station() stored, under separate keys, so the thermal settings
                   // stay in place.
                   f.settings->setValue(QStringLiteral("tarvio-pix-config"),
                                        QStringLiteral(R"({"chave":"loja@mercadinhoboavista.com.br","nome":"Mercadinho Boa Vista","cidade":"Cuiabá","txid":""})"));
                   f.settings->setValue(QStringLiteral("tarvio-balanca-config"),
                                        QStringLiteral(R"({"ativo":true,"digitosCodigo":5,"valor":"preco"})"));
               },
               .act = open,
               .ready = [](ScreenFixture& f, ShotWindow& w) {
                   if (!onConfig(f, w))
                       return false;
                   return scrollTo(w, QStringLiteral("secaoCupomGaveta"));
               }});

    // Selling in contingency, with the session's payment forms (those on terms left out by default).
    kit.shoot(QStringLiteral("config-contingencia"),
              {.prepare = [](ScreenFixture& f) {
                   station(f, true, false);
                   f.settings->setValue(QStringLiteral("tarvio-contingencia"), QStringLiteral(R"({"ativa":true})"));
               },
               .act = [](ScreenFixture& f, ShotWindow& w) {
                   QList<client::FormaPgto> formas;
                   const std::pair<const char*, qint64> nomes[] = {{"Dinheiro", 0}, {"Cartão de Crédito", 1},
                                                                   {"Cartão de Débito", 0}, {"Carteira", 1},
                                                                   {"Boleto", 1}, {"PIX", 0}};
                   qint64 id = 0;
                   for (const auto& [nome, tipolnc] : nomes) {
                       client::FormaPgto forma;
                       // Ids follow the table's order and start at 1: Dinheiro gets 1 and PIX gets
                       // 6.
                       forma.id = ++id;
                       forma.nome = QString::fromUtf8(nome);
                       forma.tipolnc = tipolnc;
                       formas.append(forma);
                   }
                   // The session gets its payment forms before the screen opens, so that they are
                   // there when the section is first shown.
                   f.context->session().setFormasPgto(formas);
                   open(f, w);
               },
               .ready = [](ScreenFixture& f, ShotWindow& w) {
                   if (!onConfig(f, w))
                       return false;
                   return scrollTo(w, QStringLiteral("secaoContingencia"));
               }});

    kit.shoot(QStringLiteral("config-escpos-lista"),
              {.prepare = [](ScreenFixture& f) { station(f, true, false); },
               .act = open,
               .ready = [](ScreenFixture& f, ShotWindow& w) {
                   auto* vm = onConfig(f, w) ? vmOf(w) : nullptr;
                   // The list arrives from the host some time after the screen does; opening the
                   // popup earlier would picture it without the three printers of station().
                   if (!vm || vm->impressoras().size() != 3)
                       return false;
                   // Scrolling has to settle first, so that the popup opens against the box's
                   // final place.
                   if (!scrollTo(w, QStringLiteral("modoEscPos")))
                       return false;
                   QQuickItem* select = w.find(QStringLiteral("impressoraSelect"));
                   auto* box = select ? select->findChild<QQuickItem*>(QStringLiteral("box")) : nullptr;
                   if (!box)
                       return false;
                   // The popup's C++ class is private to Qt, so it is handled as a plain QObject
                   // through its properties.
                   QObject* popup = box->property("popup").value<QObject*>();
                   // This step runs again on later checks. "visible" is already true while the
                   // popup is opening, which keeps it from being opened twice; "opened" turns true
                   // once the opening transition has ended, and the picture waits for that.
                   if (popup && !popup->property("visible").toBool())
                       QMetaObject::invokeMethod(popup, "open");
                   return popup && popup->property("opened").toBool();
               }});

    for (const bool fails : {false, true}) {
        kit.shoot(fails ? QStringLiteral("config-vale-teste-erro") : QStringLiteral("config-vale-teste"),
                  {.prepare = [fails](ScreenFixture& f) { station(f, true, fails); },
                   .act = [](ScreenFixture& f, ShotWindow& w) {
                       open(f, w);
                       // The view-model does not exist until the screen has loaded, so the
                       // button's action cannot follow open() directly. The null check after it
                       // covers a wait that ended without a screen.
                       ShotKit::waitFor([&] { return onConfig(f, w); });
                       if (auto* vm = vmOf(w))
                           vm->imprimirValeTeste();
                   },
                   .ready = [](ScreenFixture& f, ShotWindow& w) {
                       auto* vm = onConfig(f, w) ? vmOf(w) : nullptr;
                       // Both runs wait for a result of either kind; in the failing run it is the
                       // error thrown by the script.
                       if (!vm || !vm->temResultadoImpressao())
                           return false;
                       return scrollTo(w, QStringLiteral("impressoraSelect"));
                   }});
    }

    kit.shoot(QStringLiteral("config-teste-conexao"),
              {.prepare = [](ScreenFixture& f) { station(f, false, false); },
               .act = [](ScreenFixture& f, ShotWindow& w) {
                   open(f, w);
                   ShotKit::waitFor([&] { return onConfig(f, w); });
                   if (auto* vm = vmOf(w))
                       vm->testarConexao();
               },
               .ready = [](ScreenFixture& f, ShotWindow& w) {
                   auto* vm = onConfig(f, w) ? vmOf(w) : nullptr;
                   // As with the voucher, a result is awaited, not a success, and scrolling to it
                   // waits until it exists.
                   if (!vm || !vm->temResultadoTeste())
                       return false;
                   return scrollTo(w, QStringLiteral("resultadoTeste"));
               }});

    // The production printers: kitchen and bar with their groups; and a stored set-up that cannot be read.
    for (const bool danificada : {false, true}) {
        kit.shoot(danificada ? QStringLiteral("config-producao-danificada") : QStringLiteral("config-producao"),
                  {.prepare = [danificada](ScreenFixture& f) {
                       station(f, true, false);
                       // The damaged text is valid JSON, but its one printer has a name and
                       // nothing else: no queue, width or groups, unlike the entries of the good
                       // set-up.
                       f.settings->setValue(QStringLiteral("tarvio-producao"),
                                            danificada ? QStringLiteral(R"({"impressoras":[{"nome":"Bar"}]})")
                                                       : QStringLiteral(R"({"impressoras":[{"nome":"Cozinha","fila":"Cozinha_EPSON","largura":"80mm","grupos":[2,4]},{"nome":"Bar","fila":"Bar_Elgin","largura":"58mm","grupos":[1]}],"enviarAoSair":true})"));
                   },
                   .act = open,
                   .ready = [](ScreenFixture& f, ShotWindow& w) {
                       if (!onConfig(f, w))
                           return false;
                       return scrollTo(w, QStringLiteral("secaoProducao"));
                   }});
    }

    // The kit's closing result becomes the exit code of the program.
    return kit.finish();
}
