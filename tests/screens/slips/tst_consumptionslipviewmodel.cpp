// The slip screen's rules against the real client core over a scripted host bridge: the list and its
// refresh, opening and labelling, entering and leaving, lines, cancelling, paying, keys.
#include "screens/slips/ConsumptionSlipViewModel.h"

#include "client/OrderJournal.h"
#include "client/SettingsStore.h"
#include "printing/OrderTickets.h"
#include "screens/common/Formats.h"
#include "tests/client/FakeTiming.h"
#include "tests/screens/touchsale/SaleTestSupport.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QtTest>

using namespace tarvio;
using namespace tarvio::testing;
using client::testing::FakeHostBridge;
using screens::ConsumptionSlipViewModel;

namespace {

// The optional control code drives two fields at once: with 10 the register is open and codctrlcx
// is sent, with nullopt the register is still selected but closed. Having no register at all is a
// third state, reached by passing nullopt to session.setCaixa.
client::CaixaSelecionado caixa(qint64 cod, std::optional<qint64> ctrl)
{
    client::CaixaSelecionado c;
    c.cod = cod;
    c.codctrlcx = ctrl;
    c.aberto = ctrl.has_value();
    return c;
}

// One slip as a row of the server's list answer. The customer code 3 and the time 09:30 are fixed
// on purpose to differ from what a slip opened by the screen gets (customer 12, 14:05), so a test
// can tell a row read from the list from one built locally.
json ficha(qint64 cod, const char* obs, qint64 qtdeitens, double total, const char* nomecli = "")
{
    return json{{"cod", cod},         {"codcli", 3},           {"nomecli", nomecli}, {"obs", obs},
                {"vlrtotliq", total}, {"qtdeitens", qtdeitens}, {"hrslnc", "09:30"}};
}

// Wraps the rows the way pdv.listarVendasAbertas answers. An empty call, lista({}), is a
// successful answer with no slips, which is not the same as a refusal: it empties the list instead
// of leaving it alone.
json lista(std::initializer_list<json> fichas)
{
    return okReply({{"fichas", json(fichas)}});
}

// The state most tests start from: signed in, register open, parameters read, list on screen.
// Tests build their own Slips as a local, so scripts, recorded calls and notices do not carry from
// one data row to the next.
struct Slips : ClientFixture {
    // Declared before vm because members are destroyed in reverse order: the view model goes first
    // and can still stop its refresh timer on a clock that exists.
    client::testing::FakeTiming clock;
    ConsumptionSlipViewModel vm;

    // The values set here come back in the expected requests: operator 5 as codfun, register 1
    // with control 10 as codcx and codctrlcx, default customer 12 as codcli and idlcstq 4 as
    // codlcstq. Changing one of them means changing those expectations too.
    Slips()
    {
        vm.setContext(&context);
        vm.setTiming(&clock);
        // A fixed wall clock with odd seconds: a slip opened now must show 14:05, so the 33
        // seconds prove that the time is cut to hours and minutes.
        vm.setRelogio([] { return QTime(14, 5, 33); });
        session.setAuth(QStringLiteral("tok"), QStringLiteral("Bar do Zé"), QStringLiteral("caixa"), 5);
        session.setCaixa(caixa(1, 10));
        client::Parametros p;
        p.raw = json{{"idclientepadrao", 12}, {"nomeclipadrao", "Consumidor Final"}, {"idlcstq", 4}};
        session.setParametros(p);
        // Entering a slip loads the catalogue's products, so an empty but successful answer is
        // scripted once here. A scripted reply goes on answering later calls of the same command
        // when nothing follows it in the queue.
        bridge.scriptValue("pdv.produtosPorGrupo", okReply({{"produtos", json::array()}}));
    }

    // Runs the event loop until the view model has no request under way, for at most 10 s. The
    // macro sits in a helper, so a timeout marks the test as failed and returns from here, but the
    // calling test goes on to its next line.
    void esperar() { QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado(), 10000); }

    // The list loaded with these slips, then the commands forgotten.
    void comLista(std::initializer_list<json> fichas)
    {
        // The load is an ordinary one, awaited to its end. Clearing the calls lets a test compare
        // comandos() with its own actions alone, and clearing the script matters as much:
        // otherwise this list would be served again ahead of whatever the test scripts next.
        bridge.scriptValue("pdv.listarVendasAbertas", lista(fichas));
        vm.carregarFichas(false);
        esperar();
        bridge.clearCalls();
        bridge.clearScript("pdv.listarVendasAbertas");
    }

    // On slip 77 with two lines in the cart.
    void naFicha77()
    {
        // The list has to come first, because entrarFicha receives only a code and takes the label
        // and item count from the loaded row. The count of 2 is what makes it read the sale; with
        // 0 the cart would stay unread.
        comLista({ficha(77, "Mesa 3", 2, 4.0)});
        bridge.scriptValue("pdv.obterVenda", okReply(venda(77, 4.0, {501, 502})));
        vm.entrarFicha(77);
        esperar();
        // Both the recorded calls and the sale's script are dropped, so a test that changes the
        // cart has to script the sale it expects to be read back, and its command list starts
        // empty.
        bridge.clearCalls();
        bridge.clearScript("pdv.obterVenda");
    }

    // Reads the labels through the variant maps the view model exposes, not through listaFichas(),
    // so the "rotulo" key of those maps is checked along with the text and the order.
    [[nodiscard]] QStringList rotulos() const
    {
        QStringList out;
        for (const auto& f : vm.fichas())
            out << f.toMap().value(QStringLiteral("rotulo")).toString();
        return out;
    }
};

} // namespace

// Qt Test pairs a slot with the slot of the same name ending in _data and runs it once per row
// added there; QFETCH reads a column and QTEST compares a value with one. Slots without such a
// partner run once.
class TestConsumptionSlipViewModel : public QObject {
    Q_OBJECT

private slots:
    void cardTexts_data()
    {
        // The label is trimmed before it is judged empty, so three blanks fall back to the code
        // just as an empty text does. The item text has a singular for exactly 1, while 0 takes
        // the plural.
        QTest::addColumn<QString>("obs");
        QTest::addColumn<qint64>("qtdeitens");
        QTest::addColumn<QString>("rotulo");
        QTest::addColumn<QString>("itens");
        QTest::addRow("label kept") << "Mesa 3" << qint64(1) << "Mesa 3" << "1 item";
        QTest::addRow("blanks around the label") << "  Mesa 3  " << qint64(2) << "Mesa 3" << "2 itens";
        QTest::addRow("no label") << "" << qint64(0) << "Ficha #77" << "0 itens";
        QTest::addRow("blanks only") << "   " << qint64(12) << "Ficha #77" << "12 itens";
    }
    void cardTexts()
    {
        QFETCH(QString, obs);
        QFETCH(qint64, qtdeitens);
        // The label, item text and card come from static functions, so a bare Ficha is enough and
        // no view model or bridge is involved.
        client::Ficha f;
        f.cod = 77;
        f.obs = obs;
        f.qtdeitens = qtdeitens;
        // 1234.5 is chosen so that one value shows the thousands dot, the decimal comma and the
        // padding to two decimals.
        f.vlrtotliq = 1234.5;
        QTEST(ConsumptionSlipViewModel::rotulo(f), "rotulo");
        QTEST(ConsumptionSlipViewModel::textoItens(qtdeitens), "itens");
        const QVariantMap card = ConsumptionSlipViewModel::cartao(f);
        QCOMPARE(card.value("valor").toString(), QStringLiteral("R$\u00a01.234,50"));
        QCOMPARE(card.value("temItens").toBool(), qtdeitens > 0);
    }

    void gridColumns_data()
    {
        // The limits are in rem at 16 px: 40 is 640, 48 is 768, 64 is 1024 and 80 is 1280. A limit
        // belongs to the wider layout, hence 767 gives 3 columns and 768 gives 4. The count stays
        // at 2 below 640 and at 6 from 1280 up.
        QTest::addColumn<double>("largura");
        QTest::addColumn<int>("colunas");
        QTest::addRow("narrow") << 600.0 << 2;
        QTest::addRow("40rem") << 640.0 << 3;
        QTest::addRow("just under 48rem") << 767.0 << 3;
        QTest::addRow("48rem") << 768.0 << 4;
        QTest::addRow("64rem") << 1024.0 << 5;
        QTest::addRow("80rem") << 1280.0 << 6;
        QTest::addRow("wide") << 1920.0 << 6;
    }
    void gridColumns()
    {
        QFETCH(double, largura);
        QTEST(ConsumptionSlipViewModel::colunas(largura), "colunas");
    }

