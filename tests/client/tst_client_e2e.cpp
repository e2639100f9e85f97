// End to end: the real host and ServerClient against the reference server with its demo data.
#include "client/DataLoaders.h"
#include "client/HostBridge.h"
#include "client/Notifications.h"
#include "client/ServerClient.h"
#include "client/SessionStore.h"

#include "host/Host.h"
#include "server/testing/RefServer.h"
#include "tests/client/TaskHelpers.h"

#include <QTest>

using namespace tarvio;
using namespace tarvio::client;
using namespace tarvio::client::testing;

// Checks the client's whole path over a real loopback connection, from ServerClient through
// HostBridge and the host to a running server and back. init() builds that chain anew for each
// test function and cleanup() takes it down in reverse, so no test sees another's data or token.
// The tests pass their tasks to finish(), which runs the event loop until the reply or error is
// in. They cover login with catalogue loading, a refused login, and one sale opened, read back and
// cancelled.
class ClientEndToEndTest : public QObject {
    Q_OBJECT

    std::unique_ptr<RefServer> server;
    std::unique_ptr<host::Bridge> hostBridge;
    std::unique_ptr<HostBridge> bridge;
    std::unique_ptr<ServerClient> client;

    // Collects the text of each entry whatever its kind, so comparing with an empty list demands
    // that nothing at all was notified.
    QStringList errors(const Notifications& n) const
    {
        QStringList out;
        for (const auto& e : n.entries())
            out << e.text;
        return out;
    }

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<RefServer>(MOVIRASRV_REF_EXE);
        // Returns true only once the port is known, so the connect below has a listening server.
        QVERIFY2(server->start(), server->lastError().c_str());
        hostBridge = host::makeHost();
        bridge = std::make_unique<HostBridge>(*hostBridge);
        client = std::make_unique<ServerClient>(*bridge);
        auto c = finish(client->connect(QStringLiteral("127.0.0.1"), server->port()));
        QVERIFY2(c->value, qPrintable(c->error.value_or(QString())));
    }

    void cleanup()
    {
        // Client, then bridge, then host: each was built on a reference to the next, so the user
        // goes before what it uses.
        client.reset();
        bridge.reset();
        hostBridge.reset();
        if (server)
            server->stop();
        server.reset();
    }

    void loginAndReadTheCatalogue()
    {
        auto login = finish(client->login(QStringLiteral("caixa"), QStringLiteral("1234"), 1, QStringLiteral("movira"),
                                          QStringLiteral("demo")));
        // Two layers can fail: an empty value means that no reply came, with any HostError text in
        // error, while ok() false is a reply in which the server refused.
        QVERIFY2(login->value, qPrintable(login->error.value_or(QString())));
        QVERIFY2(login->value->ok(), qPrintable(login->value->messageOr(QString())));
        const QString token = wire::readText(login->value->data, "token");
        QVERIFY(!token.isEmpty());
        client->setToken(token);

        SessionStore session;
        // A reference into the reply, which login keeps alive for the rest of the test.
        const json& usuario = login->value->data["usuario"];
        session.setAuth(token, wire::readText(login->value->data["empresa"], "nome"), wire::readText(usuario, "nome"),
                        wire::readInt(usuario, "cod"));
        QVERIFY(session.usuarioCod() > 0);

        auto caixas = finish(client->listarCaixas());
        QVERIFY(caixas->value && caixas->value->ok());
        const auto lista = listFrom<Caixa>(caixas->value->data, "items");
        QVERIFY(!lista.isEmpty());

        Notifications notifications;
        DataLoaders loaders(*client, session, notifications);
        QVERIFY(finish(loaders.carregarGrupos())->value);
        QVERIFY(finish(loaders.carregarProdutos(std::nullopt))->value);
        QVERIFY(finish(loaders.carregarPagamentos())->value);
        QVERIFY(finish(loaders.carregarParametros())->value);
        // The values above only show that the loaders ended without a HostError; a failure turned
        // into a notification is caught here.
        QCOMPARE(errors(notifications), QStringList());

        QVERIFY(!session.grupos().isEmpty());
        QVERIFY(!session.produtos().isEmpty());
        QVERIFY(!session.loadingProdutos());
        QVERIFY(!session.formasPgto().isEmpty());
        QVERIFY(!session.prazosPgto().isEmpty());
        QVERIFY(session.parametros().has_value());
        // Nothing in this test picks a seller, so the logged-in user has to be the default one.
        QCOMPARE(session.codVendedor(), session.usuarioCod());
        if (session.parametros()->idclientepadrao() > 0)
            QCOMPARE(session.clienteSelecionado()->cod, session.parametros()->idclientepadrao());

        // One group's products are a part of all products.
        const int all = int(session.produtos().size());
        // This load replaces the session's list, which is why the full count was taken first.
        // Equality is allowed below, as one group may hold everything.
        QVERIFY(finish(loaders.carregarProdutos(session.grupos().first().id))->value);
        QVERIFY(!session.produtos().isEmpty());
        QVERIFY(session.produtos().size() <= all);

        // A search by a product's own name finds it.
        const Produto first = session.produtos().first();
        auto found = finish(loaders.buscarProdutos(first.nome));
        QVERIFY(found->value);
        bool seen = false;
        // Matched by code, since several products can fit the searched text and no order is
        // assumed.
        for (const auto& p : *found->value)
            seen = seen || p.cod == first.cod;
        QVERIFY(seen);
    }

    void wrongPasswordIsAFailedReply()
    {
        auto login = finish(client->login(QStringLiteral("caixa"), QStringLiteral("errada"), 1, QStringLiteral("movira"),
                                          QStringLiteral("demo")));
        // The refusal has to arrive as an ordinary reply with a message, not as a HostError.
        QVERIFY(login->value);
        QVERIFY(!login->value->ok());
        QVERIFY(!login->value->messageOr(QString()).isEmpty());
    }

    void saleRoundTrip()
    {
        auto login = finish(client->login(QStringLiteral("caixa"), QStringLiteral("1234"), 1, QStringLiteral("movira"),
                                          QStringLiteral("demo")));
        QVERIFY(login->value && login->value->ok());
        client->setToken(wire::readText(login->value->data, "token"));
        auto caixas = finish(client->listarCaixas());
        std::optional<Caixa> aberto;
        // Keeps the first open register in the reply and passes over later ones.
        for (const auto& c : listFrom<Caixa>(caixas->value->data, "items"))
            if (c.aberto() && !aberto)
                aberto = c;
        if (!aberto)
            QSKIP("the demo data has no open cash register");
        auto produtos = finish(client->produtosPorGrupo(0));
        const auto lista = listFrom<Produto>(produtos->value->data, "produtos");
        QVERIFY(!lista.isEmpty());

        auto venda = finish(client->abrirVenda(aberto->cod, *aberto->codctrlcx_aberto));
        QVERIFY(venda->value && venda->value->ok());
        // The later calls on this sale all take this code, so a missing or zero one ends the test
        // here.
        const qint64 codvnd = wire::readInt(venda->value->data, "codvnd");
        QVERIFY(codvnd > 0);
        auto item = finish(client->adicionarItem(codvnd, lista.first().cod, 2));
        QVERIFY(item->value && item->value->ok());
        // Read back with a separate request, so the checks see what the server stored and not its
        // answer to the add.
        auto lida = finish(client->obterVenda(codvnd));
        QVERIFY(lida->value && lida->value->ok());
        const auto v = normalizarVenda(lida->value->data);
        QVERIFY(v.has_value());
        QCOMPARE(v->itens.size(), 1);
        QCOMPARE(v->itens.first().codprod, lista.first().cod);
        QCOMPARE(v->itens.first().qtde, 2.0);
        // Only the product code and quantity were sent, so the name and the total have to come
        // from the server.
        QVERIFY(!v->itens.first().nome.isEmpty());
        QVERIFY(v->vlrtotliq > 0);
        auto cancel = finish(client->cancelarVenda(codvnd));
        QVERIFY(cancel->value);
    }
};

// Provides the QCoreApplication whose events finish() processes, with no need of a display.
QTEST_GUILESS_MAIN(ClientEndToEndTest)
#include "tst_client_e2e.moc"
