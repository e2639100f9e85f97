// The cash panel against the reference server: an entry and a withdrawal move the balance shown by
// exactly their amounts, a withdrawal above the balance is refused by the server and changes nothing,
// and a movement confirmed twice is recorded once.
#include "client/FinishedSales.h"
#include "client/HostBridge.h"
#include "client/SettingsStore.h"
#include "client/TerminalRecord.h"
#include "printing/HtmlPrinter.h"
#include "tests/printing/FakeHost.h"
#include "tests/printing/MemorySettings.h"
#include "host/Host.h"
#include "screens/cashpanel/CashBalancePanelViewModel.h"
#include "screens/cashpanel/CashMovementDialogViewModel.h"
#include "screens/shell/AppContext.h"
#include "printing/Documents.h"
#include "server/testing/RefServer.h"
#include "tests/screens/E2eSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <cmath>

using namespace tarvio;
using client::json;
using screens::CashBalancePanelViewModel;
using screens::CashMovementDialogViewModel;

namespace {

using tarvio::testing::run;

// Rounds to the nearest whole centavo, so the tests compare integers instead of doubles. 0.29 *
// 100.0 comes out as 28.999999999999996 in binary floating point, which llround turns into 29
// where a plain cast would give 28.
qint64 centavos(double reais)
{
    return std::llround(reais * 100.0);
}

// Counts exact matches of the history text in one balance snapshot, so it sees what the server
// holds only if that snapshot was read after the movement.
int movimentosCom(const client::SaldoCaixa& s, const QString& hist)
{
    int n = 0;
    for (const auto& m : s.movimentos)
        n += m.hist == hist ? 1 : 0;
    return n;
}

} // namespace

// All tests share one server, session and pair of view models, so the balance carries over from
// test to test. Each test therefore takes a snapshot first and checks differences, never absolute
// amounts. Members are declared in dependency order: the context refers to the bridge and the
// settings, and the bridge to the host, so reverse destruction takes the users down first.
class TestCashPanelE2E : public QObject {
    Q_OBJECT

    std::unique_ptr<RefServer> m_server;
    // Declared before the settings store, so the directory is deleted only after the store that
    // keeps its file there.
    QTemporaryDir m_dir;
    std::unique_ptr<host::Bridge> m_host;
    std::unique_ptr<client::HostBridge> m_bridge;
    std::unique_ptr<client::SettingsStore> m_settings;
    std::unique_ptr<screens::AppContext> m_ctx;
    std::unique_ptr<CashBalancePanelViewModel> m_vm;
    std::unique_ptr<CashMovementDialogViewModel> m_dialogo;