    // One list load: what is sent, what the list then holds, what the operator is told.
    void listLoad_data()
    {
        // A non-empty falhaHost makes the host call fail with that text, otherwise resposta is
        // parsed as the server's answer. The bytes "fail" are a marker, not JSON: they ask for a
        // host failure that carries no text, which an empty falhaHost alone could not express.
        QTest::addColumn<bool>("comControle");
        QTest::addColumn<bool>("silencioso");
        QTest::addColumn<QString>("falhaHost");
        QTest::addColumn<QByteArray>("resposta");
        QTest::addColumn<QStringList>("rotulos");
        QTest::addColumn<QStringList>("avisos");
        // The label loaded before the load under test. Rows that expect it state that a failed or
        // refused load leaves the old list on screen, while a successful one replaces it, even
        // with nothing.
        const QStringList antes{"Antiga"};
        QTest::addRow("two slips") << true << false << "" << QByteArray(lista({ficha(7, "Mesa 1", 1, 5), ficha(8, "", 0, 0)}).dump().c_str())
                                   << QStringList{"Mesa 1", "Ficha #8"} << QStringList{};
        QTest::addRow("no data: empty list") << true << false << "" << QByteArray(R"({"status":"success"})") << QStringList{}
                                             << QStringList{};
        QTest::addRow("refused with message") << true << false << "" << QByteArray(R"({"status":"erro","message":"Caixa fechado"})")
                                              << antes << QStringList{"Caixa fechado"};
        QTest::addRow("refused without message") << true << false << "" << QByteArray(R"({"status":"erro"})") << antes
                                                 << QStringList{"Erro ao carregar fichas"};
        QTest::addRow("host failure") << true << false << "Conexão perdida" << QByteArray() << antes
                                      << QStringList{"Conexão perdida"};
        QTest::addRow("host failure without text") << true << false << "" << QByteArray("fail") << antes
                                                   << QStringList{"Erro ao carregar fichas"};
        // Same kind of refusal as above, but with silencioso set: the message "x" must not reach
        // the operator, and the old list stays.
        QTest::addRow("silent refusal says nothing") << true << true << "" << QByteArray(R"({"status":"erro","message":"x"})")
                                                     << antes << QStringList{};
        QTest::addRow("register not open: only its code") << false << false << "" << QByteArray(lista({}).dump().c_str())
                                                          << QStringList{} << QStringList{};
    }
    void listLoad()
    {
        QFETCH(bool, comControle);
        QFETCH(bool, silencioso);
        QFETCH(QString, falhaHost);
        QFETCH(QByteArray, resposta);
        Slips s;
        // The first load happens while the register is still open; the register is closed only
        // afterwards, so the old list exists in that row too and its disappearance is the work of
        // the second load.
        s.comLista({ficha(1, "Antiga", 0, 0)});
        if (!comControle)
            s.session.setCaixa(caixa(1, std::nullopt));
        // The marker has to be caught here, before json::parse, which would throw on it.
        if (!falhaHost.isEmpty() || resposta == "fail")
            s.bridge.scriptFailure("pdv.listarVendasAbertas", falhaHost);
        else
            s.bridge.scriptValue("pdv.listarVendasAbertas", json::parse(resposta.toStdString()));
        // Created after the first load so that its signals are not counted. The expected 2 are one
        // change to loading and one back, so neither a missing nor a repeated signal passes.
        QSignalSpy carregando(&s.vm, &ConsumptionSlipViewModel::carregandoListaChanged);
        s.vm.carregarFichas(silencioso);
        // The flag is already up when carregarFichas returns, before the event loop runs, so the
        // screen never shows the old list as settled while a load is pending.
        QVERIFY(s.vm.carregandoLista());
        s.esperar();
        QVERIFY(!s.vm.carregandoLista());
        QCOMPARE(carregando.count(), 2);
        QCOMPARE(s.comandos(), QStringList{"pdv.listarVendasAbertas"});
        // Without a control code the key is left out of the request altogether, not sent as null
        // or 0.
        QCOMPARE(s.params("pdv.listarVendasAbertas"),
                 comControle ? json({{"codcx", 1}, {"codctrlcx", 10}}) : json({{"codcx", 1}}));
        QTEST(s.rotulos(), "rotulos");
        QTEST(s.textos(), "avisos");
    }

    void listWithoutRegisterSendsNothing()
    {
        Slips s;
        // No register selected at all. Both kinds of load stop before the bridge, and the single
        // notice for two calls shows that the silent one kept quiet.
        s.session.setCaixa(std::nullopt);
        s.vm.carregarFichas(true);
        s.vm.carregarFichas(false);
        s.esperar();
        QVERIFY(s.comandos().isEmpty());
        QCOMPARE(s.textos(), QStringList{"Nenhum caixa selecionado"});
    }

    // The 15 s refresh runs only while the list is shown; back on the list the list is loaded at once.
    void refreshOnlyOnTheList()
    {
        Slips s;
        // Answers for the commands that starting the screen may send besides the list, so that an
        // unscripted reply cannot disturb the counts or the notices checked below.
        s.bridge.scriptValue("pdv.listarGrupos", okReply({{"grupos", json::array()}}));
        s.bridge.scriptValue("pdv.listarFormasPgto", okReply({{"formas", json::array()}}));
        s.bridge.scriptValue("pdv.listarPrazosPgto", okReply({{"prazos", json::array()}}));
        s.bridge.scriptValue("pdv.carregarParametros", okReply(json::object()));
        s.bridge.scriptValue("pdv.listarVendasAbertas", lista({ficha(7, "Mesa 1", 0, 0)}));
        s.vm.iniciar();
        s.esperar();
        // Counts list loads since the start; the calls are never cleared in this test, so the
        // figures are running totals: 1 at the start, 2 after 15 s, 3 on leaving the slip, 4 after
        // another 15 s, 5 for the failing refresh.
        const auto listas = [&s] { return s.bridge.serverCommands().count("pdv.listarVendasAbertas"); };
        QCOMPARE(listas(), 1);
        QVERIFY(s.comandos().contains("pdv.produtosPorGrupo"));
        // With no group chosen yet the catalogue is asked for group 0.
        QCOMPARE(s.params("pdv.produtosPorGrupo"), json({{"codgrupo", 0}}));

        // 14999 ms followed by 1 ms pins the interval to exactly 15000. The wait in between gives
        // a load started too early the time to show up in the count.
        s.clock.advance(14999);
        s.esperar();
        QCOMPARE(listas(), 1);
        s.clock.advance(1);
        s.esperar();
        QCOMPARE(listas(), 2);

        s.vm.entrarFicha(7);
        // Three whole intervals pass on the fake clock while the slip is open; a timer still
        // running would have added loads to the total of 2.
        s.clock.advance(45000);
        s.esperar();
        QCOMPARE(listas(), 2);

        // Leaving loads at once, and the full 15 s then count from that moment: the next load
        // comes after advancing another 15000 ms.
        s.vm.sairDaFicha();
        s.esperar();
        QCOMPARE(listas(), 3);
        s.clock.advance(15000);
        s.esperar();
        QCOMPARE(listas(), 4);

        // A silent refresh failing says nothing; an ordinary load says why.
        s.bridge.clearScript("pdv.listarVendasAbertas");
        s.bridge.scriptValue("pdv.listarVendasAbertas", json{{"status", "erro"}, {"message", "Falhou"}});
        // The load comes from the timer and is therefore silent. The count of 5 proves that the
        // refusal was really received, so the missing notice is not just a refresh that never ran.
        s.clock.advance(15000);
        s.esperar();
        QCOMPARE(listas(), 5);
        QVERIFY(!s.textos().contains("Falhou"));
    }

    void refreshStopsWithTheScreen()
    {
        Slips s;
        // Answers whatever has no script with a plain success, since this test cares about the
        // timer and not about the data.
        s.bridge.setFallback([](const FakeHostBridge::Call&) { return FakeHostBridge::Reply::success(okReply()); });
        // On the heap, and apart from the fixture's own view model, so that it can be destroyed
        // while the clock lives on to be asked. iniciar was never called on the fixture's one, so
        // the single active timer belongs to this one.
        auto* vm = new ConsumptionSlipViewModel;
        vm->setContext(&s.context);
        vm->setTiming(&s.clock);
        vm->iniciar();
        QCOMPARE(s.clock.activeTimers(), 1);
        // The start-up requests are let finish first, so the deletion below is checked for the
        // timer alone, with no answers on their way.
        QTRY_VERIFY(!vm->ocupado());
        delete vm;
        QCOMPARE(s.clock.activeTimers(), 0);
    }

    void openingASlip_data()
    {
        // An empty or blank label is not sent at all, which spares a command, and the slip then
        // shows its code. A real label is trimmed before it is sent, unlike on renaming.
        QTest::addColumn<QString>("digitado");
        QTest::addColumn<bool>("enviaRotulo");
        QTest::addColumn<QString>("rotulo");
        QTest::addRow("label trimmed") << "  Mesa 3  " << true << "Mesa 3";
        QTest::addRow("empty label") << "" << false << "Ficha #77";
        QTest::addRow("blanks only") << "   " << false << "Ficha #77";
    }
    void openingASlip()
    {
        QFETCH(QString, digitado);
        QFETCH(bool, enviaRotulo);
        Slips s;
        // The server picks the sale code; 77 from this answer is what the label request, the
        // session and the fallback "Ficha #77" use from here on.
        s.bridge.scriptValue("pdv.abrirVenda", okReply({{"codvnd", 77}}));
        s.bridge.scriptValue("pdv.atualizarObsVenda", okReply());
        s.vm.abrirNovaFicha();
        QVERIFY(s.vm.novaFichaAberta());
        s.vm.confirmarNovaFicha(digitado);
        QVERIFY(s.vm.abrindo());
        s.vm.confirmarNovaFicha(digitado); // Enter again while opening: nothing
        s.esperar();
        QVERIFY(!s.vm.abrindo());

        // The order is fixed by the data: the label needs the code that pdv.abrirVenda returns,
        // and the products are asked for on entering the slip. The repeated confirmation must not
        // add a second pdv.abrirVenda.
        QStringList esperados{"pdv.abrirVenda"};
        if (enviaRotulo)
            esperados << "pdv.atualizarObsVenda";
        esperados << "pdv.produtosPorGrupo";
        QCOMPARE(s.comandos(), esperados);
        QCOMPARE(s.params("pdv.abrirVenda"), json({{"codcx", 1}, {"codctrlcx", 10}, {"codcli", 12}, {"codfun", 5}}));
        if (enviaRotulo)
            QCOMPARE(s.params("pdv.atualizarObsVenda"), json({{"codvnd", 77}, {"obs", "Mesa 3"}}));
        QVERIFY(!s.vm.novaFichaAberta());
        QCOMPARE(s.vm.modo(), QStringLiteral("pdv"));
        QTEST(s.vm.rotuloFichaAtual(), "rotulo");
        // The current slip is built here from the clock, the default customer and a count of 0,
        // without loading the list again: no list command is among those expected.
        QCOMPARE(s.vm.fichaAtual()->hrslnc, QStringLiteral("14:05"));
        QCOMPARE(s.vm.fichaAtual()->codcli, qint64(12));
        QCOMPARE(s.vm.fichaAtual()->qtdeitens, qint64(0));
        QCOMPARE(s.session.codVendaAtual(), std::optional<qint64>(77));
        QCOMPARE(s.session.view(), QStringLiteral("produtos"));
        QVERIFY(s.textos().isEmpty());
    }

