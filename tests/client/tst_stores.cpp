// Session store, configuration store and settings store.
#include "client/ConfigStore.h"
#include "client/SessionStore.h"
#include "client/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvio::client;

namespace {

// Builds a payment whose name is derived from its form id, so pagamento(2, 20) is named "F2".
// Fields not set here keep whatever Pagamento gives them by default.
Pagamento pagamento(qint64 idforma, double valor)
{
    Pagamento p;
    p.idforma = idforma;
    p.nomeforma = QStringLiteral("F%1").arg(idforma);
    p.valor = valor;
    return p;
}

// The value in vlrtotliq is what the store measures payments against when it works out the
// remaining amount and the change. The totals and QML tests depend on that.
Venda venda(double total)
{
    Venda v;
    v.cod = 42;
    v.vlrtotliq = total;
    return v;
}

} // namespace

// Each private slot is a test that Qt Test finds through the meta-object. A slot named with the
// suffix _data runs first and fills a table, and the slot without the suffix then runs once per
// row, reading the columns by name with QFETCH, so column names and types must agree in both.
// Every test builds its own stores, and those that touch disk use their own temporary directory,
// so no state passes from one test or row to the next.
class StoresTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---- SessionStore ----

    void everyActionIsOneChange()
    {
        SessionStore s;
        // The spy counts from here on and is never cleared, so the expected counts below run from
        // 1 to 5, one step per action however many fields that action replaces.
        QSignalSpy changed(&s, &SessionStore::changed);
        // Observers see every field of the action already replaced.
        QList<QPair<QString, qint64>> seen;
        // The store and the test live in one thread, so the lambda runs inside setAuth, before it
        // returns. A store that emitted tokenChanged before replacing the user would record the
        // old name and code here.
        connect(&s, &SessionStore::tokenChanged, this, [&] { seen.push_back({s.usuario(), s.usuarioCod()}); });

        s.setAuth(QStringLiteral("t"), QStringLiteral("Loja"), QStringLiteral("Maria"), 7);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(seen, (QList<QPair<QString, qint64>>{{QStringLiteral("Maria"), 7}}));
        QVERIFY(s.isAuthenticated());

        QSignalSpy loading(&s, &SessionStore::loadingProdutosChanged);
        QSignalSpy produtos(&s, &SessionStore::produtosChanged);
        // One call emits both loadingProdutosChanged and produtosChanged, yet changed moves only
        // from 1 to 2. The general signal belongs to the action, not to each property.
        s.setProdutos({Produto{}}, true);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(loading.count(), 1);
        QCOMPARE(produtos.count(), 1);

        // The last two arguments are left out, and the database user must then read as empty.
        s.setConnectionParams(QStringLiteral("srv"), 4567, 1, QStringLiteral("Loja"));
        QCOMPARE(changed.count(), 3);
        QCOMPARE(s.connDBUser(), QString());
        s.resetVenda();
        QCOMPARE(changed.count(), 4);
        s.logout();
        QCOMPARE(changed.count(), 5);
    }

    // The arg columns are what the test passes to setCliente; the last two columns are the flags
    // expected afterwards. A boolean in the customer record wins over the argument, and the
    // argument counts only when the record has no usable value.
    void setCliente_data()
    {
        QTest::addColumn<bool>("withCliente");
        QTest::addColumn<QString>("cliente");
        QTest::addColumn<bool>("argCarteira");
        QTest::addColumn<bool>("argBoleto");
        QTest::addColumn<bool>("carteira");
        QTest::addColumn<bool>("boleto");
        QTest::newRow("none clears both") << false << "" << false << false << false << false;
        QTest::newRow("record false beats argument true") << true << "{\"cod\":1,\"trvcarteira\":false}" << true << false << false << false;
        QTest::newRow("no key: argument applies") << true << "{\"cod\":1}" << true << true << true << true;
        // A JSON null is treated like an absent key, so the argument true takes effect instead of
        // null being read as false.
        QTest::newRow("null key: argument applies") << true << "{\"cod\":1,\"trvcarteira\":null}" << true << false << true << false;
        QTest::newRow("record true beats argument false") << true << "{\"cod\":1,\"trvboleto\":true}" << false << false << false << true;
    }
    void setCliente()
    {
        QFETCH(bool, withCliente);
        QFETCH(QString, cliente);
        QFETCH(bool, argCarteira);
        QFETCH(bool, argBoleto);
        QFETCH(bool, carteira);
        QFETCH(bool, boleto);
        SessionStore s;
        // Both flags start on, and the next line proves it, so a row that expects false shows that
        // the second setCliente really switched the flag off.
        s.setCliente(Cliente::fromJson(json{{"cod", 9}, {"trvcarteira", true}, {"trvboleto", true}}));
        QVERIFY(s.trvcarteira() && s.trvboleto());
        // Stays empty when withCliente is false, which makes the call below deselect the customer.
        std::optional<Cliente> c;
        if (withCliente)
            c = Cliente::fromJson(json::parse(cliente.toStdString()));
        s.setCliente(c, argCarteira, argBoleto);
        QCOMPARE(s.clienteSelecionado().has_value(), withCliente);
        QCOMPARE(s.trvcarteira(), carteira);
        QCOMPARE(s.trvboleto(), boleto);
    }

    void removePagamento()
    {
        SessionStore s;
        s.addPagamento(pagamento(1, 10));
        s.addPagamento(pagamento(2, 20));
        s.addPagamento(pagamento(3, 30));
        // The argument is a position in the list, not an idforma. Position 1 of the forms 1, 2, 3
        // is form 2, which leaves 1 and 3; treating it as an id would have removed the first
        // payment.
        s.removePagamento(1);
        QCOMPARE(s.pagamentos().size(), 2);
        QCOMPARE(s.pagamentos()[0].idforma, 1);
        QCOMPARE(s.pagamentos()[1].idforma, 3);
        // Created after the valid removal, so it counts only signals from the two out-of-range
        // calls.
        QSignalSpy changed(&s, &SessionStore::changed);
        // Two payments are left, so the valid positions are 0 and 1. Positions past the end and
        // negative ones are ignored without emitting changed.
        s.removePagamento(5);
        s.removePagamento(-1);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(s.pagamentos().size(), 2);
    }

    // The remaining amount is the sale total minus what was paid, and the change is the reverse;
    // neither goes below zero. With no sale the total counts as 0. The amounts are whole numbers
    // or halves, exact in binary, which matters because QCOMPARE's relative tolerance leaves no
    // slack around an expected 0.0.
    void totals_data()
    {
        QTest::addColumn<double>("total"); // < 0: no sale
        QTest::addColumn<QList<double>>("pagos");
        QTest::addColumn<double>("totalPago");
        QTest::addColumn<double>("restante");
        QTest::addColumn<double>("troco");
        QTest::newRow("nothing") << -1.0 << QList<double>{} << 0.0 << 0.0 << 0.0;
        QTest::newRow("no sale: change is all paid") << -1.0 << QList<double>{5.0} << 5.0 << 0.0 << 5.0;
        QTest::newRow("part paid") << 100.0 << QList<double>{30.0, 20.0} << 50.0 << 50.0 << 0.0;
        QTest::newRow("exact") << 50.0 << QList<double>{25.0, 25.0} << 50.0 << 0.0 << 0.0;
        // 50 paid against 42.5 leaves 50 - 42.5 = 7.5 as change, and the remaining amount stops at
        // 0 instead of becoming -7.5.
        QTest::newRow("over paid") << 42.5 << QList<double>{50.0} << 50.0 << 0.0 << 7.5;
    }
    void totals()
    {
        QFETCH(double, total);
        QFETCH(QList<double>, pagos);
        QFETCH(double, totalPago);
        QFETCH(double, restante);
        QFETCH(double, troco);
        SessionStore s;
        QSignalSpy totalsSpy(&s, &SessionStore::totalsChanged);
        if (total >= 0)
            s.setVenda(venda(total));
        // All payments share form 1, so repeated forms must add up: 30 and then 20 give 50.
        for (double v : pagos)
            s.addPagamento(pagamento(1, v));
        // One signal for setting the sale plus one for each payment: the part-paid row expects 1 +
        // 2 = 3, and the row with neither expects 0.
        QCOMPARE(totalsSpy.count(), (total >= 0 ? 1 : 0) + pagos.size());
        QCOMPARE(s.totalPago(), totalPago);
        QCOMPARE(s.totalRestante(), restante);
        QCOMPARE(s.troco(), troco);
    }

    // The customer after a reset comes from the parameters, not from the sale that was open. The
    // last two columns are the flags expected once that default customer has been applied.
    void resetVenda_data()
    {
        QTest::addColumn<QString>("parametros"); // empty: none
        QTest::addColumn<bool>("hasCliente");
        QTest::addColumn<qint64>("clienteCod");
        QTest::addColumn<QString>("clienteNome");
        QTest::addColumn<bool>("carteira");
        QTest::addColumn<bool>("boleto");
        QTest::newRow("no parameters") << "" << false << qint64(0) << "" << false << false;
        QTest::newRow("default customer and locks")
            << "{\"idclientepadrao\":5,\"nomeclipadrao\":\"Consumidor\",\"trvcarteira\":true,\"trvboleto\":false}"
            << true << qint64(5) << "Consumidor" << true << false;
        // Having parameters is enough to select a default customer. Without the customer keys it
        // gets code 0 and an empty name, unlike the first row, where no customer is selected at
        // all.
        QTest::newRow("parameters without those keys") << "{\"idlcstq\":3}" << true << qint64(0) << "" << false << false;
    }
    void resetVenda()
    {
        QFETCH(QString, parametros);
        QFETCH(bool, hasCliente);
        QFETCH(qint64, clienteCod);
        QFETCH(QString, clienteNome);
        QFETCH(bool, carteira);
        QFETCH(bool, boleto);
        SessionStore s;
        // User 7, Maria, is also the seller that resetVenda is expected to restore further down.
        s.setAuth(QStringLiteral("tok"), QStringLiteral("Loja"), QStringLiteral("Maria"), 7);
        if (!parametros.isEmpty())
            s.setParametros(Parametros{json::parse(parametros.toStdString())});
        CaixaSelecionado cx;
        cx.cod = 1;
        s.setCaixa(cx);
        s.setGrupos({Grupo{3, QStringLiteral("Bebidas"), std::nullopt}});
        s.setGrupoAtivo(3);
        s.setVenda(venda(10));
        s.setCodVenda(42);
        s.addPagamento(pagamento(1, 10));
        // A customer unlike any default, with trvboleto on. Every row expects that flag off after
        // the reset, so a value left over from this customer would be caught.
        s.setCliente(Cliente::fromJson(json{{"cod", 99}, {"nome", "Outro"}, {"trvboleto", true}}));
        // Differs from the logged-in user, so the later check for seller 7 can tell a restored
        // seller from an untouched one.
        s.setVendedor(12, QStringLiteral("Vendedor"));
        s.setView(QStringLiteral("checkout"));

        s.resetVenda();
        QVERIFY(!s.vendaAtual());
        QVERIFY(!s.codVendaAtual());
        QVERIFY(s.pagamentos().isEmpty());
        QCOMPARE(s.clienteSelecionado().has_value(), hasCliente);
        if (hasCliente) {
            QCOMPARE(s.clienteSelecionado()->cod, clienteCod);
            QCOMPARE(s.clienteSelecionado()->nome, clienteNome);
            // The default customer's doc is present but empty. An optional without a value would
            // compare unequal here, so the two cases must stay distinct.
            QCOMPARE(s.clienteSelecionado()->doc, std::optional<QString>(QString()));
        }
        QCOMPARE(s.trvcarteira(), carteira);
        QCOMPARE(s.trvboleto(), boleto);
        QCOMPARE(s.codVendedor(), 7);
        QCOMPARE(s.nomeVendedor(), QStringLiteral("Maria"));
        QCOMPARE(s.view(), QStringLiteral("produtos"));
        // Untouched.
        QVERIFY(s.caixa());
        QCOMPARE(s.grupos().size(), 1);
        QCOMPARE(s.grupoAtivo(), std::optional<qint64>(3));
        QCOMPARE(s.parametros().has_value(), !parametros.isEmpty());
        QCOMPARE(s.token(), QStringLiteral("tok"));
    }

    // Fills nearly every part of the store first, so that the checks after logout separate what is
    // cleared (token, company, user name, till, sale, payments, customer, view) from what must
    // survive.
    void logoutClearsSessionAndKeepsTheRest()
    {
        SessionStore s;
        s.setConnectionParams(QStringLiteral("srv"), 4568, 2, QStringLiteral("Loja"), QStringLiteral("u"), QStringLiteral("d"));
        s.setAuth(QStringLiteral("tok"), QStringLiteral("Loja"), QStringLiteral("Maria"), 7);
        s.setParametros(Parametros{json{{"idclientepadrao", 5}}});
        s.setVendedor(7, QStringLiteral("Maria"));
        s.setCaixa(CaixaSelecionado{});
        s.setVenda(venda(10));
        s.setCodVenda(42);
        s.setGrupos({Grupo{}});
        s.setProdutos({Produto{}}, false);
        s.setFormasPgto({FormaPgto{}});
        s.setPrazosPgto({PrazoPgto{}});
        s.addPagamento(pagamento(1, 10));
        // This record has no flag keys, so the two true arguments apply and both flags are on
        // before logout.
        s.setCliente(Cliente::fromJson(json{{"cod", 5}}), true, true);
        s.setView(QStringLiteral("busca"));
        s.setConnectionLost(true, true);

        s.logout();
        QCOMPARE(s.token(), QString());
        QCOMPARE(s.empresa(), QString());
        QCOMPARE(s.usuario(), QString());
        QVERIFY(!s.isAuthenticated());
        QVERIFY(!s.caixa());
        QVERIFY(!s.vendaAtual());
        QVERIFY(!s.codVendaAtual());
        QVERIFY(s.pagamentos().isEmpty());
        QVERIFY(!s.clienteSelecionado());
        QCOMPARE(s.view(), QStringLiteral("produtos"));
        // Kept.
        QCOMPARE(s.usuarioCod(), 7);
        QVERIFY(s.parametros());
        QCOMPARE(s.codVendedor(), 7);
        QCOMPARE(s.nomeVendedor(), QStringLiteral("Maria"));
        // The flags outlive the customer that set them. This differs from calling setCliente
        // without a customer, which turns both off, so logout cannot simply be rewritten to go
        // through that call.
        QVERIFY(s.trvcarteira());
        QVERIFY(s.trvboleto());
        QCOMPARE(s.connHost(), QStringLiteral("srv"));
        QCOMPARE(s.connPort(), 4568);
        QCOMPARE(s.connCodemp(), 2);
        QCOMPARE(s.connDBName(), QStringLiteral("d"));
        QCOMPARE(s.grupos().size(), 1);
        QCOMPARE(s.produtos().size(), 1);
        QCOMPARE(s.formasPgto().size(), 1);
        QCOMPARE(s.prazosPgto().size(), 1);
        QVERIFY(s.connectionLost());
        QVERIFY(s.isReconnecting());
    }

    // Reads through the meta-object by property name, as QML does, so a renamed or undeclared
    // property fails here even though the C++ getters still compile.
    void qmlViewsOfRecords()
    {
        SessionStore s;
        // With no sale open the property must be a null variant, not a default-built Venda, so
        // that QML can test for its absence.
        QVERIFY(s.property("vendaAtual").isNull());
        QVERIFY(s.property("codVendaAtual").isNull());
        s.setVenda(venda(12.5));
        const QVariant v = s.property("vendaAtual");
        QCOMPARE(v.value<Venda>().vlrtotliq, 12.5);
        s.addPagamento(pagamento(2, 3));
        QCOMPARE(s.property("pagamentos").toList().size(), 1);
        // 12.5 for the sale minus the payment of 3 leaves 9.5.
        QCOMPARE(s.property("totalRestante").toDouble(), 9.5);
    }

    // ---- SettingsStore ----

    void settingsRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("json") << "{\"state\":{\"a\":\"b\"},\"version\":0}";
        // Semicolon, equals sign and hash can carry meaning in INI text, and the accented letters
        // need a consistent encoding, so this value shows that both survive writing and reading.
        QTest::newRow("accents and symbols") << "Pão de Açúcar; x=1 # não é comentário";
        QTest::newRow("line breaks") << "linha 1\nlinha 2\r\n";
        // QSettings' INI format uses a leading @Variant( to mark serialized values. Plain text
        // that happens to start this way must come back as text.
        QTest::newRow("at sign") << "@Variant(not really)";
        // An empty string is a stored value and must come back as such, not as the empty optional
        // that stands for a missing key.
        QTest::newRow("empty") << "";
    }
    void settingsRoundTrip()
    {
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("settings.ini"));
        {
            SettingsStore store(path);
            QVERIFY(!store.value(QStringLiteral("pdv_last_login")));
            QVERIFY(store.setValue(QStringLiteral("pdv_last_login"), text));
            QCOMPARE(store.value(QStringLiteral("pdv_last_login")), std::optional<QString>(text));
        }
        // The first store has gone out of scope by now, so this value can only come from the file
        // and not from memory held by the writer.
        SettingsStore again(path);
        QCOMPARE(again.value(QStringLiteral("pdv_last_login")), std::optional<QString>(text));
        // Only the settings file is left behind: it was written whole, then renamed into place.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("settings.ini")});
        QVERIFY(again.remove(QStringLiteral("pdv_last_login")));
        // Opens the file once more with a fresh store, which proves that the removal reached the
        // disk and not just the memory of the store that made it.
        QVERIFY(!SettingsStore(path).value(QStringLiteral("pdv_last_login")));
    }

    void settingsWriteFailureIsReported()
    {
        QTemporaryDir dir;
        // A regular file takes the place of the parent directory, so the settings path below can
        // be neither created nor opened. Unlike a read-only directory, this fails whatever rights
        // the test runs with.
        QFile blocker(dir.filePath(QStringLiteral("not-a-dir")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        SettingsStore store(dir.filePath(QStringLiteral("not-a-dir/settings.ini")));
        QVERIFY(!store.setValue(QStringLiteral("k"), QStringLiteral("v")));
    }

    // ---- ConfigStore ----

    void persistedTextIsExact()
    {
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("s.ini")));
        ConfigStore store(settings);
        QSignalSpy changed(&store, &ConfigStore::changed);
        QSignalSpy hasConfig(&store, &ConfigStore::hasConfigChanged);
        // The port is deliberately absent from the assignments below: the 4567 in the expected
        // text comes from TerminalConfig's own default.
        TerminalConfig c;
        c.servidor = QStringLiteral("192.168.0.10");
        c.codemp = 1;
        c.empresa = QStringLiteral("Padaria São João");
        c.dbuser = QStringLiteral("movira");
        c.dbname = QStringLiteral("demo");
        c.layoutPDV = QStringLiteral("FichaConsumo");
        c.theme = QStringLiteral("light");
        QVERIFY(store.setConfig(c));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(hasConfig.count(), 1);
        // Compared character by character, so key order, the lack of blanks, unescaped accents and
        // the version field are all part of the stored format. Reordering the fields when writing
        // breaks this test even if the JSON means the same.
        const QString expected = QStringLiteral(
            "{\"state\":{\"config\":{\"servidor\":\"192.168.0.10\",\"porta\":4567,\"codemp\":1,"
            "\"empresa\":\"Padaria São João\",\"dbuser\":\"movira\",\"dbname\":\"demo\",\"layoutPDV\":\"FichaConsumo\","
            "\"theme\":\"light\"},\"hasConfig\":true},\"version\":0}");
        QCOMPARE(settings.value(ConfigStore::kKey), std::optional<QString>(expected));
        QVERIFY(store.hasConfig());

        // A second store on the same file reads the same configuration back.
        SettingsStore other(dir.filePath(QStringLiteral("s.ini")));
        ConfigStore reloaded(other);
        reloaded.load();
        QVERIFY(reloaded.hasConfig());
        QVERIFY(reloaded.config() == c);
        // Writing out what was just loaded gives the same text, so a load followed by a save does
        // not alter the stored configuration.
        QCOMPARE(reloaded.persistedText(), expected);
    }

    void configFromQml()
    {
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("s.ini")));
        ConfigStore store(settings);
        QSignalSpy changed(&store, &ConfigStore::configChanged);
        // What a QML form hands over: numbers may arrive as doubles.
        const QVariantMap form{{"servidor", "10.0.0.2"}, {"porta", 4600.0}, {"codemp", 3}, {"empresa", "Bar do Zé"},
                               {"dbuser", ""}, {"dbname", ""}, {"layoutPDV", "FichaConsumo"}, {"theme", "midnight"}};
        // Calls by name with a QVariantMap, as a form would. The result only says that a matching
        // method was found and invoked; the checks below show that it took effect.
        QVERIFY(QMetaObject::invokeMethod(&store, "setConfig", Q_ARG(QVariantMap, form)));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(store.porta(), 4600);
        QCOMPARE(store.property("layoutPDV").toString(), QStringLiteral("FichaConsumo"));
        QCOMPARE(store.configMap(), (QVariantMap{{"servidor", "10.0.0.2"}, {"porta", 4600}, {"codemp", qint64(3)},
                                                 {"empresa", "Bar do Zé"}, {"dbuser", ""}, {"dbname", ""},
                                                 {"layoutPDV", "FichaConsumo"}, {"theme", "midnight"}}));
        // The comma is part of the search text: the double 4600.0 must be stored as the integer
        // 4600, and "4600.0," would not match.
        QVERIFY(settings.value(ConfigStore::kKey)->contains(QStringLiteral("\"porta\":4600,")));
    }

    // Text that cannot be used at all leaves the default configuration, with every key present. A
    // config object that is read replaces the defaults entirely, so only its own valid keys are
    // listed.
    void loading_data()
    {
        QTest::addColumn<QString>("stored"); // "<none>": key missing
        QTest::addColumn<bool>("hasConfig");
        QTest::addColumn<QString>("servidor");
        QTest::addColumn<QStringList>("keys");
        // In alphabetical order, because the test sorts the keys it gets before comparing.
        const QStringList all{"codemp", "dbname", "dbuser", "empresa", "layoutPDV", "porta", "servidor", "theme"};
        QTest::newRow("missing") << "<none>" << false << "" << all;
        QTest::newRow("not json") << "{state:" << false << "" << all;
        // A version other than 0 rejects the whole text, so neither the server "x" nor hasConfig
        // is taken from it.
        QTest::newRow("other version") << "{\"state\":{\"config\":{\"servidor\":\"x\"},\"hasConfig\":true},\"version\":1}" << false << "" << all;
        QTest::newRow("version 0") << "{\"state\":{\"config\":{\"servidor\":\"x\",\"porta\":1},\"hasConfig\":true},\"version\":0}"
                                   << true << "x" << QStringList{"porta", "servidor"};
        QTest::newRow("partial config stays partial")
            << "{\"state\":{\"config\":{\"servidor\":\"srv\",\"porta\":4567,\"codemp\":1,\"empresa\":\"E\",\"dbuser\":\"\",\"dbname\":\"\",\"theme\":\"dark\"},\"hasConfig\":true},\"version\":0}"
            << true << "srv" << QStringList{"codemp", "dbname", "dbuser", "empresa", "porta", "servidor", "theme"};
        // The two parts of the state are read independently: hasConfig is accepted without a
        // config object, and the configuration keeps its defaults.
        QTest::newRow("hasConfig alone") << "{\"state\":{\"hasConfig\":true},\"version\":0}" << true << "" << all;
        QTest::newRow("no state") << "{\"version\":0}" << false << "" << all;
        // 100,000 nested arrays must end as unreadable text. A parser or destructor that recursed
        // once per level could exhaust the stack here.
        QTest::newRow("over-deep text is unreadable")
            << "{\"state\":{\"config\":{\"servidor\":" + QString(100000, u'[') + QString(100000, u']')
                   + "},\"hasConfig\":true},\"version\":0}"
            << false << "" << all;
        // 4294971863 is 2^32 + 4567, so cutting it to 32 bits would give the plausible port 4567.
        // 1e19 is above the signed 64-bit maximum of about 9.22e18. Both keys are dropped while
        // the valid server is kept.
        QTest::newRow("numbers out of range are missing")
            << "{\"state\":{\"config\":{\"servidor\":\"s\",\"porta\":4294971863,\"codemp\":1e19},\"hasConfig\":true},\"version\":0}"
            << true << "s" << QStringList{"servidor"};
        // 18446744073709551615 is 2^64 - 1 and would turn into -1 if forced into a signed 64-bit
        // integer. With both values dropped the key list is empty, not the defaults, because a
        // config object was present.
        QTest::newRow("negative port is missing")
            << "{\"state\":{\"config\":{\"porta\":-1,\"codemp\":18446744073709551615}},\"version\":0}" << false << ""
            << QStringList{};
        // Has neither version nor hasConfig: a missing version is accepted, unlike a different
        // one, and the missing flag reads as false although a server was loaded.
        QTest::newRow("blanks between tokens") << "{ \"state\" : { \"config\" : { \"servidor\" : \"b\" } } }" << false << "b"
                                               << QStringList{"servidor"};
    }
    void loading()
    {
        QFETCH(QString, stored);
        QFETCH(bool, hasConfig);
        QFETCH(QString, servidor);
        QFETCH(QStringList, keys);
        QTemporaryDir dir;
        SettingsStore settings(dir.filePath(QStringLiteral("s.ini")));
        // The marker keeps a key that was never written apart from one holding an empty or broken
        // text.
        if (stored != QLatin1String("<none>"))
            QVERIFY(settings.setValue(ConfigStore::kKey, stored));
        ConfigStore store(settings);
        store.load();
        QCOMPARE(store.hasConfig(), hasConfig);
        QCOMPARE(store.servidor(), servidor);
        QStringList got = store.configMap().keys();
        got.sort();
        QCOMPARE(got, keys);
        // A missing layout reads as the touch layout; loading never writes the key back.
        QCOMPARE(store.layoutPDV(), QStringLiteral("PDVTouch"));
        // Read again after load() to show that the stored text is untouched, even in the rows
        // where it was unreadable or had values dropped.
        const std::optional<QString> after = settings.value(ConfigStore::kKey);
        if (stored == QLatin1String("<none>"))
            QVERIFY(!after);
        else
            QCOMPARE(after, std::optional<QString>(stored));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(StoresTest)
#include "tst_stores.moc"
