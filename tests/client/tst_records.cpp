// Records: reply envelope, sale normalisation, wire form of payments, lenient list reading.
#include "client/Records.h"

#include <QTest>

using namespace tarvio::client;

namespace {
json parse(const QString& text)
{
    return json::parse(text.toStdString());
}
QString dump(const ordered_json& j)
{
    return QString::fromStdString(j.dump());
}
} // namespace

class RecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void okStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("ok");
        QTest::newRow("ok") << "ok" << true;
        QTest::newRow("success") << "success" << true;
        QTest::newRow("OK") << "OK" << false;
        QTest::newRow("Ok") << "Ok" << false;
        QTest::newRow("SUCCESS") << "SUCCESS" << false;
        QTest::newRow("error") << "error" << false;
        QTest::newRow("blank around") << " ok" << false;
        QTest::newRow("empty") << "" << false;
    }
    void okStatus()
    {
        QFETCH(QString, status);
        QFETCH(bool, ok);
        QCOMPARE(isOkStatus(status), ok);
        const auto r = CommandResponse::fromJson(json{{"status", status.toStdString()}});
        QCOMPARE(r.ok(), ok);
    }

    void envelope_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("hasData");
        QTest::addColumn<QString>("shown"); // messageOr("padrão")
        QTest::newRow("ok with data") << "{\"status\":\"ok\",\"data\":{\"a\":1}}" << true << true << "padrão";
        QTest::newRow("ok without data") << "{\"status\":\"ok\"}" << true << false << "padrão";
        QTest::newRow("ok with null data") << "{\"status\":\"ok\",\"data\":null}" << true << false << "padrão";
        QTest::newRow("error with message") << "{\"status\":\"error\",\"message\":\"Caixa fechado\"}" << false << false << "Caixa fechado";
        QTest::newRow("error with empty message") << "{\"status\":\"error\",\"message\":\"\"}" << false << false << "padrão";
        QTest::newRow("error with null message") << "{\"status\":\"error\",\"message\":null}" << false << false << "padrão";
        QTest::newRow("no status") << "{\"data\":{}}" << false << true << "padrão";
        QTest::newRow("status not text") << "{\"status\":1}" << false << false << "padrão";
        QTest::newRow("not an object") << "[1,2]" << false << false << "padrão";
    }
    void envelope()
    {
        QFETCH(QString, reply);
        QFETCH(bool, ok);
        QFETCH(bool, hasData);
        QFETCH(QString, shown);
        const auto r = CommandResponse::fromJson(parse(reply));
        QCOMPARE(r.ok(), ok);
        QCOMPARE(r.hasData(), hasData);
        QCOMPARE(r.messageOr(QStringLiteral("padrão")), shown);
    }

    void normalizarVenda_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("venda"); // empty: no sale
        QTest::newRow("null") << "null" << "";
        QTest::newRow("not an object") << "\"x\"" << "";
        QTest::newRow("empty object gives defaults") << "{}"
            << "{\"cod\":0,\"stavnd\":0,\"codcli\":0,\"nomecli\":\"\",\"vlrtotliq\":0.0,\"itens\":[]}";
        QTest::newRow("unknown keys dropped, nulls default")
            << "{\"cod\":7,\"stavnd\":null,\"codcli\":3,\"nomecli\":\"Ana\",\"vlrtotliq\":12.5,\"extra\":1,\"itens\":null}"
            << "{\"cod\":7,\"stavnd\":0,\"codcli\":3,\"nomecli\":\"Ana\",\"vlrtotliq\":12.5,\"itens\":[]}";
        QTest::newRow("line name from prodnome when nome null")
            << "{\"cod\":7,\"itens\":[{\"cod\":1,\"codprod\":10,\"nome\":null,\"prodnome\":\"X\",\"qtde\":2,\"vlrunit\":3.5,\"vlrdsc\":0,\"vlrtot\":7,\"codund\":\"UN\",\"lixo\":true}]}"
            << "{\"cod\":7,\"stavnd\":0,\"codcli\":0,\"nomecli\":\"\",\"vlrtotliq\":0.0,\"itens\":[{\"cod\":1,\"codprod\":10,\"nome\":\"X\",\"qtde\":2.0,\"vlrunit\":3.5,\"vlrdsc\":0.0,\"vlrtot\":7.0,\"codund\":\"UN\"}]}";
        QTest::newRow("line without any name")
            << "{\"itens\":[{\"cod\":2}]}"
            << "{\"cod\":0,\"stavnd\":0,\"codcli\":0,\"nomecli\":\"\",\"vlrtotliq\":0.0,\"itens\":[{\"cod\":2,\"codprod\":0,\"nome\":\"\",\"qtde\":0.0,\"vlrunit\":0.0,\"vlrdsc\":0.0,\"vlrtot\":0.0,\"codund\":\"\"}]}";
        QTest::newRow("empty nome stays empty")
            << "{\"itens\":[{\"nome\":\"\",\"prodnome\":\"Y\"}]}"
            << "{\"cod\":0,\"stavnd\":0,\"codcli\":0,\"nomecli\":\"\",\"vlrtotliq\":0.0,\"itens\":[{\"cod\":0,\"codprod\":0,\"nome\":\"\",\"qtde\":0.0,\"vlrunit\":0.0,\"vlrdsc\":0.0,\"vlrtot\":0.0,\"codund\":\"\"}]}";
        QTest::newRow("lines keep server order, fractional quantity")
            << "{\"itens\":[{\"cod\":9,\"qtde\":0.375},{\"cod\":3}]}"
            << "{\"cod\":0,\"stavnd\":0,\"codcli\":0,\"nomecli\":\"\",\"vlrtotliq\":0.0,\"itens\":[{\"cod\":9,\"codprod\":0,\"nome\":\"\",\"qtde\":0.375,\"vlrunit\":0.0,\"vlrdsc\":0.0,\"vlrtot\":0.0,\"codund\":\"\"},{\"cod\":3,\"codprod\":0,\"nome\":\"\",\"qtde\":0.0,\"vlrunit\":0.0,\"vlrdsc\":0.0,\"vlrtot\":0.0,\"codund\":\"\"}]}";
    }
    void normalizarVenda()
    {
        QFETCH(QString, data);
        QFETCH(QString, venda);
        const auto v = tarvio::client::normalizarVenda(parse(data));
        if (venda.isEmpty()) {
            QVERIFY(!v.has_value());
            return;
        }
        QVERIFY(v.has_value());
        QCOMPARE(dump(v->toJson()), venda);
    }

    void pagamentoWire_data()
    {
        QTest::addColumn<bool>("withPrazo");
        QTest::addColumn<bool>("withDate");
        QTest::addColumn<QString>("wire");
        QTest::newRow("à vista") << false << false << "{\"idforma\":1,\"valor\":10.5}";
        QTest::newRow("term") << true << false << "{\"idforma\":1,\"valor\":10.5,\"idprazo\":3}";
        QTest::newRow("boleto") << true << true << "{\"idforma\":1,\"valor\":10.5,\"idprazo\":3,\"dtavnc\":\"2027-02-01\"}";
        QTest::newRow("date only") << false << true << "{\"idforma\":1,\"valor\":10.5,\"dtavnc\":\"2027-02-01\"}";
    }
    void pagamentoWire()
    {
        QFETCH(bool, withPrazo);
        QFETCH(bool, withDate);
        QFETCH(QString, wire);
        Pagamento p;
        p.idforma = 1;
        p.nomeforma = QStringLiteral("Dinheiro");
        p.valor = 10.5;
        if (withPrazo) {
            p.idprazo = 3;
            p.nomeprazo = QStringLiteral("30 dias");
        }
        if (withDate)
            p.dtavnc = QStringLiteral("2027-02-01");
        QCOMPARE(dump(p.toWire()), wire);
        // The session's own copy keeps every field and reads back the same.
        const auto back = Pagamento::fromJson(json::parse(p.toJson().dump()));
        QCOMPARE(dump(back.toJson()), dump(p.toJson()));
    }

    void listReading_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QList<qint64>>("codes");
        QTest::newRow("list") << "{\"clientes\":[{\"cod\":1},{\"cod\":2}]}" << QList<qint64>{1, 2};
        QTest::newRow("non-objects skipped") << "{\"clientes\":[{\"cod\":1},3,null,{\"cod\":4}]}" << QList<qint64>{1, 4};
        QTest::newRow("key missing") << "{\"outros\":[{\"cod\":1}]}" << QList<qint64>{};
        QTest::newRow("not a list") << "{\"clientes\":{\"cod\":1}}" << QList<qint64>{};
        QTest::newRow("no data") << "null" << QList<qint64>{};
    }
    void listReading()
    {
        QFETCH(QString, data);
        QFETCH(QList<qint64>, codes);
        QList<qint64> got;
        for (const auto& c : listFrom<Cliente>(parse(data), "clientes"))
            got << c.cod;
        QCOMPARE(got, codes);
    }

    void recordFields()
    {
        // Numeric text is read as a number; unusable values give the default.
        Parametros p{parse("{\"idclientepadrao\":\"12\",\"nomeclipadrao\":\"Balcão\",\"trvboleto\":true}")};
        QCOMPARE(p.idclientepadrao(), 12);
        QCOMPARE(p.nomeclipadrao(), QStringLiteral("Balcão"));
        QCOMPARE(p.trvboleto(), true);
        QCOMPARE(p.trvcarteira(), false);
        QCOMPARE(p.idlcstq(), 0);
        QCOMPARE(Parametros{parse("{\"idclientepadrao\":\"abc\"}")}.idclientepadrao(), 0);

        const auto fechado = CaixaSelecionado::fromCaixa(Caixa::fromJson(parse("{\"cod\":1,\"nome\":\"Caixa 1\",\"codctrlcx_aberto\":null}")));
        QVERIFY(!fechado.aberto);
        QVERIFY(!fechado.codctrlcx.has_value());
        const auto zero = CaixaSelecionado::fromCaixa(Caixa::fromJson(parse("{\"cod\":2,\"nome\":\"C2\",\"codctrlcx_aberto\":0}")));
        QVERIFY(!zero.aberto);
        QCOMPARE(zero.codctrlcx, std::optional<qint64>(0));
        const auto aberto = CaixaSelecionado::fromCaixa(Caixa::fromJson(parse("{\"cod\":3,\"nome\":\"C3\",\"codctrlcx_aberto\":55}")));
        QVERIFY(aberto.aberto);
        QCOMPARE(aberto.codctrlcx, std::optional<qint64>(55));
        QCOMPARE(aberto.nomecx, QStringLiteral("C3"));

        QVERIFY(!PrecoTabela::fromJson(parse("{\"cod\":1,\"codtbprc\":null,\"vlrprc\":5}")).isOffered());
        QVERIFY(!PrecoTabela::fromJson(parse("{\"cod\":1,\"codtbprc\":2,\"vlrprc\":0}")).isOffered());
        QVERIFY(PrecoTabela::fromJson(parse("{\"cod\":1,\"codtbprc\":2,\"vlrprc\":0.01}")).isOffered());

        QCOMPARE(FormaPgto::fromJson(parse("{\"id\":1,\"cor\":\"\"}")).corOuPadrao(), QStringLiteral("#6366f1"));
        QCOMPARE(FormaPgto::fromJson(parse("{\"id\":1}")).corOuPadrao(), QStringLiteral("#6366f1"));
        QCOMPARE(FormaPgto::fromJson(parse("{\"id\":1,\"cor\":\"#10b981\"}")).corOuPadrao(), QStringLiteral("#10b981"));

        const auto cli = Cliente::fromJson(parse("{\"cod\":5,\"nome\":\"Ana\",\"trvcarteira\":null,\"trvboleto\":false}"));
        QVERIFY(!cli.trvcarteira.has_value());
        QCOMPARE(cli.trvboleto, std::optional<bool>(false));
    }

    void wholeNumbers_data()
    {
        // A value with no 64-bit integer reading takes the default; converting it anyway is undefined.
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("present");
        QTest::addColumn<qint64>("expected");
        QTest::addRow("integer") << "42" << true << qint64(42);
        QTest::addRow("largest") << "9223372036854775807" << true << std::numeric_limits<qint64>::max();
        QTest::addRow("smallest") << "-9223372036854775808" << true << std::numeric_limits<qint64>::min();
        QTest::addRow("fraction is cut") << "4.9" << true << qint64(4);
        QTest::addRow("numeric text") << "\"17\"" << true << qint64(17);
        QTest::addRow("-2^63 as a double") << "-9.223372036854775808e18" << true << std::numeric_limits<qint64>::min();
        QTest::addRow("2^63 as a double") << "9.223372036854775808e18" << false << qint64(0);
        QTest::addRow("1e19") << "1e19" << false << qint64(0);
        QTest::addRow("-1e19") << "-1e19" << false << qint64(0);
        QTest::addRow("1e20") << "1e20" << false << qint64(0);
        QTest::addRow("unsigned above the range") << "18446744073709551615" << false << qint64(0);
        QTest::addRow("1e19 as text") << "\"1e19\"" << false << qint64(0);
        QTest::addRow("not a number") << "\"abc\"" << false << qint64(0);
    }
    void wholeNumbers()
    {
        QFETCH(QString, value);
        QFETCH(bool, present);
        QFETCH(qint64, expected);
        const json obj = parse(QStringLiteral("{\"cod\":") + value + QStringLiteral("}"));
        const std::optional<qint64> opt = wire::readOptInt(obj, "cod");
        QCOMPARE(opt.has_value(), present);
        if (present)
            QCOMPARE(*opt, expected);
        QCOMPARE(wire::readInt(obj, "cod", -7), present ? expected : qint64(-7));
        QCOMPARE(Cliente::fromJson(obj).cod, present ? expected : qint64(0));
    }

    void produtoPictureMovedOut()
    {
        json j = parse("{\"cod\":1,\"nome\":\"Pão\",\"vlrvnd\":0.5,\"img\":\"QUJD\",\"codbrras\":\"7891000100103\"}");
        const Produto copied = Produto::fromJson(std::as_const(j));
        const Produto moved = Produto::fromJson(j);
        QCOMPARE(moved.img, std::optional<QByteArray>("QUJD"));
        QCOMPARE(copied.img, moved.img);
        QCOMPARE(moved.nome, QStringLiteral("Pão"));
        QCOMPARE(moved.codbrras, std::optional<QString>(QStringLiteral("7891000100103")));
        QVERIFY(!moved.codund.has_value());
        QCOMPARE(j["img"].get<std::string>(), std::string()); // the reply no longer holds the picture
    }
};

QTEST_GUILESS_MAIN(RecordsTest)
#include "tst_records.moc"