    void sellerOfANewSlip()
    {
        Slips s;
        s.bridge.scriptValue("pdv.abrirVenda", okReply({{"codvnd", 77}}));
        // A seller chosen beforehand wins over the operator, so codfun is 9 and not 5. Without
        // parameters there is no default customer, and codcli goes out as 0 instead of stopping
        // the opening.
        s.session.setVendedor(9, QStringLiteral("Ana"));
        s.session.setParametros(std::nullopt);
        // Called without opening the dialog first: opening a slip does not depend on the dialog,
        // unlike renaming, which does nothing while its dialog is closed.
        s.vm.confirmarNovaFicha(QString());
        s.esperar();
        QCOMPARE(s.params("pdv.abrirVenda"), json({{"codcx", 1}, {"codctrlcx", 10}, {"codcli", 0}, {"codfun", 9}}));
    }

    void openingFails_data()
    {
        // An empty falhaHost means that the server answered. The row without a code is accepted by
        // its status, yet counts as a failure, because without codvnd there is no sale to enter.
        QTest::addColumn<QString>("falhaHost");
        QTest::addColumn<QByteArray>("resposta");
        QTest::addColumn<QString>("aviso");
        QTest::addRow("refused with message") << "" << QByteArray(R"({"status":"erro","message":"Caixa fechado"})") << "Caixa fechado";
        QTest::addRow("refused without message") << "" << QByteArray(R"({"status":"erro"})") << "Erro ao abrir ficha";
        QTest::addRow("accepted without code") << "" << QByteArray(R"({"status":"ok","data":{}})") << "Erro ao abrir ficha";
        QTest::addRow("host failure") << "Servidor ocupado" << QByteArray() << "Servidor ocupado";
    }
    void openingFails()
    {
        QFETCH(QString, falhaHost);
        QFETCH(QByteArray, resposta);
        Slips s;
        if (!falhaHost.isEmpty())
            s.bridge.scriptFailure("pdv.abrirVenda", falhaHost);
        else
            s.bridge.scriptValue("pdv.abrirVenda", json::parse(resposta.toStdString()));
        s.vm.abrirNovaFicha();
        s.vm.confirmarNovaFicha(QStringLiteral("Mesa 3"));
        s.esperar();
        // The chain stops at the first command: with no sale there is nothing to label and no
        // catalogue to load.
        QCOMPARE(s.comandos(), QStringList{"pdv.abrirVenda"});
        QFETCH(QString, aviso);
        QCOMPARE(s.textos(), QStringList{aviso});
        // The dialog stays open and can be confirmed again, since abrindo has been lowered; the
        // screen is still on the list and the session holds no sale.
        QVERIFY(s.vm.novaFichaAberta());
        QVERIFY(!s.vm.abrindo());
        QCOMPARE(s.vm.modo(), QStringLiteral("fichas"));
        QVERIFY(!s.session.codVendaAtual());
    }

    void openingNeedsAnOpenRegister()
    {
        Slips s;
        // Selected but closed, so the request could be built without the control code. The check
        // is made before sending, and the dialog stays for another try.
        s.session.setCaixa(caixa(1, std::nullopt));
        s.vm.abrirNovaFicha();
        s.vm.confirmarNovaFicha(QStringLiteral("Mesa 3"));
        s.esperar();
        QVERIFY(s.comandos().isEmpty());
        QCOMPARE(s.textos(), QStringList{"Caixa não está aberto"});
        QVERIFY(s.vm.novaFichaAberta());
    }

    // The sale exists once abrirVenda answered: a label that could not be stored is reported, and the
    // slip is entered anyway, so trying again cannot open a second sale.
    void labelFailureStillEntersTheSlip_data()
    {
        // The same notice text serves both rows; the flag only decides whether it arrives as a
        // host failure or as the message of a refusal.
        QTest::addColumn<bool>("falhaHost");
        QTest::addColumn<QString>("aviso");
        QTest::addRow("refused") << false << "Observação inválida";
        QTest::addRow("host failure") << true << "Conexão perdida";
    }
    void labelFailureStillEntersTheSlip()
    {
        QFETCH(bool, falhaHost);
        QFETCH(QString, aviso);
        Slips s;
        s.bridge.scriptValue("pdv.abrirVenda", okReply({{"codvnd", 77}}));
        if (falhaHost)
            s.bridge.scriptFailure("pdv.atualizarObsVenda", aviso);
        else
            s.bridge.scriptValue("pdv.atualizarObsVenda", json{{"status", "erro"}, {"message", aviso.toStdString()}});
        s.vm.abrirNovaFicha();
        s.vm.confirmarNovaFicha(QStringLiteral("Mesa 3"));
        s.esperar();
        QCOMPARE(s.textos(), QStringList{aviso});
        QVERIFY(!s.vm.novaFichaAberta());
        QCOMPARE(s.vm.modo(), QStringLiteral("pdv"));
        // The slip shows its code and not the typed "Mesa 3", because the server did not store the
        // label and the list would not show it either.
        QCOMPARE(s.vm.rotuloFichaAtual(), QStringLiteral("Ficha #77"));
        QCOMPARE(s.bridge.serverCommands().count("pdv.abrirVenda"), 1);
    }

    void enteringASlip_data()
    {
        // The item count of the list row decides whether the sale is read. For 0 items the read is
        // skipped and the cart stays without a sale, which the test counts as 0 lines.
        QTest::addColumn<qint64>("qtdeitens");
        QTest::addColumn<QStringList>("comandos");
        QTest::addColumn<int>("linhas");
        QTest::addRow("empty slip: no read") << qint64(0) << QStringList{"pdv.produtosPorGrupo"} << 0;
        QTest::addRow("slip with items") << qint64(2) << QStringList{"pdv.obterVenda", "pdv.produtosPorGrupo"} << 2;
    }
    void enteringASlip()
    {
        QFETCH(qint64, qtdeitens);
        QFETCH(int, linhas);
        Slips s;
        s.comLista({ficha(77, "Mesa 3", qtdeitens, 4.0)});
        // Scripted for both rows. In the empty one it must stay unused, which the expected command
        // list shows.
        s.bridge.scriptValue("pdv.obterVenda", okReply(venda(77, 4.0, {501, 502})));
        // What the previous slip left in the session never carries over.
        s.session.setVendedor(9, QStringLiteral("Ana"));
        s.session.setView(QStringLiteral("checkout"));
        s.vm.entrarFicha(77);
        s.esperar();
        QTEST(s.comandos(), "comandos");
        QCOMPARE(s.vm.modo(), QStringLiteral("pdv"));
        QCOMPARE(s.session.view(), QStringLiteral("produtos"));
        QCOMPARE(s.session.codVendaAtual(), std::optional<qint64>(77));
        // In the row without a read this 5 can only come from the signed-in operator: entering
        // resets the seller and drops the 9 set above.
        QCOMPARE(s.session.codVendedor(), qint64(5));
        QCOMPARE(s.session.vendaAtual() ? int(s.session.vendaAtual()->itens.size()) : 0, linhas);
        QCOMPARE(s.vm.rotuloFichaAtual(), QStringLiteral("Mesa 3"));
    }

    // The seller row of a slip entered from the list shows the seller the sale was opened with (read back
    // with the sale), not the operator entering it (code 5, "caixa").
    void sellerOfTheSlip_data()
    {
        // The rules in order: code 0 falls back to the operator, the operator's own code needs no
        // look-up, a name sent with the sale is used as it is, and any other code costs one
        // employee look-up. Code 8 is not in that answer, so it is shown as "Código 8".
        QTest::addColumn<QByteArray>("vendedor"); // what the sale read back carries, as JSON
        QTest::addColumn<qint64>("cod");
        QTest::addColumn<QString>("nome");
        QTest::addColumn<int>("buscas"); // employee look-ups sent
        QTest::addRow("opened with this operator's code") << QByteArray(R"({"codfun":5})") << qint64(5) << "caixa" << 0;
        QTest::addRow("opened with a chosen seller") << QByteArray(R"({"codfun":7})") << qint64(7) << "Carlos Souza" << 1;
        QTest::addRow("the back office names the seller")
            << QByteArray(R"({"codfun":9,"nomefun":"Dona Lúcia"})") << qint64(9) << "Dona Lúcia" << 0;
        QTest::addRow("a code no employee has stays a code") << QByteArray(R"({"codfun":8})") << qint64(8) << "Código 8" << 1;
        QTest::addRow("a sale without a seller") << QByteArray(R"({"codfun":0})") << qint64(5) << "caixa" << 0;
    }
    void sellerOfTheSlip()
    {
        QFETCH(QByteArray, vendedor);
        QFETCH(qint64, cod);
        QFETCH(QString, nome);
        QFETCH(int, buscas);
        Slips s;
        s.comLista({ficha(77, "Mesa 3", 2, 4.0)});
        json lida = venda(77, 4.0, {501, 502});
        // Merges the row's seller fields over the sale, replacing those already there and leaving
        // its lines alone, so the five cases share one cart.
        lida.update(json::parse(vendedor.toStdString()));
        s.bridge.scriptValue("pdv.obterVenda", okReply(lida));
        // Employee 3 stands ahead of 7 so that taking the first result would show the wrong name:
        // the match has to be by code.
        s.bridge.scriptValue("pdv.buscarFuncionarios",
                             okReply({{"funcionarios", json::array({{{"cod", 3}, {"nome", "Bia Lopes"}},
                                                                    {{"cod", 7}, {"nome", "Carlos Souza"}}})}}));
        s.vm.entrarFicha(77);
        s.esperar();
        QCOMPARE(s.session.codVendedor(), cod);
        QCOMPARE(s.session.nomeVendedor(), nome);
        QCOMPARE(int(s.bridge.serverCommands().count(QStringLiteral("pdv.buscarFuncionarios"))), buscas);
    }

