// Data loaders against a scripted server: what reaches the store and which notification is shown.
#include "client/DataLoaders.h"
#include "client/Notifications.h"
#include "client/ServerClient.h"
#include "client/SessionStore.h"

#include "tests/client/FakeHostBridge.h"
#include "tests/client/FakeTiming.h"
#include "tests/client/TaskHelpers.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace tarvio::client;
using namespace tarvio::client::testing;

namespace {
// A row's scripted answer: "fail:<text>" is a host failure, anything else the reply's JSON text.
FakeHostBridge::Reply answer(const QString& scripted)
{
    // 5 is the length of "fail:". With nothing after the colon the failure has an empty text,
    // which is how the rows "without text" reach the fallback messages.
    if (scripted.startsWith(QLatin1String("fail:")))
        return FakeHostBridge::Reply::failure(scripted.mid(5));
    // A malformed text in a row throws here and does not become a reply.
    return FakeHostBridge::Reply::success(json::parse(scripted.toStdString()));
}
} // namespace

// Runs DataLoaders over a real ServerClient whose host is a fake. A test scripts replies by
// command name, runs a load or a search to its end, then reads the result from the session and the
// notifications. Most loading tests first fill the session with recognisable old values, so that
// "replaced", "emptied" and "left alone" look different. The objects are built anew for each test
// and each data row.
class LoadersTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeHostBridge> fake;
    // The client is given a plain pointer to this, so it has to outlive the client.
    std::unique_ptr<FakeTiming> timing;
    std::unique_ptr<ServerClient> client;
    std::unique_ptr<SessionStore> session;
    std::unique_ptr<Notifications> notifications;
    // Watches the notifications model during every test and reports a failure when a change breaks
    // the rules of Qt's item models, even in tests that never look at rows.
    std::unique_ptr<QAbstractItemModelTester> modelTester;
    std::unique_ptr<DataLoaders> loaders;

    // Flattens the notifications into their texts, in order. Any kind other than an error gets a
    // prefix, so comparing with the plain messages of a row also checks that each one was posted
    // as an error.
    QStringList shown() const
    {
        QStringList out;
        for (const auto& e : notifications->entries()) {
            if (e.kind != Notifications::Kind::Error)
                out << QStringLiteral("(not an error) ") + e.text;
            else
                out << e.text;
        }
        return out;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again for each data row, so no row sees
    // what another left behind. If a check fails in here, the test itself is not run.
    void init()
    {
        fake = std::make_unique<FakeHostBridge>();
        timing = std::make_unique<FakeTiming>();
        client = std::make_unique<ServerClient>(*fake, timing.get());
        session = std::make_unique<SessionStore>();
        notifications = std::make_unique<Notifications>();
        modelTester = std::make_unique<QAbstractItemModelTester>(notifications.get());
        loaders = std::make_unique<DataLoaders>(*client, *session, *notifications);
        // The loads need a client that is already connected; connecting here keeps that exchange
        // out of the tests.
        auto r = finish(client->connect(QStringLiteral("srv"), 4567, QStringLiteral("tok")));
        QVERIFY(r->value);
        // Forgets the calls made while connecting, so that calls().first() in a test is the
        // request of the load itself.
        fake->clearCalls();
    }

    void cleanup()
    {
        // Has to come before the resets, as it works on the fake and the timing while the client
        // built on them still exists.
        finishWaiting(*fake, *timing);
        // The reverse of the order in init: each object goes before those it was built on. A test
        // may have released the loaders already; resetting an empty pointer does nothing.
        loaders.reset();
        modelTester.reset();
        notifications.reset();
        session.reset();
        client.reset();
        timing.reset();
        fake.reset();
    }

    // Closing the terminal fails the commands still waiting, after the loaders are gone: a load that ends
    // then must touch nothing (the session and notifications it would fill go with the loaders).
    void loadsEndingAfterTheLoadersAreGoneTouchNothing()
    {
        session->setGrupos({Grupo{9, QStringLiteral("antigo"), std::nullopt}});
        // Holds the answers back, so that the loads below stay suspended in the middle of their
        // requests.
        fake->hold(true);
        {
            auto grupos = loaders->carregarGrupos();
            auto produtos = loaders->carregarProdutos(5);
            auto pagamentos = loaders->carregarPagamentos();
            auto parametros = loaders->carregarParametros();
            // Four loads but five requests, because carregarPagamentos asks for the forms and the
            // terms at once.
            QCOMPARE(fake->waitingCount(), 5);
            // The tasks outlive the loaders on purpose: the failures delivered next resume code
            // whose owner no longer exists.
            loaders.reset();
            QVERIFY(fake->failWaiting());
            QCoreApplication::processEvents();
            // Zero also shows that no load answered its failure with a new request.
            QCOMPARE(fake->waitingCount(), 0);
        }
        // With the loaders alive, a failed load posts a message, as the failure rows of the tests
        // below expect; here there must be none.
        QCOMPARE(shown(), QStringList{});
        QCOMPARE(session->grupos().size(), 1);
        QCOMPARE(session->grupos().first().nome, QStringLiteral("antigo"));
    }

    void carregarGrupos_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("grupos"); // -1: left as they were
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("ok") << "{\"status\":\"ok\",\"data\":{\"grupos\":[{\"id\":1,\"nome\":\"Bebidas\"},{\"id\":2,\"nome\":\"Lanches\"}]}}" << 2 << QStringList{};
        // "success" is accepted just like "ok". Data without the list means no groups, so the old
        // one is cleared, whereas an answer without any data, in the next row, leaves it in place.
        QTest::newRow("ok, list missing") << "{\"status\":\"success\",\"data\":{}}" << 0 << QStringList{};
        QTest::newRow("ok without data") << "{\"status\":\"ok\"}" << -1 << QStringList{"Erro ao carregar grupos"};
        QTest::newRow("error with message") << "{\"status\":\"error\",\"message\":\"Sem permissão\"}" << -1 << QStringList{"Sem permissão"};
        QTest::newRow("failure shows its text") << "fail:Resposta vazia do servidor" << -1 << QStringList{"Resposta vazia do servidor"};
        // An empty failure text would show a blank message, so the load's own text takes its
        // place.
        QTest::newRow("failure without text") << "fail:" << -1 << QStringList{"Erro ao carregar grupos"};
    }
    void carregarGrupos()
    {
        QFETCH(QString, reply);
        QFETCH(int, grupos);
        QFETCH(QStringList, messages);
        session->setGrupos({Grupo{9, QStringLiteral("antigo"), std::nullopt}});
        fake->script(QStringLiteral("pdv.listarGrupos"), answer(reply));
        QVERIFY(finish(loaders->carregarGrupos())->value);
        // No row expects exactly one new group, so a size of 1 can only be the old one left in
        // place.
        QCOMPARE(session->grupos().size(), grupos < 0 ? 1 : grupos);
        if (grupos < 0)
            QCOMPARE(session->grupos().first().nome, QStringLiteral("antigo"));
        QCOMPARE(shown(), messages);
    }

    // Products differ from groups in two ways: the old list is gone even when the load fails, and
    // a host failure shows the fixed message and not its own text. A message in a refused answer
    // is still shown.
    void carregarProdutos_data()
    {
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("params");
        QTest::addColumn<int>("produtos");
        QTest::addColumn<QStringList>("messages");
        const QString two = "{\"status\":\"ok\",\"data\":{\"produtos\":[{\"cod\":1,\"nome\":\"Água\",\"vlrvnd\":3.5},{\"cod\":2,\"nome\":\"Suco\",\"vlrvnd\":7}]}}";
        // Asking for no particular group is sent as group 0, not as a missing parameter.
        QTest::newRow("all groups") << true << two << "{\"codgrupo\":0}" << 2 << QStringList{};
        QTest::newRow("one group") << false << two << "{\"codgrupo\":5}" << 2 << QStringList{};
        QTest::newRow("ok without data") << false << "{\"status\":\"ok\"}" << "{\"codgrupo\":5}" << 0 << QStringList{"Erro ao carregar produtos"};
        QTest::newRow("error message") << false << "{\"status\":\"erro\",\"message\":\"Grupo inexistente\"}" << "{\"codgrupo\":5}" << 0 << QStringList{"Grupo inexistente"};
        QTest::newRow("failure hides its text") << false << "fail:Resposta vazia do servidor" << "{\"codgrupo\":5}" << 0 << QStringList{"Erro ao carregar produtos"};
    }
    void carregarProdutos()
    {
        QFETCH(bool, all);
        QFETCH(QString, reply);
        QFETCH(QString, params);
        QFETCH(int, produtos);
        QFETCH(QStringList, messages);
        // Three old products, a number no row expects. This is set before the signal is connected,
        // so it does not appear among the recorded states.
        session->setProdutos({Produto{}, Produto{}, Produto{}}, false);
        fake->script(QStringLiteral("pdv.produtosPorGrupo"), answer(reply));
        QList<QPair<int, bool>> states;
        // Notes the number of products and the loading flag at each change, so that the order of
        // the steps is checked and not just the end. A successful row gives {0, true} and then {2,
        // false}.
        connect(session.get(), &SessionStore::changed, this,
                [&] { states.push_back({int(session->produtos().size()), session->loadingProdutos()}); });
        QVERIFY(finish(loaders->carregarProdutos(all ? std::nullopt : std::optional<qint64>(5)))->value);
        QCOMPARE(fake->calls().first().params(), params);
        // Empties at once with the loading state, then the answer without it.
        QCOMPARE(states, (QList<QPair<int, bool>>{{0, true}, {produtos, false}}));
        QCOMPARE(shown(), messages);
    }

    // Two groups chosen in quick succession: both loads are started before either is waited for,
    // and the list must end up with the second group's products and the loading flag off.
    void lastChosenGroupStays()
    {
        // Replies scripted for the same command are used up in order: the first load gets product
        // 1, the second gets products 2 and 3.
        fake->scriptValue(QStringLiteral("pdv.produtosPorGrupo"), json::parse("{\"status\":\"ok\",\"data\":{\"produtos\":[{\"cod\":1}]}}"));
        fake->scriptValue(QStringLiteral("pdv.produtosPorGrupo"), json::parse("{\"status\":\"ok\",\"data\":{\"produtos\":[{\"cod\":2},{\"cod\":3}]}}"));
        auto first = start(loaders->carregarProdutos(1));
        auto second = start(loaders->carregarProdutos(2));
        QVERIFY(waitUntil([&] { return first->done && second->done; }));
        QCOMPARE(session->produtos().size(), 2);
        QCOMPARE(session->produtos().first().cod, 2);
        QVERIFY(!session->loadingProdutos());
    }

    // A search that failed says so with the failure's text; only a successful answer can be empty.
    void searches_data()
    {
        QTest::addColumn<bool>("clientes"); // false: products
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("found");
        QTest::addColumn<QString>("failure"); // empty: an answer
        QTest::newRow("products ok") << false << "{\"status\":\"ok\",\"data\":{\"produtos\":[{\"cod\":1},{\"cod\":2}]}}" << 2 << "";
        QTest::newRow("products refused") << false << "{\"status\":\"error\",\"message\":\"Sessão inválida ou expirada\"}" << 0
                                          << "Sessão inválida ou expirada";
        // The list in a refused answer is ignored: the status decides, not the presence of data.
        QTest::newRow("products refused without message") << false << "{\"status\":\"error\",\"data\":{\"produtos\":[{\"cod\":1}]}}"
                                                          << 0 << "Erro ao buscar produtos";
        // Unlike in the loads, a successful answer without data is no error here; it simply found
        // nothing.
        QTest::newRow("products none") << false << "{\"status\":\"ok\"}" << 0 << "";
        QTest::newRow("products failure") << false << "fail:Erro ao ler resposta: Connection reset by peer (os error 104)" << 0
                                          << "Erro ao ler resposta: Connection reset by peer (os error 104)";
        QTest::newRow("products failure without text") << false << "fail:" << 0 << "Erro ao buscar produtos";
        QTest::newRow("customers ok") << true << "{\"status\":\"ok\",\"data\":{\"clientes\":[{\"cod\":4,\"nome\":\"Ana\"}]}}" << 1 << "";
        QTest::newRow("customers none") << true << "{\"status\":\"success\",\"data\":{\"clientes\":[]}}" << 0 << "";
        // A missing status counts as a refusal, even with two customers in the answer.
        QTest::newRow("customers without status") << true << "{\"data\":{\"clientes\":[{\"cod\":4},{\"cod\":5}]}}" << 0
                                                  << "Erro ao buscar clientes";
        QTest::newRow("customers failure") << true << "fail:Resposta vazia do servidor" << 0 << "Resposta vazia do servidor";
    }
    void searches()
    {
        QFETCH(bool, clientes);
        QFETCH(QString, reply);
        QFETCH(int, found);
        QFETCH(QString, failure);
        fake->script(clientes ? QStringLiteral("pdv.buscarCliente") : QStringLiteral("pdv.buscarProdutos"), answer(reply));
        // Should the client try to reconnect after a failed search, that attempt is refused with
        // this other text. The rows expect the text of the search's own failure, so this one must
        // not replace it.
        fake->scriptFailure(QStringLiteral("connect_server"), QStringLiteral("Erro ao conectar em srv:4567: recusado"));
        int got = -1;
        std::optional<QString> error;
        if (clientes) {
            auto r = finish(loaders->buscarCliente(QStringLiteral("Ana")));
            QVERIFY(r->done);
            // A failed search has no value and counts as 0 found; the error checked further down
            // tells it from an empty answer.
            got = r->value ? int(r->value->size()) : 0;
            error = r->error;
            QCOMPARE(fake->calls().first().params(), QStringLiteral("{\"termo\":\"Ana\"}"));
        } else {
            auto r = finish(loaders->buscarProdutos(QStringLiteral("789")));
            QVERIFY(r->done);
            got = r->value ? int(r->value->size()) : 0;
            error = r->error;
            // The product search also sends a limit of 50; the customer search sends only the
            // term.
            QCOMPARE(fake->calls().first().params(), QStringLiteral("{\"termo\":\"789\",\"limite\":50}"));
        }
        QCOMPARE(got, found);
        QCOMPARE(error.value_or(QString()), failure);
        // value_or turns both "no error" and "an error with an empty text" into an empty string;
        // this check keeps the two apart.
        QCOMPARE(error.has_value(), !failure.isEmpty());
        // The caller shows it where the search was asked: no notification from here.
        QCOMPARE(notifications->count(), 0);
    }

    void carregarPagamentos_data()
    {
        QTest::addColumn<QString>("formas");
        QTest::addColumn<QString>("prazos");
        QTest::addColumn<int>("formasSet"); // -1: unchanged
        QTest::addColumn<int>("prazosSet");
        QTest::addColumn<QStringList>("messages");
        const QString formas = "{\"status\":\"ok\",\"data\":{\"formas\":[{\"id\":1,\"nome\":\"Dinheiro\",\"abv\":\"DIN\",\"tipolnc\":0}]}}";
        const QString prazos = "{\"status\":\"ok\",\"data\":{\"prazos\":[{\"cod\":1,\"nome\":\"30\"},{\"cod\":2,\"nome\":\"60\"}]}}";
        QTest::newRow("both") << formas << prazos << 1 << 2 << QStringList{};
        // An answer that is not ok leaves its own list as it was, without a message, and does not
        // keep the other list from being stored.
        QTest::newRow("forms not ok") << "{\"status\":\"error\",\"message\":\"x\"}" << prazos << -1 << 2 << QStringList{};
        QTest::newRow("terms without data") << formas << "{\"status\":\"ok\"}" << 1 << -1 << QStringList{};
        QTest::newRow("forms fail") << "fail:Resposta vazia do servidor" << prazos << -1 << -1 << QStringList{"Erro ao carregar formas de pagamento"};
        // The forms arrived well and are still not stored: a host failure in either request drops
        // both lists and gives one message for the two.
        QTest::newRow("terms fail") << formas << "fail:Resposta vazia do servidor" << -1 << -1 << QStringList{"Erro ao carregar formas de pagamento"};
    }
    void carregarPagamentos()
    {
        QFETCH(QString, formas);
        QFETCH(QString, prazos);
        QFETCH(int, formasSet);
        QFETCH(int, prazosSet);
        QFETCH(QStringList, messages);
        // Three old entries in each list, a size no row expects from an answer, so 3 means
        // unchanged.
        session->setFormasPgto({FormaPgto{}, FormaPgto{}, FormaPgto{}});
        session->setPrazosPgto({PrazoPgto{}, PrazoPgto{}, PrazoPgto{}});
        fake->script(QStringLiteral("pdv.listarFormasPgto"), answer(formas));
        fake->script(QStringLiteral("pdv.listarPrazosPgto"), answer(prazos));
        // With the answers held back, a load that waited for the forms before asking for the terms
        // would never reach two waiting requests.
        fake->hold(true);
        auto r = start(loaders->carregarPagamentos());
        // Both requests are out before either answer arrives.
        QVERIFY(waitUntil([&] { return fake->waitingCount() == 2; }));
        QCOMPARE(fake->serverCommands(), (QStringList{"pdv.listarFormasPgto", "pdv.listarPrazosPgto"}));
        // Holding is switched off before the release, so that any later request is answered at
        // once and does not wait for ever.
        fake->hold(false);
        fake->releaseAll();
        QVERIFY(waitUntil([&] { return r->done; }));
        QCOMPARE(session->formasPgto().size(), formasSet < 0 ? 3 : formasSet);
        QCOMPARE(session->prazosPgto().size(), prazosSet < 0 ? 3 : prazosSet);
        QCOMPARE(shown(), messages);
    }

    void carregarParametros_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("parametrosSet");
        QTest::addColumn<qint64>("cliente"); // 99: the customer chosen before stays
        QTest::addColumn<QString>("clienteNome");
        QTest::addColumn<QStringList>("messages");
        // The parameters may sit under "parametros" or, as in the next row, directly in "data";
        // both are read alike.
        QTest::newRow("nested") << "{\"status\":\"ok\",\"data\":{\"parametros\":{\"idclientepadrao\":5,\"nomeclipadrao\":\"Balcão\",\"trvcarteira\":true}}}"
                                << true << qint64(5) << "Balcão" << QStringList{};
        QTest::newRow("flat") << "{\"status\":\"success\",\"data\":{\"idclientepadrao\":5,\"nomeclipadrao\":\"Balcão\"}}"
                              << true << qint64(5) << "Balcão" << QStringList{};
        // The customer's code may come as text, "12" being read as 12, and an empty name becomes
        // "Consumidor Final".
        QTest::newRow("numeric text, no name") << "{\"status\":\"ok\",\"data\":{\"idclientepadrao\":\"12\",\"nomeclipadrao\":\"\"}}"
                                               << true << qint64(12) << "Consumidor Final" << QStringList{};
        // Code 0 means that no default customer is set: the parameters are stored, but the
        // customer chosen before stays.
        QTest::newRow("no default customer") << "{\"status\":\"ok\",\"data\":{\"idclientepadrao\":0,\"idlcstq\":2}}"
                                             << true << qint64(99) << "Escolhido" << QStringList{};
        QTest::newRow("empty parameters") << "{\"status\":\"ok\",\"data\":{}}" << false << qint64(99) << "Escolhido"
                                          << QStringList{"Parâmetros PDV vazios — configure em Comercial → Parâmetros."};
        QTest::newRow("no data") << "{\"status\":\"ok\"}" << false << qint64(99) << "Escolhido"
                                 << QStringList{"Parâmetros PDV vazios — configure em Comercial → Parâmetros."};
        QTest::newRow("error with message") << "{\"status\":\"error\",\"message\":\"Empresa inválida\"}" << false << qint64(99) << "Escolhido"
                                            << QStringList{"Parâmetros PDV: Empresa inválida"};
        // Parameters without a status are not used, although they name a customer; with no message
        // to show, the text ends in "Erro desconhecido".
        QTest::newRow("no status") << "{\"data\":{\"idclientepadrao\":5}}" << false << qint64(99) << "Escolhido"
                                   << QStringList{"Parâmetros PDV: Erro desconhecido"};
        QTest::newRow("failure") << "fail:Resposta vazia do servidor" << false << qint64(99) << "Escolhido"
                                 << QStringList{"Erro ao carregar parâmetros: Resposta vazia do servidor"};
        QTest::newRow("failure without text") << "fail:" << false << qint64(99) << "Escolhido"
                                              << QStringList{"Erro ao carregar parâmetros: desconhecido"};
    }
    void carregarParametros()
    {
        QFETCH(QString, reply);
        QFETCH(bool, parametrosSet);
        QFETCH(qint64, cliente);
        QFETCH(QString, clienteNome);
        QFETCH(QStringList, messages);
        session->setAuth(QStringLiteral("tok"), QStringLiteral("Loja"), QStringLiteral("Maria"), 7);
        // A seller other than the logged-in user 7, so that the switch back to Maria can be seen.
        session->setVendedor(3, QStringLiteral("Outro"));
        // Both payment locks start on; only then does a default customer that turns them off
        // differ from one that leaves them alone.
        session->setCliente(Cliente::fromJson(json{{"cod", 99}, {"nome", "Escolhido"}}), true, true);
        fake->script(QStringLiteral("pdv.carregarParametros"), answer(reply));
        QVERIFY(finish(loaders->carregarParametros())->value);
        // The logged-in user is the seller, whatever the answer.
        QCOMPARE(session->codVendedor(), 7);
        QCOMPARE(session->nomeVendedor(), QStringLiteral("Maria"));
        QCOMPARE(session->parametros().has_value(), parametrosSet);
        QVERIFY(session->clienteSelecionado());
        QCOMPARE(session->clienteSelecionado()->cod, cliente);
        QCOMPARE(session->clienteSelecionado()->nome, clienteNome);
        // The default customer starts with both payment locks off.
        QCOMPARE(session->trvcarteira(), cliente == 99);
        QCOMPARE(session->trvboleto(), cliente == 99);
        QCOMPARE(shown(), messages);
    }

    // Coming back to the sale screen with a sale open reloads the parameters: the sale's customer (with its
    // payment locks) and seller stay, since the server's sale was opened with them.
    void parametersLeaveTheOpenSalesPeople()
    {
        session->setAuth(QStringLiteral("tok"), QStringLiteral("Loja"), QStringLiteral("Maria"), 7);
        session->setVendedor(3, QStringLiteral("Outro"));
        session->setCliente(Cliente::fromJson(json{{"cod", 99}, {"nome", "Escolhido"}}), true, false);
        // The open sale is what makes the difference: carregarParametros starts with the same
        // user, seller and customer but without a sale, and there the seller does change to 7.
        session->setCodVenda(41);
        fake->scriptValue(QStringLiteral("pdv.carregarParametros"),
                          json::parse("{\"status\":\"ok\",\"data\":{\"idclientepadrao\":5,\"idlcstq\":2}}"));
        QVERIFY(finish(loaders->carregarParametros())->value);
        // The parameters themselves are stored even during the sale; only the customer, the locks
        // and the seller are left alone.
        QCOMPARE(session->parametros()->idlcstq(), 2);
        QCOMPARE(session->clienteSelecionado()->cod, 99);
        QVERIFY(session->trvcarteira());
        QCOMPARE(session->codVendedor(), 3);
        QCOMPARE(session->nomeVendedor(), QStringLiteral("Outro"));

        // The next sale starts from the parameters again.
        session->resetVenda();
        // The people held back during the sale are applied now: customer 5 from the parameters
        // loaded meanwhile, seller 7 from the login.
        QCOMPARE(session->clienteSelecionado()->cod, 5);
        QCOMPARE(session->codVendedor(), 7);
    }

    // Without setAuth there is no logged-in code to take over, so the load must keep seller 3 and
    // not put an empty one in its place.
    void sellerUntouchedWithoutLoggedInCode()
    {
        session->setVendedor(3, QStringLiteral("Outro"));
        fake->scriptValue(QStringLiteral("pdv.carregarParametros"), json::parse("{\"status\":\"ok\",\"data\":{\"idlcstq\":1}}"));
        QVERIFY(finish(loaders->carregarParametros())->value);
        QCOMPARE(session->codVendedor(), 3);
        QCOMPARE(session->parametros()->idlcstq(), 1);
    }

    void notificationsListAndDismiss()
    {
        QSignalSpy posted(notifications.get(), &Notifications::posted);
        const int a = notifications->error(QStringLiteral("um"));
        const int b = notifications->warning(QStringLiteral("Sessão PDV expirada. Reconecte o terminal."), 10000);
        QCOMPARE(posted.count(), 2);
        QCOMPARE(notifications->rowCount(), 2);
        // Rows follow the order of posting, so the warning is at row 1 and carries the duration it
        // was posted with.
        const QModelIndex second = notifications->index(1);
        QCOMPARE(notifications->data(second, Notifications::DurationRole).toInt(), 10000);
        QCOMPARE(notifications->data(second, Notifications::KindRole).value<Notifications::Kind>(), Notifications::Kind::Warning);
        // Dismissing goes by the id returned when posting, not by row: once the first is gone, the
        // second moves up but keeps its id.
        notifications->dismiss(a);
        QCOMPARE(notifications->rowCount(), 1);
        QCOMPARE(notifications->entries().first().id, b);
        // An id that is not in the list is ignored and removes nothing.
        notifications->dismiss(12345);
        QCOMPARE(notifications->rowCount(), 1);
    }
};

// The guiless main gives a QCoreApplication, whose event loop is enough for the waits and the item
// model; no display is needed.
QTEST_GUILESS_MAIN(LoadersTest)
#include "tst_loaders.moc"
