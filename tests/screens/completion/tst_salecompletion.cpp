// The sale completion dialog's view-model: totals, voucher count, mode line, printing states, automatic
// printing on opening and the settings panel, over a real finalisation and a recording printer.
#include "client/FakeHostBridge.h"
#include "client/FakeTiming.h"
#include "client/TaskHelpers.h"
#include "client/ConfigStore.h"
#include "client/Notifications.h"
#include "client/ServerClient.h"
#include "client/SessionStore.h"
#include "client/SettingsStore.h"
#include "screens/completion/SaleCompletionViewModel.h"
#include "screens/payment/SaleFinalizer.h"
#include "tests/screens/touchsale/SaleTestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <coroutine>
#include <stdexcept>

using namespace tarvio::client;
using namespace tarvio::client::testing;
using namespace tarvio::screens;
using tarvio::printing::PrintConfig;
using tarvio::printing::ThermalConfig;
using json = nlohmann::json;

namespace {

// Settings kept in memory, standing in for the terminal's stored ones. Tests seed `valores`
// directly, which leaves `escritas` alone, so the counter moves only for writes made through the
// interface.
class MemoriaSettings : public tarvio::printing::ISettingsText {
public:
    // A key that was never stored gives nullopt, not an empty string, so the dialog's defaults for
    // missing settings can be tested.
    [[nodiscard]] std::optional<QString> readText(const QString& key) const override
    {
        const auto it = valores.find(key);
        return it == valores.end() ? std::nullopt : std::optional<QString>(*it);
    }
    void writeText(const QString& key, const QString& text) override
    {
        // Counted even when the text equals what is already there; that is how a needless save of
        // an unchanged value becomes visible to painelSalvaNaHora.
        ++escritas;
        valores.insert(key, text);
    }
    QMap<QString, QString> valores;
    int escritas = 0;
};

// Records what the dialog prints; voucher runs can be held open and made to fail.
class ImpressaoGravada : public ImpressaoVenda {
public:
    // One voucher run's arguments, held by value: a run can still be checked after the next sale
    // has replaced the one in the session store.
    struct Vales {
        ThermalConfig thermal;
        PrintConfig print;
        Venda venda;
        QString empresa;
        QString contingencia;
    };
    QList<Vales> vales;
    QStringList cupons;
    // Looked at once, when a run starts. Turning it off lets later runs through but does not wake
    // one already suspended; that takes liberar().
    bool segurar = false;
    QString falha; // non-empty: the run fails with this text
    // Picks the exception type for `falha`: HostError when true, std::runtime_error when false.
    // Without a text in `falha` it has no effect.
    bool falhaComoHost = true;
    // Room for a single held run. A second run suspended before liberar() would overwrite this
    // handle, and the first could no longer be resumed.
    std::coroutine_handle<> pendente;

    QCoro::Task<> imprimirVales(ThermalConfig thermal, PrintConfig print, Venda venda, QString empresa,
                                QString contingencia) override
    {
        // Recorded before any wait or failure, so the size of `vales` counts runs started, not
        // runs that ended well.
        vales.append({thermal, print, venda, empresa, contingencia});
        if (segurar)
            co_await Espera{this};
        // Checked after the wait, so a held run takes whatever `falha` says at the moment it is
        // released.
        if (!falha.isEmpty()) {
            if (falhaComoHost)
                throw HostError(falha);
            throw std::runtime_error(falha.toStdString());
        }
    }
    // Records the page at once, without a coroutine; tests in print dialog mode can therefore look
    // at `cupons` right after asking for the receipt.
    void imprimirHtml(const QString& html) override { cupons.append(html); }
    QCoro::Task<> imprimirRaw(QString printerName, std::vector<std::uint8_t> bytes) override
    {
        // Refused before anything is recorded, so `brutos` holds only jobs that named a printer.
        if (printerName.isEmpty())
            throw HostError(QStringLiteral("Nome da impressora não configurado."));
        // The length is passed explicitly because printer jobs contain zero bytes, which would cut
        // a C string short. The bytes are copied, since the vector goes away with the coroutine.
        brutos.append({printerName, QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))});
        co_return;
    }
    QList<QPair<QString, QByteArray>> brutos;

    void liberar()
    {
        // The handle is taken out before resuming: the resumed code may start another held run,
        // whose new handle must not be wiped afterwards. It also makes a second call, or one with
        // nothing held, do nothing.
        auto h = std::exchange(pendente, {});
        if (h)
            h.resume();
    }