    void enteringReadFailureLeavesAnEmptyCart()
    {
        Slips s;
        s.comLista({ficha(77, "Mesa 3", 2, 4.0)});
        // The list row counts 2 items, so the read is attempted and fails. The slip is entered all
        // the same, with its code in the session and no notice, and only the cart is missing.
        s.bridge.scriptFailure("pdv.obterVenda", QStringLiteral("Falhou"));
        s.vm.entrarFicha(77);
        s.esperar();
        QVERIFY(!s.session.vendaAtual());
        QCOMPARE(s.session.codVendaAtual(), std::optional<qint64>(77));
        QVERIFY(s.textos().isEmpty());
    }

    void leavingKeepsTheSaleOpen()
    {
        Slips s;
        s.naFicha77();
        // The list is the single command expected on leaving: nothing is sent about the sale
        // itself, which stays on the server as it was, while the session forgets both its code and
        // its cart.
        s.bridge.scriptValue("pdv.listarVendasAbertas", lista({ficha(77, "Mesa 3", 2, 4.0)}));
        s.vm.sairDaFicha();
        s.esperar();
        QCOMPARE(s.comandos(), QStringList{"pdv.listarVendasAbertas"});
        QCOMPARE(s.vm.modo(), QStringLiteral("fichas"));
        QVERIFY(!s.vm.temFichaAtual());
        QVERIFY(!s.session.codVendaAtual());
        QVERIFY(!s.session.vendaAtual());
    }

    void renaming_data()
    {
        // What is sent and what is shown differ: " Mesa 5 " goes out and is kept with its blanks,
        // and only the label shown is trimmed. Three blanks are therefore a valid text to send,
        // and the slip then shows its code.
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("rotulo");
        QTest::addRow("new label") << "Mesa 5" << "Mesa 5";
        QTest::addRow("sent exactly as typed") << " Mesa 5 " << "Mesa 5";
        QTest::addRow("blanks only: falls back") << "   " << "Ficha #77";
    }
    void renaming()
    {
        QFETCH(QString, texto);
        Slips s;
        s.naFicha77();
        s.bridge.scriptValue("pdv.atualizarObsVenda", okReply());
        s.vm.abrirRenomear();
        QVERIFY(s.vm.renomearAberto());
        s.vm.confirmarRenomear(texto);
        // Raised before the answer arrives; this is what lets the second confirmation be ignored,
        // so just one request is recorded.
        QVERIFY(s.vm.renomeando());
        s.vm.confirmarRenomear(texto); // Enter again while renaming: nothing
        s.esperar();
        QCOMPARE(s.comandos(), QStringList{"pdv.atualizarObsVenda"});
        QCOMPARE(s.params("pdv.atualizarObsVenda"), json({{"codvnd", 77}, {"obs", texto.toStdString()}}));
        QCOMPARE(s.vm.obsFichaAtual(), texto);
        QTEST(s.vm.rotuloFichaAtual(), "rotulo");
        QCOMPARE(s.textos(), QStringList{"Ficha renomeada"});
        QVERIFY(!s.vm.renomearAberto());
        QVERIFY(!s.vm.renomeando());
        // An Enter that lands after the dialog closed renames nothing again.
        s.vm.confirmarRenomear(texto);
        s.esperar();
        QCOMPARE(s.comandos(), QStringList{"pdv.atualizarObsVenda"});
    }

    // A refused rename is not reported as done: the dialog stays and says why.
    void renamingFails_data()
    {
        // An empty resposta selects the host failure here, so falhaHost can be empty as well and
        // stand for a failure without text, which must give the screen's own message.
        QTest::addColumn<QString>("falhaHost");
        QTest::addColumn<QByteArray>("resposta");
        QTest::addColumn<QString>("aviso");
        QTest::addRow("host failure") << "Conexão perdida" << QByteArray() << "Conexão perdida";
        QTest::addRow("host failure without text") << "" << QByteArray() << "Erro ao renomear";
        QTest::addRow("refused") << "" << QByteArray(R"({"status":"erro","message":"Venda fechada"})") << "Venda fechada";
        QTest::addRow("refused without message") << "" << QByteArray(R"({"status":"erro"})") << "Erro ao renomear";
    }
    void renamingFails()
    {
        QFETCH(QString, falhaHost);
        QFETCH(QByteArray, resposta);
        Slips s;
        s.naFicha77();
        if (resposta.isEmpty())
            s.bridge.scriptFailure("pdv.atualizarObsVenda", falhaHost);
        else
            s.bridge.scriptValue("pdv.atualizarObsVenda", json::parse(resposta.toStdString()));
        s.vm.abrirRenomear();
        s.vm.confirmarRenomear(QStringLiteral("Mesa 5"));
        s.esperar();
        // value(0) gives an empty string when there is no notice, so a missing one fails the
        // comparison instead of reading past the end of the list; the size check then rules out a
        // second notice.
        QTEST(s.textos().value(0), "aviso");
        QCOMPARE(s.textos().size(), 1);
        QCOMPARE(s.vm.rotuloFichaAtual(), QStringLiteral("Mesa 3"));
        QVERIFY(s.vm.renomearAberto());
        QVERIFY(!s.vm.renomeando());
    }

    void adding_data()
    {
        // The price is sent only when the item dialog supplies one; otherwise vlrunit is left out
        // of the request. A quantity of 0 is turned into 1 before sending.
        QTest::addColumn<bool>("comPreco");
        QTest::addColumn<double>("quantidade");
        QTest::addColumn<QByteArray>("enviado");
        QTest::addRow("item dialog: with price") << true << 2.0 << QByteArray(R"({"codprod":9,"codvnd":77,"qtde":2.0,"vlrunit":7.5})");
        QTest::addRow("search box: no price") << false << 3.0 << QByteArray(R"({"codprod":9,"codvnd":77,"qtde":3.0})");
        QTest::addRow("no quantity: one") << false << 0.0 << QByteArray(R"({"codprod":9,"codvnd":77,"qtde":1.0})");
    }
    void adding()
    {
        QFETCH(bool, comPreco);
        QFETCH(double, quantidade);
        QFETCH(QByteArray, enviado);
        Slips s;
        s.naFicha77();
        s.bridge.scriptValue("pdv.adicionarItem", okReply());
        // The cart after an add is the sale read back, not a local sum: 11.5 appears in this
        // answer alone, so finding it in the session proves that the read was used.
        s.bridge.scriptValue("pdv.obterVenda", okReply(venda(77, 11.5, {501, 502, 503})));
        // Handed over inside a QVariant, the type these slots take for a product.
        const QVariant p = QVariant::fromValue(produto(9, "Chopp"));
        if (comPreco)
            s.vm.adicionarComPreco(p, quantidade, 7.5);
        else
            s.vm.adicionarDireto(p, quantidade);
        // Holds the code of the product on its way, set before the answer arrives, and null again
        // once the add has ended, whether it worked or failed.
        QCOMPARE(s.vm.produtoAdicionando(), QVariant(qint64(9)));
        s.esperar();
        QCOMPARE(s.comandos(), (QStringList{"pdv.adicionarItem", "pdv.obterVenda"}));
        QCOMPARE(s.params("pdv.adicionarItem"), json::parse(enviado.toStdString()));
        QCOMPARE(s.session.vendaAtual()->vlrtotliq, 11.5);
        QVERIFY(s.vm.produtoAdicionando().isNull());
        QVERIFY(s.textos().isEmpty());
    }

    void addingFails_data()
    {
        // The two fallback texts differ: a refusal without a message says "item", a host failure
        // without text says "produto".
        QTest::addColumn<QString>("falhaHost");
        QTest::addColumn<QByteArray>("resposta");
        QTest::addColumn<QString>("aviso");
        QTest::addRow("refused with message") << "" << QByteArray(R"({"status":"erro","message":"Sem estoque"})") << "Sem estoque";
        QTest::addRow("refused without message") << "" << QByteArray(R"({"status":"erro"})") << "Erro ao adicionar item";
        QTest::addRow("host failure") << "Conexão perdida" << QByteArray() << "Conexão perdida";
        QTest::addRow("host failure without text") << "" << QByteArray() << "Erro ao adicionar produto";
    }
    void addingFails()
    {
        QFETCH(QString, falhaHost);
        QFETCH(QByteArray, resposta);
        Slips s;
        s.naFicha77();
        if (resposta.isEmpty())
            s.bridge.scriptFailure("pdv.adicionarItem", falhaHost);
        else
            s.bridge.scriptValue("pdv.adicionarItem", json::parse(resposta.toStdString()));
        s.vm.adicionarDireto(QVariant::fromValue(produto(9, "Chopp")), 1);
        s.esperar();
        // A failed add is not followed by a read, so the cart keeps the 2 lines it had.
        QCOMPARE(s.comandos(), QStringList{"pdv.adicionarItem"});
        QFETCH(QString, aviso);
        QCOMPARE(s.textos(), QStringList{aviso});
        QCOMPARE(s.session.vendaAtual()->itens.size(), 2);
        QVERIFY(s.vm.produtoAdicionando().isNull());
    }

