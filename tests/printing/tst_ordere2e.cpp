// Order tickets end to end: a slip on the reference server with items of two product groups, the real
// host and its print_raw into two private CUPS queues (kitchen and bar): one ticket on each queue; one
// item reduced afterwards: a "CANCELADO" ticket on its queue only.
#include "client/HostBridge.h"
#include "client/OrderJournal.h"
#include "client/ServerClient.h"
#include "host/Host.h"
#include "printing/OrderTickets.h"
#include "server/testing/RefServer.h"
#include "tests/client/TaskHelpers.h"

#include "PrivateCups.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tarvio;
using namespace tarvio::client;
using namespace tarvio::client::testing;

class TestOrderEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void twoGroupsTwoQueuesThenACancellation();

private:
    PrivateCups m_cups;
    // Each sink plays a printer: a raw queue is pointed at its port, and what arrives is collected
    // in its job list. They are members next to the CUPS instance, so they last for the whole
    // test.
    RawSink m_cozinha;
    RawSink m_bar;
};

void TestOrderEndToEnd::twoGroupsTwoQueuesThenACancellation()
{
    QString why;
    // A machine where the private CUPS can't start skips the test; once it is running, a queue
    // that can't be added is a failure.
    if (!m_cups.start(&why))
        QSKIP(qPrintable(QStringLiteral("CUPS cannot run here, order tickets not printed: ") + why));
    QVERIFY2(m_cups.addRawQueue(QStringLiteral("Cozinha_T"), m_cozinha.port(), &why), qPrintable(why));
    QVERIFY2(m_cups.addRawQueue(QStringLiteral("Bar_T"), m_bar.port(), &why), qPrintable(why));
    // The CUPS client library reads this variable to find its server. It is set for the whole
    // process before the host is made, so print_raw reaches the private instance and not the
    // machine's own queues.
    qputenv("CUPS_SERVER", m_cups.socketPath().toLocal8Bit());

    RefServer server(MOVIRASRV_REF_EXE);
    QVERIFY2(server.start(), server.lastError().c_str());
    auto host = host::makeHost();
    HostBridge bridge(*host);
    ServerClient client(bridge);
    QVERIFY(finish(client.connect(QStringLiteral("127.0.0.1"), server.port()))->value);
    auto login = finish(client.login(QStringLiteral("caixa"), QStringLiteral("1234"), 1, QStringLiteral("movira"),
                                     QStringLiteral("demo")));
    QVERIFY(login->value && login->value->ok());
    // The token from the login reply is put on the client so that the calls after it run within
    // that session.
    client.setToken(wire::readText(login->value->data, "token"));
    // Keeps the first open register of the list; the test needs one because a slip is opened on a
    // register and its current period.
    std::optional<Caixa> aberto;
    for (const auto& c : listFrom<Caixa>(finish(client.listarCaixas())->value->data, "items"))
        if (c.aberto() && !aberto)
            aberto = c;
    QVERIFY(aberto);

    // The first two product groups of the demo data: one prints in the kitchen, the other at the bar.
    const auto grupos = listFrom<Grupo>(finish(client.listarGrupos())->value->data, "grupos");
    QVERIFY(grupos.size() >= 2);
    // Maps product code to group code. The slip's lines carry products, while the printers are set
    // up by group, so sending needs this map to choose a queue.
    QHash<qint64, qint64> grupoDoProduto;
    QList<Produto> primeiro;
    for (int g = 0; g < 2; ++g) {
        const auto produtos = listFrom<Produto>(finish(client.produtosPorGrupo(grupos.at(g).id))->value->data, "produtos");
        QVERIFY(!produtos.isEmpty());
        for (const auto& p : produtos)
            grupoDoProduto.insert(p.cod, grupos.at(g).id);
        // One product per group in loop order, so index 0 belongs to the kitchen and index 1 to
        // the bar in the set-up below.
        primeiro.append(produtos.first());
    }
    printing::ProducaoConfig cfg;
    // Two paper widths, so the kitchen comparison below also depends on the width being taken from
    // the right printer.
    cfg.impressoras = {{QStringLiteral("Cozinha"), QStringLiteral("Cozinha_T"), QStringLiteral("80mm"), {grupos.at(0).id}},
                       {QStringLiteral("Bar"), QStringLiteral("Bar_T"), QStringLiteral("58mm"), {grupos.at(1).id}}};
    QCOMPARE(cfg.validar(), QString());

    auto aberta = finish(client.abrirVenda(aberto->cod, *aberto->codctrlcx_aberto));
    QVERIFY(aberta->value && aberta->value->ok());
    const qint64 codvnd = wire::readInt(aberta->value->data, "codvnd");
    // The quantities differ, 2 for the kitchen and 3 for the bar, so a ticket that lands on the
    // wrong queue is noticed.
    QVERIFY(finish(client.adicionarItem(codvnd, primeiro.at(0).cod, 2))->value->ok());
    QVERIFY(finish(client.adicionarItem(codvnd, primeiro.at(1).cod, 3))->value->ok());
    // The slip is read back because the journal is keyed by line codes, which the server assigns.
    const auto venda = normalizarVenda(finish(client.obterVenda(codvnd))->value->data);
    QVERIFY(venda && venda->itens.size() == 2);

    // What this terminal did, as the slip screen notes it, keyed by the back office's line codes.
    QTemporaryDir dir;
    TerminalRecord registro(dir.filePath(QStringLiteral("t.sqlite")));
    OrderJournal diario(registro);
    // The journal takes changes in quantity, not totals. These lines are new, so the change is the
    // full quantity.
    for (const ItemVenda& i : venda->itens)
        diario.registrar(codvnd, i.cod, i.codprod, i.nome, i.qtde);

    printing::ThermalConfig termica;
    termica.setModel(QStringLiteral("generic"));
    const QDateTime agora(QDate(2026, 3, 5), QTime(20, 15, 0));
    auto r = QCoro::waitFor(printing::enviarPedido(bridge, diario, cfg, termica, codvnd, QStringLiteral("Mesa 3"),
                                                   QStringLiteral("Ana"), agora, grupoDoProduto));
    QVERIFY2(r.ok(), qPrintable(r.falhas.join('\n')));
    QCOMPARE(r.impressos, 2);
    // The host counts a ticket once the queue has taken it, but CUPS delivers in its own time,
    // hence the wait before the sinks are inspected.
    m_cozinha.waitForJobs(1, 30000);
    m_bar.waitForJobs(1, 30000);
    QCOMPARE(m_cozinha.jobs.size(), 1);
    QCOMPARE(m_bar.jobs.size(), 1);
    // Finds a line by its product and returns a copy, so it keeps the quantity from before the
    // later change. With no match the line is empty.
    const auto linhaDe = [&](qint64 codprod) {
        for (const ItemVenda& i : venda->itens)
            if (i.codprod == codprod)
                return i;
        return ItemVenda{};
    };
    const ItemVenda prato = linhaDe(primeiro.at(0).cod);
    const ItemVenda bebida = linhaDe(primeiro.at(1).cod);
    printing::Pedido esperadoCozinha{QStringLiteral("Cozinha"), QStringLiteral("Mesa 3"), codvnd, agora, QStringLiteral("Ana"),
                                     false, {{2, prato.nome}}};
    const auto bytesCozinha = printing::pedidoEscPos(esperadoCozinha, QStringLiteral("80mm"), termica);
    // Compared byte for byte with a ticket built directly by pedidoEscPos, which shows that
    // neither the host nor the raw queue alters the job on its way.
    QCOMPARE(m_cozinha.jobs.at(0), QByteArray(reinterpret_cast<const char*>(bytesCozinha.data()), qsizetype(bytesCozinha.size())));
    QVERIFY(m_bar.jobs.at(0).contains("3 x "));

    // One drink taken off on the server: a "CANCELADO" ticket for the difference at the bar only.
    QVERIFY(finish(client.alterarItemQtde(codvnd, bebida.cod, 2))->value->ok());
    const auto depois = normalizarVenda(finish(client.obterVenda(codvnd))->value->data);
    QVERIFY(depois);
    for (const ItemVenda& i : depois->itens)
        if (i.cod == bebida.cod)
            diario.registrar(codvnd, i.cod, i.codprod, i.nome, i.qtde - bebida.qtde);
    r = QCoro::waitFor(printing::enviarPedido(bridge, diario, cfg, termica, codvnd, QStringLiteral("Mesa 3"),
                                              QStringLiteral("Ana"), agora, grupoDoProduto));
    QVERIFY2(r.ok(), qPrintable(r.falhas.join('\n')));
    QCOMPARE(r.impressos, 1);
    // The sink keeps its earlier job, so the wait is for two in total and the new ticket is at
    // index 1.
    m_bar.waitForJobs(2, 30000);
    QCOMPARE(m_bar.jobs.size(), 2);
    QVERIFY(m_bar.jobs.at(1).contains("CANCELADO"));
    QVERIFY(m_bar.jobs.at(1).contains("1 x "));
    // A job that should not come can't be waited for, so a stray kitchen ticket gets a short time
    // to arrive before the count is checked.
    QTest::qWait(200);
    QCOMPARE(m_cozinha.jobs.size(), 1);
    server.stop();
}

QTEST_MAIN(TestOrderEndToEnd)
#include "tst_ordere2e.moc"
