// Pictures of the scan dialog over the sale screen, each card in all three themes: reading, not found,
// a failed search, one product, several products.
#include "tests/screens/shell/ShotKit.h"

#include "client/SessionStore.h"
#include "screens/scan/ScanState.h"
#include "screens/shell/AppShell.h"
#include "screens/touchsale/TouchSaleViewModel.h"

#include <QBuffer>
#include <QPainter>

using namespace tarvio;
using namespace tarvio::testing;
using client::json;

namespace {

// Renders the scan dialog in five states by running the real sale screen against scripted server
// replies. For each picture, script() installs the replies, scanned() signs in, waits for the
// catalogue and reports a code, and showing() tells the kit when the expected card is up. The
// scanned code selects the reply and with it the card, except for the reading card, which appears
// because the search reply is held back. The product photos are drawn in memory, so no image files
// are needed.
std::string foto(QColor cor)
{
    QImage image(160, 160, QImage::Format_RGB32);
    image.fill(cor);
    QPainter p(&image);
    p.setBrush(cor.darker(140));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(40, 40, 80, 80));
    // Painting has to end before the image is encoded, because the painter is still active on it
    // until then.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes.toBase64().toStdString();
}

// Builds a product as the server would send it. The photo's hue comes from the code, (cod * 47) %
// 360, so product 1 gets 47 and product 4 gets 188: neighbours look different and each picture
// repeats exactly. Without a photo the img key is left out.
json produto(int cod, const char* nome, double preco, const char* codbrras, const char* und, bool comFoto)
{
    json p{{"cod", cod}, {"nome", nome}, {"vlrvnd", preco}, {"codbrras", codbrras}, {"codund", und}};
    if (comFoto)
        p["img"] = foto(QColor::fromHsv((cod * 47) % 360, 120, 220));
    return p;
}

// Replies are chosen in two steps: first by the bridge command, then, for send_command, by the
// server command named in its arguments.
void script(ScreenFixture& f)
{
    f.bridge.script = [](const QString& command, const json& args) -> json {
        if (command == QLatin1String("read_token_file"))
            return json{{"host", "127.0.0.1"}, {"port", 4567}, {"codemp", 1}, {"empresa", "Mercadinho Boa Vista"},
                        {"dbuser", "movira"}, {"dbname", "demo"}};
        if (command != QLatin1String("send_command"))
            return nullptr;
        const std::string name = args["command"].get<std::string>();
        auto ok = [](json data) { return json{{"status", "ok"}, {"data", std::move(data)}}; };
        if (name == "pdv.listarGrupos")
            return ok({{"grupos", json::array({{{"id", 1}, {"nome", "Bebidas"}}, {{"id", 2}, {"nome", "Mercearia"}}})}});
        // The group asked for is ignored and the same four products come back. scanned() waits for
        // exactly four in the session, so a change to this list needs the same change there.
        if (name == "pdv.produtosPorGrupo")
            return ok({{"produtos", json::array({produto(1, "Café Torrado 500g", 18.9, "7891000100103", "UN", true),
                                                 produto(2, "Leite Integral 1L", 5.49, "7891000200205", "LT", true),
                                                 produto(3, "Pão de Forma", 8.99, "7891000300307", "UN", false),
                                                 produto(4, "Água Mineral 500ml", 2.5, "7896000000017", "UN", true)})}});
        if (name == "pdv.carregarParametros")
            return ok({{"parametros", {{"idclientepadrao", 1}, {"nomeclipadrao", "Consumidor Final"}}}});
        if (name == "pdv.buscarProdutos") {
            // The parameters arrive as JSON text inside the arguments, so they are parsed a second
            // time to reach the search term.
            const std::string termo = json::parse(args["params"].get<std::string>())["termo"];
            if (termo == "7891000100103")
                return ok({{"produtos", json::array({produto(1, "Café Torrado Tradicional 500g", 18.9, "7891000100103", "UN", true)})}});
            if (termo == "7896000000017")
                return ok({{"produtos", json::array({produto(4, "Água Mineral 500ml", 2.5, "7896000000017", "UN", true),
                                                     produto(5, "Água Mineral 500ml Gelada", 3.0, "7896000000017", "UN", false),
                                                     produto(6, "Água Mineral com Gás 500ml — garrafa de vidro retornável", 3.5, "7896000000017", "UN", true)})}});
            // An error status rather than an empty list, so the dialog shows its failure text.
            if (termo == "7890000000019")
                return json{{"status", "error"}, {"message", "Não conectado ao servidor"}};
            // Any other code, such as 2000000000008, finds nothing and leads to the not-found
            // card.
            return ok({{"produtos", json::array()}});
        }
        return ok(json::object());
    };
}