    // Leaving slip 77 and entering 78 while 77's add is on its way: the add still goes to 77, and
    // its answer never reaches 78's cart.
    void answersForAnotherSlipNeverReachTheScreen()
    {
        Slips s;
        s.naFicha77();
        s.bridge.scriptValue("pdv.listarVendasAbertas",
                             lista({ficha(77, "Mesa 3", 3, 9.0), ficha(78, "Mesa 4", 1, 3.0)}));
        s.bridge.scriptValue("pdv.adicionarItem", okReply());
        // Replies are served in the order scripted, so the first read, made after the add, gets
        // sale 77 and the second, made on entering 78, gets sale 78. Swapping these two lines
        // would break the test's story.
        s.bridge.scriptValue("pdv.obterVenda", okReply(venda(77, 9.0, {501, 502, 503})));
        s.bridge.scriptValue("pdv.obterVenda", okReply(venda(78, 3.0, {601})));
        // From here the bridge keeps answers back until they are released, which freezes the add
        // in flight while the operator leaves the slip.
        s.bridge.hold(true);
        s.vm.adicionarDireto(QVariant::fromValue(produto(9, "Chopp")), 1);
        s.vm.sairDaFicha();
        // One request waits at a time: the list load asked for on leaving stands behind the add
        // and its read back. That order is what puts 77's new total in the list.
        QTRY_COMPARE(s.bridge.waitingCount(), 1);
        s.bridge.releaseAll();           // adicionarItem on 77
        QTRY_COMPARE(s.bridge.waitingCount(), 1);
        s.bridge.releaseAll();           // obterVenda of 77
        QTRY_COMPARE(s.bridge.waitingCount(), 1);
        s.bridge.releaseAll();           // the list
        QTRY_VERIFY(!s.vm.ocupado());
        s.vm.entrarFicha(78);
        QTRY_VERIFY(s.bridge.waitingCount() > 0);
        // Holding is switched off before the release, so the requests that follow from these
        // answers pass straight through and esperar() can finish.
        s.bridge.hold(false);
        s.bridge.releaseAll();
        s.esperar();
        // The code in the request is that of the slip on screen when the add was called, even
        // though the slip was left right afterwards.
        QCOMPARE(s.params("pdv.adicionarItem"), json({{"codvnd", 77}, {"codprod", 9}, {"qtde", 1.0}}));
        QCOMPARE(s.session.codVendaAtual(), std::optional<qint64>(78));
        QVERIFY(s.session.vendaAtual());
        QCOMPARE(s.session.vendaAtual()->cod, qint64(78));
        QCOMPARE(s.session.vendaAtual()->itens.size(), 1);
        // The list shown after leaving was read after the add: it has 77's new total.
        QCOMPARE(s.vm.listaFichas().value(0).qtdeitens, qint64(3));
    }

    void linesChangeAndGo_data()
    {
        // Both line commands follow the same path, so one body serves them; quantity adds qtde to
        // the sale and line codes that removal sends.
        QTest::addColumn<bool>("remover");
        QTest::addColumn<QString>("comando");
        QTest::addColumn<QByteArray>("enviado");
        QTest::addRow("quantity") << false << "pdv.alterarItemQtde" << QByteArray(R"({"codvnd":77,"coditm":501,"qtde":3.0})");
        QTest::addRow("removal") << true << "pdv.removerItem" << QByteArray(R"({"codvnd":77,"coditm":501})");
    }
    void linesChangeAndGo()
    {
        QFETCH(bool, remover);
        QFETCH(QString, comando);
        QFETCH(QByteArray, enviado);
        Slips s;
        s.naFicha77();
        // A refusal is shown, and the sale read back shows what the server kept.
        s.bridge.scriptValue(comando, json{{"status", "erro"}, {"message", "Item não encontrado"}});
        s.bridge.scriptValue("pdv.obterVenda", okReply(venda(77, 2.0, {502})));
        if (remover)
            s.vm.removerItem(501);
        else
            s.vm.alterarQuantidade(501, 3);
        s.esperar();
        QCOMPARE(s.comandos(), (QStringList{comando, "pdv.obterVenda"}));
        QCOMPARE(s.params(comando), json::parse(enviado.toStdString()));
        QCOMPARE(s.session.vendaAtual()->itens.size(), 1);
        QCOMPARE(s.textos(), QStringList{"Item não encontrado"});

        // A request that fails before reaching the server: the failure is shown, nothing to read back.
        s.bridge.clearCalls();
        s.bridge.clearScript(comando);
        // "Servidor ocupado" counts as a request that was not carried out, so no read follows.
        // Notices pile up over the test, hence the earlier one is still expected in front.
        s.bridge.scriptFailure(comando, QStringLiteral("Servidor ocupado"));
        if (remover)
            s.vm.removerItem(502);
        else
            s.vm.alterarQuantidade(502, 2);
        s.esperar();
        QCOMPARE(s.comandos(), QStringList{comando});
        QCOMPARE(s.textos(), (QStringList{"Item não encontrado", "Servidor ocupado"}));
    }

    // "Transferir": the line goes to the chosen slip at its price, then leaves this one; the cart shows
    // the slip as the server ends up holding it. A refusal keeps the dialog and says why.
    void transferring_data()
    {
        // The reads alternate between slip 77 and slip 78: both before the add, both after it, and
        // both twice after the removal. The line is removed from 77 only once the add to 78 has
        // been accepted, so a refusal by the target leaves 77 untouched.
        QTest::addColumn<bool>("recusa");
        QTest::addColumn<QStringList>("comandos");
        QTest::addColumn<QStringList>("avisos");
        QTest::addRow("moved")
            << false
            << QStringList{"pdv.obterVenda", "pdv.obterVenda", "pdv.adicionarItem", "pdv.obterVenda", "pdv.obterVenda",
                           "pdv.removerItem", "pdv.obterVenda", "pdv.obterVenda", "pdv.obterVenda", "pdv.obterVenda",
                           "pdv.listarVendasAbertas"}
            << QStringList{"Item transferido para Mesa 8"};
        QTest::addRow("the target refuses")
            << true << QStringList{"pdv.obterVenda", "pdv.obterVenda", "pdv.adicionarItem", "pdv.listarVendasAbertas"}
            << QStringList{"Venda 78 já foi finalizada"};
    }
    void transferring()
    {
        QFETCH(bool, recusa);
        Slips s;
        s.comLista({ficha(77, "Mesa 3", 2, 4.0), ficha(78, "Mesa 8", 0, 0.0)});
        s.bridge.scriptValue("pdv.obterVenda", okReply(venda(77, 4.0, {501, 502})));
        s.vm.entrarFicha(77);
        s.esperar();
        s.bridge.clearCalls();
        s.bridge.clearScript("pdv.obterVenda");
        // The list holds two slips, yet only one destination is offered: the slip on screen is not
        // a target for its own lines.
        QCOMPARE(s.vm.destinosTransferir().size(), 1);
        QCOMPARE(s.vm.destinosTransferir().value(0).toMap().value("rotulo").toString(), QStringLiteral("Mesa 8"));
        QCOMPARE(s.vm.linhasTransferir().size(), 2);

        // Not from a closed dialog.
        const QVariantList partes{QVariantMap{{"coditm", 501}, {"qtde", 1.0}}};
        s.vm.confirmarTransferir(partes, 78);
        QVERIFY(!s.vm.transferindo());

        // Answers the list loads from here on, including the one at the end of the transfer. What
        // opening the dialog sends is then dropped by clearCalls, so the expected commands start
        // at the confirmation.
        s.bridge.scriptValue("pdv.listarVendasAbertas", lista({ficha(77, "Mesa 3", 2, 4.0), ficha(78, "Mesa 8", 0, 0.0)}));
        s.vm.abrirTransferir();
        s.esperar();
        s.bridge.clearCalls();
        QVERIFY(s.vm.transferirAberto());
        const json antes = venda(77, 4.0, {501, 502});
        const json depois = venda(77, 2.0, {502});
        json chegou = venda(78, 2.0, {});
        chegou["itens"].push_back({{"cod", 601}, {"codprod", 1}, {"nome", "Item"}, {"qtde", 1}, {"vlrunit", 2.0}, {"vlrtot", 2.0}});
        // The two reads made before anything is changed, source first and target second.
        for (const json& v : {antes, venda(78, 0.0, {})})
            s.bridge.scriptValue("pdv.obterVenda", okReply(v));
        if (recusa) {
            s.bridge.scriptValue("pdv.adicionarItem", json{{"status", "erro"}, {"message", "Venda 78 já foi finalizada"}});
        } else {
            s.bridge.scriptValue("pdv.adicionarItem", okReply());
            // Six replies in the order of the reads: 77 still complete and 78 already with the
            // line, then the removal, then two rounds of 77 reduced and 78 with the line. A
            // changed number of reads in the transfer has to be matched here and in the expected
            // commands.
            for (const json& v : {antes, chegou, depois, chegou, depois, chegou})
                s.bridge.scriptValue("pdv.obterVenda", okReply(v));
            s.bridge.scriptValue("pdv.removerItem", okReply());
        }
        s.vm.confirmarTransferir(partes, 78);
        QVERIFY(s.vm.transferindo());
        s.vm.fecharTransferir(); // not while the lines are on their way
        QVERIFY(s.vm.transferirAberto());
        s.esperar();
        QTRY_VERIFY(!s.vm.transferindo());

        QTEST(s.comandos(), "comandos");
        // Checked in both rows: the add goes to 78 with the price of the line on 77, stated
        // outright in vlrunit.
        QCOMPARE(s.params("pdv.adicionarItem"), json({{"codvnd", 78}, {"codprod", 1}, {"qtde", 1.0}, {"vlrunit", 2.0}}));
        QTEST(s.textos(), "avisos");
        // The dialog is open at the end exactly when the target refused; after a finished transfer
        // it closes by itself.
        QCOMPARE(s.vm.transferirAberto(), recusa);
        if (!recusa) {
            QCOMPARE(s.params("pdv.removerItem"), json({{"codvnd", 77}, {"coditm", 501}}));
            QCOMPARE(s.session.vendaAtual()->itens.size(), 1);
            QCOMPARE(s.session.vendaAtual()->vlrtotliq, 2.0);
        } else {
            // A refused transfer leaves both lines in the cart, and no removal is among the
            // expected commands.
            QCOMPARE(s.session.vendaAtual()->itens.size(), 2);
        }
    }

