// The customer display's rules, over a sale made through the sale screens' own view-models against a
// scripted host: idle, the lines as they come (the latest highlighted), payment, PIX, thanks, idle again.
#include "screens/customerdisplay/CustomerDisplayViewModel.h"

#include "client/FakeTiming.h"
#include "printing/Pix.h"
#include "printing/PrintConfig.h"
#include "screens/common/Formats.h"
#include "screens/common/SettingsText.h"
#include "screens/customerdisplay/CustomerFeed.h"
#include "screens/payment/PaymentViewModel.h"
#include "screens/payment/SaleFinalizer.h"
#include "screens/touchsale/TouchSaleViewModel.h"
#include "tests/screens/touchsale/SaleTestSupport.h"

#include <QtTest>

using namespace tarvio;
using namespace tarvio::testing;
using screens::CustomerDisplayViewModel;

namespace {

struct Linha {
    qint64 cod;
    const char* nome;
    double qtde;
    double valor;
};

json vendaCom(qint64 cod, const QList<Linha>& linhas)
{
    json itens = json::array();
    double total = 0;
    for (const Linha& l : linhas) {
        itens.push_back({{"cod", l.cod}, {"codprod", l.cod}, {"nome", l.nome}, {"qtde", l.qtde},
                         {"vlrunit", l.valor / l.qtde}, {"vlrtot", l.valor}});
        total += l.valor;
    }
    return json{{"cod", cod}, {"vlrtotliq", total}, {"itens", itens}};
}

client::FormaPgto forma(qint64 id, const QString& nome, const QString& abv)
{
    client::FormaPgto f;
    f.id = id;
    f.nome = nome;
    f.abv = abv;
    return f;
}

client::CaixaSelecionado caixa()
{
    client::CaixaSelecionado c;
    c.cod = 1;
    c.codctrlcx = 10;
    c.aberto = true;
    return c;
}

printing::PixConfig recebedor()
{
    printing::PixConfig cfg;
    cfg.setChave(QStringLiteral("+5561999990000"));
    cfg.setNome(QStringLiteral("Mercadinho Boa Vista"));
    cfg.setCidade(QStringLiteral("Brasília"));
    return cfg;
}

// The sale screen, its payment column and its finaliser, as the touch sale screen has them, and the display.
struct Balcao : ClientFixture {
    client::testing::FakeTiming relogio;
    screens::TouchSaleViewModel venda;
    screens::PaymentViewModel pagamento;
    screens::SaleFinalizer finalizador{&context};
    CustomerDisplayViewModel tela{&relogio};

    Balcao()
    {
        session.setAuth(QStringLiteral("tok"), QStringLiteral("Mercadinho Boa Vista"), QStringLiteral("caixa"), 5);
        session.setCaixa(caixa());
        session.setFormasPgto({forma(1, QStringLiteral("Dinheiro"), QStringLiteral("DIN")),
                               forma(6, QStringLiteral("PIX"), QStringLiteral("PIX"))});
        venda.setContext(&context);
        pagamento.setContext(&context);
        tela.setContext(&context);
    }

    // An add as the operator makes it; the first one of a sale opens it (and reads it, empty).
    void adicionar(qint64 codprod, const QString& nome, const json& lida, bool abre = false)
    {
        bridge.clearScript(QStringLiteral("pdv.obterVenda"));
        if (abre) {
            bridge.scriptValue("pdv.abrirVenda", okReply({{"codvnd", lida["cod"]}}));
            bridge.scriptValue("pdv.obterVenda", okReply(vendaCom(lida["cod"].get<qint64>(), {})));
        }
        bridge.scriptValue("pdv.adicionarItem", okReply());
        bridge.scriptValue("pdv.obterVenda", okReply(lida));
        venda.adicionarDireto(QVariant::fromValue(produto(codprod, nome)), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!venda.ocupado(), 10000);
    }

    // Each line as the display lists it: "qtde|nome|valor", a star on the highlighted one.
    [[nodiscard]] QStringList linhas() const
    {
        QStringList out;
        for (const QVariant& v : tela.linhas()) {
            const QVariantMap m = v.toMap();
            out << (m.value("destaque").toBool() ? QStringLiteral("*") : QString())
                    + m.value("qtde").toString() + '|' + m.value("nome").toString() + '|'
                    + m.value("valor").toString();
        }
        return out;
    }
};

QString reais(const QString& numero)
{
    return QStringLiteral("R$\u00a0") + numero;
}

} // namespace