// Gives null until the screen exists and exposes its view model, which lets the wait conditions
// poll it from the start.
screens::TouchSaleViewModel* saleVm(ShotWindow& w)
{
    QQuickItem* screen = w.screen();
    return screen ? qvariant_cast<screens::TouchSaleViewModel*>(screen->property("viewModel")) : nullptr;
}

// On the sale screen with its catalogue, then `codigo` reported by the reader.
void scanned(ScreenFixture& f, ShotWindow& w, const char* codigo, bool segurar)
{
    ShotKit::waitFor([&] { return f.context->shell().screen() == QLatin1String("login"); });
    QCoro::waitFor(f.context->server().connect(QStringLiteral("127.0.0.1"), 4567));
    f.context->session().setAuth(QStringLiteral("T"), QStringLiteral("Mercadinho Boa Vista"), QStringLiteral("Ana Souza"), 4);
    f.context->session().setCaixa(client::CaixaSelecionado{1, true, 101, QStringLiteral("Caixa Frente")});
    // The view model and the catalogue must both be there before the scan, as the next steps use
    // saleVm(w) without a null check.
    ShotKit::waitFor([&] { return saleVm(w) && f.context->session().produtos().size() == 4; });
    QTest::qWait(300);
    // Set only once the catalogue has arrived, since holding earlier would hold those replies too.
    // With true, the search stays unanswered and the phase remains "searching".
    f.bridge.hold = segurar;
    saleVm(w)->scan()->codigoLido(QString::fromLatin1(codigo));
}

// Requires both the phase and a visible item. The phase alone is not enough, because not found and
// a failed search share "not_found" and differ only in the item looked for.
bool showing(ShotWindow& w, const char* phase, const char* card)
{
    auto* vm = saleVm(w);
    auto* item = w.find(QString::fromLatin1(card));
    return vm && vm->scan()->phase() == QLatin1String(phase) && item && item->isVisible();
}

} // namespace

int main(int argc, char** argv)
{
    ShotKit kit(argc, argv);

    // Same code as the single-product picture; only the held reply keeps it on the reading card.
    kit.shoot(QStringLiteral("scan-lendo"), {
        .prepare = script,
        .act = [](ScreenFixture& f, ShotWindow& w) { scanned(f, w, "7891000100103", true); },
        .ready = [](ScreenFixture&, ShotWindow& w) { return showing(w, "searching", "cartaoLendo"); },
    });
    kit.shoot(QStringLiteral("scan-nao-encontrado"), {
        .prepare = script,
        .act = [](ScreenFixture& f, ShotWindow& w) { scanned(f, w, "2000000000008", false); },
        .ready = [](ScreenFixture&, ShotWindow& w) { return showing(w, "not_found", "cartaoNaoEncontrado"); },
    });
    kit.shoot(QStringLiteral("scan-falha"), {
        .prepare = script,
        .act = [](ScreenFixture& f, ShotWindow& w) { scanned(f, w, "7890000000019", false); },
        .ready = [](ScreenFixture&, ShotWindow& w) { return showing(w, "not_found", "textoFalha"); },
    });
    kit.shoot(QStringLiteral("scan-unico"), {
        .prepare = script,
        .act = [](ScreenFixture& f, ShotWindow& w) { scanned(f, w, "7891000100103", false); },
        .ready = [](ScreenFixture&, ShotWindow& w) {
            // Also waits for the quantity field to take focus, so the picture does not depend on
            // when the focus arrives.
            auto* campo = w.find(QStringLiteral("campoQuantidadeScan"));
            return showing(w, "single", "cartaoUnico") && campo && campo->hasActiveFocus();
        },
    });
    kit.shoot(QStringLiteral("scan-varios"), {
        .prepare = script,
        .act = [](ScreenFixture& f, ShotWindow& w) { scanned(f, w, "7896000000017", false); },
        .ready = [](ScreenFixture&, ShotWindow& w) { return showing(w, "multiple", "cartaoVarios"); },
    });

    return kit.finish();
}
