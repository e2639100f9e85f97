// Pictures of the cash panel over the touch sale screen, in all three themes: no balance, loading,
// a balance with movements, the withdrawal dialog filled in, and a withdrawal the server refused.
#include "tests/screens/shell/ShotKit.h"

#include "client/FinishedSales.h"
#include "client/SessionStore.h"
#include "client/TerminalRecord.h"
#include "screens/cashpanel/CashBalancePanelViewModel.h"
#include "screens/completion/SegundaViaViewModel.h"
#include "screens/shell/AppShell.h"

#include <QTemporaryDir>

using namespace tarvio;
using namespace tarvio::testing;
using client::json;

namespace {

// The terminal's record with one finished sale at register 1, for the report and the second copy.
struct RegistroDemo {
    // Member order matters: the record's file lies in the temporary folder and the sales use the
    // record. Destruction runs in reverse, so the record goes before its folder is deleted.
    QTemporaryDir dir;
    client::TerminalRecord registro{dir.filePath(QStringLiteral("terminal.sqlite"))};
    client::FinishedSales vendas{registro};
    RegistroDemo()
    {
        client::VendaRegistrada v;
        v.cod = 1042;
        v.caixa = 1;
        // Register 1 and control code 101 are the ones naTelaDeVenda selects, so this sale belongs
        // to the register on screen.
        v.codctrlcx = 101;
        // A fixed date and time keeps the pictures the same from run to run.
        v.quando = QDateTime(QDate(2026, 12, 16), QTime(15, 10, 12));
        v.operador = QStringLiteral("Ana Souza");
        v.total = 31.45;
        v.pago = 50;
        // The figures agree with each other: 50 paid less 31.45 gives 18.55 change, and 2 units at
        // 15.725 give 31.45.
        v.troco = 18.55;
        client::Venda venda;
        venda.cod = 1042;
        venda.vlrtotliq = 31.45;
        client::ItemVenda it;
        it.nome = QStringLiteral("Café Torrado 500g");
        it.qtde = 2;
        it.vlrunit = 15.725;
        it.vlrtot = 31.45;
        venda.itens = {it};
        v.venda = venda;
        client::Pagamento p;
        p.idforma = 1;
        p.nomeforma = QStringLiteral("Dinheiro");
        p.valor = 50;
        v.pagamentos = {p};
        vendas.registrar(v);
    }
};

client::FinishedSales& vendasDemo()
{
    // Built on the first call and kept until the program ends, so the pointers handed to view
    // models stay valid through every shot that uses them.
    static RegistroDemo demo;
    return demo.vendas;
}

json saldo()
{
    // Newest first, with the types sangria, venda, outro and entrada, one empty history and one
    // long one. The sums below follow from these rows: withdrawals 500 + 150 = 650, and sales
    // 31.45 + 1218.90 less the 2.50 change = 1247.85.
    json movimentos = json::array({
        {{"cod", 6}, {"tipo", "sangria"}, {"hist", "Depósito no banco"}, {"hora", "15:42"}, {"valor", 500}},
        {{"cod", 5}, {"tipo", "venda"}, {"hist", "Venda 1042"}, {"hora", "15:10"}, {"valor", 31.45}},
        {{"cod", 4}, {"tipo", "outro"}, {"hist", "Troco da venda 1038"}, {"hora", "14:55"}, {"valor", 2.5}},
        {{"cod", 3}, {"tipo", "entrada"}, {"hist", "Reforço de troco para o turno da tarde"}, {"hora", "13:00"}, {"valor", 100}},
        {{"cod", 2}, {"tipo", "venda"}, {"hist", "Venda 1031"}, {"hora", "11:21"}, {"valor", 1218.9}},
        {{"cod", 1}, {"tipo", "sangria"}, {"hist", ""}, {"hora", "10:02"}, {"valor", 150}},
    });
    return {{"codctrlcx", 101}, {"dtabrt", "16/12/2026 08:00"}, {"saldo", 1148.35}, {"vlrabrt", 200},
            {"vlrvendas", 1247.85}, {"vlrentradas", 100}, {"vlrsangrias", 650}, {"movimentos", movimentos}};
}

// Plays the host for all shots. Backend commands arrive wrapped in send_command and are told apart
// by name; one without a case gets an ok reply with empty data, so the screen can carry on.
void script(ScreenFixture& f)
{
    f.bridge.script = [](const QString& command, const json& args) -> json {
        // A stored connection makes the shell start at the login screen, which naTelaDeVenda waits
        // for.
        if (command == QLatin1String("read_token_file"))
            return json{{"host", "127.0.0.1"}, {"port", 4567}, {"codemp", 1}, {"empresa", "Mercadinho Boa Vista"},
                        {"dbuser", "movira"}, {"dbname", "demo"}};
        if (command != QLatin1String("send_command"))
            return nullptr;
        const std::string name = args["command"].get<std::string>();
        auto ok = [](json data) { return json{{"status", "ok"}, {"data", std::move(data)}}; };
        if (name == "pdv.listarGrupos")
            return ok({{"grupos", json::array({{{"id", 1}, {"nome", "Bebidas"}}, {{"id", 2}, {"nome", "Mercearia"}},
                                               {{"id", 3}, {"nome", "Padaria"}}})}});
        if (name == "pdv.produtosPorGrupo") {
            json list = json::array();
            const char* nomes[] = {"Café Torrado 500g", "Leite Integral 1L", "Pão Francês", "Refrigerante Cola 2L",
                                   "Arroz Branco 5kg", "Feijão Carioca 1kg", "Açúcar Cristal 1kg", "Biscoito Recheado"};
            // Prices rise by 2.10 per product, from 3.49 for the first to 18.19 for the eighth.
            for (int i = 0; i < 8; ++i)
                list.push_back({{"cod", i + 1}, {"nome", nomes[i]}, {"vlrvnd", 3.49 + i * 2.1}, {"codund", "UN"}});
            return ok({{"produtos", list}});
        }
        if (name == "pdv.carregarParametros")
            return ok({{"parametros", {{"idclientepadrao", 1}, {"nomeclipadrao", "Consumidor Final"}}}});
        if (name == "pdv.saldoCaixa")
            return ok(saldo());
        // Withdrawals are always refused. Only the error shot confirms one, and its 2000,00
        // exceeds the 1.148,35 quoted here, the same balance that saldo() returns.
        if (name == "pdv.sangria")
            return json{{"status", "error"}, {"message", "Saldo insuficiente no caixa: disponível R$ 1.148,35"}};
        return ok(json::object());
    };
}

// Logged in with a register whose control code is `codctrlcx` (none: the register has no open period).
void naTelaDeVenda(ScreenFixture& f, std::optional<qint64> codctrlcx)
{
    // The steps follow the shell's own path: login first, then the connection and the signed-in
    // operator, and last the register, whose selection leads to the sale screen.
    ShotKit::waitFor([&] { return f.context->shell().screen() == QLatin1String("login"); });
    QCoro::waitFor(f.context->server().connect(QStringLiteral("127.0.0.1"), 4567));
    f.context->session().setAuth(QStringLiteral("T"), QStringLiteral("Mercadinho Boa Vista"), QStringLiteral("Ana Souza"), 4);
    f.context->session().setCaixa(client::CaixaSelecionado{1, true, codctrlcx, QStringLiteral("Caixa Frente")});
}

// This is the item carrying the "dialogo" property, distinct from "painelCaixa", whose position is
// measured below. It is null while no screen is loaded.
QQuickItem* painel(ShotWindow& w)
{
    QQuickItem* screen = w.screen();
    return screen ? findItem(screen, QStringLiteral("painelCaixaVenda")) : nullptr;
}

// Touches "Caixa" once the sale screen is up.
void abrirPainel(ShotWindow& w)
{
    // The button may not exist yet or may still be hidden, so both are checked before the click.
    ShotKit::waitFor([&] {
        auto* b = w.find(QStringLiteral("caixaLateral"));
        return b && b->isVisible();
    });
    w.click(w.find(QStringLiteral("caixaLateral")));
}

bool painelParado(ShotWindow& w)
{
    auto* p = w.find(QStringLiteral("painelCaixa"));
    // The panel is 320 wide in a window 1280 wide, so at rest on the right edge its x is 960. Half
    // a pixel of tolerance allows for fractional positions; 960.3 passes, 1100 does not.
    return p && qAbs(p->x() - (1280 - 320)) < 0.5;
}

bool comSaldo(ShotWindow& w)
{
    auto* s = w.find(QStringLiteral("saldoAtual"));
    // The label has to exist, be visible and hold text, since an empty one would mean the balance
    // has not been shown yet.
    return painelParado(w) && s && s->isVisible() && !s->property("text").toString().isEmpty();
}

bool dialogoPronto(ShotWindow& w)
{
    auto* p = painel(w);
    // The property is null until the dialog exists, and the cast also gives null when it holds
    // something that is not an item.
    return p && qvariant_cast<QQuickItem*>(p->property("dialogo")) != nullptr;
}

// Opens the withdrawal dialog and types an amount and a history into it.
void preencherSangria(ShotWindow& w)
{
    // Each step waits for the one before: the withdrawal button is clicked only with the balance
    // on show, and typing starts only once the dialog is there.
    abrirPainel(w);
    ShotKit::waitFor([&] { return comSaldo(w); });
    w.click(w.find(QStringLiteral("botaoSangria")));
    ShotKit::waitFor([&] { return dialogoPronto(w); });
    w.type(QStringLiteral("valorMovimento"), QStringLiteral("2000,00"));
    w.type(QStringLiteral("historicoMovimento"), QStringLiteral("Deposito no banco"));
}

} // namespace

