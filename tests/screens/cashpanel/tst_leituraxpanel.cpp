// "Imprimir leitura X" on the cash panel: the balance read again at the tap and printed beside this
// terminal's own sales of the period (from its record on disk), on the thermal printer or as a page;
// every failure said in Portuguese and one report at a time.
#include "client/FinishedSales.h"
#include "client/TerminalRecord.h"
#include "printing/HtmlPrinter.h"
#include "printing/LeituraX.h"
#include "screens/cashpanel/CashBalancePanelViewModel.h"
#include "tests/printing/FakeHost.h"
#include "tests/printing/MemorySettings.h"
#include "tests/screens/touchsale/SaleTestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvio;
using namespace tarvio::testing;
using client::json;
using Reply = client::testing::FakeHostBridge::Reply;
using screens::CashBalancePanelViewModel;

namespace {

// Handed to the view model as its clock and copied into the expected report, so the time on the
// paper can be compared byte for byte.
const QDateTime kAgora(QDate(2026, 12, 17), QTime(18, 0, 5));

// The drawer opens with 100 and has no other entries or withdrawals, so the balance is 100 plus
// the sales: 32.5 of sales gives 132.5. Two different sales figures are enough to tell one answer
// from the next.
json saldoDoPeriodo(double vendas)
{
    return json{{"codctrlcx", 101}, {"dtabrt", "17/12/2026 08:00"}, {"saldo", 100.0 + vendas},
                {"vlrabrt", 100.0},  {"vlrvendas", vendas},        {"vlrentradas", 0.0},
                {"vlrsangrias", 0.0}, {"movimentos", json::array()}};
}

// Wraps the figures in the "ok" envelope. The failure rows build their replies by hand, because
// there the envelope itself is what varies.
Reply respostaOk(json data) { return Reply::success(json{{"status", "ok"}, {"data", std::move(data)}}); }

client::Pagamento pagamento(qint64 id, const char* nome, double valor)
{
    client::Pagamento p;
    p.idforma = id;
    p.nomeforma = QString::fromUtf8(nome);
    p.valor = valor;
    return p;
}

// Member order matters: members are destroyed in reverse, so the view model goes before the
// settings, sales and page printer whose addresses it holds, and the record goes before the
// temporary directory its file lives in.
struct PainelLeitura : ClientFixture {
    QTemporaryDir dir;
    std::optional<client::TerminalRecord> registro;
    std::optional<client::FinishedSales> vendas;
    MemorySettings settings;
    RecordingHtmlPrinter paginas;
    CashBalancePanelViewModel vm;

    // The defaults give a thermal printer that is ready to use. The browser test and the
    // missing-printer row each change just what they need.
    explicit PainelLeitura(const QString& modelo = QStringLiteral("generic"), const QString& impressora = QStringLiteral("Termica"))
    {
        // The record comes first because the sales are built on top of it.
        registro.emplace(dir.filePath(QStringLiteral("terminal.sqlite")));
        vendas.emplace(*registro);
        client::CaixaSelecionado caixa;
        caixa.cod = 3;
        caixa.aberto = true;
        caixa.codctrlcx = 101;
        caixa.nomecx = QStringLiteral("Caixa Frente");
        // Period 101 is the one the balance request must carry and the one whose recorded sales
        // count. The tests store a sale under another period to prove the filter.
        session.setCaixa(caixa);
        session.setAuth(QStringLiteral("tok"), QStringLiteral("LOJA"), QStringLiteral("Ana"), 5);
        printing::ThermalConfig thermal;
        thermal.setModel(modelo);
        thermal.setPrinterName(impressora);
        // Saved through the settings, not handed over directly, so the view model and the expected
        // report both read the printer from the same place.
        printing::salvarThermalConfig(settings, thermal);
        vm.setContext(&context);
        vm.setLeituraX(&settings, &*vendas, &paginas);
        vm.setRelogio([] { return kAgora; });
    }

    // Records a finished sale of register 3 in the given period. The paid amount is the sum of the
    // payments and the change is what exceeds the total: 30 paid on 22.5 leaves 7.5.
    void vender(qint64 cod, qint64 periodo, double total, QList<client::Pagamento> pagamentos)
    {
        client::VendaRegistrada v;
        v.cod = cod;
        v.caixa = 3;
        v.codctrlcx = periodo;
        v.total = total;
        // Must run before the payments are moved into the sale below; after the move the list can
        // no longer be relied on and the paid amount would be wrong.
        for (const auto& p : pagamentos)
            v.pago += p.valor;
        v.troco = v.pago - total;
        v.pagamentos = std::move(pagamentos);
        vendas->registrar(v);
    }

