// A sale end to end against the reference server: three products added, one quantity changed, one line
// removed; every total the cart holds is the server's.
#include "client/HostBridge.h"
#include "client/SettingsStore.h"
#include "host/Host.h"
#include "screens/shell/AppContext.h"
#include "screens/touchsale/TouchSaleViewModel.h"
#include "server/testing/RefServer.h"
#include "tests/screens/E2eSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace tarvio;
using client::json;

namespace {

using tarvio::testing::run;

} // namespace

class TestTouchSaleE2E : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void threeProductsAChangeAndARemoval()
    {
        RefServer server(MOVIRASRV_REF_EXE);
        QVERIFY2(server.start(), server.lastError().c_str());
        QTemporaryDir dir;
        auto hostBridge = host::makeHost();
        client::HostBridge bridge(*hostBridge);
        client::SettingsStore settings(dir.filePath(QStringLiteral("settings.ini")));
        screens::AppContext ctx(bridge, settings, {.timing = nullptr, .console = [](const QString&) {}});
        auto& srv = ctx.server();
        auto& session = ctx.session();

        bool connected = false;
        [](client::ServerClient& s, quint16 port, bool& done) -> QCoro::Task<> {
            co_await s.connect(QStringLiteral("127.0.0.1"), port);
            done = true;
        }(srv, server.port(), connected);
        QTRY_VERIFY_WITH_TIMEOUT(connected, 30000);
        const client::CommandResponse login =
            run(srv.login(QStringLiteral("caixa"), QStringLiteral("1234"), 1, QStringLiteral("movira"), QStringLiteral("demo")));
        QVERIFY2(login.ok(), qPrintable(login.messageOr(QStringLiteral("login"))));
        srv.setToken(QString::fromStdString(login.data["token"].get<std::string>()));
        session.setAuth(srv.token(), QStringLiteral("Mercadinho Boa Vista"),
                        QString::fromStdString(login.data["usuario"]["nome"].get<std::string>()),
                        login.data["usuario"]["cod"].get<qint64>());

        const auto caixas = client::listFrom<client::Caixa>(run(srv.listarCaixas()).data, "items");
        std::optional<client::Caixa> aberto;
        for (const auto& c : caixas)
            if (c.aberto())
                aberto = c;
        QVERIFY(aberto);
        session.setCaixa(client::CaixaSelecionado::fromCaixa(*aberto));

        screens::TouchSaleViewModel vm;
        vm.setContext(&ctx);
        vm.iniciar();
        QTRY_VERIFY_WITH_TIMEOUT(!session.loadingProdutos() && session.produtos().size() >= 3, 30000);
        const auto produtos = session.produtos();

        vm.adicionarComPreco(QVariant::fromValue(produtos.at(0)), 2, produtos.at(0).vlrvnd);
        vm.adicionarDireto(QVariant::fromValue(produtos.at(1)), 1);
        vm.adicionarDireto(QVariant::fromValue(produtos.at(2)), 3);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado(), 30000);
        QVERIFY(session.codVendaAtual());
        QCOMPARE(session.vendaAtual()->itens.size(), 3);
        QCOMPARE(ctx.notifications().count(), 0);

        const client::ItemVenda primeira = session.vendaAtual()->itens.at(0);
        const client::ItemVenda segunda = session.vendaAtual()->itens.at(1);
        vm.alterarQuantidade(primeira.cod, 5);
        vm.removerItem(segunda.cod);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado(), 30000);

        const client::Venda naTela = *session.vendaAtual();
        QCOMPARE(naTela.itens.size(), 2);
        QCOMPARE(naTela.itens.at(0).qtde, 5.0);
        // What the cart shows is exactly what the server now says.
        const auto lida = client::normalizarVenda(run(srv.obterVenda(*session.codVendaAtual())).data);
        QVERIFY(lida);
        QCOMPARE(naTela, *lida);
        double soma = 0;
        for (const auto& i : lida->itens)
            soma += i.vlrtot;
        QVERIFY(qAbs(lida->vlrtotliq - soma) < 0.005);
        QVERIFY(lida->vlrtotliq > 0);

        // Cancelling resets the terminal's sale.
        vm.pedirCancelamento();
        vm.responderCancelamento(true);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.ocupado(), 30000);
        QVERIFY(!session.codVendaAtual());
        QCOMPARE(ctx.notifications().entries().last().text, QStringLiteral("Venda cancelada"));
        server.stop();
    }
};

QTEST_GUILESS_MAIN(TestTouchSaleE2E)
#include "tst_touchsale_e2e.moc"