    // Order tickets from the slip: this terminal's adds go to the printer of their group, a reduction of
    // an announced line prints a "CANCELADO" ticket, a failing queue keeps its items owed and says which
    // printer failed, and the lines already on the slip (not this terminal's) are never printed.
    void orderTicketsFromTheSlip()
    {
        Slips s;
        // Declared after the fixture and before the record, so the folder outlives the database
        // file in it and is removed once the record has been destroyed.
        QTemporaryDir dir;
        client::TerminalRecord registro(dir.filePath(QStringLiteral("t.sqlite")));
        client::OrderJournal diario(registro);
        client::OrderJournal::setAtual(&diario);
        // The journal is registered through a static setter and is a local of this test. The
        // guard, declared last, runs first on leaving, even when a check fails halfway, so nothing
        // later finds a destroyed journal, including the view model, which outlives it.
        const auto limpar = qScopeGuard([] { client::OrderJournal::setAtual(nullptr); });
        printing::ProducaoConfig cfg;
        // Two queues with one product group each: group 1 prints at the bar on 80mm, group 2 in
        // the kitchen on 58mm.
        cfg.impressoras = {{QStringLiteral("Bar"), QStringLiteral("fila-bar"), QStringLiteral("80mm"), {1}},
                           {QStringLiteral("Cozinha"), QStringLiteral("fila-cozinha"), QStringLiteral("58mm"), {2}}};
        s.settings.setValue(QString::fromLatin1(printing::ProducaoConfig::kKey), cfg.toJsonText());
        // Maps product to group: 9 goes to the bar, 10 to the kitchen. Product 1, which the slip's
        // earlier lines carry, is in the kitchen group too, so a line wrongly counted as new would
        // show up on a ticket.
        s.vm.setGruposDosProdutos({{9, 1}, {10, 2}, {1, 2}});
        s.naFicha77();
        QVERIFY(s.vm.pedidosAtivos());
        // Takes the sale by value and returns the copy with one more line, so the states below can
        // be built on each other without altering the earlier ones.
        const auto comLinha = [](json v, qint64 cod, qint64 codprod, const char* nome, double qtde) {
            v["itens"].push_back({{"cod", cod}, {"codprod", codprod}, {"nome", nome}, {"qtde", qtde}, {"vlrunit", 5.0},
                                  {"vlrtot", 5.0 * qtde}});
            return v;
        };
        const json comChopp = comLinha(venda(77, 14.0, {501, 502}), 503, 9, "Chopp", 2);
        const json comPrato = comLinha(comChopp, 504, 10, "Picanha", 1);
        const json reduzido = comLinha(comLinha(venda(77, 14.0, {501, 502}), 503, 9, "Chopp", 1), 504, 10, "Picanha", 1);
        s.bridge.scriptValue("pdv.adicionarItem", okReply());
        s.bridge.scriptValue("pdv.obterVenda", okReply(comChopp));
        s.vm.adicionarDireto(QVariant::fromValue(produto(9, "Chopp")), 2);
        s.esperar();
        // Without this the next read would be answered with the state that lacks the picanha.
        s.bridge.clearScript("pdv.obterVenda");
        s.bridge.scriptValue("pdv.obterVenda", okReply(comPrato));
        s.vm.adicionarDireto(QVariant::fromValue(produto(10, "Picanha")), 1);
        s.esperar();

        // Collects the print jobs in the order sent, each as queue name and bytes. The data
        // argument is a JSON array of numbers, one per byte, and is put together again so that the
        // text can be searched among the printer commands.
        const auto jobs = [&s] {
            QList<QPair<QString, QByteArray>> out;
            for (const auto& c : s.bridge.calls()) {
                if (c.command != QLatin1String("print_raw"))
                    continue;
                QByteArray b;
                for (const auto& v : c.args.at("data"))
                    b.append(char(v.get<int>()));
                out.append({c.text("printerName"), b});
            }
            return out;
        };
        s.bridge.clearCalls();
        s.bridge.scriptValue("print_raw", true);
        s.vm.enviarPedido();
        QVERIFY(s.vm.enviandoPedido());
        s.esperar();
        QTRY_VERIFY(!s.vm.enviandoPedido());
        auto j = jobs();
        // One job per printer with something new, in the order of the configuration. The quantity
        // is the 2 that were added in a single call.
        QCOMPARE(j.size(), 2);
        QCOMPARE(j.at(0).first, QStringLiteral("fila-bar"));
        QVERIFY(j.at(0).second.contains("PEDIDO"));
        QVERIFY(j.at(0).second.contains("2 x Chopp\n"));
        QVERIFY(j.at(0).second.contains("Ficha: Mesa 3\n"));
        QCOMPARE(j.at(1).first, QStringLiteral("fila-cozinha"));
        QVERIFY(j.at(1).second.contains("1 x Picanha\n"));
        // The slip's earlier lines (product 1, kitchen group) were not added here: not on any ticket.
        QVERIFY(!j.at(1).second.contains("Item"));
        QCOMPARE(s.textos().last(), QStringLiteral("Pedido enviado (2 impressoras)"));

        // Nothing new: nothing printed.
        s.bridge.clearCalls();
        s.vm.enviarPedido();
        s.esperar();
        QTRY_VERIFY(!s.vm.enviandoPedido());
        // What was announced is remembered, so sending again without a change prints nothing and
        // says so, instead of repeating the ticket.
        QVERIFY(jobs().isEmpty());
        QCOMPARE(s.textos().last(), QStringLiteral("Nenhum item novo para enviar."));

        // One chopp taken off; the bar's queue fails: the cancellation stays owed.
        s.bridge.scriptValue("pdv.alterarItemQtde", okReply());
        s.bridge.clearScript("pdv.obterVenda");
        s.bridge.scriptValue("pdv.obterVenda", okReply(reduzido));
        s.vm.alterarQuantidade(503, 1);
        s.esperar();
        s.bridge.clearScript("print_raw");
        s.bridge.scriptFailure("print_raw", QStringLiteral("Falha ao enviar para impressora 'fila-bar': offline"));
        s.vm.enviarPedido();
        s.esperar();
        QTRY_VERIFY(!s.vm.enviandoPedido());
        QCOMPARE(s.textos().last(),
                 QStringLiteral("O pedido não foi impresso em \"Bar\"; os itens continuam pendentes. "
                                "Falha ao enviar para impressora 'fila-bar': offline"));
        // The failed job is not marked as sent: one entry for sale 77 stays in the journal, and
        // the next sending picks it up.
        QCOMPARE(diario.pendentes(77).size(), 1);

        s.bridge.clearScript("print_raw");
        s.bridge.scriptValue("print_raw", true);
        s.bridge.clearCalls();
        s.vm.enviarPedido();
        s.esperar();
        QTRY_VERIFY(!s.vm.enviandoPedido());
        j = jobs();
        // Only the bar prints this time. The ticket says 1 x Chopp, the difference and not the
        // quantity left, and once it is printed the journal owes nothing more.
        QCOMPARE(j.size(), 1);
        QCOMPARE(j.at(0).first, QStringLiteral("fila-bar"));
        QVERIFY(j.at(0).second.contains("CANCELADO"));
        QVERIFY(j.at(0).second.contains("1 x Chopp\n"));
        QVERIFY(diario.pendentes(77).isEmpty());

        // The last sending again, marked.
        s.bridge.clearCalls();
        s.vm.reimprimirPedido();
        s.esperar();
        QTRY_VERIFY(!s.vm.enviandoPedido());
        j = jobs();
        // Repeats the last sending, here the single cancellation, not the whole order, and adds a
        // mark so that the copy is not taken for a second cancellation.
        QCOMPARE(j.size(), 1);
        QVERIFY(j.at(0).second.contains("CANCELADO"));
        QVERIFY(j.at(0).second.contains("REIMPRESS"));
        QCOMPARE(s.textos().last(), QStringLiteral("Pedido reimpresso"));
    }

