// End to end: contingency sales journalled on the terminal reach the reference back office exactly once,
// with their lines, unit prices charged, payments and periods, also when the answer of any step of the
// sending is lost on the way (a proxy drops the connection right after the server acted); a refused sale
// waits on the attention list with the server's text and goes once retried.
#include "client/ContingencyJournal.h"
#include "client/ContingencySender.h"
#include "client/HostBridge.h"
#include "client/Notifications.h"
#include "client/ServerClient.h"
#include "client/SessionStore.h"

#include "host/Host.h"
#include "server/testing/RefServer.h"
#include "tests/client/FakeTiming.h"
#include "tests/client/TaskHelpers.h"
#include "tests/screens/FaultProxy.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace tarvio;
using namespace tarvio::client;
using namespace tarvio::client::testing;

namespace {

// Rows of a query on the back office's own database, read beside the running server.
QList<QVariantList> consultarServidor(const QString& arquivo, const QByteArray& sql, const QVariantList& args = {})
{
    QList<QVariantList> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(arquivo).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        qWarning("cannot open %s", qPrintable(arquivo));
        return out;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        qWarning("bad query: %s", sqlite3_errmsg(db));
        sqlite3_close(db);
        return out;
    }
    for (int i = 0; i < args.size(); ++i) {
        if (args[i].typeId() == QMetaType::QString) {
            const QByteArray t = args[i].toString().toUtf8();
            sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_bind_int64(st, i + 1, args[i].toLongLong());
        }
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        QVariantList row;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_NULL)
                row << QVariant();
            else if (sqlite3_column_type(st, c) == SQLITE_INTEGER)
                row << QVariant(qint64(sqlite3_column_int64(st, c)));
            else
                row << QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c))));
        }
        out << row;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

} // namespace

class ContingencyEndToEndTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RefServer> server;
    std::unique_ptr<FaultProxy> proxy;
    std::unique_ptr<host::Bridge> hostBridge;
    std::unique_ptr<HostBridge> bridge;
    FakeTiming timing;
    std::unique_ptr<ServerClient> client;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TerminalRecord> record;
    std::unique_ptr<ContingencyJournal> journal;
    std::unique_ptr<ContingencySender> sender;

    qint64 codcx = 0;
    qint64 codctrlcx = 0;
    qint64 codcli = 0;
    qint64 codusu = 0;
    QList<QPair<qint64, qint64>> produtos; // code, sale price in centavos; no quantity discount

    QString bancoServidor() const { return QString::fromStdString(server->dataDir()) + QStringLiteral("/demo.sqlite"); }
    QList<QVariantList> servidor(const QByteArray& sql, const QVariantList& args = {}) const
    {
        return consultarServidor(bancoServidor(), sql, args);
    }

    LinhaContingencia linha(int i, qint64 qtdeMilesimos) const
    {
        return {produtos[i].first, QStringLiteral("produto %1").arg(produtos[i].first), qtdeMilesimos,
                produtos[i].second};
    }

    NovaVendaContingencia nova(QList<LinhaContingencia> itens, QList<PagamentoContingencia> pagamentos,
                               qint64 total = 0) const
    {
        NovaVendaContingencia n;
        n.codcx = codcx;
        n.codctrlcx = codctrlcx;
        n.codcli = codcli;
        n.codfun = codusu;
        n.itens = std::move(itens);
        n.pagamentos = std::move(pagamentos);
        n.totalCentavos = total;
        return n;
    }

    static qint64 totalDe(const QList<LinhaContingencia>& itens)
    {
        qint64 t = 0;
        for (const auto& l : itens)
            t += (l.qtdeMilesimos * l.vlrunitCentavos + 500) / 1000;
        return t;
    }

    // Cash with change, a debit card, and two payments (PIX and cash).
    void tresVendas()
    {
        const QList<LinhaContingencia> a{linha(0, 2000)};
        const QList<LinhaContingencia> b{linha(1, 1500)};
        const QList<LinhaContingencia> c{linha(0, 1000), linha(2, 3000)};
        journal->registrar(nova(a, {{1, QStringLiteral("Dinheiro"), totalDe(a) + 1000, {}, {}}}));
        journal->registrar(nova(b, {{3, QStringLiteral("Cartão de Débito"), totalDe(b), {}, {}}}));
        const qint64 tc = totalDe(c);
        journal->registrar(nova(c, {{6, QStringLiteral("PIX"), tc / 2, {}, {}},
                                    {1, QStringLiteral("Dinheiro"), tc - tc / 2, {}, {}}}));
        sender->atualizarPendentes();
    }

    // Runs the sender until nothing is left to send, reconnecting by hand after a dropped connection
    // (no real waits). Returns the number of runs it took, or -1 when it never got there.
    int enviarTudo(int limite = 12)
    {
        for (int i = 1; i <= limite; ++i) {
            if (!client->isConnected()) {
                auto r = finish(client->doReconnect());
                if (!r->value || !*r->value)
                    continue;
            }
            auto r = finish(sender->enviarPendentes());
            if (!r->value)
                return -1;
            if (journal->quantidadeAEnviar() == 0)
                return i;
        }
        return -1;
    }

    // Each journalled sale is on the back office exactly once, finished, as charged.
    void conferirNoServidor()
    {
        const auto vendas = journal->vendas();
        for (const auto& v : vendas) {
            QCOMPARE(v.estado, EstadoContingencia::enviada);
            QVERIFY(v.codvnd);
            const auto rows = servidor("SELECT cod, stavnd, codcx, codctrlcx, codcli, codfun FROM venda WHERE obs = ?",
                                       {v.observacao});
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows[0][0].toLongLong(), *v.codvnd);
            QCOMPARE(rows[0][1].toLongLong(), 2);
            QCOMPARE(rows[0][2].toLongLong(), v.codcx);
            QCOMPARE(rows[0][3].toLongLong(), v.codctrlcx);
            QCOMPARE(rows[0][4].toLongLong(), v.codcli);
            QCOMPARE(rows[0][5].toLongLong(), v.codfun);
            const auto itens =
                servidor("SELECT codprod, qtde, vlrunit FROM venda_item WHERE codvnd = ? ORDER BY cod", {*v.codvnd});
            QCOMPARE(itens.size(), v.itens.size());
            for (int i = 0; i < itens.size(); ++i) {
                QCOMPARE(itens[i][0].toLongLong(), v.itens[i].codprod);
                QCOMPARE(itens[i][1].toLongLong(), v.itens[i].qtdeMilesimos);
                QCOMPARE(itens[i][2].toLongLong(), v.itens[i].vlrunitCentavos);
            }
            const auto pgtos = servidor("SELECT idforma, valor FROM venda_pgto WHERE codvnd = ? ORDER BY cod", {*v.codvnd});
            QCOMPARE(pgtos.size(), v.pagamentos.size());
            for (int i = 0; i < pgtos.size(); ++i) {
                QCOMPARE(pgtos[i][0].toLongLong(), v.pagamentos[i].idforma);
                QCOMPARE(pgtos[i][1].toLongLong(), v.pagamentos[i].valorCentavos);
            }
        }
        // Nothing else was left behind: no second copy, no empty sale opened and forgotten.
        QCOMPARE(servidor("SELECT count(*) FROM venda WHERE obs LIKE 'Contingência%'")[0][0].toLongLong(),
                 qint64(vendas.size()));
        QCOMPARE(servidor("SELECT count(*) FROM venda WHERE stavnd = 1 AND codcx = ?", {codcx})[0][0].toLongLong(), 0);
    }

    // As after the terminal was killed and started again: a new connection, a new login, the record
    // opened afresh from its file.
    void reabrirTerminal()
    {
        const QString arquivo = record->arquivo();
        sender.reset();
        journal.reset();
        record.reset();
        client->disconnect();
        for (int i = 0; i < 100 && timing.endSleeps(); ++i)
            QCoreApplication::processEvents();
        client = std::make_unique<ServerClient>(*bridge, &timing);
        auto c = finish(client->connect(QStringLiteral("127.0.0.1"), proxy->porta()));
        QVERIFY2(c->value, qPrintable(c->error.value_or(QString())));
        auto login = finish(client->login(QStringLiteral("caixa"), QStringLiteral("1234"), 1, QStringLiteral("movira"),
                                          QStringLiteral("demo")));
        QVERIFY(login->value && login->value->ok());
        client->setToken(wire::readText(login->value->data, "token"));
        record = std::make_unique<TerminalRecord>(arquivo);
        journal = std::make_unique<ContingencyJournal>(*record);
        sender = std::make_unique<ContingencySender>(*client, *journal);
        QCOMPARE(sender->pendentes(), 3);
    }

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<RefServer>(MOVIRASRV_REF_EXE);
        QVERIFY2(server->start(), server->lastError().c_str());
        proxy = std::make_unique<FaultProxy>(server->port());
        QVERIFY(proxy->iniciar());
        hostBridge = host::makeHost();
        bridge = std::make_unique<HostBridge>(*hostBridge);
        client = std::make_unique<ServerClient>(*bridge, &timing);
        auto c = finish(client->connect(QStringLiteral("127.0.0.1"), proxy->porta()));
        QVERIFY2(c->value, qPrintable(c->error.value_or(QString())));
        auto login = finish(client->login(QStringLiteral("caixa"), QStringLiteral("1234"), 1, QStringLiteral("movira"),
                                          QStringLiteral("demo")));
        QVERIFY(login->value && login->value->ok());
        client->setToken(wire::readText(login->value->data, "token"));
        codusu = wire::readInt(login->value->data["usuario"], "cod");

        // The demo's open register, its default customer and three products sold without a quantity discount.
        const auto periodo = servidor("SELECT codcx, cod FROM ctrlcx WHERE dtafch IS NULL ORDER BY cod LIMIT 1");
        QCOMPARE(periodo.size(), 1);
        codcx = periodo[0][0].toLongLong();
        codctrlcx = periodo[0][1].toLongLong();
        codcli = servidor("SELECT idclientepadrao FROM parametros WHERE id = 1")[0][0].toLongLong();
        produtos.clear();
        for (const auto& r : servidor("SELECT cod, vlrvnd FROM produto WHERE ativo = 1 AND vlrvnd > 0 AND codgrupo NOT IN "
                                      "(SELECT codgrupo FROM regra_desconto) ORDER BY cod LIMIT 3"))
            produtos.append({r[0].toLongLong(), r[1].toLongLong()});
        QCOMPARE(produtos.size(), 3);

        dir = std::make_unique<QTemporaryDir>();
        record = std::make_unique<TerminalRecord>(dir->filePath(QStringLiteral("terminal.sqlite")));
        journal = std::make_unique<ContingencyJournal>(*record);
        sender = std::make_unique<ContingencySender>(*client, *journal);
    }

    void cleanup()
    {
        if (client)
            client->disconnect();
        for (int i = 0; i < 100 && timing.endSleeps(); ++i)
            QCoreApplication::processEvents();
        sender.reset();
        journal.reset();
        record.reset();
        dir.reset();
        client.reset();
        bridge.reset();
        hostBridge.reset();
        proxy.reset();
        if (server)
            server->stop();
        server.reset();
    }

    void sentExactlyOnceWhateverAnswerIsLost_data()
    {
        QTest::addColumn<QString>("comando");
        QTest::addColumn<bool>("reiniciar");
        QTest::addRow("nothing lost") << QString() << false;
        for (const char* c : {"pdv.listarVendasAbertas", "pdv.abrirVenda", "pdv.atualizarObsVenda", "pdv.adicionarItem",
                              "pdv.obterVenda", "pdv.finalizarVenda"})
            QTest::addRow("%s", c) << QString::fromLatin1(c) << false;
        // The terminal stops right after the answer was lost; a new run of it, after a new login, goes on
        // from its record.
        for (const char* c : {"pdv.abrirVenda", "pdv.adicionarItem", "pdv.finalizarVenda"})
            QTest::addRow("%s, then a restart", c) << QString::fromLatin1(c) << true;
    }
    void sentExactlyOnceWhateverAnswerIsLost()
    {
        QFETCH(QString, comando);
        QFETCH(bool, reiniciar);
        tresVendas();
        QCOMPARE(sender->pendentes(), 3);
        if (!comando.isEmpty())
            proxy->armar(comando, FaultProxy::Falha::derrubar);
        if (reiniciar) {
            auto primeira = finish(sender->enviarPendentes());
            QVERIFY(primeira->value && primeira->value->interrompido);
            QCOMPARE(proxy->disparos(), 1);
            reabrirTerminal();
        }
        QVERIFY(enviarTudo() > 0);
        if (!comando.isEmpty())
            QCOMPARE(proxy->disparos(), 1);
        QCOMPARE(sender->pendentes(), 0);
        conferirNoServidor();
        QCOMPARE(journal->vendas(EstadoContingencia::atencao).size(), 0);
    }

    // Every step's answer lost once, one after the other, across the same three sales.
    void sentExactlyOnceWhenEveryAnswerIsLostInTurn()
    {
        tresVendas();
        int perdidas = 0;
        for (int rodada = 0; rodada < 40 && journal->quantidadeAEnviar() > 0; ++rodada) {
            // Lose the next write's answer, whichever it is.
            static const char* const escritas[] = {"pdv.abrirVenda", "pdv.atualizarObsVenda", "pdv.adicionarItem",
                                                   "pdv.finalizarVenda"};
            proxy->armar(QString::fromLatin1(escritas[rodada % 4]), FaultProxy::Falha::derrubar);
            const int antes = proxy->disparos();
            if (!client->isConnected())
                QVERIFY(finish(client->doReconnect())->value.value_or(false));
            QVERIFY(finish(sender->enviarPendentes())->value);
            perdidas += proxy->disparos() - antes;
        }
        proxy->armar(QString(), FaultProxy::Falha::derrubar);
        QVERIFY(enviarTudo() > 0);
        QVERIFY(perdidas >= 8);
        conferirNoServidor();
    }

    void refusedForAClosedPeriodWaitsAndGoesOnceRetried()
    {
        tresVendas();
        servidor("UPDATE ctrlcx SET dtafch = '2026-01-01 00:00:00' WHERE cod = ?", {codctrlcx});
        auto r = finish(sender->enviarPendentes());
        QVERIFY(r->value);
        QCOMPARE(r->value->atencao, 3);
        QCOMPARE(sender->pendentes(), 0);
        const auto atencao = journal->vendas(EstadoContingencia::atencao);
        QCOMPARE(atencao.size(), 3);
        for (const auto& v : atencao)
            QCOMPARE(v.motivo, QStringLiteral("Caixa fechado. Abra o caixa antes de vender."));
        QCOMPARE(servidor("SELECT count(*) FROM venda WHERE obs LIKE 'Contingência%'")[0][0].toLongLong(), 0);

        // Not retried blindly: another run sends nothing.
        QVERIFY(finish(sender->enviarPendentes())->value);
        QCOMPARE(journal->vendas(EstadoContingencia::atencao).size(), 3);

        servidor("UPDATE ctrlcx SET dtafch = NULL WHERE cod = ?", {codctrlcx});
        for (const auto& v : atencao)
            QVERIFY(sender->tentarNovamente(v.id));
        QCOMPARE(sender->pendentes(), 3);
        QVERIFY(enviarTudo() > 0);
        conferirNoServidor();
    }

    // The back office takes a quantity discount the terminal did not give: what it would record is not
    // what the customer paid, so the sale is not finished there and waits for someone.
    void totalsThatDifferAreNotFinished()
    {
        const auto r = servidor("SELECT p.cod, p.vlrvnd, r.qtdemin FROM produto p JOIN regra_desconto r ON "
                                "r.codgrupo = p.codgrupo WHERE p.ativo = 1 AND p.vlrvnd > 0 ORDER BY p.cod LIMIT 1");
        if (r.isEmpty())
            QSKIP("the demo data has no quantity discount");
        const QList<LinhaContingencia> itens{
            {r[0][0].toLongLong(), QStringLiteral("com desconto"), std::max<qint64>(r[0][2].toLongLong(), 1000) * 2,
             r[0][1].toLongLong()}};
        journal->registrar(nova(itens, {{1, QStringLiteral("Dinheiro"), totalDe(itens), {}, {}}}));
        QVERIFY(finish(sender->enviarPendentes())->value);
        const auto atencao = journal->vendas(EstadoContingencia::atencao);
        QCOMPARE(atencao.size(), 1);
        QVERIFY2(atencao[0].motivo.startsWith(QStringLiteral("Os totais diferem")), qPrintable(atencao[0].motivo));
        QCOMPARE(servidor("SELECT stavnd FROM venda WHERE cod = ?", {*atencao[0].codvnd})[0][0].toLongLong(), 1);
    }

    // "Recomeçar em contingência": the sale open on the back office when the connection dropped is
    // cancelled there before its lines go again in the contingency sale, also when that answer is lost;
    // one finished there meanwhile is not sent a second time.
    void replacesASaleOpenOnTheServer_data()
    {
        QTest::addColumn<QString>("comando");
        QTest::addColumn<bool>("finalizadaNoServidor");
        QTest::addRow("nothing lost") << QString() << false;
        QTest::addRow("cancellation answer lost") << QStringLiteral("pdv.cancelarVenda") << false;
        QTest::addRow("finished on the server meanwhile") << QString() << true;
    }
    void replacesASaleOpenOnTheServer()
    {
        QFETCH(QString, comando);
        QFETCH(bool, finalizadaNoServidor);
        auto aberta = finish(client->abrirVenda(codcx, codctrlcx, codcli, codusu));
        QVERIFY(aberta->value && aberta->value->ok());
        const qint64 anterior = wire::readInt(aberta->value->data, "codvnd");
        QVERIFY(finish(client->adicionarItem(anterior, produtos[0].first, 1))->value);
        if (finalizadaNoServidor) {
            Pagamento p;
            p.idforma = 1;
            p.valor = double(produtos[0].second) / 100.0;
            auto fim = finish(client->finalizarVenda(anterior, {p}, 0, 0, codcx, codctrlcx));
            QVERIFY(fim->value && fim->value->ok());
        }
        const QList<LinhaContingencia> itens{linha(0, 1000), linha(1, 1000)};
        auto n = nova(itens, {{1, QStringLiteral("Dinheiro"), totalDe(itens), {}, {}}});
        n.cancelarAntes = anterior;
        journal->registrar(n);
        if (!comando.isEmpty())
            proxy->armar(comando, FaultProxy::Falha::derrubar);
        if (finalizadaNoServidor) {
            QVERIFY(finish(sender->enviarPendentes())->value);
            const auto atencao = journal->vendas(EstadoContingencia::atencao);
            QCOMPARE(atencao.size(), 1);
            QVERIFY2(atencao[0].motivo.contains(QStringLiteral("foi finalizada no servidor")), qPrintable(atencao[0].motivo));
            QCOMPARE(servidor("SELECT count(*) FROM venda WHERE obs LIKE 'Contingência%'")[0][0].toLongLong(), 0);
            return;
        }
        QVERIFY(enviarTudo() > 0);
        if (!comando.isEmpty())
            QCOMPARE(proxy->disparos(), 1);
        QCOMPARE(servidor("SELECT stavnd FROM venda WHERE cod = ?", {anterior})[0][0].toLongLong(), 3);
        conferirNoServidor();
    }

    // Nothing is sent before a login; once the session is valid the waiting sales go by themselves, and
    // again when the connection comes back; after logout nothing goes.
    void sendsByItselfWhileLoggedIn()
    {
        SessionStore session;
        Notifications avisos;
        sender->acompanharSessao(session);
        sender->avisarEm(avisos);
        tresVendas();
        QVERIFY(!sender->automatico());
        QVERIFY(!sender->enviando());
        session.setAuth(client->token(), QStringLiteral("Demo"), QStringLiteral("caixa"), codusu);
        QVERIFY(sender->automatico());
        QTRY_COMPARE_WITH_TIMEOUT(sender->pendentes(), 0, 20000);
        QTRY_VERIFY(!sender->enviando());
        conferirNoServidor();
        QStringList textos;
        for (const auto& e : avisos.entries())
            textos << e.text;
        QCOMPARE(textos, (QStringList{QStringLiteral("Enviando ao servidor 3 vendas em contingência."),
                                      QStringLiteral("Enviadas ao servidor: 3 vendas em contingência.")}));

        // Lost connection during a sale's sending: it goes on when the connection is back.
        journal->registrar(nova({linha(0, 1000)}, {{1, QStringLiteral("Dinheiro"), produtos[0].second, {}, {}}}));
        proxy->armar(QStringLiteral("pdv.adicionarItem"), FaultProxy::Falha::derrubar);
        sender->solicitarEnvio();
        QTRY_COMPARE_WITH_TIMEOUT(proxy->disparos(), 1, 20000);
        // The client's reconnection series brings the connection back at once (its first attempt does
        // not wait), and that alone resumes the sending.
        QTRY_COMPARE_WITH_TIMEOUT(sender->pendentes(), 0, 20000);
        QTRY_VERIFY(!sender->enviando());
        conferirNoServidor();

        session.logout();
        QVERIFY(!sender->automatico());
        journal->registrar(nova({linha(1, 1000)}, {{1, QStringLiteral("Dinheiro"), produtos[1].second, {}, {}}}));
        sender->solicitarEnvio();
        QVERIFY(!sender->enviando());
        QCOMPARE(sender->pendentes(), 1);
    }

    // Not a pass/fail check of speed: the figure for a hundred waiting sales, for the notes.
    void hundredWaitingSales()
    {
        for (int i = 0; i < 100; ++i) {
            const QList<LinhaContingencia> itens{linha(i % 3, 1000 + i), linha((i + 1) % 3, 2000)};
            journal->registrar(nova(itens, {{1, QStringLiteral("Dinheiro"), totalDe(itens), {}, {}}}));
        }
        QElapsedTimer relogio;
        relogio.start();
        auto r = finish(sender->enviarPendentes(), 120000);
        const qint64 ms = relogio.elapsed();
        QVERIFY(r->value);
        QCOMPARE(r->value->enviadas, 100);
        qInfo("100 waiting sales (2 lines each) sent in %lld ms", ms);
        conferirNoServidor();
    }
};

QTEST_GUILESS_MAIN(ContingencyEndToEndTest)
#include "tst_contingency_e2e.moc"