class TestCustomerDisplay : public QObject {
    Q_OBJECT

private slots:
    // A whole sale: idle with the store's name, each line as it comes with the latest highlighted, the
    // running total, the payment with its change, "Obrigado!" for a while, then idle again.
    void mirrorsASaleFromStartToThanks()
    {
        Balcao b;
        QCOMPARE(b.tela.estado(), CustomerDisplayViewModel::kLivre);
        QCOMPARE(b.tela.nomeLoja(), QStringLiteral("Mercadinho Boa Vista"));
        QCOMPARE(b.tela.textoLivre(), QStringLiteral("Caixa livre"));
        QVERIFY(b.tela.linhas().isEmpty());

        b.adicionar(501, "Pão francês", vendaCom(80, {{501, "Pão francês", 1, 0.9}}), true);
        QCOMPARE(b.tela.estado(), CustomerDisplayViewModel::kVenda);
        QCOMPARE(b.linhas(), QStringList({"*1|Pão francês|" + reais("0,90")}));
        QCOMPARE(b.tela.total(), reais("0,90"));

        b.adicionar(502, "Café 500 g", vendaCom(80, {{501, "Pão francês", 1, 0.9}, {502, "Café 500 g", 1, 18.5}}));
        QCOMPARE(b.linhas(), QStringList({"1|Pão francês|" + reais("0,90"), "*1|Café 500 g|" + reais("18,50")}));
        QCOMPARE(b.tela.indiceDestaque(), 1);
        QCOMPARE(b.tela.total(), reais("19,40"));

        // The same product again: the server adds to its line, and that line is the latest.
        b.adicionar(501, "Pão francês", vendaCom(80, {{501, "Pão francês", 2, 1.8}, {502, "Café 500 g", 1, 18.5}}));
        QCOMPARE(b.linhas(), QStringList({"*2|Pão francês|" + reais("1,80"), "1|Café 500 g|" + reais("18,50")}));
        QCOMPARE(b.tela.total(), reais("20,30"));

        // Paying: the total, each payment, what is missing, then the change.
        b.venda.irParaPagamento();
        QCOMPARE(b.tela.estado(), CustomerDisplayViewModel::kPagamento);
        QVERIFY(b.tela.temRestante());
        QCOMPARE(b.tela.restante(), reais("20,30"));
        b.pagamento.selecionarForma(0);
        b.pagamento.setTextoValor(QStringLiteral("50,00"));
        QVERIFY(b.pagamento.adicionar());
        QCOMPARE(b.tela.pago(), reais("50,00"));
        QVERIFY(!b.tela.temRestante());
        QVERIFY(b.tela.temTroco());
        QCOMPARE(b.tela.troco(), reais("29,70"));
        QCOMPARE(b.tela.pagamentos().size(), 1);
        QCOMPARE(b.tela.pagamentos().at(0).toMap().value("nome").toString(), QStringLiteral("Dinheiro"));

        // Finalised: thanks and the change, for the set time only.
        b.bridge.scriptValue("pdv.finalizarVenda", json{{"status", "ok"}});
        bool aceita = false;
        [](screens::SaleFinalizer& f, bool& a) -> QCoro::Task<> { a = co_await f.finalizarVenda(); }(b.finalizador, aceita);
        QTRY_VERIFY_WITH_TIMEOUT(aceita, 10000);
        QVERIFY(!b.session.vendaAtual());
        QCOMPARE(b.tela.estado(), CustomerDisplayViewModel::kObrigado);
        QCOMPARE(b.tela.textoObrigado(), QStringLiteral("Obrigado!"));
        QVERIFY(b.tela.temTroco());
        QCOMPARE(b.tela.troco(), reais("29,70"));
        QVERIFY(b.tela.linhas().isEmpty());
        b.relogio.advance(CustomerDisplayViewModel::kTempoObrigado.count() - 1);
        QCOMPARE(b.tela.estado(), CustomerDisplayViewModel::kObrigado);
        b.relogio.advance(1);
        QCOMPARE(b.tela.estado(), CustomerDisplayViewModel::kLivre);
        QVERIFY(!b.tela.temTroco());
    }

