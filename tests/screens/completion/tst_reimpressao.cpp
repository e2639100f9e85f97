// Second copies: the finished sale is in the terminal's record before its first receipt prints; after a
// restart (a new record object on the same file) "Reimprimir último cupom" still prints it, marked
// "2ª VIA" with the reprint's time, and its vouchers on the second choice.
#include "client/FakeHostBridge.h"
#include "client/FakeTiming.h"
#include "client/FinishedSales.h"
#include "client/SessionStore.h"
#include "client/TaskHelpers.h"
#include "client/TerminalRecord.h"
#include "printing/CupomEscPos.h"
#include "printing/Documents.h"
#include "printing/HtmlPrinter.h"
#include "screens/completion/SaleCompletionViewModel.h"
#include "screens/completion/SegundaViaViewModel.h"
#include "screens/payment/SaleFinalizer.h"
#include "tests/printing/MemorySettings.h"
#include "tests/screens/touchsale/SaleTestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tarvio::client;
using namespace tarvio::client::testing;
using namespace tarvio::screens;
using tarvio::printing::PrintConfig;
using tarvio::printing::ThermalConfig;

namespace {

const QDateTime kReimpressao(QDate(2026, 12, 17), QTime(18, 30, 1));

// What the completion dialog prints; at each print, which sale the record held last.
class ImpressaoQueGrava : public ImpressaoVenda {
public:
    explicit ImpressaoQueGrava(FinishedSales*& vendas) : m_vendas(vendas) {}
    QCoro::Task<> imprimirVales(ThermalConfig, PrintConfig, Venda, QString, QString) override
    {
        anotar();
        co_return;
    }
    void imprimirHtml(const QString& html) override
    {
        anotar();
        paginas << html;
    }
    QCoro::Task<> imprimirRaw(QString, std::vector<std::uint8_t>) override
    {
        anotar();
        co_return;
    }
    QStringList paginas;
    QList<qint64> gravadaAoImprimir;

private:
    void anotar()
    {
        const auto u = m_vendas ? m_vendas->ultima() : std::nullopt;
        gravadaAoImprimir << (u ? u->cod : 0);
    }
    FinishedSales*& m_vendas;
};

class PaginasGravadas : public tarvio::printing::IHtmlPrinter {
public:
    void imprimirHtml(const QString& html) override { paginas << html; }
    QStringList paginas;
};

QByteArray bytesDe(const FakeHostBridge::Call& c)
{
    QByteArray b;
    for (const auto& x : c.args.at("data"))
        b.append(char(x.get<int>()));
    return b;
}

ItemVenda item(const char* nome, double qtde, double preco)
{
    ItemVenda i;
    i.cod = 1;
    i.nome = QString::fromUtf8(nome);
    i.qtde = qtde;
    i.vlrunit = preco;
    i.vlrtot = qtde * preco;
    i.codund = QStringLiteral("UN");
    return i;
}

// A terminal: services over a scripted host, its record on a file, the sale screen's finaliser and the
// completion dialog. Built twice on one file, it is a terminal restarted.
struct Terminal {
    FakeHostBridge bridge;
    FakeTiming timing;
    tarvio::testing::TestContext services{bridge, &timing};
    SessionStore& store = services.context.session();
    TerminalRecord registro;
    FinishedSales vendas{registro};
    FinishedSales* vendasPtr = &vendas;
    SaleFinalizer finalizer{&services.context};
    MemorySettings settings;
    ImpressaoQueGrava impressao{vendasPtr};
    SaleCompletionViewModel conclusao;
    PaginasGravadas paginas;
    SegundaViaViewModel segundaVia;

    explicit Terminal(const QString& arquivo, const QString& thermal = QStringLiteral("generic"))
        : registro(arquivo)
    {
        finish(services.context.server().connect(QStringLiteral("srv"), 4567, QStringLiteral("tok")));
        store.setAuth(QStringLiteral("tok"), QStringLiteral("LOJA"), QStringLiteral("Ana"), 5);
        CaixaSelecionado caixa;
        caixa.cod = 3;
        caixa.aberto = true;
        caixa.codctrlcx = 101;
        store.setCaixa(caixa);
        bridge.scriptValue(QStringLiteral("pdv.finalizarVenda"), json{{"status", "ok"}});
        bridge.scriptValue(QStringLiteral("print_raw"), json{{"ok", true}});
        PrintConfig print;
        print.setAutoCupom(true);
        print.setAutoVale(true);
        tarvio::printing::salvarPrintConfig(settings, print);
        ThermalConfig t;
        t.setModel(thermal);
        t.setPrinterName(QStringLiteral("Termica"));
        t.setCupomTermico(true);
        tarvio::printing::salvarThermalConfig(settings, t);
        conclusao.setRegistroVendas(&vendas);
        conclusao.setDependencias(&store, &services.context.config(), &settings, &impressao);
        conclusao.setFinalizer(&finalizer);
        segundaVia.setDependencias(&vendas, &bridge, &settings, &paginas, &store);
        segundaVia.setRelogio([] { return kReimpressao; });
    }