    // Rebuilds each raw print job from its bridge call, where the bytes travel as a JSON array of
    // numbers. One entry per call, so the size of the list is also the number of jobs sent.
    [[nodiscard]] QList<QByteArray> trabalhos() const
    {
        QList<QByteArray> out;
        for (const auto& c : bridge.callsOf(QStringLiteral("print_raw"))) {
            QByteArray b;
            // Values above 127 may turn negative as a char, but the bits are unchanged, so the
            // result still matches the generated bytes.
            for (const auto& x : c.args.at("data"))
                b.append(char(x.get<int>()));
            out << b;
        }
        return out;
    }
};

} // namespace

class TestLeituraXPanel : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The paper carries the balance as the back office answers at the tap (not the one on screen) and
    // what this terminal recorded in this period only: exactly the bytes of the report of those figures.
    void printsFreshBalanceAndThisPeriodsSales()
    {
        PainelLeitura p;
        p.vender(1, 101, 22.5, {pagamento(1, "Dinheiro", 30)});
        p.vender(2, 101, 10, {pagamento(6, "PIX", 10)});
        p.vender(3, 100, 99, {pagamento(1, "Dinheiro", 99)}); // yesterday's period
        // Two answers, used in order: zero sales for the panel as it opens, 32.5 for the read at
        // the tap. A report printed from the figures already on screen would show zero.
        p.bridge.script(QStringLiteral("pdv.saldoCaixa"), respostaOk(saldoDoPeriodo(0)));
        p.bridge.script(QStringLiteral("pdv.saldoCaixa"), respostaOk(saldoDoPeriodo(32.5)));
        p.bridge.scriptValue(QStringLiteral("print_raw"), json{{"ok", true}});
        p.vm.setAberto(true);
        // The opening read has to finish first, so that it takes the first answer and the tap gets
        // the second.
        QTRY_VERIFY(!p.vm.carregando());

        QSignalSpy estados(&p.vm, &CashBalancePanelViewModel::imprimindoLeituraChanged);
        p.vm.imprimirLeituraX();
        p.vm.imprimirLeituraX(); // a second tap while the first prints adds nothing
        QVERIFY(p.vm.imprimindoLeitura());
        QTRY_VERIFY(!p.vm.imprimindoLeitura());
        // One change to busy and one back. A second tap that got through would add more.
        QCOMPARE(estados.count(), 2);
        // One read for the opening and one for the first tap; the ignored tap asks nothing.
        QCOMPARE(p.comandos(), (QStringList{QStringLiteral("pdv.saldoCaixa"), QStringLiteral("pdv.saldoCaixa")}));
        QCOMPARE(p.params(QStringLiteral("pdv.saldoCaixa"), 1), (json{{"codctrlcx", 101}}));
        QCOMPARE(p.vm.saldo()->vlrvendas, 32.5); // the panel shows what was printed

        printing::LeituraX esperada;
        esperada.empresa = QStringLiteral("LOJA");
        esperada.operador = QStringLiteral("Ana");
        esperada.caixa = QStringLiteral("3");
        esperada.codctrlcx = 101;
        esperada.agora = kAgora;
        esperada.saldo = client::SaldoCaixa::fromJson(saldoDoPeriodo(32.5));
        // Only sales 1 and 2 count: 22.5 + 10 = 32.5, with change of 7.5 + 0. The cash line holds
        // the 30 handed over, not the 22.5 kept, and the last number of each line is how many
        // payments used it.
        esperada.terminal.vendas = 2;
        esperada.terminal.total = 32.5;
        esperada.terminal.troco = 7.5;
        esperada.terminal.formas = {{1, QStringLiteral("Dinheiro"), 30, 1}, {6, QStringLiteral("PIX"), 10, 1}};
        printing::PrintConfig print;
        printing::ThermalConfig thermal = printing::carregarThermalConfig(p.settings);
        const auto bytes = printing::gerarEscPosLeituraX(esperada, print, thermal);
        const auto jobs = p.trabalhos();
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0], QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
        QCOMPARE(p.bridge.callsOf(QStringLiteral("print_raw"))[0].text("printerName"), QStringLiteral("Termica"));
        // The comparison above runs the same generator on both sides, so it could not notice a
        // missing sales section; this looks for the text itself.
        QVERIFY(jobs[0].contains("Vendas finalizadas:"));
        QCOMPARE(p.textos(), QStringList{QStringLiteral("Leitura X enviada para impressão")});
        QVERIFY(p.paginas.documents.isEmpty());
    }

    // Browser mode: the page form through the print dialog, nothing raw.
    void browserModePrintsAPage()
    {
        // An empty printer name is accepted here, while the same empty name with a thermal model
        // is an error in the failure rows.
        PainelLeitura p(QStringLiteral("browser"), QString());
        p.vender(1, 101, 5, {pagamento(1, "Dinheiro", 5)});
        p.bridge.script(QStringLiteral("pdv.saldoCaixa"), respostaOk(saldoDoPeriodo(5)));
        // Waits for the whole task, so the results can be checked at once without polling.
        QCoro::waitFor(p.vm.imprimirLeituraXTask());
        QCOMPARE(p.paginas.documents.size(), 1);
        QVERIFY(p.paginas.documents[0].contains(QStringLiteral("LEITURA X")));
        QVERIFY(p.paginas.documents[0].contains(QStringLiteral("REGISTRADO NESTE TERMINAL")));
        QCOMPARE(p.bridge.count(QStringLiteral("print_raw")), 0);
    }

    // Nothing printed, a Portuguese sentence first, and the button free again.
    void failures_data()
    {
        QTest::addColumn<Reply>("saldo");
        QTest::addColumn<QString>("impressora");
        QTest::addColumn<Reply>("impressao");
        QTest::addColumn<QString>("texto");
        const Reply impressa = Reply::success(json{{"ok", true}});
        // A refusal arrives as a successful call whose envelope says "error", a lost connection as
        // a failed call. Both get the same opening sentence followed by their own reason.
        QTest::addRow("balance refused")
            << Reply::success(json{{"status", "error"}, {"message", "Caixa fechado"}}) << "Termica" << impressa
            << "Não foi possível ler o saldo do caixa; a leitura X não foi impressa. Caixa fechado";
        QTest::addRow("balance lost")
            << Reply::failure(QStringLiteral("Connection reset by peer (os error 104)")) << "Termica" << impressa
            << "Não foi possível ler o saldo do caixa; a leitura X não foi impressa. Connection reset by peer (os error 104)";
        // An "ok" without data means the register was not found, which has its own sentence.
        QTest::addRow("no such register") << Reply::success(json{{"status", "ok"}}) << "Termica" << impressa
                                          << "Caixa não encontrado; a leitura X não foi impressa.";
        QTest::addRow("printer refused")
            << respostaOk(saldoDoPeriodo(0)) << "Termica" << Reply::failure(QStringLiteral("client-error-not-found"))
            << "Não foi possível imprimir. client-error-not-found";
        // The print reply would succeed, so the message can only come from the empty name.
        QTest::addRow("no printer set") << respostaOk(saldoDoPeriodo(0)) << "" << impressa << "Nome da impressora não configurado.";
    }
    void failures()
    {
        QFETCH(Reply, saldo);
        QFETCH(QString, impressora);
        QFETCH(Reply, impressao);
        QFETCH(QString, texto);
        PainelLeitura p(QStringLiteral("generic"), impressora);
        p.bridge.script(QStringLiteral("pdv.saldoCaixa"), saldo);
        p.bridge.script(QStringLiteral("print_raw"), impressao);
        QCoro::waitFor(p.vm.imprimirLeituraXTask());
        QVERIFY(!p.vm.imprimindoLeitura());
        // The whole list is compared: one message and no other, so a success notice after a
        // failure would be caught.
        QCOMPARE(p.textos(), QStringList{texto});
    }

    // Without a cash period or without the record there is nothing to report: said, nothing sent.
    void nothingToReport()
    {
        {
            PainelLeitura p;
            // Replaces the register set by the fixture with one that has no period number.
            client::CaixaSelecionado semPeriodo;
            semPeriodo.cod = 3;
            p.session.setCaixa(semPeriodo);
            QCoro::waitFor(p.vm.imprimirLeituraXTask());
            QCOMPARE(p.textos(), QStringList{QStringLiteral("Este caixa não tem período aberto: não há leitura X a imprimir.")});
            QVERIFY(p.comandos().isEmpty());
        }
        {
            PainelLeitura p;
            // Shares the fixture's context but never gets settings, sales or printer. Its message
            // still reaches the fixture because it goes through that context.
            CashBalancePanelViewModel semRegistro;
            semRegistro.setContext(&p.context); // this context has no record
            QCoro::waitFor(semRegistro.imprimirLeituraXTask());
            QCOMPARE(p.textos(), QStringList{QStringLiteral(
                                     "O registro deste terminal não está disponível: a leitura X não pode ser impressa.")});
            QVERIFY(p.comandos().isEmpty());
        }
    }
};

QTEST_MAIN(TestLeituraXPanel)
#include "tst_leituraxpanel.moc"