    // Opens the dialog of a kind and confirms it with what the cashier typed; waits for the panel.
    void movimento(const QString& tipo, const QString& valor, const QString& hist)
    {
        // The kind must be set on the panel before confirming: the handler connected in
        // initTestCase reads it back from tipoMovimento() when the dialog emits confirmado.
        m_vm->abrirMovimento(tipo);
        m_dialogo->setTipo(tipo);
        m_dialogo->confirmar(valor, hist);
        // Waits for both the recording and the balance read that follows it; checking
        // registrando() alone could let a caller compare against the old balance.
        QTRY_VERIFY_WITH_TIMEOUT(!m_vm->registrando() && !m_vm->carregando(), 30000);
    }
    [[nodiscard]] QString ultimaNotificacao() const
    {
        // An empty text stands for no notification, because last() must not be called on an empty
        // list.
        const auto& e = m_ctx->notifications().entries();
        return e.isEmpty() ? QString() : e.last().text;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<RefServer>(MOVIRASRV_REF_EXE);
        QVERIFY2(m_server->start(), m_server->lastError().c_str());
        m_host = host::makeHost();
        m_bridge = std::make_unique<client::HostBridge>(*m_host);
        m_settings = std::make_unique<client::SettingsStore>(m_dir.filePath(QStringLiteral("settings.ini")));
        m_ctx = std::make_unique<screens::AppContext>(*m_bridge, *m_settings,
                                                      screens::AppContextOptions{.timing = nullptr, .console = [](const QString&) {}});
        auto& srv = m_ctx->server();
        bool connected = false;
        // The coroutine lambda takes everything as parameters and captures nothing: captures would
        // die with the temporary closure at the first suspension, while parameters live in the
        // coroutine frame. The flag it refers to outlives the wait below, which runs the event
        // loop.
        [](client::ServerClient& s, quint16 port, bool& done) -> QCoro::Task<> {
            co_await s.connect(QStringLiteral("127.0.0.1"), port);
            done = true;
        }(srv, m_server->port(), connected);
        QTRY_VERIFY_WITH_TIMEOUT(connected, 30000);
        const client::CommandResponse login = run(srv.login(QStringLiteral("caixa"), QStringLiteral("1234"), 1,
                                                            QStringLiteral("movira"), QStringLiteral("demo")));
        QVERIFY2(login.ok(), qPrintable(login.messageOr(QStringLiteral("login"))));
        // The later calls on this client run under the login's token, so this comes before the
        // registers are listed.
        srv.setToken(QString::fromStdString(login.data["token"].get<std::string>()));

        const auto caixas = client::listFrom<client::Caixa>(run(srv.listarCaixas()).data, "items");
        std::optional<client::Caixa> aberto;
        // There is no break, so with several open registers the last one listed wins.
        for (const auto& c : caixas)
            if (c.aberto())
                aberto = c;
        QVERIFY(aberto);
        // Set before the panel opens, since the balance belongs to the session's register; the
        // sales test also takes its codes from here.
        m_ctx->session().setCaixa(client::CaixaSelecionado::fromCaixa(*aberto));

        m_vm = std::make_unique<CashBalancePanelViewModel>();
        m_vm->setContext(m_ctx.get());
        m_dialogo = std::make_unique<CashMovementDialogViewModel>();
        m_dialogo->setContext(m_ctx.get());
        // As the view wires them.
        connect(m_dialogo.get(), &CashMovementDialogViewModel::confirmado, m_vm.get(),
                [this](qint64 c, const QString& h) { m_vm->registrar(m_vm->tipoMovimento(), c, h); });

        m_vm->setAberto(true);
        QTRY_VERIFY_WITH_TIMEOUT(!m_vm->carregando(), 30000);
        // The tests dereference saldo() without checking it, so a first balance must be present
        // before any of them runs.
        QVERIFY(m_vm->temSaldo());
        QCOMPARE(m_ctx->notifications().count(), 0);
    }

    void cleanupTestCase()
    {
        // The view models hold a pointer to the context and go first. The server stops last, once
        // its client is gone.
        m_vm.reset();
        m_dialogo.reset();
        m_ctx.reset();
        if (m_server)
            m_server->stop();
    }