    void vender(qint64 cod)
    {
        Venda v;
        v.cod = cod;
        v.vlrtotliq = 22.5;
        v.itens = {item("X-Burguer", 2, 10), item("Suco", 1, 2.5)};
        store.setCodVenda(cod);
        store.setVenda(v);
        Pagamento p;
        p.idforma = 1;
        p.nomeforma = QStringLiteral("Dinheiro");
        p.valor = 30;
        store.addPagamento(p);
        auto r = finish(finalizer.finalizarVenda());
        QVERIFY(r->done && r->value && *r->value);
        QVERIFY(conclusao.open());
    }
};

} // namespace

class TestSegundaViaTela : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The sale is on disk before the drawer, the vouchers or the receipt reach a printer.
    void recordedBeforeAnythingPrints()
    {
        QTemporaryDir dir;
        Terminal t(dir.filePath(QStringLiteral("terminal.sqlite")));
        t.vender(41);
        QTRY_COMPARE(t.impressao.gravadaAoImprimir.size(), 2); // vouchers and receipt, printed automatically
        QCOMPARE(t.impressao.gravadaAoImprimir, (QList<qint64>{41, 41}));
        const auto gravada = t.vendas.ultima(3);
        QVERIFY(gravada);
        QCOMPARE(gravada->codctrlcx, std::optional<qint64>(101));
        QCOMPARE(gravada->operador, QStringLiteral("Ana"));
        QCOMPARE(gravada->total, 22.5);
        QCOMPARE(gravada->troco, 7.5);
        QCOMPARE(gravada->pagamentos.size(), 1);
        QCOMPARE(gravada->venda->itens.size(), 2);
        QVERIFY(t.conclusao.erro().isEmpty());
        // Shown again (a second snapshot of the same sale), it is still one sale of the period.
        t.finalizer.novaVenda();
        t.vender(41);
        QCOMPARE(t.vendas.resumo(3, 101).vendas, 1);
    }

    // A record that cannot be written says so in the dialog; the receipt prints all the same.
    void recordFailureShownReceiptStillPrints()
    {
        QTemporaryDir dir;
        Terminal t(dir.filePath(QStringLiteral("terminal.sqlite")));
        t.registro.executar("DROP TABLE pagamentos_finalizados");
        t.vender(42);
        QVERIFY2(t.conclusao.erro().startsWith(QStringLiteral("Não foi possível guardar a venda no registro deste terminal")),
                 qPrintable(t.conclusao.erro()));
        QTRY_COMPARE(t.impressao.gravadaAoImprimir.size(), 2);
        QVERIFY(!t.vendas.ultima()); // nothing half written
    }

    // After a restart the last sale's receipt prints again: the first copy's bytes with the mark under
    // the title, and the sale's own time in its body.
    void reprintsReceiptAfterRestart()
    {
        QTemporaryDir dir;
        const QString arquivo = dir.filePath(QStringLiteral("terminal.sqlite"));
        {
            Terminal antes(arquivo);
            antes.vender(42);
            QTRY_COMPARE(antes.impressao.gravadaAoImprimir.size(), 2);
        }
        Terminal t(arquivo);
        t.segundaVia.abrir();
        QVERIFY(t.segundaVia.aberto());
        QVERIFY(t.segundaVia.disponivel());
        QVERIFY(t.segundaVia.descricao().startsWith(QStringLiteral("Venda #000042 · R$")));
        QCOMPARE(t.segundaVia.quantidadeVales(), 3);
        QCoro::waitFor(t.segundaVia.imprimirCupomTask());
        QVERIFY2(t.segundaVia.erro().isEmpty(), qPrintable(t.segundaVia.erro()));
        QCOMPARE(t.segundaVia.aviso(), QStringLiteral("2ª via do cupom enviada para impressão."));

        const auto jobs = t.bridge.callsOf(QStringLiteral("print_raw"));
        QCOMPARE(jobs.size(), 1);
        const auto gravada = t.vendas.ultima();
        ThermalConfig thermal = tarvio::printing::carregarThermalConfig(t.settings);
        const auto esperado = tarvio::printing::gerarEscPosCupom(
            *gravada->venda, gravada->pagamentos, QStringLiteral("LOJA"), QStringLiteral("Ana"), QStringLiteral("3"),
            tarvio::printing::carregarPrintConfig(t.settings), thermal, {}, gravada->quando, {}, kReimpressao);
        const QByteArray b = bytesDe(jobs[0]);
        QCOMPARE(b, QByteArray(reinterpret_cast<const char*>(esperado.data()), qsizetype(esperado.size())));
        QVERIFY(b.contains(QByteArray("\x1b\x45\x01" "2\xa6 VIA - 17/12/2026, 18:30:01\n")));
        QVERIFY(b.contains(tarvio::printing::formatarDataHora(gravada->quando).toLatin1()));
        QVERIFY(b.contains("X-Burguer"));
    }

    // The second choice: every voucher again, each marked; as raw jobs or as one page in browser mode.
    void reprintsVouchers_data()
    {
        QTest::addColumn<QString>("modelo");
        QTest::newRow("thermal") << "generic";
        QTest::newRow("browser") << "browser";
    }
    void reprintsVouchers()
    {
        QFETCH(QString, modelo);
        QTemporaryDir dir;
        const QString arquivo = dir.filePath(QStringLiteral("terminal.sqlite"));
        {
            Terminal antes(arquivo, modelo);
            antes.vender(43);
            QTRY_COMPARE(antes.impressao.gravadaAoImprimir.size(), 2);
        }
        Terminal t(arquivo, modelo);
        t.segundaVia.abrir();
        QCoro::waitFor(t.segundaVia.imprimirValesTask());
        QVERIFY2(t.segundaVia.erro().isEmpty(), qPrintable(t.segundaVia.erro()));
        QCOMPARE(t.segundaVia.aviso(), QStringLiteral("2ª via dos vales enviada para impressão."));
        if (modelo == QLatin1String("browser")) {
            QCOMPARE(t.bridge.count(QStringLiteral("print_raw")), 0);
            QCOMPARE(t.paginas.paginas.size(), 1);
            QCOMPARE(t.paginas.paginas[0].count(QStringLiteral("2ª VIA - 17/12/2026, 18:30:01")), 3);
        } else {
            const auto jobs = t.bridge.callsOf(QStringLiteral("print_raw"));
            QCOMPARE(jobs.size(), 3);
            for (const auto& j : jobs)
                QVERIFY(bytesDe(j).contains("2\xa6 VIA - 17/12/2026, 18:30:01"));
            QVERIFY(bytesDe(jobs[2]).contains("VDA0000043002001"));
        }
    }

    // Nothing finished yet: said, and nothing can be printed.
    void nothingToReprint()
    {
        QTemporaryDir dir;
        Terminal t(dir.filePath(QStringLiteral("terminal.sqlite")));
        t.segundaVia.abrir();
        QVERIFY(!t.segundaVia.disponivel());
        QCOMPARE(t.segundaVia.descricao(), QStringLiteral("Nenhuma venda finalizada neste terminal."));
        QCoro::waitFor(t.segundaVia.imprimirCupomTask());
        QCoro::waitFor(t.segundaVia.imprimirValesTask());
        QCOMPARE(t.bridge.count(QStringLiteral("print_raw")), 0);
        QVERIFY(t.paginas.paginas.isEmpty());
        t.segundaVia.fechar();
        QVERIFY(!t.segundaVia.aberto());
    }

    // A printer failure is said in Portuguese and the choices are free again.
    void printerFailure()
    {
        QTemporaryDir dir;
        Terminal t(dir.filePath(QStringLiteral("terminal.sqlite")));
        t.vender(44);
        QTRY_COMPARE(t.impressao.gravadaAoImprimir.size(), 2);
        t.bridge.clearScript(QStringLiteral("print_raw"));
        t.bridge.scriptFailure(QStringLiteral("print_raw"), QStringLiteral("client-error-not-possible"));
        t.segundaVia.abrir();
        QCoro::waitFor(t.segundaVia.imprimirCupomTask());
        QCOMPARE(t.segundaVia.erro(), QStringLiteral("Não foi possível imprimir. client-error-not-possible"));
        QVERIFY(t.segundaVia.aviso().isEmpty());
        QVERIFY(!t.segundaVia.imprimindo());
    }
};

QTEST_MAIN(TestSegundaViaTela)
#include "tst_reimpressao.moc"