    // The next part of a slip follows the highest part already open, by label; other slips' parts and
    // labels that merely start alike do not count. Nothing chosen: nothing is opened or moved.
    void nextPartLabel()
    {
        Slips s;
        // Parts 1 and 4 of "Mesa 3" count, so the next is 5: the highest plus one, not the gap at
        // 2. "Mesa 30 (parte 9)" belongs to another slip and "(parte x)" has no number, so neither
        // raises it.
        s.comLista({ficha(77, "Mesa 3", 2, 4.0), ficha(78, "Mesa 3 (parte 1)", 1, 2.0), ficha(79, "Mesa 3 (parte 4)", 1, 2.0),
                    ficha(80, "Mesa 30 (parte 9)", 1, 2.0), ficha(81, "Mesa 3 (parte x)", 1, 2.0)});
        s.bridge.scriptValue("pdv.obterVenda", okReply(venda(77, 4.0, {501, 502})));
        s.vm.entrarFicha(77);
        s.esperar();
        QCOMPARE(s.vm.rotuloProximaParte(), QStringLiteral("Mesa 3 (parte 5)"));
        s.bridge.clearCalls();
        // An empty choice and a division among one person are both no division: no command goes
        // out and the transfer does not even begin.
        s.vm.dividir({});
        s.vm.dividirPorPessoas(1);
        s.esperar();
        QVERIFY(s.comandos().isEmpty());
        QVERIFY(!s.vm.transferindo());
    }

    // Without production printers the buttons stay away; a damaged set-up keeps them and says so.
    void orderTicketsOffUntilSetUp()
    {
        Slips s;
        s.naFicha77();
        QVERIFY(!s.vm.pedidosAtivos());
        // Text that cannot be parsed as JSON. It is treated differently from a missing setting:
        // the slip is left and entered again, and the buttons are then there.
        s.settings.setValue(QString::fromLatin1(printing::ProducaoConfig::kKey), QStringLiteral("{quebrado"));
        s.vm.sairDaFicha();
        s.esperar();
        s.naFicha77();
        QVERIFY(s.vm.pedidosAtivos());
        s.vm.enviarPedido();
        s.esperar();
        QTRY_VERIFY(!s.vm.enviandoPedido());
        // Keeping the button lets the operator find out why nothing prints; hiding it would look
        // the same as a terminal that was never set up.
        QCOMPARE(s.textos().last(),
                 QStringLiteral("A configuração das impressoras de produção está danificada e não foi lida. "
                                "Confira as impressoras de produção em Configurações."));
    }

    void cancelling_data()
    {
        // resposta has two meanings: without falhaHost it is the answer to the cancellation, with
        // one it is the sale read back afterwards.
        QTest::addColumn<bool>("confirma");
        QTest::addColumn<QString>("falhaHost");
        QTest::addColumn<QByteArray>("resposta");
        QTest::addColumn<QStringList>("comandos");
        QTest::addColumn<QString>("modo");
        QTest::addColumn<QStringList>("avisos");
        QTest::addRow("declined") << false << "" << QByteArray() << QStringList{} << "pdv" << QStringList{};
        QTest::addRow("confirmed") << true << "" << QByteArray(R"({"status":"ok"})")
                                   << QStringList{"pdv.cancelarVenda", "pdv.listarVendasAbertas"} << "fichas"
                                   << QStringList{"Ficha cancelada"};
        // This failure counts as a request not carried out, so the slip is not read back. A reset
        // connection, in the rows below, leaves the outcome open and leads to a read.
        QTest::addRow("host failure: shown, the slip stays") << true << "Servidor ocupado" << QByteArray()
                                                             << QStringList{"pdv.cancelarVenda"} << "pdv"
                                                             << QStringList{"Servidor ocupado"};
        // The answer was lost: only the slip read back tells whether it was cancelled.
        QTest::addRow("answer lost, read back cancelled")
            << true << "Connection reset by peer (os error 104)" << QByteArray(R"({"cod":77,"stavnd":3,"vlrtotliq":0,"itens":[]})")
            << QStringList{"pdv.cancelarVenda", "pdv.obterVenda", "pdv.listarVendasAbertas"} << "fichas"
            << QStringList{"Connection reset by peer (os error 104)", "Ficha cancelada"};
        // The status is the only difference from the row before: 3 is taken as cancelled and
        // returns to the list, 1 as still open. The operator then stays on the slip and is told
        // what the server holds.
        QTest::addRow("answer lost, read back still open")
            << true << "Connection reset by peer (os error 104)" << QByteArray(R"({"cod":77,"stavnd":1,"vlrtotliq":0,"itens":[]})")
            << QStringList{"pdv.cancelarVenda", "pdv.obterVenda"} << "pdv"
            << QStringList{"Connection reset by peer (os error 104)",
                           "Conferido no servidor: a venda 77 tem 0 itens, total " + screens::formatMoney(0) + "."};
        QTest::addRow("refused: not said to be cancelled") << true << "" << QByteArray(R"({"status":"erro","message":"Venda com pagamento"})")
                                                           << QStringList{"pdv.cancelarVenda"} << "pdv"
                                                           << QStringList{"Venda com pagamento"};
        QTest::addRow("refused without message") << true << "" << QByteArray(R"({"status":"erro"})")
                                                 << QStringList{"pdv.cancelarVenda"} << "pdv"
                                                 << QStringList{"Erro ao cancelar ficha"};
    }
    void cancelling()
    {
        QFETCH(bool, confirma);
        QFETCH(QString, falhaHost);
        QFETCH(QByteArray, resposta);
        Slips s;
        s.naFicha77();
        if (!falhaHost.isEmpty()) {
            s.bridge.scriptFailure("pdv.cancelarVenda", falhaHost);
            // With a failure, `resposta` is the sale read back afterwards.
            if (!resposta.isEmpty())
                s.bridge.scriptValue("pdv.obterVenda", json{{"status", "ok"}, {"data", json::parse(resposta.toStdString())}});
        } else if (!resposta.isEmpty()) {
            s.bridge.scriptValue("pdv.cancelarVenda", json::parse(resposta.toStdString()));
        }
        s.bridge.scriptValue("pdv.listarVendasAbertas", lista({}));
        // Cancelling takes two steps, and either answer closes the question at once, before the
        // server has replied.
        s.vm.pedirCancelamento();
        QVERIFY(s.vm.confirmandoCancelamento());
        s.vm.responderCancelamento(confirma);
        QVERIFY(!s.vm.confirmandoCancelamento());
        s.esperar();
        QTEST(s.comandos(), "comandos");
        QTEST(s.vm.modo(), "modo");
        QTEST(s.textos(), "avisos");
        // The declined row sends nothing, so there are no parameters to compare.
        if (!s.comandos().isEmpty())
            QCOMPARE(s.params("pdv.cancelarVenda"), json({{"codvnd", 77}}));
        // Ties the two states together: the session holds a sale code exactly while the slip is on
        // screen, in the failing rows as well as in the cancelled ones.
        QCOMPARE(s.session.codVendaAtual().has_value(), s.vm.modo() == QStringLiteral("pdv"));
    }

    void finalising_data()
    {
        // As in the rename cases, an empty resposta means a host failure, and the fallback texts
        // differ between a refusal and a failure without text.
        QTest::addColumn<QString>("falhaHost");
        QTest::addColumn<QByteArray>("resposta");
        QTest::addColumn<QString>("aviso");
        QTest::addRow("accepted") << "" << QByteArray(R"({"status":"ok"})") << "";
        QTest::addRow("refused with message") << "" << QByteArray(R"({"status":"erro","message":"Caixa fechado"})") << "Caixa fechado";
        QTest::addRow("refused without message") << "" << QByteArray(R"({"status":"erro"})") << "Erro ao finalizar";
        QTest::addRow("host failure") << "Conexão perdida" << QByteArray() << "Conexão perdida";
        QTest::addRow("host failure without text") << "" << QByteArray() << "Erro ao finalizar venda";
    }
    void finalising()
    {
        QFETCH(QString, falhaHost);
        QFETCH(QByteArray, resposta);
        QFETCH(QString, aviso);
        Slips s;
        s.naFicha77();
        s.session.setView(QStringLiteral("checkout"));

        // Without a payment nothing happens.
        s.vm.finalizar();
        s.esperar();
        QVERIFY(s.comandos().isEmpty());

        // 10 paid on a sale of 4.0, so the change is 10 - 4 = 6.
        client::Pagamento pg;
        pg.idforma = 2;
        pg.valor = 10;
        s.session.addPagamento(pg);
        if (resposta.isEmpty())
            s.bridge.scriptFailure("pdv.finalizarVenda", falhaHost);
        else
            s.bridge.scriptValue("pdv.finalizarVenda", json::parse(resposta.toStdString()));
        s.bridge.scriptValue("pdv.listarVendasAbertas", lista({}));
        s.vm.finalizar();
        // Raised as soon as finalizar returns; while it is up, leaving the slip is ignored.
        QVERIFY(s.vm.finalizando());
        s.vm.sairDaFicha(); // not while the slip's sale is being finalised
        QCOMPARE(s.vm.modo(), QStringLiteral("pdv"));
        s.esperar();
        QVERIFY(!s.vm.finalizando());
        // Neither sairDaFicha above nor the success itself loads the list: that comes with
        // novaVenda, once the operator is done with the result.
        QCOMPARE(s.comandos(), QStringList{"pdv.finalizarVenda"});
        QCOMPARE(s.params("pdv.finalizarVenda"),
                 json::parse(R"({"codvnd":77,"pagamentos":[{"idforma":2,"valor":10.0}],"codlcstq":4,
                                 "codentsdavenda":0,"codcx":1,"codctrlcx":10})"));
        auto* fin = s.vm.finalizador();
        if (aviso.isEmpty()) {
            QVERIFY(s.textos().isEmpty());
            QVERIFY(fin->concluida());
            // The totals are read after the session has let go of the sale, so the finaliser keeps
            // its own figures for the result shown.
            QCOMPARE(fin->totalVenda(), 4.0);
            QCOMPARE(fin->totalPago(), 10.0);
            QCOMPARE(fin->troco(), 6.0);
            QCOMPARE(fin->codVenda(), qint64(77));
            QVERIFY(!s.session.codVendaAtual());
            // "Nova Venda": back to the list, which is loaded again.
            fin->novaVenda();
            s.esperar();
            QCOMPARE(s.vm.modo(), QStringLiteral("fichas"));
            QVERIFY(!s.vm.temFichaAtual());
            QCOMPARE(s.comandos().last(), QStringLiteral("pdv.listarVendasAbertas"));
        } else {
            // After a failure the payment, the view and the slip are as they were, so the operator
            // can try again without entering the payment anew.
            QCOMPARE(s.textos(), QStringList{aviso});
            QVERIFY(!fin->concluida());
            QCOMPARE(s.session.view(), QStringLiteral("checkout"));
            QCOMPARE(s.session.pagamentos().size(), 1);
            QCOMPARE(s.vm.modo(), QStringLiteral("pdv"));
        }
    }