    // Each movement changes the balance shown, and its part of the composition, by exactly its amount.
    void movementsMoveTheBalance_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("hist");
        // Signed centavos: positive for an entry, negative for a withdrawal.
        QTest::addColumn<qint64>("delta");
        QTest::addColumn<QString>("histGravado");
        QTest::addRow("entry") << "entrada" << "123,45" << "Troco inicial" << qint64(12345) << "Troco inicial";
        QTest::addRow("entry of 0,29") << "entrada" << "0,29" << "Moedas" << qint64(29) << "Moedas";
        // With no history typed, the recorded text is expected to be the default one.
        QTest::addRow("withdrawal without history") << "sangria" << "23,45" << "" << qint64(-2345) << "Sangria de Caixa";
        // A single decimal digit means tenths: "0,1" is 10 centavos, not 1.
        QTest::addRow("withdrawal of 0,10") << "sangria" << "0,1" << "Cofre" << qint64(-10) << "Cofre";
    }
    void movementsMoveTheBalance()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, valor);
        QFETCH(QString, hist);
        QFETCH(qint64, delta);
        QFETCH(QString, histGravado);
        // A copy, because the reload after the movement replaces the balance the view model shows.
        const client::SaldoCaixa antes = *m_vm->saldo();

        movimento(tipo, valor, hist);
        QCOMPARE(ultimaNotificacao(), tipo == QLatin1String("sangria") ? QStringLiteral("Sangria registrada")
                                                                      : QStringLiteral("Entrada registrada"));
        // An empty kind means the panel has closed the dialog after the success.
        QCOMPARE(m_vm->tipoMovimento(), QString());
        const client::SaldoCaixa depois = *m_vm->saldo();
        QCOMPARE(centavos(depois.saldo) - centavos(antes.saldo), delta);
        // Withdrawals add up as a positive total: a delta of -2345 must raise vlrsangrias by 2345.
        if (delta > 0)
            QCOMPARE(centavos(depois.vlrentradas) - centavos(antes.vlrentradas), delta);
        else
            QCOMPARE(centavos(depois.vlrsangrias) - centavos(antes.vlrsangrias), -delta);
        QVERIFY(!depois.movimentos.isEmpty());
        // The newest movement comes first in the list.
        const client::MovimentoCaixa& ultimo = depois.movimentos.first();
        QCOMPARE(ultimo.tipo, tipo);
        QCOMPARE(ultimo.hist, histGravado);
        // The stored amount has no sign; the direction is in tipo alone.
        QCOMPARE(centavos(ultimo.valor), std::llabs(delta));
    }

    // More than the drawer holds: the server's refusal is shown, the dialog stays, the balance stays.
    void withdrawalAboveTheBalance()
    {
        const client::SaldoCaixa antes = *m_vm->saldo();
        // A negative balance would give a negative remainder below and spoil the typed text.
        QVERIFY(antes.saldo >= 0);
        // One centavo too much is the smallest amount the server must refuse.
        const qint64 acima = centavos(antes.saldo) + 1;
        // The centavos are padded to two digits: a balance of 1,04 gives 105 and "1,05", where an
        // unpadded "1,5" would mean 1,50.
        const QString typed = QString::number(acima / 100) + u',' + QStringLiteral("%1").arg(acima % 100, 2, 10, QLatin1Char('0'));

        movimento(QStringLiteral("sangria"), typed, QStringLiteral("Acima do saldo"));
        QVERIFY2(ultimaNotificacao().startsWith(QStringLiteral("Saldo insuficiente")), qPrintable(ultimaNotificacao()));
        QCOMPARE(m_ctx->notifications().entries().last().kind, client::Notifications::Kind::Error);
        QCOMPARE(m_vm->tipoMovimento(), QStringLiteral("sangria"));

        // Reads the balance afresh, so the comparison is with the server's state and not with the
        // figures already on the panel.
        m_vm->carregar();
        QTRY_VERIFY_WITH_TIMEOUT(!m_vm->carregando(), 30000);
        QCOMPARE(centavos(m_vm->saldo()->saldo), centavos(antes.saldo));
        QCOMPARE(movimentosCom(*m_vm->saldo(), QStringLiteral("Acima do saldo")), 0);
        // The refusal left the dialog open; closing it gives the next test a clean start.
        m_vm->fecharMovimento();
    }

    // "Confirmar" touched twice: one movement on the server, the balance moved once.
    void confirmedTwiceRecordedOnce()
    {
        const client::SaldoCaixa antes = *m_vm->saldo();
        const QString hist = QStringLiteral("Toque duplo");
        m_vm->abrirMovimento(QStringLiteral("entrada"));
        m_dialogo->setTipo(QStringLiteral("entrada"));
        QVERIFY(m_dialogo->confirmar(QStringLiteral("7,77"), hist));
        // Confirmed again before the event loop runs, so the first request is still under way. The
        // dialog accepts both calls, which leaves the single recording to what comes after it.
        QVERIFY(m_dialogo->confirmar(QStringLiteral("7,77"), hist));
        QTRY_VERIFY_WITH_TIMEOUT(!m_vm->registrando() && !m_vm->carregando(), 30000);

        QCOMPARE(movimentosCom(*m_vm->saldo(), hist), 1);
        // Recording both would give 1554.
        QCOMPARE(centavos(m_vm->saldo()->saldo) - centavos(antes.saldo), qint64(777));
    }

    // Two sales finished through the back office and recorded by this terminal as the completion dialog
    // records them: the register report's figures from this terminal move exactly as the back office's
    // sales of the period, and the page carries both.
    void leituraXMatchesTheBackOffice()
    {
        // A new, empty record, so the terminal's summary holds just the two sales made here.
        QTemporaryDir dir;
        client::TerminalRecord registro(dir.filePath(QStringLiteral("terminal.sqlite")));
        client::FinishedSales vendas(registro);
        MemorySettings settings; // browser mode: the report goes to the print dialog
        RecordingHtmlPrinter paginas;
        m_vm->setLeituraX(&settings, &vendas, &paginas);
        // Refreshes the balance so that the starting sales figure is current.
        m_vm->carregar();
        QTRY_VERIFY_WITH_TIMEOUT(!m_vm->carregando(), 30000);
        const client::SaldoCaixa antes = *m_vm->saldo();

        auto& srv = m_ctx->server();
        const client::CaixaSelecionado caixa = *m_ctx->session().caixa();
        const auto grupos = client::listFrom<client::Grupo>(run(srv.listarGrupos()).data, "grupos");
        QVERIFY(!grupos.isEmpty());
        const auto produtos = client::listFrom<client::Produto>(run(srv.produtosPorGrupo(grupos.first().id)).data, "produtos");
        QVERIFY(!produtos.isEmpty());
        const auto formas = client::listFrom<client::FormaPgto>(run(srv.listarFormasPgto()).data, "formas");
        QVERIFY(!formas.isEmpty());
        // The first payment method is the fallback if none is called "Dinheiro".
        client::FormaPgto forma = formas.first();
        for (const auto& f : formas)
            if (f.nome == QLatin1String("Dinheiro"))
                forma = f;
        for (int n = 1; n <= 2; ++n) {
            const client::CommandResponse aberta = run(srv.abrirVenda(caixa.cod, *caixa.codctrlcx));
            QVERIFY2(aberta.ok(), qPrintable(aberta.messageOr(QStringLiteral("abrirVenda"))));
            const qint64 cod = client::wire::readInt(aberta.data, "codvnd");
            QVERIFY(cod > 0);
            QVERIFY(run(srv.adicionarItem(cod, produtos.first().cod, n)).ok());
            // The total is read back from the server and paid exactly, so payments and sales add
            // up to the same sum.
            const auto venda = client::normalizarVenda(run(srv.obterVenda(cod)).data);
            QVERIFY(venda && venda->vlrtotliq > 0);
            client::Pagamento p;
            p.idforma = forma.id;
            p.nomeforma = forma.nome;
            p.valor = venda->vlrtotliq;
            const client::CommandResponse fim = run(srv.finalizarVenda(cod, {p}, 0, 0, caixa.cod, *caixa.codctrlcx));
            QVERIFY2(fim.ok(), qPrintable(fim.messageOr(QStringLiteral("finalizarVenda"))));
            // Recorded locally only after the server has accepted the sale, so both sides count
            // the same sales.
            client::VendaRegistrada r;
            r.cod = cod;
            r.caixa = caixa.cod;
            r.codctrlcx = caixa.codctrlcx;
            r.total = venda->vlrtotliq;
            r.pago = p.valor;
            r.venda = venda;
            r.pagamentos = {p};
            vendas.registrar(r);
        }

        // Runs the report to its end. Nothing here reloads the balance afterwards, so the figures
        // compared below are those the report task itself has read.
        QCoro::waitFor(m_vm->imprimirLeituraXTask());
        QCOMPARE(ultimaNotificacao(), QStringLiteral("Leitura X enviada para impressão"));
        const client::SaldoCaixa depois = *m_vm->saldo();
        const client::ResumoTerminal terminal = vendas.resumo(caixa.cod, *caixa.codctrlcx);
        QCOMPARE(terminal.vendas, 2);
        QCOMPARE(centavos(depois.vlrvendas) - centavos(antes.vlrvendas), centavos(terminal.total));
        // Both sales use the same method, so their payments merge into one line carrying the whole
        // total.
        QCOMPARE(terminal.formas.size(), 1);
        QCOMPARE(centavos(terminal.formas.first().valor), centavos(terminal.total));
        QCOMPARE(paginas.documents.size(), 1);
        // The page must show two different scopes: the register's sales for the whole period, and
        // this terminal's two sales.
        QVERIFY(paginas.documents.first().contains(QStringLiteral("R$") + printing::formatarValor(depois.vlrvendas)));
        QVERIFY(paginas.documents.first().contains(QStringLiteral("R$") + printing::formatarValor(terminal.total)));
    }
};

// No window is opened; a core application is enough for the event loop that the network calls and
// timed waits need.
QTEST_GUILESS_MAIN(TestCashPanelE2E)
#include "tst_cashpanel_e2e.moc"
