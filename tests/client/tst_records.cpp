// Records: reply envelope, sale normalisation, wire form of payments, lenient list reading.
#include "client/Records.h"

#include <QHash>
#include <QTest>

#include <functional>

using namespace tarvio::client;

namespace {
// Malformed text makes json::parse throw, so a typing slip in a row stops the test there instead
// of showing up as a wrong value. toStdString gives UTF-8, which keeps accented names intact.
json parse(const QString& text)
{
    return json::parse(text.toStdString());
}
// Taking ordered_json keeps the keys in the order the record wrote them, so comparing the text
// also checks key order. The text is compact, and a double keeps its fraction: 0 and 0.0 are
// different results here.
QString dump(const ordered_json& j)
{
    return QString::fromStdString(j.dump());
}
} // namespace

// Qt Test pairs each slot with the one named the same plus _data and runs it once per row, so the
// two must be renamed together. Columns are fetched by name and type, and both must match what
// addColumn declared.
class RecordsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void okStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("ok");
        QTest::newRow("ok") << "ok" << true;
        QTest::newRow("success") << "success" << true;
        // The match is exact: another letter case is a failure, and so is a surrounding space, as
        // the rows below show.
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
        // The double braces build an object with one key, not an array. The envelope has to reach
        // the same verdict as the free function for the same status.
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
        // A null data counts as no data, the same as a missing key.
        QTest::newRow("ok with null data") << "{\"status\":\"ok\",\"data\":null}" << true << false << "padrão";
        QTest::newRow("error with message") << "{\"status\":\"error\",\"message\":\"Caixa fechado\"}" << false << false << "Caixa fechado";
        // An empty message falls back just as a null one does, so the user is not shown a blank
        // error.
        QTest::newRow("error with empty message") << "{\"status\":\"error\",\"message\":\"\"}" << false << false << "padrão";
        QTest::newRow("error with null message") << "{\"status\":\"error\",\"message\":null}" << false << false << "padrão";
        // ok and hasData are independent: without a status the reply has failed, yet its data is
        // still there. An empty object counts as data.
        QTest::newRow("no status") << "{\"data\":{}}" << false << true << "padrão";
        // A status of another type reads as a failure and does not throw; the same holds for a
        // reply that is not an object at all.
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
        // The fallback depends on the message alone, not on the status: the successful rows have
        // no message and so give the fallback too.
        QCOMPARE(r.messageOr(QStringLiteral("padrão")), shown);
    }

    // Each expected text is the whole normalised sale, so a new, renamed or reordered key in the
    // output changes every row that has a sale.
    void normalizarVenda_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("venda"); // empty: no sale
        QTest::newRow("null") << "null" << "";
        QTest::newRow("not an object") << "\"x\"" << "";
        // An empty object is still a sale, with cod 0 and no lines; only data that is not an
        // object gives no sale.
        QTest::newRow("empty object gives defaults") << "{}"
            << "{\"cod\":0,\"stavnd\":0,\"codcli\":0,\"nomecli\":\"\",\"vlrtotliq\":0.0,\"itens\":[]}";
        QTest::newRow("unknown keys dropped, nulls default")
            << "{\"cod\":7,\"stavnd\":null,\"codcli\":3,\"nomecli\":\"Ana\",\"vlrtotliq\":12.5,\"extra\":1,\"itens\":null}"
            << "{\"cod\":7,\"stavnd\":0,\"codcli\":3,\"nomecli\":\"Ana\",\"vlrtotliq\":12.5,\"itens\":[]}";
        // A null nome gives way to prodnome, and the line's unknown key is dropped like those of
        // the sale. Whole amounts come out as doubles: qtde 2 becomes 2.0.
        QTest::newRow("line name from prodnome when nome null")
            << "{\"cod\":7,\"itens\":[{\"cod\":1,\"codprod\":10,\"nome\":null,\"prodnome\":\"X\",\"qtde\":2,\"vlrunit\":3.5,\"vlrdsc\":0,\"vlrtot\":7,\"codund\":\"UN\",\"lixo\":true}]}"
            << "{\"cod\":7,\"stavnd\":0,\"codcli\":0,\"nomecli\":\"\",\"vlrtotliq\":0.0,\"itens\":[{\"cod\":1,\"codprod\":10,\"nome\":\"X\",\"qtde\":2.0,\"vlrunit\":3.5,\"vlrdsc\":0.0,\"vlrtot\":7.0,\"codund\":\"UN\"}]}";
        QTest::newRow("line without any name")
            << "{\"itens\":[{\"cod\":2}]}"
            << "{\"cod\":0,\"stavnd\":0,\"codcli\":0,\"nomecli\":\"\",\"vlrtotliq\":0.0,\"itens\":[{\"cod\":2,\"codprod\":0,\"nome\":\"\",\"qtde\":0.0,\"vlrunit\":0.0,\"vlrdsc\":0.0,\"vlrtot\":0.0,\"codund\":\"\"}]}";
        // prodnome stands in only for a missing or null nome. An empty text is a value of its own,
        // so "Y" is not used.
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
        // The qualified name is needed: inside this class the plain name finds the test slot,
        // which hides the free function.
        const auto v = tarvio::client::normalizarVenda(parse(data));
        if (venda.isEmpty()) {
            QVERIFY(!v.has_value());
            // The row ends here, since there is no sale to write out and v must not be
            // dereferenced.
            return;
        }
        // QVERIFY returns from the slot when it fails, which keeps the next line from
        // dereferencing an empty optional.
        QVERIFY(v.has_value());
        QCOMPARE(dump(v->toJson()), venda);
    }

    void pagamentoWire_data()
    {
        QTest::addColumn<bool>("withPrazo");
        QTest::addColumn<bool>("withDate");
        QTest::addColumn<QString>("wire");
        // The names never go on the wire: nomeforma is set for every row, and nomeprazo along with
        // the term, yet neither is in the expected texts.
        QTest::newRow("à vista") << false << false << "{\"idforma\":1,\"valor\":10.5}";
        QTest::newRow("term") << true << false << "{\"idforma\":1,\"valor\":10.5,\"idprazo\":3}";
        QTest::newRow("boleto") << true << true << "{\"idforma\":1,\"valor\":10.5,\"idprazo\":3,\"dtavnc\":\"2027-02-01\"}";
        // The due date does not hang on the term: each optional key is written when its own field
        // is set.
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
        // Parsing into json sorts the keys, so the match also shows that toJson writes its own
        // order whatever order it was read in.
        QCOMPARE(dump(back.toJson()), dump(p.toJson()));
    }

    void listReading_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QList<qint64>>("codes");
        QTest::newRow("list") << "{\"clientes\":[{\"cod\":1},{\"cod\":2}]}" << QList<qint64>{1, 2};
        // The 3 and the null are left out altogether; they do not become clients with cod 0.
        QTest::newRow("non-objects skipped") << "{\"clientes\":[{\"cod\":1},3,null,{\"cod\":4}]}" << QList<qint64>{1, 4};
        QTest::newRow("key missing") << "{\"outros\":[{\"cod\":1}]}" << QList<qint64>{};
        // A single object under the key is not taken as a list of one.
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
        // The number arrives as the text "12". Below, flags and numbers missing from the reply
        // read as false and 0, and text that is no number also gives 0.
        QCOMPARE(p.idclientepadrao(), 12);
        QCOMPARE(p.nomeclipadrao(), QStringLiteral("Balcão"));
        QCOMPARE(p.trvboleto(), true);
        QCOMPARE(p.trvcarteira(), false);
        QCOMPARE(p.idlcstq(), 0);
        QCOMPARE(Parametros{parse("{\"idclientepadrao\":\"abc\"}")}.idclientepadrao(), 0);

        const auto fechado = CaixaSelecionado::fromCaixa(Caixa::fromJson(parse("{\"cod\":1,\"nome\":\"Caixa 1\",\"codctrlcx_aberto\":null}")));
        QVERIFY(!fechado.aberto);
        QVERIFY(!fechado.codctrlcx.has_value());
        // A session code of 0 is kept as a value but still means closed. Code that needs to know
        // whether the register is open must look at aberto, not at whether codctrlcx has a value.
        const auto zero = CaixaSelecionado::fromCaixa(Caixa::fromJson(parse("{\"cod\":2,\"nome\":\"C2\",\"codctrlcx_aberto\":0}")));
        QVERIFY(!zero.aberto);
        QCOMPARE(zero.codctrlcx, std::optional<qint64>(0));
        const auto aberto = CaixaSelecionado::fromCaixa(Caixa::fromJson(parse("{\"cod\":3,\"nome\":\"C3\",\"codctrlcx_aberto\":55}")));
        QVERIFY(aberto.aberto);
        QCOMPARE(aberto.codctrlcx, std::optional<qint64>(55));
        QCOMPARE(aberto.nomecx, QStringLiteral("C3"));

        // A price is offered only with both a table and an amount above zero: first the table is
        // missing, then the price is 0, and last one cent is enough.
        QVERIFY(!PrecoTabela::fromJson(parse("{\"cod\":1,\"codtbprc\":null,\"vlrprc\":5}")).isOffered());
        QVERIFY(!PrecoTabela::fromJson(parse("{\"cod\":1,\"codtbprc\":2,\"vlrprc\":0}")).isOffered());
        QVERIFY(PrecoTabela::fromJson(parse("{\"cod\":1,\"codtbprc\":2,\"vlrprc\":0.01}")).isOffered());

        // An empty colour gets the default just as a missing one does.
        QCOMPARE(FormaPgto::fromJson(parse("{\"id\":1,\"cor\":\"\"}")).corOuPadrao(), QStringLiteral("#6366f1"));
        QCOMPARE(FormaPgto::fromJson(parse("{\"id\":1}")).corOuPadrao(), QStringLiteral("#6366f1"));
        QCOMPARE(FormaPgto::fromJson(parse("{\"id\":1,\"cor\":\"#10b981\"}")).corOuPadrao(), QStringLiteral("#10b981"));

        const auto cli = Cliente::fromJson(parse("{\"cod\":5,\"nome\":\"Ana\",\"trvcarteira\":null,\"trvboleto\":false}"));
        // Null leaves the lock unset, which is not the same as false: the next check has an
        // explicit false that is kept.
        QVERIFY(!cli.trvcarteira.has_value());
        QCOMPARE(cli.trvboleto, std::optional<bool>(false));
    }

    void wholeNumbers_data()
    {
        // A value with no 64-bit integer reading takes the default; converting it anyway is undefined.
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("present");
        // Ignored when present is false; the qint64(0) in those rows only fills the column.
        QTest::addColumn<qint64>("expected");
        QTest::addRow("integer") << "42" << true << qint64(42);
        QTest::addRow("largest") << "9223372036854775807" << true << std::numeric_limits<qint64>::max();
        QTest::addRow("smallest") << "-9223372036854775808" << true << std::numeric_limits<qint64>::min();
        // Cut towards zero, not rounded: 4.9 gives 4, not 5.
        QTest::addRow("fraction is cut") << "4.9" << true << qint64(4);
        QTest::addRow("numeric text") << "\"17\"" << true << qint64(17);
        // -2^63 is exactly the smallest qint64 and a double holds it exactly, so the lower bound
        // is included.
        QTest::addRow("-2^63 as a double") << "-9.223372036854775808e18" << true << std::numeric_limits<qint64>::min();
        // One past the largest qint64. That largest value, 2^63 - 1, has no exact double and
        // rounds up to 2^63, so a "not greater than the maximum" check done in doubles would let
        // this one through.
        QTest::addRow("2^63 as a double") << "9.223372036854775808e18" << false << qint64(0);
        QTest::addRow("1e19") << "1e19" << false << qint64(0);
        QTest::addRow("-1e19") << "-1e19" << false << qint64(0);
        QTest::addRow("1e20") << "1e20" << false << qint64(0);
        // 2^64 - 1 is parsed as an unsigned integer, not as a double, so it needs a range check of
        // its own; a plain cast to qint64 would turn it into -1.
        QTest::addRow("unsigned above the range") << "18446744073709551615" << false << qint64(0);
        // Numeric text is held to the same range as a bare number.
        QTest::addRow("1e19 as text") << "\"1e19\"" << false << qint64(0);
        QTest::addRow("not a number") << "\"abc\"" << false << qint64(0);
    }
    void wholeNumbers()
    {
        QFETCH(QString, value);
        QFETCH(bool, present);
        QFETCH(qint64, expected);
        // The value is spliced in as raw JSON, so the row itself decides between a bare number and
        // quoted text.
        const json obj = parse(QStringLiteral("{\"cod\":") + value + QStringLiteral("}"));
        const std::optional<qint64> opt = wire::readOptInt(obj, "cod");
        QCOMPARE(opt.has_value(), present);
        if (present)
            QCOMPARE(*opt, expected);
        // -7 appears in no row, so it can only come from the default passed in. The record read
        // below uses 0 as its default instead.
        QCOMPARE(wire::readInt(obj, "cod", -7), present ? expected : qint64(-7));
        QCOMPARE(Cliente::fromJson(obj).cod, present ? expected : qint64(0));
    }

    void readWrite_data()
    {
        // Each record read from a reply and written back: the keys in their order, defaults for what was
        // missing, null or unusable, absent optional keys left out (or null where the record keeps them).
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::addRow("Grupo") << "Grupo" << R"({"img":"QUJD","nome":"Bebidas","id":"3","x":1})"
                               << R"({"id":3,"nome":"Bebidas","img":"QUJD"})";
        // A picture that is not text is dropped, not converted; the barcode in the next row, also
        // a number, does become text.
        QTest::addRow("Grupo, picture not text") << "Grupo" << R"({"id":1,"img":5})" << R"({"id":1,"nome":""})";
        QTest::addRow("Produto, all") << "Produto"
            << R"({"codbrras":789,"img":"QQ==","codund":"KG","vlrvnd":"2.5","nome":"Pão","cod":4})"
            << R"({"cod":4,"nome":"Pão","vlrvnd":2.5,"codund":"KG","img":"QQ==","codbrras":"789"})";
        QTest::addRow("Produto, empty") << "Produto" << R"({})" << R"({"cod":0,"nome":"","vlrvnd":0.0})";
        // Required keys fall back to their defaults, while an optional one with an unusable value,
        // here codund, is left out.
        QTest::addRow("Produto, unusable") << "Produto" << R"({"cod":[1],"nome":{},"vlrvnd":"x","codund":true})"
            << R"({"cod":0,"nome":"","vlrvnd":0.0})";
        // codtbprc is written as null instead of being left out, so the key is always there in the
        // output; the register's codctrlcx_aberto does the same.
        QTest::addRow("PrecoTabela, no table") << "PrecoTabela" << R"({"cod":1,"nometbprc":"Varejo","vlrprc":3})"
            << R"({"cod":1,"codtbprc":null,"nometbprc":"Varejo","vlrprc":3.0})";
        QTest::addRow("PrecoTabela, table as text") << "PrecoTabela" << R"({"codtbprc":"2"})"
            << R"({"cod":0,"codtbprc":2,"nometbprc":"","vlrprc":0.0})";
        QTest::addRow("FormaPgto") << "FormaPgto" << R"({"cor":"#fff","tipolnc":1,"abv":"CC","nome":"Crédito","id":2})"
            << R"({"id":2,"nome":"Crédito","abv":"CC","tipolnc":1,"cor":"#fff"})";
        // The missing colour stays missing when written back; the default comes only from
        // corOuPadrao. A payment differs: it stores the default colour and writes it out.
        QTest::addRow("FormaPgto, bare") << "FormaPgto" << R"({"id":2,"cor":null})"
            << R"({"id":2,"nome":"","tipolnc":0})";
        QTest::addRow("PrazoPgto") << "PrazoPgto" << R"({"nome":"30 dias","cod":1.9})" << R"({"cod":1,"nome":"30 dias"})";
        QTest::addRow("Pagamento, bare keeps the default colour") << "Pagamento" << R"({"idforma":1,"valor":5})"
            << R"({"idforma":1,"nomeforma":"","valor":5.0,"cor":"#6366f1"})";
        QTest::addRow("Pagamento, all") << "Pagamento"
            << R"({"dtavnc":"2027-01-02","cor":"#111","nomeprazo":"30","idprazo":3,"valor":2,"nomeforma":"B","idforma":5})"
            << R"({"idforma":5,"nomeforma":"B","valor":2.0,"idprazo":3,"nomeprazo":"30","cor":"#111","dtavnc":"2027-01-02"})";
        // Locks sent as 1 and 0 read as true and false. Text such as "sim" is no answer, so in the
        // next row the key is left out and not written as false.
        QTest::addRow("Cliente, locks as numbers") << "Cliente" << R"({"trvboleto":0,"trvcarteira":1,"doc":"1","nome":"A","cod":9})"
            << R"({"cod":9,"nome":"A","doc":"1","trvcarteira":true,"trvboleto":false})";
        QTest::addRow("Cliente, locks unknown") << "Cliente" << R"({"cod":9,"trvcarteira":"sim"})"
            << R"({"cod":9,"nome":""})";
        QTest::addRow("Funcionario") << "Funcionario" << R"({"cpf":"123","nome":"Bia","cod":2})"
            << R"({"cod":2,"nome":"Bia","cpf":"123"})";
        QTest::addRow("Caixa, closed") << "Caixa" << R"({"cod":1,"nome":"Caixa 1"})"
            << R"({"cod":1,"nome":"Caixa 1","codctrlcx_aberto":null})";
        QTest::addRow("Caixa, open") << "Caixa" << R"({"codctrlcx_aberto":"8","cod":1})"
            << R"({"cod":1,"nome":"","codctrlcx_aberto":8})";
        QTest::addRow("Ficha") << "Ficha" << R"({"hrslnc":"10:00","qtdeitens":2,"vlrtotliq":9.5,"obs":"Mesa 4","nomecli":"C","codcli":1,"cod":3})"
            << R"({"cod":3,"codcli":1,"nomecli":"C","obs":"Mesa 4","vlrtotliq":9.5,"qtdeitens":2,"hrslnc":"10:00"})";
        // This record has no optional keys: all seven are written even from an empty object.
        QTest::addRow("Ficha, empty") << "Ficha" << R"({})"
            << R"({"cod":0,"codcli":0,"nomecli":"","obs":"","vlrtotliq":0.0,"qtdeitens":0,"hrslnc":""})";
    }
    void readWrite()
    {
        QFETCH(QString, record);
        QFETCH(QString, in);
        QFETCH(QString, out);
        const json j = parse(in);
        // A row can only name a record as text, so this table ties each name to its read and
        // write. A new record needs an entry here as well as its rows.
        const QHash<QString, std::function<ordered_json(const json&)>> readers = {
            {"Grupo", [](const json& v) { return Grupo::fromJson(v).toJson(); }},
            {"Produto", [](const json& v) { return Produto::fromJson(v).toJson(); }},
            {"PrecoTabela", [](const json& v) { return PrecoTabela::fromJson(v).toJson(); }},
            {"FormaPgto", [](const json& v) { return FormaPgto::fromJson(v).toJson(); }},
            {"PrazoPgto", [](const json& v) { return PrazoPgto::fromJson(v).toJson(); }},
            {"Pagamento", [](const json& v) { return Pagamento::fromJson(v).toJson(); }},
            {"Cliente", [](const json& v) { return Cliente::fromJson(v).toJson(); }},
            {"Funcionario", [](const json& v) { return Funcionario::fromJson(v).toJson(); }},
            {"Caixa", [](const json& v) { return Caixa::fromJson(v).toJson(); }},
            {"Ficha", [](const json& v) { return Ficha::fromJson(v).toJson(); }},
        };
        // Catches a misspelt record name. Without it, operator[] on the const hash would return an
        // empty function, and calling that throws.
        QVERIFY(readers.contains(record));
        QCOMPARE(dump(readers[record](j)), out);
    }

    void saldoCaixa()
    {
        const auto s = SaldoCaixa::fromJson(parse(
            R"({"dtabrt":"2026-12-16 08:00","saldo":"150.5","vlrabrt":100,"vlrvendas":60,"vlrentradas":null,)"
            R"("vlrsangrias":9.5,"movimentos":[{"cod":1,"tipo":"S","hist":"Troco","hora":"09:10","valor":9.5},7,)"
            R"({"cod":"2","valor":"x"}]})"));
        QCOMPARE(s.dtabrt, std::optional<QString>(QStringLiteral("2026-12-16 08:00")));
        // The balance arrives as text and is read as a number. The amounts agree with it: 100
        // opening + 60 sales - 9.5 withdrawn = 150.5.
        QCOMPARE(s.saldo, 150.5);
        QCOMPARE(s.vlrabrt, 100.0);
        QCOMPARE(s.vlrvendas, 60.0);
        QCOMPARE(s.vlrentradas, 0.0);
        QCOMPARE(s.vlrsangrias, 9.5);
        // Three entries came in; the bare 7 is skipped and two records remain.
        QCOMPARE(s.movimentos.size(), 2);
        QCOMPARE(s.movimentos[0].hist, QStringLiteral("Troco"));
        QCOMPARE(s.movimentos[0].hora, QStringLiteral("09:10"));
        QCOMPARE(s.movimentos[1].cod, 2);
        // An unusable amount becomes 0 but does not cost the entry, whose cod "2" is still read.
        QCOMPARE(s.movimentos[1].valor, 0.0);
        // An object where the list should be gives no movements, and the missing opening date
        // stays unset.
        const auto empty = SaldoCaixa::fromJson(parse(R"({"movimentos":{"cod":1}})"));
        QVERIFY(!empty.dtabrt.has_value());
        QVERIFY(empty.movimentos.isEmpty());
    }

    void produtoPictureMovedOut()
    {
        json j = parse("{\"cod\":1,\"nome\":\"Pão\",\"vlrvnd\":0.5,\"img\":\"QUJD\",\"codbrras\":\"7891000100103\"}");
        // std::as_const picks the read that copies. It has to come first, because the read from
        // the non-const j below takes the picture out of it.
        const Produto copied = Produto::fromJson(std::as_const(j));
        const Produto moved = Produto::fromJson(j);
        QCOMPARE(moved.img, std::optional<QByteArray>("QUJD"));
        // Both reads must give the same record; they differ only in what they leave behind in the
        // reply.
        QCOMPARE(copied.img, moved.img);
        QCOMPARE(moved.nome, QStringLiteral("Pão"));
        QCOMPARE(moved.codbrras, std::optional<QString>(QStringLiteral("7891000100103")));
        QVERIFY(!moved.codund.has_value());
        // The key stays and still holds text, now empty: get would throw on a null or any other
        // type.
        QCOMPARE(j["img"].get<std::string>(), std::string()); // the reply no longer holds the picture
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc include has to stay below the
// class, since a Q_OBJECT class defined in a .cpp gets its meta-object code from there.
QTEST_GUILESS_MAIN(RecordsTest)
#include "tst_records.moc"