    // The sale was opened with the customer and seller it has; the server keeps no later change.
    void customerAndSellerAreTheSlips()
    {
        Slips s;
        s.naFicha77();
        // Both requests are answered with a warning and change nothing: customer 12 and seller 5
        // stay, and no command is sent.
        s.vm.pedirCliente();
        s.vm.pedirVendedor();
        QCOMPARE(s.notifications.entries().size(), 2);
        for (const auto& e : s.notifications.entries())
            QCOMPARE(e.kind, client::Notifications::Kind::Warning);
        QCOMPARE(s.session.clienteSelecionado()->cod, qint64(12));
        QCOMPARE(s.session.codVendedor(), qint64(5));
        QVERIFY(s.comandos().isEmpty());
    }

    void keys_data()
    {
        // modo and view set the scene, key to emCampo describe the key press, and the last three
        // say whether it is used up, which view follows and what text reaches the search box. An
        // empty digitado means that nothing is passed on.
        QTest::addColumn<QString>("modo");
        QTest::addColumn<QString>("view");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<int>("mods");
        QTest::addColumn<bool>("emCampo");
        QTest::addColumn<bool>("usada");
        QTest::addColumn<QString>("viewDepois");
        QTest::addColumn<QString>("digitado");
        const int ctrl = int(Qt::ControlModifier);
        QTest::addRow("letter on the catalogue") << "pdv" << "produtos" << int(Qt::Key_A) << "a" << 0 << false << true << "busca" << "a";
        QTest::addRow("digit of a scan") << "pdv" << "produtos" << int(Qt::Key_7) << "7" << 0 << false << true << "busca" << "7";
        QTest::addRow("star") << "pdv" << "produtos" << int(Qt::Key_Asterisk) << "*" << 0 << false << true << "busca" << "*";
        QTest::addRow("same letter with Ctrl") << "pdv" << "produtos" << int(Qt::Key_A) << "a" << ctrl << false << false << "produtos" << "";
        // Exactly as the touch screen: only Ctrl with a plain q toggles quantity-first entry.
        QTest::addRow("Ctrl+Shift+Q as on the touch screen") << "pdv" << "produtos" << int(Qt::Key_Q) << "\x11" << (ctrl | int(Qt::ShiftModifier)) << false << false << "produtos" << "";
        QTest::addRow("with Alt") << "pdv" << "produtos" << int(Qt::Key_A) << "a" << int(Qt::AltModifier) << false << false << "produtos" << "";
        QTest::addRow("in a text field") << "pdv" << "produtos" << int(Qt::Key_A) << "a" << 0 << true << false << "produtos" << "";
        // An accented letter and the space are left alone, so the rule is narrower than "prints
        // something"; the rows that do start a search use a plain letter, a digit and the star.
        QTest::addRow("accented letter") << "pdv" << "produtos" << int(Qt::Key_Eacute) << "é" << 0 << false << false << "produtos" << "";
        QTest::addRow("space") << "pdv" << "produtos" << int(Qt::Key_Space) << " " << 0 << false << false << "produtos" << "";
        QTest::addRow("on the payment view") << "pdv" << "checkout" << int(Qt::Key_A) << "a" << 0 << false << false << "checkout" << "";
        // The first key has opened the search view, but its field may not have the focus yet. Keys
        // arriving in between are still passed on, so a quick scan loses no digit; once the field
        // has the focus it takes them itself, as the next row shows.
        QTest::addRow("search view, field not yet focused") << "pdv" << "busca" << int(Qt::Key_8) << "8" << 0 << false << true << "busca" << "8";
        QTest::addRow("search view, in its field") << "pdv" << "busca" << int(Qt::Key_8) << "8" << 0 << true << false << "busca" << "";
        QTest::addRow("on the list") << "fichas" << "produtos" << int(Qt::Key_A) << "a" << 0 << false << false << "produtos" << "";
    }
    void keys()
    {
        QFETCH(QString, modo);
        QFETCH(QString, view);
        QFETCH(int, key);
        QFETCH(QString, texto);
        QFETCH(int, mods);
        QFETCH(bool, emCampo);
        Slips s;
        // In "fichas" mode no slip is entered and the view model simply stays on the list.
        if (modo == QStringLiteral("pdv"))
            s.naFicha77();
        s.session.setView(view);
        QSignalSpy spy(&s.vm, &ConsumptionSlipViewModel::textoParaBusca);
        QTEST(s.vm.teclaPressionada(key, texto, mods, emCampo), "usada");
        QTEST(s.session.view(), "viewDepois");
        QFETCH(QString, digitado);
        // An unused key must not emit the signal at all, and a used one emits it once, with the
        // text exactly as typed.
        QCOMPARE(digitado.isEmpty() ? 0 : 1, int(spy.count()));
        if (!digitado.isEmpty())
            QCOMPARE(spy.at(0).at(0).toString(), digitado);
    }

    void quantityFirst_data()
    {
        // The shortcut and the toolbar button have to behave alike, so the same steps run for
        // both.
        QTest::addColumn<bool>("porCtrlQ");
        QTest::addRow("Ctrl+Q") << true;
        QTest::addRow("toolbar button") << false;
    }
    void quantityFirst()
    {
        QFETCH(bool, porCtrlQ);
        Slips s;
        s.naFicha77();
        QVERIFY(!s.vm.qtdPrimeiro());
        QCOMPARE(s.vm.rotuloQtdPrimeiro(), QStringLiteral("QTD 1°"));
        // The shortcut is pressed with emCampo true: unlike letters, Ctrl+Q works from inside a
        // text field. A failing check in here returns from the lambda only, and the checks after
        // the call still run.
        const auto alternar = [&] {
            if (porCtrlQ)
                QVERIFY(s.vm.teclaPressionada(Qt::Key_Q, QStringLiteral("\x11"), int(Qt::ControlModifier), true));
            else
                s.vm.botaoQtdPrimeiro();
        };
        alternar();
        QVERIFY(s.vm.qtdPrimeiro());
        QCOMPARE(s.vm.rotuloQtdPrimeiro(), QStringLiteral("QTD 1° ✓"));
        QCOMPARE(s.settings.value("tarvio-qtdPrimeiro"), std::optional<QString>("1"));
        // Switching on leads to the search view, where the quantity is typed. Switching off leaves
        // the view alone, which is why it is set back to "produtos" before the second toggle.
        QCOMPARE(s.session.view(), QStringLiteral("busca"));
        s.session.setView(QStringLiteral("produtos"));
        alternar();
        QVERIFY(!s.vm.qtdPrimeiro());
        QCOMPARE(s.settings.value("tarvio-qtdPrimeiro"), std::optional<QString>("0"));
        QCOMPARE(s.session.view(), QStringLiteral("produtos"));

        // Read when the screen is made: only "1" is on.
        s.settings.setValue("tarvio-qtdPrimeiro", "1");
        // A second view model on the same settings stands for the next start of the screen; its
        // value is there once the context is set, with no call to iniciar.
        ConsumptionSlipViewModel outro;
        outro.setContext(&s.context);
        QVERIFY(outro.qtdPrimeiro());
    }

    void groupsReloadOnlyWhileSellingTheCatalogue()
    {
        Slips s;
        // Changing the group in the session while the list is shown asks for no products: the slip
        // loads them when it is entered.
        s.session.setGrupoAtivo(3);
        QVERIFY(s.comandos().isEmpty()); // on the list
        s.naFicha77();
        // In the catalogue a change of group sends one request, with the new code 4.
        s.vm.selecionarGrupo(4);
        QTRY_COMPARE(s.comandos(), QStringList{"pdv.produtosPorGrupo"});
        QCOMPARE(s.params("pdv.produtosPorGrupo"), json({{"codgrupo", 4}}));
        s.bridge.clearCalls();
        // On the search view the group changes without a request, because the catalogue is not
        // what is shown.
        s.vm.mostrarBusca();
        s.session.setGrupoAtivo(5);
        QVERIFY(s.comandos().isEmpty());
    }
};

// Supplies main() with an application object and the event loop the waits rely on. The moc file is
// included below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestConsumptionSlipViewModel)
#include "tst_consumptionslipviewmodel.moc"
