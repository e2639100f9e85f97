// Shop-scale labels: which scanned codes are labels, the product code and quantity each one means,
// and what the scan state does with them (adds at once, refuses a wrong check digit, scans the rest
// the normal way).
#include "printing/PrintConfig.h"
#include "screens/scan/EtiquetaBalanca.h"
#include "screens/scan/ScanState.h"

#include <QSignalSpy>
#include <QtTest>

using namespace tarvio;
using namespace tarvio::screens;
using printing::BalancaConfig;

namespace {

BalancaConfig config(bool ativo, int digitos, const char* valor)
{
    BalancaConfig c;
    c.setAtivo(ativo);
    c.setDigitosCodigo(digitos);
    c.setValor(QString::fromLatin1(valor));
    return c;
}

client::Produto produto(qint64 cod, double preco)
{
    client::Produto p;
    p.cod = cod;
    p.nome = QStringLiteral("Produto %1").arg(cod);
    p.vlrvnd = preco;
    p.codund = QStringLiteral("KG");
    return p;
}

} // namespace

class TestEtiquetaBalanca : public QObject {
    Q_OBJECT
private slots:
    void etiquetas_data()
    {
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<int>("digitos");
        QTest::addColumn<QString>("valor");
        QTest::addColumn<double>("preco"); // the product's price
        QTest::addColumn<int>("tipo");     // EtiquetaBalanca::Tipo
        QTest::addColumn<qint64>("produto");
        QTest::addColumn<double>("quantidade"); // -1: no quantity

        const int valida = int(EtiquetaBalanca::Tipo::Valida);
        const int errada = int(EtiquetaBalanca::Tipo::DigitoErrado);
        const int normal = int(EtiquetaBalanca::Tipo::NaoEhEtiqueta);
        // 2 00123 001497 1: R$ 14,97 of a product at R$ 9,98 the kilo is 1,5 kg.
        QTest::addRow("price, 5 digits") << "2001230014971" << 5 << "preco" << 9.98 << valida << qint64(123) << 1.5;
        QTest::addRow("price rounds to 3 decimals") << "2001230010003" << 5 << "preco" << 3.0 << valida << qint64(123) << 3.333;
        QTest::addRow("weight, 5 digits") << "2001230012502" << 5 << "peso" << 9.98 << valida << qint64(123) << 1.25;
        QTest::addRow("weight, 4 digits") << "2012300012506" << 4 << "peso" << 1.0 << valida << qint64(123) << 1.25;
        QTest::addRow("weight, 6 digits") << "2000123012506" << 6 << "peso" << 1.0 << valida << qint64(123) << 1.25;
        QTest::addRow("price of a product without price") << "2001230014971" << 5 << "preco" << 0.0 << valida << qint64(123) << -1.0;
        QTest::addRow("zero weight") << "2001230000004" << 5 << "peso" << 1.0 << valida << qint64(123) << -1.0;
        QTest::addRow("wrong check digit") << "2001230014979" << 5 << "preco" << 9.98 << errada << qint64(0) << -1.0;
        QTest::addRow("ordinary EAN-13") << "7891000100103" << 5 << "preco" << 9.98 << normal << qint64(0) << -1.0;
        QTest::addRow("12 digits starting with 2") << "200123001497" << 5 << "preco" << 9.98 << normal << qint64(0) << -1.0;
        QTest::addRow("letters") << "2001230O14978" << 5 << "preco" << 9.98 << normal << qint64(0) << -1.0;
    }
    void etiquetas()
    {
        QFETCH(QString, codigo);
        QFETCH(int, digitos);
        QFETCH(QString, valor);
        QFETCH(double, preco);
        QFETCH(int, tipo);
        QFETCH(qint64, produto);
        QFETCH(double, quantidade);
        const BalancaConfig cfg = config(true, digitos, valor.toLatin1().constData());
        const EtiquetaBalanca e = lerEtiquetaBalanca(codigo, cfg);
        QCOMPARE(int(e.tipo), tipo);
        QCOMPARE(e.codigo, produto);
        const auto q = quantidadeDaEtiqueta(e, cfg, preco);
        QCOMPARE(q.value_or(-1.0), quantidade);
        // With the setting off nothing is a label.
        QCOMPARE(int(lerEtiquetaBalanca(codigo, config(false, digitos, "preco")).tipo), normal_());
    }

    void noEstadoDoScanner()
    {
        ScanState state;
        QStringList buscas;
        QList<client::Produto> catalogo{produto(123, 9.98), produto(1234, 5.0)};
        state.setBuscar([&](QString termo) -> QCoro::Task<ScanState::Resposta> {
            buscas << termo;
            ScanState::Resposta r;
            // As the server answers a code: every product whose code or bar code holds it.
            for (const auto& p : catalogo)
                if (QString::number(p.cod).contains(termo))
                    r.produtos << p;
            co_return r;
        });
        QSignalSpy adicionados(&state, &ScanState::adicionarProduto);

        // Off: a label is an ordinary code.
        state.codigoLido(QStringLiteral("2001230014971"));
        QTRY_COMPARE(state.phase(), ScanState::kNotFound);
        QCOMPARE(buscas, QStringList{QStringLiteral("2001230014971")});
        state.fechar();

        state.setBalanca(config(true, 5, "preco"));
        state.codigoLido(QStringLiteral("2001230014971"));
        QTRY_VERIFY(state.idle());
        QCOMPARE(buscas.last(), QStringLiteral("123"));
        QCOMPARE(adicionados.size(), 1);
        QCOMPARE(adicionados.at(0).at(0).value<client::Produto>().cod, qint64(123)); // not 1234
        QCOMPARE(adicionados.at(0).at(1).toDouble(), 1.5);

        // A wrong check digit: said on the failure card, no search, nothing added.
        state.codigoLido(QStringLiteral("2001230014979"));
        QCOMPARE(state.phase(), ScanState::kNotFound);
        QCOMPARE(state.erro(), kDigitoErrado);
        QCOMPARE(state.tituloFalha(), kTituloEtiquetaInvalida);
        QCOMPARE(buscas.size(), 2);
        state.fechar();

        // A label of a product nobody has: the not-found card.
        state.codigoLido(QStringLiteral("2999990014976"));
        QTRY_COMPARE(state.phase(), ScanState::kNotFound);
        QVERIFY(state.erro().isEmpty());
        QVERIFY(state.tituloFalha().isEmpty());
        state.fechar();

        // A product without price cannot turn a price into a quantity.
        catalogo[0].vlrvnd = 0;
        state.codigoLido(QStringLiteral("2001230014971"));
        QTRY_COMPARE(state.phase(), ScanState::kNotFound);
        QCOMPARE(state.erro(), kEtiquetaSemQuantidade);
        state.fechar();

        // Other codes still go the normal way.
        state.codigoLido(QStringLiteral("7891000100103"));
        QTRY_COMPARE(state.phase(), ScanState::kNotFound);
        QCOMPARE(buscas.last(), QStringLiteral("7891000100103"));
        QCOMPARE(adicionados.size(), 1);
    }

private:
    static int normal_() { return int(EtiquetaBalanca::Tipo::NaoEhEtiqueta); }
};

QTEST_GUILESS_MAIN(TestEtiquetaBalanca)
#include "tst_etiquetabalanca.moc"
