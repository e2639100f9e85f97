// The sales this terminal finished, in its record: read back whole after a reopen (a restart), one
// record per sale however often it is shown, the period's summary per payment form, and the bound on
// older periods.
#include "client/FinishedSales.h"
#include "client/TerminalRecord.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tarvio::client;

namespace {

Pagamento pagamento(qint64 idforma, const char* nome, double valor)
{
    Pagamento p;
    p.idforma = idforma;
    p.nomeforma = QString::fromUtf8(nome);
    p.valor = valor;
    return p;
}

VendaRegistrada venda(qint64 cod, std::optional<qint64> periodo, double total, QList<Pagamento> pagamentos,
                      qint64 caixa = 3)
{
    VendaRegistrada v;
    v.cod = cod;
    v.caixa = caixa;
    v.codctrlcx = periodo;
    v.quando = QDateTime(QDate(2026, 12, 17), QTime(10, 20, 30, 400));
    v.operador = QStringLiteral("Ana");
    v.rotuloCaixa = QString::number(caixa);
    v.empresa = QStringLiteral("Lanchonete São João");
    v.total = total;
    for (const Pagamento& p : pagamentos)
        v.pago += p.valor;
    v.troco = std::max(0.0, v.pago - total);
    v.pagamentos = std::move(pagamentos);
    Venda s;
    s.cod = cod;
    s.vlrtotliq = total;
    s.nomecli = QStringLiteral("Consumidor");
    ItemVenda it;
    it.cod = 1;
    it.codprod = 77;
    it.nome = QStringLiteral("Pão de queijo ' ; DROP TABLE vendas_finalizadas");
    it.qtde = 0.35;
    it.vlrunit = 40;
    it.vlrtot = 14;
    it.codund = QStringLiteral("KG");
    s.itens = {it};
    v.venda = s;
    return v;
}

} // namespace

class FinishedSalesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A restart reads back everything a second copy prints.
    void survivesReopen()
    {
        QTemporaryDir dir;
        const QString arquivo = dir.filePath(QStringLiteral("terminal.sqlite"));
        const VendaRegistrada escrita =
            venda(42, 101, 22.5, {pagamento(1, "Dinheiro", 20), pagamento(6, "PIX", 10)});
        {
            TerminalRecord r(arquivo);
            FinishedSales vendas(r);
            vendas.registrar(venda(41, 101, 5, {pagamento(1, "Dinheiro", 5)}));
            vendas.registrar(escrita);
        }
        TerminalRecord r(arquivo);
        FinishedSales vendas(r);
        const auto lida = vendas.ultima();
        QVERIFY(lida);
        QCOMPARE(lida->cod, 42);
        QCOMPARE(lida->caixa, 3);
        QCOMPARE(lida->codctrlcx, std::optional<qint64>(101));
        QCOMPARE(lida->quando, escrita.quando);
        QCOMPARE(lida->operador, escrita.operador);
        QCOMPARE(lida->empresa, escrita.empresa);
        QCOMPARE(lida->rotuloCaixa, escrita.rotuloCaixa);
        QCOMPARE(lida->total, 22.5);
        QCOMPARE(lida->troco, 7.5);
        QVERIFY(lida->venda);
        QCOMPARE(*lida->venda, *escrita.venda);
        QCOMPARE(lida->pagamentos.size(), 2);
        QCOMPARE(lida->pagamentos[1].nomeforma, QStringLiteral("PIX"));
        QCOMPARE(lida->pagamentos[1].valor, 10.0);
        // Another register's last sale is not this one's.
        QVERIFY(!vendas.ultima(9));
        QCOMPARE(vendas.ultima(3)->cod, 42);
    }

    // The same sale shown twice (read back after a lost answer) is counted once, as last shown.
    void sameSaleRecordedOnce()
    {
        QTemporaryDir dir;
        TerminalRecord r(dir.filePath(QStringLiteral("t.sqlite")));
        FinishedSales vendas(r);
        vendas.registrar(venda(7, 101, 10, {pagamento(1, "Dinheiro", 10)}));
        vendas.registrar(venda(7, 101, 10, {pagamento(2, "Cartão de Crédito", 10)}));
        QCOMPARE(vendas.quantidade(), 1);
        const ResumoTerminal s = vendas.resumo(3, 101);
        QCOMPARE(s.vendas, 1);
        QCOMPARE(s.formas.size(), 1);
        QCOMPARE(s.formas[0].nome, QStringLiteral("Cartão de Crédito"));
    }

    // Per form, in cents: 500 × 0,10 and 500 × 0,20 add up to exactly 50,00 and 100,00.
    void summaryOfThePeriod()
    {
        QTemporaryDir dir;
        TerminalRecord r(dir.filePath(QStringLiteral("t.sqlite")));
        FinishedSales vendas(r);
        qint64 cod = 0;
        vendas.registrar(venda(++cod, 100, 99, {pagamento(1, "Dinheiro", 99)}));          // earlier period
        vendas.registrar(venda(++cod, 101, 50, {pagamento(1, "Dinheiro", 50)}, /*caixa*/ 4)); // other register
        for (int i = 0; i < 500; ++i) {
            vendas.registrar(venda(++cod, 101, 0.1, {pagamento(6, "PIX", 0.1)}));
            vendas.registrar(venda(++cod, 101, 0.2, {pagamento(1, "Dinheiro", 0.2)}));
        }
        vendas.registrar(venda(++cod, 101, 12.5, {pagamento(1, "Dinheiro", 20), pagamento(2, "Cartão", 2.5)}));
        const ResumoTerminal s = vendas.resumo(3, 101);
        QCOMPARE(s.vendas, 1001);
        QCOMPARE(qRound64(s.total * 100), qint64(15000 + 1250));
        QCOMPARE(s.troco, 10.0);
        QCOMPARE(s.formas.size(), 3);
        QCOMPARE(s.formas[0].nome, QStringLiteral("PIX"));
        QCOMPARE(qRound64(s.formas[0].valor * 100), qint64(5000));
        QCOMPARE(s.formas[0].pagamentos, 500);
        QCOMPARE(s.formas[1].nome, QStringLiteral("Dinheiro"));
        QCOMPARE(qRound64(s.formas[1].valor * 100), qint64(10000 + 2000));
        QCOMPARE(s.formas[2].nome, QStringLiteral("Cartão"));
        QCOMPARE(s.formas[2].valor, 2.5);
        QCOMPARE(vendas.resumo(3, 999).vendas, 0);
        QVERIFY(vendas.resumo(3, 999).formas.isEmpty());
    }

    // The current period is kept whole; older periods only up to the bound, newest first.
    void boundOnOlderPeriods()
    {
        QTemporaryDir dir;
        TerminalRecord r(dir.filePath(QStringLiteral("t.sqlite")));
        FinishedSales vendas(r);
        const int antigas = FinishedSales::kGuardadas + 30;
        for (int i = 1; i <= antigas; ++i)
            vendas.registrar(venda(i, 100, 1, {pagamento(1, "Dinheiro", 1)}));
        QCOMPARE(vendas.quantidade(), antigas); // all of them still the current period
        const int atuais = FinishedSales::kGuardadas + 10;
        for (int i = 1; i <= atuais; ++i)
            vendas.registrar(venda(10000 + i, 101, 1, {pagamento(1, "Dinheiro", 1)}));
        QCOMPARE(vendas.resumo(3, 101).vendas, atuais);
        QCOMPARE(vendas.resumo(3, 100).vendas, 0);
        QCOMPARE(vendas.quantidade(), atuais);
        auto c = r.consulta("SELECT count(*) FROM pagamentos_finalizados");
        QVERIFY(c.proxima());
        QCOMPARE(c.inteiro(0), qint64(atuais)); // the dropped sales' payments went with them
    }
};

QTEST_GUILESS_MAIN(FinishedSalesTest)
#include "tst_finishedsales.moc"