private:
    // The awaiter behind `segurar`: it always suspends, leaves the handle in the owner and returns
    // control to whoever started the run. It keeps a plain pointer, so the ImpressaoGravada must
    // outlive the held run.
    struct Espera {
        ImpressaoGravada* dono;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { dono->pendente = h; }
        void await_resume() const noexcept {}
    };
};

// Prices stay unset because the tests using this helper take the total from the sale; venderCom
// fills them in for its own item.
ItemVenda item(const QString& nome, double qtde)
{
    ItemVenda i;
    i.cod = 1;
    i.nome = nome;
    i.qtde = qtde;
    i.codund = QStringLiteral("UN");
    return i;
}

// The whole dialog over a scripted host. Member order matters: the references and the finaliser
// need `services` built first, and `vm`, declared last, is destroyed first, while the store,
// settings and printer it points to still exist.
struct Fixture {
    FakeHostBridge bridge;
    FakeTiming timing;
    tarvio::testing::TestContext services{bridge, &timing};
    ServerClient& client = services.context.server();
    SessionStore& store = services.context.session();
    ConfigStore& config = services.context.config();
    Notifications& notificacoes = services.context.notifications();
    SaleFinalizer finalizer{&services.context};
    MemoriaSettings settings;
    ImpressaoGravada impressao;
    SaleCompletionViewModel vm;

    // `print` and `thermal` are stored JSON texts; an empty one leaves its key absent, which is
    // the "nothing stored" case. Both go in before setDependencias, because the dialog reads its
    // settings there.
    explicit Fixture(const QString& print = {}, const QString& thermal = {})
    {
        if (!print.isEmpty())
            settings.valores.insert(PrintConfig::kKey, print);
        if (!thermal.isEmpty())
            settings.valores.insert(ThermalConfig::kKey, thermal);
        finish(client.connect(QStringLiteral("srv"), 4567, QStringLiteral("tok")));
        // Gives the session a company and an operator; the voucher test expects this company name
        // because no configured one overrides it.
        store.setAuth(QStringLiteral("tok"), QStringLiteral("Loja da Sessão"), QStringLiteral("Ana"), 5);
        bridge.scriptValue(QStringLiteral("pdv.finalizarVenda"), json{{"status", "ok"}});
        vm.setDependencias(&store, &config, &settings, &impressao);
        // Connects the dialog to the finaliser: from here on a completed sale opens it, which is
        // why vender never calls the view-model itself.
        vm.setFinalizer(&finalizer);
    }

    // Finalises a sale of `total` paid with `pago` in cash; the dialog opens.
    void vender(qint64 cod, double total, double pago, QList<ItemVenda> itens = {item("X-Burguer", 1)})
    {
        Venda v;
        v.cod = cod;
        v.vlrtotliq = total;
        v.itens = std::move(itens);
        store.setCodVenda(cod);
        store.setVenda(v);
        Pagamento p;
        p.idforma = 1;
        p.nomeforma = QStringLiteral("Dinheiro");
        // May exceed the total; the difference is the change. 10.01 paid on 10.00 leaves 0.01.
        p.valor = pago;
        store.addPagamento(p);
        auto r = finish(finalizer.finalizarVenda());
        // Three things are required: the task ended, it returned a value, and that value is true.
        // A failed check returns from this helper only; the test is marked failed but its
        // remaining lines still run.
        QVERIFY(r->done && r->value && *r->value);
    }

    // Finalises a sale of `total` paid with the given forms ("DIN", "PIX", "CC") and amounts.
    void venderCom(qint64 cod, double total, const QList<QPair<QString, double>>& pagamentos)
    {
        QList<FormaPgto> formas;
        // The ids tie payments to forms: a payment takes the form's id and name, while the
        // abbreviation stays with the forms placed in the store.
        for (const auto& [id, nome, abv] : {std::tuple{1, "Dinheiro", "DIN"}, std::tuple{2, "Cartão de Crédito", "CC"},
                                             std::tuple{6, "PIX", "PIX"}}) {
            FormaPgto fp;
            fp.id = id;
            fp.nome = QString::fromUtf8(nome);
            fp.abv = QString::fromUtf8(abv);
            formas << fp;
        }
        store.setFormasPgto(formas);
        Venda v;
        v.cod = cod;
        v.vlrtotliq = total;
        v.itens = {item("X-Burguer", 1)};
        // With a quantity of 1, the unit price and the line total both equal the sale's total, so
        // the receipt's figures agree.
        v.itens[0].vlrunit = total;
        v.itens[0].vlrtot = total;
        store.setCodVenda(cod);
        store.setVenda(v);
        for (const auto& [abv, valor] : pagamentos) {
            for (const FormaPgto& fp : formas) {
                // Abbreviations are matched exactly against the three forms above; an unknown one
                // adds no payment and raises no error here, so new rows must use "DIN", "CC" or
                // "PIX".
                if (fp.abv == abv) {
                    Pagamento p;
                    p.idforma = fp.id;
                    p.nomeforma = fp.nome;
                    p.valor = valor;
                    store.addPagamento(p);
                }
            }
        }
        auto r = finish(finalizer.finalizarVenda());
        QVERIFY(r->done && r->value && *r->value);
    }
};