int main(int argc, char** argv)
{
    ShotKit kit(argc, argv);

    // Without a control code the register has no open period, so the panel shows its "not found"
    // message in place of a balance.
    kit.shoot(QStringLiteral("cashpanel-sem-caixa"), {
        .prepare = script,
        .act = [](ScreenFixture& f, ShotWindow& w) { naTelaDeVenda(f, std::nullopt); abrirPainel(w); },
        .ready = [](ScreenFixture&, ShotWindow& w) {
            auto* t = w.find(QStringLiteral("caixaNaoEncontrado"));
            return painelParado(w) && t && t->isVisible();
        },
    });

    kit.shoot(QStringLiteral("cashpanel-carregando"), {
        .prepare = script,
        .act = [](ScreenFixture& f, ShotWindow& w) {
            naTelaDeVenda(f, 101);
            ShotKit::waitFor([&] { auto* b = w.find(QStringLiteral("caixaLateral")); return b && b->isVisible(); });
            // Products must have arrived before the bridge is held, or their own request would be
            // stuck as well and the sale screen behind the panel would be incomplete.
            ShotKit::waitFor([&] { return !f.context->session().loadingProdutos() && !f.context->session().produtos().isEmpty(); });
            f.bridge.hold = true; // the balance never arrives
            abrirPainel(w);
        },
        .ready = [](ScreenFixture&, ShotWindow& w) {
            auto* t = w.find(QStringLiteral("carregandoCaixa"));
            return painelParado(w) && t && t->isVisible();
        },
    });

    kit.shoot(QStringLiteral("cashpanel-movimentos"), {
        .prepare = script,
        .act = [](ScreenFixture& f, ShotWindow& w) { naTelaDeVenda(f, 101); abrirPainel(w); },
        .ready = [](ScreenFixture&, ShotWindow& w) { return comSaldo(w); },
    });

    kit.shoot(QStringLiteral("cashpanel-dialogo"), {
        .prepare = script,
        .act = [](ScreenFixture& f, ShotWindow& w) { naTelaDeVenda(f, 101); preencherSangria(w); },
        .ready = [](ScreenFixture&, ShotWindow& w) { return dialogoPronto(w); },
    });

    kit.shoot(QStringLiteral("cashpanel-erro"), {
        .prepare = script,
        .act = [](ScreenFixture& f, ShotWindow& w) {
            naTelaDeVenda(f, 101);
            preencherSangria(w);
            w.click(w.find(QStringLiteral("confirmarMovimento")));
        },
        .ready = [](ScreenFixture& f, ShotWindow& w) {
            // The refusal has to raise a notification and leave the dialog open, so the picture
            // shows both.
            return dialogoPronto(w) && f.context->notifications().count() > 0;
        },
    });

    // "Imprimir leitura X" touched: the balance is being read again, the button spins.
    kit.shoot(QStringLiteral("cashpanel-leitura-x"), {
        .prepare = script,
        .act = [](ScreenFixture& f, ShotWindow& w) {
            naTelaDeVenda(f, 101);
            abrirPainel(w);
            // The first balance must be on screen before the bridge is held; held sooner, the
            // panel would stay at its loading state.
            ShotKit::waitFor([&] { return comSaldo(w); });
            // The demo sales are put into the view models already on the screen, and before the
            // click, so the report reads them from the moment it is asked for.
            for (auto* vm : w.screen()->findChildren<screens::CashBalancePanelViewModel*>())
                vm->setLeituraX(nullptr, &vendasDemo(), nullptr);
            f.bridge.hold = true;
            w.click(w.find(QStringLiteral("imprimirLeituraX")));
        },
        .ready = [](ScreenFixture&, ShotWindow& w) {
            auto* b = w.find(QStringLiteral("imprimirLeituraX"));
            // The disabled button shows that the second reading is pending, while the earlier
            // balance stays visible.
            return comSaldo(w) && b && !b->isEnabled();
        },
    });

    // "Reimprimir último cupom" on the sale screen: the last sale in the terminal's record.
    kit.shoot(QStringLiteral("touchsale-segunda-via"), {
        .prepare = script,
        .act = [](ScreenFixture& f, ShotWindow& w) {
            naTelaDeVenda(f, 101);
            ShotKit::waitFor([&] { auto* b = w.find(QStringLiteral("reimprimirUltimo")); return b && b->isVisible(); });
            // The last sale comes from the demo record, so it has to be supplied before the button
            // is clicked. The other dependencies are left null, as this shot only shows the card.
            for (auto* vm : w.screen()->findChildren<screens::SegundaViaViewModel*>())
                vm->setDependencias(&vendasDemo(), nullptr, nullptr, nullptr);
            w.click(w.find(QStringLiteral("reimprimirUltimo")));
        },
        .ready = [](ScreenFixture&, ShotWindow& w) {
            auto* c = w.find(QStringLiteral("cartaoSegundaVia"));
            return c && c->isVisible();
        },
    });

    // The kit's result becomes the exit code of the program.
    return kit.finish();
}