    // The next customer's first line ends the thanks at once, and the old wait does not end the new sale.
    void aNewSaleEndsTheThanks()
    {
        Balcao b;
        b.session.setCodVenda(80);
        b.session.setVenda(client::normalizarVenda(vendaCom(80, {{501, "Pão francês", 1, 0.9}})));
        screens::CustomerFeed::of(b.context).vendaConcluida(0.9, 1.0, 0.1);
        b.session.resetVenda();
        QCOMPARE(b.tela.estado(), CustomerDisplayViewModel::kObrigado);

        b.session.setCodVenda(81);
        b.session.setVenda(client::normalizarVenda(vendaCom(81, {{601, "Leite", 1, 5.0}})));
        QCOMPARE(b.tela.estado(), CustomerDisplayViewModel::kVenda);
        QCOMPARE(b.linhas(), QStringList({"*1|Leite|" + reais("5,00")}));
        b.relogio.advance(CustomerDisplayViewModel::kTempoObrigado.count());
        QCOMPARE(b.tela.estado(), CustomerDisplayViewModel::kVenda);
    }

    // A line removed leaves the highlight on the line it was on; a sale read again unchanged moves nothing.
    void highlightStaysOnItsLine()
    {
        Balcao b;
        b.session.setCodVenda(80);
        b.session.setVenda(client::normalizarVenda(vendaCom(80, {{501, "A", 1, 1}, {502, "B", 1, 2}})));
        b.session.setVenda(client::normalizarVenda(vendaCom(80, {{501, "A", 1, 1}, {502, "B", 1, 2}, {503, "C", 1, 3}})));
        QCOMPARE(b.tela.indiceDestaque(), 2);
        b.session.setVenda(client::normalizarVenda(vendaCom(80, {{502, "B", 1, 2}, {503, "C", 1, 3}})));
        QCOMPARE(b.linhas(), QStringList({"1|B|" + reais("2,00"), "*1|C|" + reais("3,00")}));
        b.session.setVenda(client::normalizarVenda(vendaCom(80, {{502, "B", 1, 2}, {503, "C", 1, 3}})));
        QCOMPARE(b.tela.indiceDestaque(), 1);
    }

    // PIX chosen on the payment screen: the display shows the code for the amount being entered, the same
    // payload the payment screen encodes; without a receiver set up, or without an amount, no code.
    void pixShowsTheCode_data()
    {
        QTest::addColumn<bool>("configurado");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("estado");
        QTest::addRow("receiver and amount") << true << QStringLiteral("20,00") << CustomerDisplayViewModel::kPix;
        QTest::addRow("no receiver set up") << false << QStringLiteral("20,00") << CustomerDisplayViewModel::kPagamento;
        QTest::addRow("no amount") << true << QString() << CustomerDisplayViewModel::kPagamento;
    }
    void pixShowsTheCode()
    {
        QFETCH(bool, configurado);
        QFETCH(QString, valor);
        QFETCH(QString, estado);
        Balcao b;
        if (configurado) {
            screens::SettingsText texto(b.settings);
            printing::salvarPixConfig(texto, recebedor());
        }
        b.session.setCodVenda(80);
        b.session.setVenda(client::normalizarVenda(vendaCom(80, {{501, "Pão francês", 1, 20.0}})));
        b.venda.irParaPagamento();
        b.pagamento.selecionarForma(1);
        QVERIFY(b.pagamento.formaPix());
        b.pagamento.setTextoValor(valor);
        QCOMPARE(b.tela.estado(), estado);
        if (estado == CustomerDisplayViewModel::kPix) {
            QCOMPARE(b.tela.pixPayload(), printing::pixPayload(recebedor(), 20.0));
            QCOMPARE(b.tela.pixValor(), reais("20,00"));
            QCOMPARE(b.tela.textoPix(), QStringLiteral("Pague com PIX"));
            // Another form chosen: back to the payment figures.
            b.pagamento.selecionarForma(0);
            QCOMPARE(b.tela.estado(), CustomerDisplayViewModel::kPagamento);
        } else {
            QVERIFY(b.tela.pixPayload().isEmpty());
        }
    }

    // The payment column going away (the screen left) takes the code off the display.
    void pixEndsWithThePaymentScreen()
    {
        Balcao b;
        screens::SettingsText texto(b.settings);
        printing::salvarPixConfig(texto, recebedor());
        b.session.setCodVenda(80);
        b.session.setVenda(client::normalizarVenda(vendaCom(80, {{501, "Pão francês", 1, 20.0}})));
        b.session.setView(QStringLiteral("checkout"));
        auto outro = std::make_unique<screens::PaymentViewModel>();
        outro->setContext(&b.context);
        outro->selecionarForma(1);
        outro->setTextoValor(QStringLiteral("20,00"));
        QCOMPARE(b.tela.estado(), CustomerDisplayViewModel::kPix);
        outro.reset();
        QCOMPARE(b.tela.estado(), CustomerDisplayViewModel::kPagamento);
    }
};

QTEST_MAIN(TestCustomerDisplay)
#include "tst_customerdisplay.moc"