// The length of 5 is needed because the third byte is zero; without it the array would end after
// two bytes and the comparison would be against a truncated command.
const QByteArray kGaveta("\x1b\x70\x00\x19\xfa", 5);

} // namespace

// Each test, and each data row, builds its own Fixture, so settings, recorded prints and a held
// run never carry over from one case to the next.
class TestSaleCompletion : public QObject {
    Q_OBJECT
private slots:
    void totais_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("pago");
        QTest::addColumn<bool>("mostrarTroco");
        QTest::addColumn<QList<double>>("quantidades");
        QTest::addColumn<int>("vales");
        // This row and the next fix the limit for showing change: a difference of 0.005 stays
        // hidden, one of 0.01 is shown.
        QTest::addRow("change of half a centavo hidden") << 10.0 << 10.005 << false << QList<double>{1} << 1;
        QTest::addRow("change of one centavo shown") << 10.0 << 10.01 << true << QList<double>{1} << 1;
        QTest::addRow("exact payment") << 10.0 << 10.0 << false << QList<double>{2, 3} << 5;
        // Each line is rounded by itself and then raised to at least 1: 0.4 gives 1, 2.5 gives 3
        // and 1.49 gives 1, so 5 vouchers. Rounding the sum, 4.39, would give 4.
        QTest::addRow("fractions round, at least one") << 10.0 << 20.0 << true << QList<double>{0.4, 2.5, 1.49}
                                                       << 5;
        // The minimum of one voucher belongs to an item line, not to the sale: without lines the
        // count is 0.
        QTest::addRow("sale without items") << 0.0 << 1.0 << true << QList<double>{} << 0;
    }
    void totais()
    {
        QFETCH(double, total);
        QFETCH(double, pago);
        QFETCH(bool, mostrarTroco);
        QFETCH(QList<double>, quantidades);
        QFETCH(int, vales);
        Fixture f;
        QVERIFY(!f.vm.open());
        QList<ItemVenda> itens;
        for (double q : quantidades)
            itens.append(item(QStringLiteral("Item"), q));
        // The spies are attached before the sale so they catch what is emitted while the dialog
        // opens. Later checks ask for at least one signal, leaving the exact number free.
        QSignalSpy venda(&f.vm, &SaleCompletionViewModel::vendaChanged);
        QSignalSpy botoes(&f.vm, &SaleCompletionViewModel::impressaoChanged);
        f.vender(77, total, pago, itens);
        // Everything the dialog shows is told to the view when it opens.
        QVERIFY(venda.size() >= 1);
        QVERIFY(botoes.size() >= 1);
        QVERIFY(f.vm.open());
        // The dialog shows the number without padding, unlike the receipt, where sale 12 appears
        // as #000012.
        QCOMPARE(f.vm.textoCodigo(), QStringLiteral("#77"));
        QCOMPARE(f.vm.totalVenda(), total);
        QCOMPARE(f.vm.totalPago(), pago);
        QCOMPARE(f.vm.mostrarTroco(), mostrarTroco);
        QCOMPARE(f.vm.quantidadeVales(), vales);
        QCOMPARE(f.vm.textoVales(), QStringLiteral("Vales (%1)").arg(vales));
        QCOMPARE(f.vm.textoCupom(), QStringLiteral("Cupom"));
    }

    void linhaDeModo_data()
    {
        QTest::addColumn<QString>("thermal");
        QTest::addColumn<QString>("modo");
        // An empty text here means the Fixture stores nothing, so this row covers the default
        // model and not a stored empty value.
        QTest::addRow("nothing stored: browser") << "" << "Modo: Browser (window.print)";
        QTest::addRow("browser") << R"({"model":"browser","printerName":"Caixa"})" << "Modo: Browser (window.print)";
        // The model alone decides the mode; a missing printer name is reported in the line and
        // does not turn it back into browser mode.
        QTest::addRow("ESC/POS without printer") << R"({"model":"epson","printerName":""})"
                                                 << "Modo: ESC/POS direto — sem impressora";
        QTest::addRow("ESC/POS with printer") << "{\"model\":\"generic\",\"printerName\":\"Térmica d'Ana\"}"
                                              << "Modo: ESC/POS direto — Térmica d'Ana";
    }
    void linhaDeModo()
    {
        QFETCH(QString, thermal);
        QFETCH(QString, modo);
        Fixture f({}, thermal);
        // Read without any sale: the mode line must be right as soon as the dependencies are set.
        QCOMPARE(f.vm.textoModo(), modo);
    }

    void valoresDerivados_data()
    {
        QTest::addColumn<QString>("empresaConfig");
        QTest::addColumn<QString>("empresaSessao");
        QTest::addColumn<bool>("comCaixa");
        QTest::addColumn<QString>("empresa");
        QTest::addColumn<QString>("caixa");
        QTest::addRow("configured company wins") << "Loja Config" << "Loja Sessão" << true << "Loja Config" << "3";
        // Without a register selected the label falls back to "01"; a selected one shows its code
        // as it is, "3" and not "03".
        QTest::addRow("session company otherwise") << "" << "Loja Sessão" << false << "Loja Sessão" << "01";
        QTest::addRow("no company at all") << "" << "" << true << "" << "3";
    }
    void valoresDerivados()
    {
        QFETCH(QString, empresaConfig);
        QFETCH(QString, empresaSessao);
        QFETCH(bool, comCaixa);
        QFETCH(QString, empresa);
        QFETCH(QString, caixa);
        Fixture f;
        // The configuration is touched only when the row names a company, so the other rows test
        // the fallback to the session's name.
        if (!empresaConfig.isEmpty()) {
            TerminalConfig c;
            c.empresa = empresaConfig;
            f.config.setConfig(c);
        }
        // Replaces the company the Fixture put in the session, so that a row can also have none at
        // all.
        f.store.setAuth(QStringLiteral("tok"), empresaSessao, QStringLiteral("Ana"), 5);
        if (comCaixa) {
            CaixaSelecionado cx;
            cx.cod = 3;
            f.store.setCaixa(cx);
        }
        QCOMPARE(f.vm.empresa(), empresa);
        QCOMPARE(f.vm.operador(), QStringLiteral("Ana"));
        QCOMPARE(f.vm.rotuloCaixa(), caixa);

        // The receipt carries them.
        f.vender(12, 10, 10);
        f.vm.imprimirCupom();
        // No waiting is needed: nothing thermal is stored, so the receipt goes as a page, and the
        // fake records pages at once.
        QCOMPARE(f.impressao.cupons.size(), 1);
        const QString html = f.impressao.cupons.first();
        // The name may stand in the page escaped or as it is; either form is accepted. A row
        // without a company has nothing to look for.
        if (!empresa.isEmpty())
            QVERIFY(html.contains(empresa.toHtmlEscaped()) || html.contains(empresa));
        QVERIFY(html.contains(QStringLiteral("Ana")));
        QVERIFY(html.contains(QStringLiteral("X-Burguer")));
        QVERIFY(!f.vm.imprimindoCupom());
    }

    void imprimirVales()
    {
        Fixture f({}, R"({"model":"epson","printerName":"Térmica"})");
        f.vender(5, 10, 10, {item("X-Burguer", 3)});
        // Set after the sale, which printed nothing by itself since no automatic printing is
        // stored; the run held below is therefore the first one.
        f.impressao.segurar = true;
        QSignalSpy impressao(&f.vm, &SaleCompletionViewModel::impressaoChanged);
        // Returns as soon as the fake suspends, so the busy state can be checked while the run is
        // still open.
        f.vm.imprimirVales();
        QVERIFY(f.vm.imprimindoVales());
        QCOMPARE(f.vm.textoVales(), QStringLiteral("Imprimindo..."));
        f.vm.imprimirVales(); // the button is disabled meanwhile: a second run does not start
        QCOMPARE(f.impressao.vales.size(), 1);
        // A reference into the list: it stays good only while no further voucher run is appended,
        // which holds until the end of this test.
        const auto& run = f.impressao.vales.first();
        QCOMPARE(run.thermal.printerName(), QStringLiteral("Térmica"));
        QCOMPARE(run.venda.cod, 5);
        QCOMPARE(run.venda.itens.first().qtde, 3.0);
        QCOMPARE(run.empresa, QStringLiteral("Loja da Sessão"));
        // The receipt stays usable during a run.
        f.vm.imprimirCupom();
        QCOMPARE(f.impressao.cupons.size(), 1);
        f.impressao.liberar();
        QVERIFY(waitUntil([&] { return !f.vm.imprimindoVales(); }));
        QCOMPARE(f.vm.textoVales(), QStringLiteral("Vales (3)"));
        QVERIFY(f.vm.erro().isEmpty());
        // At least one signal when the run starts and one when it ends; without the second, the
        // view would keep showing "Imprimindo...".
        QVERIFY(impressao.size() >= 2);
    }

    void falhaNaImpressao_data()
    {
        QTest::addColumn<bool>("comoHost");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("mostrado"); // empty: the text as it came
        const QString ipp = QStringLiteral("The printer or class does not exist., IPP status 0x0406");
        // The wording decides what is shown, not the exception type: this std::runtime_error
        // passes unchanged because its text is already one for the cashier, while the HostError
        // with the IPP text gets the Portuguese opening.
        QTest::addRow("no printer name") << false << "Nome da impressora não configurado." << "";
        QTest::addRow("spooler failure")
            << true << "Falha ao enviar para impressora 'Térmica': a impressora não existe no sistema" << "";
        // Whatever reaches the cashier opens with a Portuguese sentence; the system's words follow whole.
        QTest::addRow("spooler's words alone") << true << ipp << "Não foi possível imprimir. " + ipp;
        QTest::addRow("host's argument error")
            << true << "invalid args `data` for command `print_raw`: expected an array"
            << "Não foi possível imprimir. invalid args `data` for command `print_raw`: expected an array";
        QTest::addRow("library failure") << false << "std::bad_alloc" << "Não foi possível imprimir. std::bad_alloc";
    }
    void falhaNaImpressao()
    {
        QFETCH(bool, comoHost);
        QFETCH(QString, texto);
        QFETCH(QString, mostrado);
        // No printer name is stored, yet vouchers do not fail for that here: the fake's voucher
        // run does not check the name, so the scripted text is the only failure.
        Fixture f({}, R"({"model":"epson"})");
        f.vender(5, 10, 10);
        f.impressao.falha = texto;
        f.impressao.falhaComoHost = comoHost;
        // The awaitable form is used so that the run, its failure included, is over before the
        // error line is compared.
        auto r = finish(f.vm.imprimirValesTask());
        QVERIFY(r->done);
        QCOMPARE(f.vm.erro(), mostrado.isEmpty() ? texto : mostrado);
        // The busy flag has to fall on the failure path too; otherwise the voucher button would
        // stay disabled after one error.
        QVERIFY(!f.vm.imprimindoVales());
        // Printing again clears the error line first.
        f.impressao.falha.clear();
        // Holding the new run shows that the error disappears when printing starts, not only once
        // it has succeeded.
        f.impressao.segurar = true;
        f.vm.imprimirVales();
        QVERIFY(f.vm.erro().isEmpty());
        f.impressao.liberar();
        QVERIFY(waitUntil([&] { return !f.vm.imprimindoVales(); }));
        QVERIFY(f.vm.erro().isEmpty());
    }

    void semVendaNadaImprime()
    {
        Fixture f;
        f.vm.imprimirVales();
        f.vm.imprimirCupom();
        QVERIFY(f.impressao.vales.isEmpty());
        QVERIFY(f.impressao.cupons.isEmpty());
        // The count comes from the sale's items, so with no sale the label still has a number, 0.
        QCOMPARE(f.vm.textoVales(), QStringLiteral("Vales (0)"));
    }

    void automaticoAoAbrir_data()
    {
        QTest::addColumn<bool>("autoVale");
        QTest::addColumn<bool>("autoCupom");
        QTest::addRow("neither") << false << false;
        QTest::addRow("vouchers only") << true << false;
        QTest::addRow("receipt only") << false << true;
        QTest::addRow("both") << true << true;
    }
    void automaticoAoAbrir()
    {
        QFETCH(bool, autoVale);
        QFETCH(bool, autoCupom);
        // An ESC/POS model without `cupomTermico`: the receipt still goes out as a page, which is
        // why the checks below count it in `cupons`.
        Fixture f({}, R"({"model":"epson","printerName":"T"})");
        // Stored after the dialog read its settings: the flags are read afresh on every opening.
        PrintConfig cfg;
        cfg.setAutoVale(autoVale);
        cfg.setAutoCupom(autoCupom);
        f.settings.valores.insert(PrintConfig::kKey, cfg.toJsonText());
        f.vender(5, 10, 10);
        QVERIFY(waitUntil([&] { return !f.vm.imprimindoVales(); }));
        QCOMPARE(f.impressao.vales.size(), autoVale ? 1 : 0);
        QCOMPARE(f.impressao.cupons.size(), autoCupom ? 1 : 0);
        // The next sale opens the dialog again, and prints again.
        f.vm.novaVenda();
        QVERIFY(!f.vm.open());
        f.vender(6, 10, 10);
        QVERIFY(waitUntil([&] { return !f.vm.imprimindoVales(); }));
        QCOMPARE(f.impressao.vales.size(), autoVale ? 2 : 0);
        QCOMPARE(f.impressao.cupons.size(), autoCupom ? 2 : 0);
    }

    void painelSalvaNaHora()
    {
        // `extra` is a key the panel does not edit. The exact text compared below shows that
        // saving changes only the edited value and keeps unknown keys and their order.
        Fixture f(R"({"largura":"80mm","cab1":"","cab2":"","autoVale":false,"autoCupom":false,"extra":1})");
        QVERIFY(!f.vm.painelConfig());
        f.vm.alternarPainel();
        QVERIFY(f.vm.painelConfig());
        f.vm.alternarPainel();
        QVERIFY(!f.vm.painelConfig());

        // The starting point is taken after the panel was opened and closed, so only the setters
        // below are counted.
        const int antes = f.settings.escritas;
        f.vm.setLargura(QStringLiteral("58mm"));
        QCOMPARE(f.settings.escritas, antes + 1);
        QCOMPARE(f.settings.valores.value(PrintConfig::kKey),
                 QStringLiteral(R"({"largura":"58mm","cab1":"","cab2":"","autoVale":false,"autoCupom":false,"extra":1})"));
        f.vm.setCab1(QStringLiteral("Rua das Flores, 123"));
        f.vm.setCab2(QStringLiteral("Tel: (65) 9999-9999"));
        f.vm.setAutoVale(true);
        f.vm.setAutoCupom(true);
        f.vm.setAutoCupom(true); // unchanged: nothing written
        // Five writes in all: width, two header lines and two automatic flags, one for each setter
        // that changed something. The repeated setAutoCupom adds none.
        QCOMPARE(f.settings.escritas, antes + 5);
        const PrintConfig salvo = PrintConfig::fromJsonText(f.settings.valores.value(PrintConfig::kKey));
        QCOMPARE(salvo.largura(), QStringLiteral("58mm"));
        QCOMPARE(salvo.cab1(), QStringLiteral("Rua das Flores, 123"));
        QCOMPARE(salvo.cab2(), QStringLiteral("Tel: (65) 9999-9999"));
        QVERIFY(salvo.autoVale());
        QVERIFY(salvo.autoCupom());

        // The next print from this dialog uses the new width.
        f.impressao.segurar = false;
        f.vender(5, 10, 10);
        // Both conditions are needed, since "not printing" is also true before a run has begun.
        // The run comes from opening the dialog, as automatic vouchers were just switched on.
        QVERIFY(waitUntil([&] { return !f.impressao.vales.isEmpty() && !f.vm.imprimindoVales(); }));
        QCOMPARE(f.impressao.vales.last().print.largura(), QStringLiteral("58mm"));
        QCOMPARE(f.impressao.vales.last().print.cab1(), QStringLiteral("Rua das Flores, 123"));
    }

    void cupomEGavetaNaTermica_data()
    {
        QTest::addColumn<QString>("thermal");
        QTest::addColumn<QStringList>("formas"); // the sale's payments, 10,00 each, for a total of 10,00
        QTest::addColumn<bool>("gaveta");        // the drawer kick went out when the dialog opened
        QTest::addColumn<bool>("cupomTermico");  // "Cupom" sent ESC/POS text rather than a page
        QTest::addColumn<QString>("erro");

        // Settings text with neither `cupomTermico` nor `abrirGaveta`: missing keys must count as
        // off, so such a terminal keeps printing through the dialog.
        const QString antigo = R"({"model":"epson_tm","printerName":"T","corteParcial":false,"linhasAvanco":2,"codepage":2})";
        QTest::addRow("stored before the extras: dialog and no drawer") << antigo << QStringList{"DIN"} << false << false << "";
        QTest::addRow("browser mode ignores both")
            << R"({"model":"browser","printerName":"T","cupomTermico":true,"abrirGaveta":true})" << QStringList{"DIN"}
            << false << false << "";
        QTest::addRow("cash sale opens the drawer")
            << R"({"model":"epson_tm","printerName":"T","abrirGaveta":true})" << QStringList{"DIN"} << true << false << "";
        // Cash is the second payment here, so the whole list has to be searched, not just its
        // first entry.
        QTest::addRow("part cash opens the drawer")
            << R"({"model":"generic","printerName":"T","abrirGaveta":true})" << QStringList{"CC", "DIN"} << true << false
            << "";
        QTest::addRow("no cash, no drawer")
            << R"({"model":"generic","printerName":"T","abrirGaveta":true})" << QStringList{"PIX", "CC"} << false << false
            << "";
        QTest::addRow("receipt on the thermal printer")
            << R"({"model":"bematech4200","printerName":"T","cupomTermico":true})" << QStringList{"CC"} << false << true
            << "";
        // Both extras are on but there is no printer name. The error must appear at the opening
        // and again on "Cupom", with no fallback to a page.
        QTest::addRow("no printer named: said, nothing sent")
            << R"({"model":"bematech4200","printerName":"","cupomTermico":true,"abrirGaveta":true})" << QStringList{"DIN"}
            << false << false << "Nome da impressora não configurado.";
    }
    void cupomEGavetaNaTermica()
    {
        QFETCH(QString, thermal);
        QFETCH(QStringList, formas);
        QFETCH(bool, gaveta);
        QFETCH(bool, cupomTermico);
        QFETCH(QString, erro);
        Fixture f({}, thermal);
        QList<QPair<QString, double>> pagamentos;
        // The total of 10 is split evenly: one form pays 10, two pay 5 each, so no row produces
        // change.
        for (const QString& abv : formas)
            pagamentos << qMakePair(abv, 10.0 / formas.size());
        f.venderCom(7, 10, pagamentos);
        QVERIFY(waitUntil([&] { return !f.vm.imprimindoVales(); }));
        // Automatic printing is off in these rows, so the only raw job the opening can send is the
        // drawer command.
        QCOMPARE(f.impressao.brutos.size(), gaveta ? 1 : 0);
        if (gaveta)
            QCOMPARE(f.impressao.brutos.first(), qMakePair(QStringLiteral("T"), kGaveta));
        QCOMPARE(f.vm.erro(), erro);

        // Drops the drawer job, so that whatever `brutos` holds afterwards was sent by "Cupom".
        f.impressao.brutos.clear();
        f.vm.imprimirCupom();
        QVERIFY(waitUntil([&] { return !f.vm.imprimindoCupom(); }));
        // The condition groups as (thermal or error) ? 0 : 1: a page is expected only when the
        // receipt is not thermal and no error is due.
        QCOMPARE(f.impressao.cupons.size(), cupomTermico || !erro.isEmpty() ? 0 : 1);
        QCOMPARE(f.impressao.brutos.size(), cupomTermico ? 1 : 0);
        if (cupomTermico) {
            const QByteArray& job = f.impressao.brutos.first().second;
            QVERIFY(job.startsWith("\x1b@"));
            // The à is sent as a single code page byte, not as the two bytes of UTF-8, so the
            // search has to use that byte.
            QVERIFY(job.contains("CUPOM N\xc7O FISCAL\n"));
            // The literal is split because "d" is a hexadecimal digit and would be absorbed into
            // the escape before it. The length of 6 keeps the final zero byte in the comparison.
            QVERIFY(job.endsWith(QByteArray("\x1b" "d\x02\x1dV\x00", 6)));
        }
        QCOMPARE(f.vm.erro(), erro);
    }

    void fichaNoCupom_data()
    {
        QTest::addColumn<QString>("thermal");
        QTest::addColumn<bool>("termico"); // the receipt goes as ESC/POS text, else through the print dialog
        QTest::addRow("print dialog") << QString() << false;
        QTest::addRow("thermal printer") << R"({"model":"bematech4200","printerName":"T","cupomTermico":true})" << true;
    }
    // A slip's receipt names the slip the dialog was given, whichever way it prints.
    void fichaNoCupom()
    {
        QFETCH(QString, thermal);
        QFETCH(bool, termico);
        Fixture f({}, thermal);
        // Set before the sale, so the slip's name must survive the opening of the dialog.
        f.vm.setFicha(QStringLiteral("Mesa 3"));
        f.vender(12, 10, 10);
        f.vm.imprimirCupom();
        QVERIFY(waitUntil([&] { return !f.vm.imprimindoCupom(); }));
        if (termico) {
            QCOMPARE(f.impressao.brutos.size(), 1);
            // Checks the order as well as the text: the slip's line comes directly after the sale
            // number, which is padded to six digits.
            QVERIFY(f.impressao.brutos.first().second.contains("Venda: #000012\nFicha: Mesa 3\n"));
        } else {
            QCOMPARE(f.impressao.cupons.size(), 1);
            QVERIFY(f.impressao.cupons.first().contains(QStringLiteral("<div class=\"trunc\">Ficha: Mesa 3</div>")));
        }
    }

    void pixNoCupom()
    {
        Fixture f;
        f.settings.valores.insert(QString::fromLatin1(tarvio::printing::PixConfig::kKey),
                                  R"({"chave":"loja@exemplo.com.br","nome":"Loja","cidade":"Cuiabá"})");
        // The PIX receiver was stored after the Fixture had set up the dialog; setting the
        // dependencies again makes it read the settings anew.
        f.vm.setDependencias(&f.store, &f.config, &f.settings, &f.impressao);
        f.venderCom(8, 30, {{"PIX", 12.5}, {"DIN", 17.5}});
        const QStringList pix = f.vm.pixPayloads();
        QCOMPARE(pix.size(), 1);
        // In the payment code, field 54 is the amount: "54", length "05", value "12.50". It
        // carries the PIX part only, not the sale's total of 30.
        QVERIFY2(pix.first().contains(QStringLiteral("540512.50")), qPrintable(pix.first()));
        f.vm.imprimirCupom();
        QVERIFY(waitUntil([&] { return !f.vm.imprimindoCupom(); }));
        QCOMPARE(f.impressao.cupons.size(), 1);
        QVERIFY(f.impressao.cupons.first().contains(QStringLiteral("alt=\"PIX\"")));

        // Without a PIX receiver set up, the receipt carries no code.
        Fixture semPix;
        // Paid entirely by PIX, so the missing receiver is the only reason for having no code.
        semPix.venderCom(9, 30, {{"PIX", 30}});
        QVERIFY(semPix.vm.pixPayloads().isEmpty());
    }

    // The next sale finishing while the previous one's vouchers are still on the paper prints its own
    // vouchers and receipt all the same: an automatic run never gives way to one still printing.
    void vendaSeguidaImprimeMesmoComAnteriorImprimindo()
    {
        Fixture f({}, R"({"model":"epson","printerName":"T"})");
        PrintConfig cfg;
        cfg.setAutoVale(true);
        cfg.setAutoCupom(true);
        f.settings.valores.insert(PrintConfig::kKey, cfg.toJsonText());
        // Set before the sale this time, because the automatic run starts while the dialog opens
        // and has to be caught by the hold.
        f.impressao.segurar = true;
        f.vender(5, 10, 10);
        QCOMPARE(f.impressao.vales.size(), 1);
        QVERIFY(f.vm.imprimindoVales());
        f.vm.novaVenda();
        // Only the first run stays suspended. The second passes straight through and never touches
        // `pendente`, so liberar() below still resumes the first.
        f.impressao.segurar = false;
        f.vender(6, 12, 12, {item("Suco", 2)});
        QCOMPARE(f.impressao.vales.size(), 2);
        QCOMPARE(f.impressao.vales[0].venda.cod, 5);
        QCOMPARE(f.impressao.vales[1].venda.cod, 6);
        QCOMPARE(f.impressao.vales[1].venda.itens.first().qtde, 2.0);
        // Receipts are not held by `segurar`, so both sales' pages are already there while the
        // first voucher run is waiting.
        QCOMPARE(f.impressao.cupons.size(), 2);
        // The second run has already ended, and its end must not clear the busy state of the one
        // still open.
        QVERIFY(f.vm.imprimindoVales()); // the first run is still on the paper
        f.impressao.liberar();
        QVERIFY(waitUntil([&] { return !f.vm.imprimindoVales(); }));
        // Once idle, the label counts the sale now in the dialog, two of "Suco", and not the one
        // whose run ended last.
        QCOMPARE(f.vm.textoVales(), QStringLiteral("Vales (2)"));
    }

    void novaVendaNaoInterrompeAImpressao()
    {
        Fixture f({}, R"({"model":"epson","printerName":"T"})");
        f.vender(5, 10, 10);
        f.impressao.segurar = true;
        f.vm.imprimirVales();
        QVERIFY(f.vm.imprimindoVales());
        QSignalSpy venda(&f.vm, &SaleCompletionViewModel::vendaChanged);
        f.vm.novaVenda();
        QVERIFY(!f.vm.open());
        // Starting a new sale from the dialog also resets the finaliser; otherwise the finished
        // sale would still count as concluded.
        QVERIFY(!f.finalizer.concluida());
        QVERIFY(venda.size() >= 1);
        QVERIFY(f.vm.imprimindoVales()); // the run goes on to its end
        f.impressao.liberar();
        QVERIFY(waitUntil([&] { return !f.vm.imprimindoVales(); }));
        // The run keeps the sale it was started with, although the dialog was closed while it was
        // printing.
        QCOMPARE(f.impressao.vales.first().venda.cod, 5);
    }
};

// Runs on a QCoreApplication: the view-model is tested without windows, so no display is needed.
QTEST_GUILESS_MAIN(TestSaleCompletion)
#include "tst_salecompletion.moc"
