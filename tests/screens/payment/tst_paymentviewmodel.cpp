// The payment screen's view-model over a real session store: summary, panel, adding, F-keys, locks.
#include "client/SessionStore.h"
#include "screens/payment/PaymentViewModel.h"
#include "tests/screens/touchsale/SaleTestSupport.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QtTest>

using namespace tarvio::client;
using namespace tarvio::screens;

namespace {

// Checks the view-model's rules without any QML. A Fixture joins a real session store to a
// PaymentViewModel with a fixed clock; tests change the store or call the view-model as the screen
// would, then compare its texts, flags and signals and the store's entries. Selecting a form
// prepares the panel, typing changes the amount, and adicionar() turns the panel into a store
// entry. Most rules are tables in a _data function, each row of which runs in its own Fixture. Due
// dates count from this day, so the boleto default of 30 days later is 2027-01-15.
const QDate kHoje(2026, 12, 16);

FormaPgto forma(qint64 id, const QString& nome, const QString& abv, qint64 tipolnc = 0,
                std::optional<QString> cor = std::nullopt)
{
    FormaPgto f;
    f.id = id;
    f.nome = nome;
    // A null abbreviation leaves the field unset, as for the cheque in the usual list; an empty
    // but non-null string would be stored.
    if (!abv.isNull())
        f.abv = abv;
    f.tipolnc = tipolnc;
    f.cor = cor;
    return f;
}

// The usual list: cash, credit (with terms), debit, carteira, boleto, PIX, cheque.
QList<FormaPgto> formasPadrao()
{
    // Ids run from 1 in list order, so an id is its position plus one. Only credit and boleto
    // carry a tipolnc of 1, which the tests tie to offering terms. Only cash and credit have a
    // colour; the others show the fallback.
    return {forma(1, "Dinheiro", "DIN", 0, QStringLiteral("#10b981")),
            forma(2, "Cartão de Crédito", "CC", 1, QStringLiteral("#3b82f6")),
            forma(3, "Cartão de Débito", "deb"),
            forma(4, "Carteira", "CART"),
            forma(5, "Boleto", "BOL", 1),
            forma(6, "PIX", "PIX"),
            forma(7, "Cheque", QString())};
}

Venda venda(double total)
{
    Venda v;
    v.cod = 42;
    v.vlrtotliq = total;
    return v;
}

// Makes an entry that goes straight into the store, past the panel and its checks. Tests use it to
// set how much is paid, even amounts the panel would round, such as 9.995.
Pagamento pagamento(qint64 idforma, double valor)
{
    Pagamento p;
    p.idforma = idforma;
    p.nomeforma = QStringLiteral("Forma %1").arg(idforma);
    p.valor = valor;
    return p;
}

// Each member uses the one before it: the services hold the bridge and the store comes from the
// services. The view-model is last, so it is destroyed first, while the context it was given still
// exists.
struct Fixture {
    tarvio::client::testing::FakeHostBridge bridge;
    tarvio::testing::TestContext services{bridge};
    SessionStore& store = services.context.session();
    PaymentViewModel vm;
    // An empty total leaves the store without a sale, which is a different case from a sale of
    // zero.
    Fixture(std::optional<double> total, QList<FormaPgto> formas = formasPadrao())
    {
        // The context and clock are set before the store is filled, so the view-model has to work
        // with a sale, forms and terms that arrive after it was connected.
        vm.setContext(&services.context);
        vm.setRelogio([] { return kHoje; });
        if (total)
            store.setVenda(venda(*total));
        store.setFormasPgto(std::move(formas));
        PrazoPgto p30;
        p30.cod = 30;
        p30.nome = QStringLiteral("30 dias");
        PrazoPgto p60;
        p60.cod = 60;
        p60.nome = QStringLiteral("30/60 dias");
        store.setPrazosPgto({p30, p60});
    }
    // selecionarForma() takes a position in the store's list, so tests translate the abbreviation
    // here. The comparison is exact, including case, and -1 means the form is not in the list.
    int indiceDe(const QString& abv) const
    {
        const auto& f = store.formasPgto();
        for (int i = 0; i < f.size(); ++i)
            if (f.at(i).abvText() == abv)
                return i;
        return -1;
    }
};

// Amounts are shown with a no-break space after the currency sign, so an ordinary space in an
// expected text would not match.
QString dinheiro(const QString& numero)
{
    return QStringLiteral("R$\u00a0") + numero;
}

} // namespace

class TestPaymentViewModel : public QObject {
    Q_OBJECT
private slots:
    void resumo_data()
    {
        // A QVariant rather than a double, so that a row can leave it invalid to mean that there
        // is no sale.
        QTest::addColumn<QVariant>("total");
        QTest::addColumn<QList<double>>("valores");
        QTest::addColumn<double>("pago");
        QTest::addColumn<double>("restante");
        QTest::addColumn<double>("troco");
        QTest::addColumn<bool>("coberto");
        QTest::addColumn<QString>("finalizar");
        const QString semTroco = QStringLiteral("Finalizar Venda — Sem troco");
        QTest::addRow("exact cash") << QVariant(50.0) << QList<double>{50} << 50.0 << 0.0 << 0.0 << true << semTroco;
        QTest::addRow("cash with change") << QVariant(37.5) << QList<double>{50} << 50.0 << 0.0 << 12.5 << true
                                          << QStringLiteral("Finalizar Venda — Troco ") + dinheiro("12,50");
        QTest::addRow("two forms cover") << QVariant(100.0) << QList<double>{60, 40} << 100.0 << 0.0 << 0.0 << true
                                         << semTroco;
        // This row and the next fix the tolerance: being short by 0.005 still counts as covered,
        // being short by 0.01 does not. The remaining amount is reported unrounded in both.
        QTest::addRow("short half a centavo") << QVariant(10.0) << QList<double>{9.995} << 9.995 << 0.005 << 0.0
                                              << true << semTroco;
        QTest::addRow("short one centavo") << QVariant(10.0) << QList<double>{9.99} << 9.99 << 0.01 << 0.0 << false
                                           << semTroco;
        // The caption depends on the change alone, so it reads the same when nothing is paid;
        // whether the sale can be finalised is a separate answer, coberto.
        QTest::addRow("nothing paid") << QVariant(25.0) << QList<double>{} << 0.0 << 25.0 << 0.0 << false << semTroco;
        QTest::addRow("sale of zero") << QVariant(0.0) << QList<double>{} << 0.0 << 0.0 << 0.0 << true << semTroco;
        // Without a sale the amount due counts as zero, so the 5 paid is all change and the total
        // is covered.
        QTest::addRow("no sale: change is all paid") << QVariant() << QList<double>{5} << 5.0 << 0.0 << 5.0 << true
                                                     << QStringLiteral("Finalizar Venda — Troco ") + dinheiro("5,00");
        QTest::addRow("thousands in change") << QVariant(0.5) << QList<double>{1500.5} << 1500.5 << 0.0 << 1500.0
                                             << true << QStringLiteral("Finalizar Venda — Troco ") + dinheiro("1.500,00");
    }
    void resumo()
    {
        QFETCH(QVariant, total);
        QFETCH(QList<double>, valores);
        QFETCH(double, pago);
        QFETCH(double, restante);
        QFETCH(double, troco);
        QFETCH(bool, coberto);
        QFETCH(QString, finalizar);
        Fixture f(total.isValid() ? std::optional<double>(total.toDouble()) : std::nullopt);
        for (double v : valores)
            f.store.addPagamento(pagamento(1, v));
        QCOMPARE(f.vm.pago(), pago);
        // The remaining and the change come from subtractions such as 10 - 9.99, which is not
        // exactly 0.01 in binary, so they are compared within a tiny margin instead of for
        // equality.
        QVERIFY(qAbs(f.vm.restante() - restante) < 1e-9);
        QVERIFY(qAbs(f.vm.troco() - troco) < 1e-9);
        QCOMPARE(f.vm.coberto(), coberto);
        QCOMPARE(f.vm.textoFinalizar(), finalizar);
        QCOMPARE(f.vm.entradas().size(), valores.size());
    }

    void selecionarPreencheRestante()
    {
        Fixture f(37.5);
        QSignalSpy preenchido(&f.vm, &PaymentViewModel::valorPreenchido);
        // Leaves an amount, a term and a date behind first, to show which of them a new selection
        // clears. Selecting credit replaces the amount and drops the term but keeps the date.
        f.vm.setTextoValor(QStringLiteral("999"));
        f.vm.selecionarPrazo(30);
        f.vm.setVencimento(QStringLiteral("2027-05-01"));
        f.vm.selecionarForma(f.indiceDe("CC"));
        QCOMPARE(f.vm.formaSelecionada(), f.indiceDe("CC"));
        QVERIFY(f.vm.painelAberto());
        QCOMPARE(f.vm.textoValor(), QStringLiteral("37,50"));
        // Filled for the operator: the view selects it, so typing replaces it.
        QCOMPARE(preenchido.size(), 1);
        QCOMPARE(f.vm.prazoSelecionado(), 0);
        // Only a boleto form resets the due date.
        QCOMPARE(f.vm.vencimento(), QStringLiteral("2027-05-01"));
        f.vm.selecionarForma(f.indiceDe("BOL"));
        QCOMPARE(f.vm.vencimento(), QStringLiteral("2027-01-15"));
        QCOMPARE(f.vm.vencimentoTexto(), QStringLiteral("15/01/2027"));
        QCOMPARE(f.vm.vencimentoMinimo(), QStringLiteral("2026-12-16"));
        // An entry made behind the open panel lowers what is owed to 37.5 - 10 = 27.5, and
        // usarRestante() must fill in that new figure.
        f.store.addPagamento(pagamento(1, 10));
        f.vm.usarRestante();
        QCOMPARE(f.vm.textoValor(), QStringLiteral("27,50"));
        // One signal for each fill: selecting credit, selecting boleto and asking for the
        // remaining.
        QCOMPARE(preenchido.size(), 3);
        // Typing is the operator's own: nothing to select.
        f.vm.setTextoValor(QStringLiteral("30"));
        QCOMPARE(preenchido.size(), 3);
    }

    // The due-date picker offers today and later; an earlier day, or no day at all, is refused and the
    // due date stays.
    void vencimentoPeloCalendario_data()
    {
        QTest::addColumn<int>("ano");
        QTest::addColumn<int>("mes");
        QTest::addColumn<int>("dia");
        QTest::addColumn<bool>("permitido");
        QTest::addColumn<QString>("vencimento");
        QTest::addRow("today") << 2026 << 12 << 16 << true << "2026-12-16";
        QTest::addRow("tomorrow") << 2026 << 12 << 17 << true << "2026-12-17";
        QTest::addRow("next year") << 2027 << 3 << 1 << true << "2027-03-01";
        // Refused rows expect the boleto default, because the selection made before the choice had
        // already set it.
        QTest::addRow("yesterday") << 2026 << 12 << 15 << false << "2027-01-15";
        QTest::addRow("last month") << 2026 << 11 << 30 << false << "2027-01-15";
        // The thirtieth of February forms no valid date, so it is refused just as a past day is,
        // not moved to a nearby day.
        QTest::addRow("no such day") << 2027 << 2 << 30 << false << "2027-01-15";
    }
    void vencimentoPeloCalendario()
    {
        QFETCH(int, ano);
        QFETCH(int, mes);
        QFETCH(int, dia);
        QFETCH(bool, permitido);
        QFETCH(QString, vencimento);
        Fixture f(20);
        f.vm.selecionarForma(f.indiceDe("BOL"));
        QCOMPARE(f.vm.vencimento(), QStringLiteral("2027-01-15"));
        // Created after the boleto is selected, so the signal for its default date is not counted.
        QSignalSpy mudou(&f.vm, &PaymentViewModel::vencimentoChanged);
        // The question and the action must agree, since the calendar disables days by the first
        // and sets the date by the second. Exactly one change signal for an allowed day shows that
        // asking alone changes nothing.
        QCOMPARE(f.vm.vencimentoPermitido(ano, mes, dia), permitido);
        QCOMPARE(f.vm.escolherVencimento(ano, mes, dia), permitido);
        QCOMPARE(f.vm.vencimento(), vencimento);
        QCOMPARE(mudou.size(), permitido ? 1 : 0);
    }

    void painel_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("abv");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("previa");
        QTest::addColumn<double>("trocoPrevia");
        QTest::addColumn<bool>("confirmar");
        QTest::addColumn<QString>("textoConfirmar");
        // Cash is the form whose change is previewed and named in the caption: 50 - 37.5 = 12.5.
        QTest::addRow("cash above total") << 37.5 << "DIN" << "50" << true << 12.5 << true
                                          << "Confirmar — " + dinheiro("50,00") + " (troco " + dinheiro("12,50") + ")";
        QTest::addRow("cash exact") << 37.5 << "DIN" << "37,50" << true << 0.0 << true
                                    << "Confirmar — " + dinheiro("37,50");
        // An amount below the total hides the confirm button, yet the preview stays at zero and
        // the caption is still composed. The three answers are worked out separately.
        QTest::addRow("cash short") << 37.5 << "DIN" << "20" << true << 0.0 << false
                                    << "Confirmar — " + dinheiro("20,00");
        QTest::addRow("cash zero shows no preview") << 37.5 << "DIN" << "0" << false << 0.0 << false
                                                    << "Confirmar — " + dinheiro("0,00");
        // The change is still calculated as 12.5 for a card; only the preview and the caption
        // leave it out.
        QTest::addRow("card above total: no preview") << 37.5 << "CC" << "50" << false << 12.5 << true
                                                      << "Confirmar — " + dinheiro("50,00");
        // The 10 typed is 0.004 short of 10.004, within the tolerance, so it may be confirmed.
        QTest::addRow("within the tolerance") << 10.004 << "PIX" << "10" << false << 0.0 << true
                                              << "Confirmar — " + dinheiro("10,00");
        // The amount is taken to the cent, so the caption names exactly what is added.
        QTest::addRow("beyond the cent") << 60.09 << "DIN" << "60,0930" << true << 0.0 << true
                                         << "Confirmar — " + dinheiro("60,09");
        // 9.996 is rounded to 10.00 before it is compared with the total, so it covers the sale,
        // while 9.99 in the next row stays a cent short and does not.
        QTest::addRow("rounded up to the cent") << 10.0 << "PIX" << "9,996" << false << 0.0 << true
                                                << "Confirmar — " + dinheiro("10,00");
        QTest::addRow("just below the tolerance") << 10.0 << "PIX" << "9,99" << false << 0.0 << false
                                                  << "Confirmar — " + dinheiro("9,99");
        // Text that is not an amount gives an empty caption, unlike zero, which is a readable
        // amount and gets one.
        QTest::addRow("unreadable") << 10.0 << "DIN" << "abc" << false << 0.0 << false << QString();
    }
    void painel()
    {
        QFETCH(double, total);
        QFETCH(QString, abv);
        QFETCH(QString, texto);
        QFETCH(bool, previa);
        QFETCH(double, trocoPrevia);
        QFETCH(bool, confirmar);
        QFETCH(QString, textoConfirmar);
        Fixture f(total);
        // The selection comes first because it fills in the remaining amount; the typed text then
        // replaces it.
        f.vm.selecionarForma(f.indiceDe(abv));
        f.vm.setTextoValor(texto);
        QCOMPARE(f.vm.mostrarTrocoPrevia(), previa);
        QVERIFY(qAbs(f.vm.trocoPrevia() - trocoPrevia) < 1e-9);
        QCOMPARE(f.vm.mostrarConfirmar(), confirmar);
        QCOMPARE(f.vm.textoConfirmar(), textoConfirmar);
    }

    // The entry panel after part of the sale was paid: the change is what the typed cash exceeds the
    // amount still owed, not the sale's total; and grouped amounts are read as written.
    void painelDepoisDeParte_data()
    {
        QTest::addColumn<double>("total");
        QTest::addColumn<QString>("pago");   // typed first, by PIX; empty: nothing paid yet
        QTest::addColumn<QString>("texto");  // then typed, in cash
        QTest::addColumn<double>("trocoPrevia");
        QTest::addColumn<bool>("confirmar");
        QTest::addColumn<QString>("textoConfirmar");
        // Still owed is 37.5 - 10 = 27.5, so the change is 50 - 27.5 = 22.5. Measured against the
        // whole sale it would be 12.5.
        QTest::addRow("37,50 with 10,00 paid, 50,00 typed")
            << 37.5 << "10,00" << "50,00" << 22.5 << true
            << "Confirmar — " + dinheiro("50,00") + " (troco " + dinheiro("22,50") + ")";
        QTest::addRow("37,50 with 10,00 paid, the rest exactly") << 37.5 << "10,00" << "27,50" << 0.0 << true
                                                                 << "Confirmar — " + dinheiro("27,50");
        QTest::addRow("a thousand typed with its point") << 1000.0 << "" << "1.000,00" << 0.0 << true
                                                         << "Confirmar — " + dinheiro("1.000,00");
        // Here 1200 - 200 = 1000 is owed, and the point in the typed text groups thousands:
        // 1234.56 - 1000 = 234.56.
        QTest::addRow("grouped, with change") << 1200.0 << "200,00" << "1.234,56" << 234.56 << true
                                              << "Confirmar — " + dinheiro("1.234,56") + " (troco "
                                                     + dinheiro("234,56") + ")";
        // A bar code read into the amount field is a long run of digits. It must count as
        // unreadable, not as a huge payment with huge change.
        QTest::addRow("a bar code is no amount") << 37.5 << "" << "7891154095478" << 0.0 << false << QString();
        // With no decimals, the point could mark thousands or a fraction, so the text is refused;
        // the row above with 1.000,00 is clear and accepted.
        QTest::addRow("a thousand without decimals is ambiguous") << 1000.0 << "" << "1.000" << 0.0 << false
                                                                  << QString();
    }
    void painelDepoisDeParte()
    {
        QFETCH(double, total);
        QFETCH(QString, pago);
        QFETCH(QString, texto);
        QFETCH(double, trocoPrevia);
        QFETCH(bool, confirmar);
        QFETCH(QString, textoConfirmar);
        Fixture f(total);
        // The first part goes through the panel itself. A successful adicionar() closes it, so the
        // cash form below starts from a fresh selection.
        if (!pago.isEmpty()) {
            f.vm.selecionarForma(f.indiceDe(QStringLiteral("PIX")));
            f.vm.setTextoValor(pago);
            QVERIFY(f.vm.adicionar());
        }
        f.vm.selecionarForma(f.indiceDe(QStringLiteral("DIN")));
        f.vm.setTextoValor(texto);
        QVERIFY(qAbs(f.vm.trocoPrevia() - trocoPrevia) < 1e-9);
        QCOMPARE(f.vm.mostrarConfirmar(), confirmar);
        QCOMPARE(f.vm.textoConfirmar(), textoConfirmar);
    }

    // The due date depends on the form being a boleto. Terms need both a form that allows them and
    // a loaded list, which is why credit appears with and without terms.
    void painelConformeForma_data()
    {
        QTest::addColumn<QString>("abv");
        QTest::addColumn<bool>("comPrazos");
        QTest::addColumn<bool>("vencimento");
        QTest::addColumn<bool>("prazos");
        QTest::addRow("cash") << "DIN" << true << false << false;
        QTest::addRow("card with terms") << "CC" << true << false << true;
        QTest::addRow("card, no terms loaded") << "CC" << false << false << false;
        QTest::addRow("boleto with terms") << "BOL" << true << true << true;
        QTest::addRow("pix") << "PIX" << true << false << false;
    }
    void painelConformeForma()
    {
        QFETCH(QString, abv);
        QFETCH(bool, comPrazos);
        QFETCH(bool, vencimento);
        QFETCH(bool, prazos);
        Fixture f(20);
        if (!comPrazos)
            f.store.setPrazosPgto({});
        f.vm.selecionarForma(f.indiceDe(abv));
        QCOMPARE(f.vm.mostrarVencimento(), vencimento);
        QCOMPARE(f.vm.mostrarPrazos(), prazos);
        const QVariantList lista = f.vm.prazos();
        // The list has one more row than the store: an entry for paying at once, followed by the
        // two loaded terms.
        QCOMPARE(lista.size(), prazos ? 3 : 0);
        if (prazos) {
            QCOMPARE(lista.at(0).toMap().value("nome").toString(), QStringLiteral("À vista"));
            QCOMPARE(lista.at(0).toMap().value("selecionado").toBool(), true);
            // Terms are chosen by their code, not by position: code 60 is the second loaded term
            // and so sits at index 2. Choosing it must also clear the mark on the first row.
            f.vm.selecionarPrazo(60);
            QCOMPARE(f.vm.prazos().at(2).toMap().value("selecionado").toBool(), true);
            QCOMPARE(f.vm.prazos().at(0).toMap().value("selecionado").toBool(), false);
        }
    }

    void adicionar_data()
    {
        QTest::addColumn<QString>("abv");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<qint64>("prazo");
        QTest::addColumn<QString>("vencimento"); // dd/MM/yyyy typed, or "" for the default
        QTest::addColumn<bool>("adicionado");
        QTest::addColumn<bool>("mensagem");
        // Compared as exact text, so key order, the number format and the absence of unused keys
        // all matter. An entry without a term has no idprazo, and one that is not a boleto has no
        // dtavnc.
        QTest::addColumn<QString>("wire");       // the entry as sent to the server
        QTest::addColumn<QString>("cor");
        QTest::addColumn<QString>("nomeprazo");
        QTest::addRow("decimal comma") << "DIN" << "10,5" << qint64(0) << "" << true << false
                                       << R"({"idforma":1,"valor":10.5})" << "#10b981" << "";
        QTest::addRow("beyond the cent: the cent") << "DIN" << "10,5049" << qint64(0) << "" << true << false
                                                   << R"({"idforma":1,"valor":10.5})" << "#10b981" << "";
        // The sale is 40, yet 80 by PIX is accepted: adding an entry is not limited to what is
        // still owed.
        QTest::addRow("amount above the total") << "PIX" << "80" << qint64(0) << "" << true << false
                                                << R"({"idforma":6,"valor":80.0})" << "#6366f1" << "";
        // Zero, negative and unreadable amounts are refused without a message; the blocking
        // message is expected only for a due date that is refused.
        QTest::addRow("zero adds nothing") << "DIN" << "0" << qint64(0) << "" << false << false << "" << "" << "";
        QTest::addRow("negative adds nothing") << "DIN" << "-5" << qint64(0) << "" << false << false << "" << ""
                                               << "";
        QTest::addRow("letters add nothing") << "DIN" << "abc" << qint64(0) << "" << false << false << "" << ""
                                             << "";
        QTest::addRow("term chosen") << "CC" << "50" << qint64(60) << "" << true << false
                                     << R"({"idforma":2,"valor":50.0,"idprazo":60})" << "#3b82f6" << "30/60 dias";
        // The term is picked although cash does not offer any. It must reach neither the wire form
        // nor the entry's term name.
        QTest::addRow("cash form offers no terms") << "DIN" << "5" << qint64(30) << "" << true << false
                                                        << R"({"idforma":1,"valor":5.0})" << "#10b981" << "";
        QTest::addRow("boleto default due date") << "BOL" << "20" << qint64(0) << "" << true << false
                                                 << R"({"idforma":5,"valor":20.0,"dtavnc":"2027-01-15"})"
                                                 << "#6366f1" << "";
        // Today is the earliest due date accepted, so the limit includes the day itself.
        QTest::addRow("boleto due today") << "BOL" << "20" << qint64(30) << "16/12/2026" << true << false
                                          << R"({"idforma":5,"valor":20.0,"idprazo":30,"dtavnc":"2026-12-16"})"
                                          << "#6366f1" << "30 dias";
        QTest::addRow("boleto due yesterday refused") << "BOL" << "20" << qint64(0) << "15/12/2026" << false
                                                      << true << "" << "" << "";
        // Two spaces rather than an empty text, because the test takes an empty text to mean that
        // the default date is left alone. The blanks are really typed, and leave no date.
        QTest::addRow("boleto without a date refused") << "BOL" << "20" << qint64(0) << "  " << false << true
                                                       << "" << "" << "";
        // An impossible date gets the same refusal and message as a past one.
        QTest::addRow("boleto with an impossible date refused") << "BOL" << "20" << qint64(0) << "31/02/2027"
                                                                << false << true << "" << "" << "";
    }
    void adicionar()
    {
        QFETCH(QString, abv);
        QFETCH(QString, texto);
        QFETCH(qint64, prazo);
        QFETCH(QString, vencimento);
        QFETCH(bool, adicionado);
        QFETCH(bool, mensagem);
        QFETCH(QString, wire);
        QFETCH(QString, cor);
        QFETCH(QString, nomeprazo);
        Fixture f(40);
        // Selecting must come before the other inputs, since it resets the amount and the term
        // and, for a boleto, the due date.
        f.vm.selecionarForma(f.indiceDe(abv));
        f.vm.setTextoValor(texto);
        if (prazo)
            f.vm.selecionarPrazo(prazo);
        if (!vencimento.isEmpty())
            f.vm.setVencimentoTexto(vencimento);
        QSignalSpy mensagens(&f.vm, &PaymentViewModel::mensagemBloqueante);

        QCOMPARE(f.vm.adicionar(), adicionado);
        QCOMPARE(f.store.pagamentos().size(), adicionado ? 1 : 0);
        QCOMPARE(mensagens.size(), mensagem ? 1 : 0);
        if (mensagem)
            QCOMPARE(mensagens.at(0).at(0).toString(), QStringLiteral("Data de vencimento não pode ser anterior a hoje."));
        if (!adicionado) {
            // The panel stays open with what was typed.
            QCOMPARE(f.vm.formaSelecionada(), f.indiceDe(abv));
            QCOMPARE(f.vm.textoValor(), texto);
            return;
        }
        const Pagamento& p = f.store.pagamentos().first();
        QCOMPARE(QString::fromStdString(p.toWire().dump()), wire);
        QCOMPARE(p.cor, cor);
        QCOMPARE(p.nomeprazoText(), nomeprazo);
        // The entry carries the form's own name from the list, along with its colour and the
        // term's name, so that it can be displayed.
        QCOMPARE(p.nomeforma, f.store.formasPgto().at(f.indiceDe(abv)).nome);
        // The panel closes and starts afresh.
        QCOMPARE(f.vm.formaSelecionada(), -1);
        QVERIFY(!f.vm.painelAberto());
        QVERIFY(f.vm.textoValor().isEmpty());
        QCOMPARE(f.vm.prazoSelecionado(), 0);
    }

    // An amount alone is not enough: with no form selected, adicionar() returns false and leaves
    // the store as it was.
    void adicionarSemFormaNadaFaz()
    {
        Fixture f(40);
        f.vm.setTextoValor(QStringLiteral("10"));
        QVERIFY(!f.vm.adicionar());
        QVERIFY(f.store.pagamentos().isEmpty());
    }

    void entradasParaExibir()
    {
        Fixture f(100);
        f.vm.selecionarForma(f.indiceDe("BOL"));
        f.vm.selecionarPrazo(30);
        f.vm.setTextoValor(QStringLiteral("60"));
        QVERIFY(f.vm.adicionar());
        // Nothing is typed for the second entry. Selecting cash fills in 100 - 60 = 40, and that
        // amount is what gets added.
        f.vm.selecionarForma(f.indiceDe("DIN"));
        QVERIFY(f.vm.adicionar());
        const QVariantList e = f.vm.entradas();
        QCOMPARE(e.size(), 2);
        const QVariantMap boleto = e.at(0).toMap();
        QCOMPARE(boleto.value("nomeforma").toString(), QStringLiteral("Boleto"));
        QCOMPARE(boleto.value("nomeprazo").toString(), QStringLiteral("30 dias"));
        // For display the date is written day first, while the entry sent to the server uses the
        // ISO order.
        QCOMPARE(boleto.value("vencimento").toString(), QStringLiteral("15/01/2027"));
        QCOMPARE(boleto.value("valor").toDouble(), 60.0);
        const QVariantMap dinheiro = e.at(1).toMap();
        QCOMPARE(dinheiro.value("valor").toDouble(), 40.0); // the remaining was filled in
        QCOMPARE(dinheiro.value("vencimento").toString(), QString());
        QCOMPARE(dinheiro.value("cor").toString(), QStringLiteral("#10b981"));
        QVERIFY(f.vm.coberto());

        QSignalSpy entradas(&f.vm, &PaymentViewModel::entradasChanged);
        // Entries are removed by position. Taking out the boleto leaves 40 of 100 paid, so the
        // sale is no longer covered.
        f.vm.remover(0);
        QCOMPARE(entradas.size(), 1);
        QCOMPARE(f.store.pagamentos().size(), 1);
        QCOMPARE(f.store.pagamentos().first().nomeforma, QStringLiteral("Dinheiro"));
        QVERIFY(!f.vm.coberto());
    }

    void botoesDeForma()
    {
        // Cash third: its caption is F3 by position; the tooltips follow locks, then captions, then names.
        QList<FormaPgto> formas = {forma(2, "Crédito", "CC"), forma(3, "Débito", "DEB"), forma(1, "Dinheiro", "DIN"),
                                   forma(4, "Carteira", "CAR"), forma(5, "Boleto", "BOLETO"), forma(6, "PIX", "PIX"),
                                   forma(7, "Cheque", "CHQ")};
        Fixture f(30, formas);
        // The first flag locks the carteira and the second the boleto, as the checks below show.
        // The abbreviations CAR and BOLETO used here must be recognised by the locks, as well as
        // the CART and BOL of other tests.
        f.store.setCliente(std::nullopt, true, false);
        const QVariantList b = f.vm.formas();
        QCOMPARE(b.size(), 7);
        // Captions go by position and stop at the sixth button. The seventh has none, so its
        // tooltip falls back to the form's name.
        const QStringList atalhos = {"F1", "F2", "F3", "F4", "F5", "F6", ""};
        const QStringList dicas = {"Atalho: F1", "Atalho: F2", "Atalho: F3", "Não autorizado para este cliente",
                                   "Atalho: F5", "Atalho: F6", "Cheque"};
        for (int i = 0; i < b.size(); ++i) {
            const QVariantMap m = b.at(i).toMap();
            QCOMPARE(m.value("atalho").toString(), atalhos.at(i));
            QCOMPARE(m.value("dica").toString(), dicas.at(i));
            QCOMPARE(m.value("bloqueada").toBool(), i == 3);
        }
        // A form without a colour of its own is given this one.
        QCOMPARE(b.at(6).toMap().value("cor").toString(), QStringLiteral("#6366f1"));

        // Touching a locked form does nothing.
        f.vm.selecionarForma(3);
        QCOMPARE(f.vm.formaSelecionada(), -1);
        f.vm.selecionarForma(4);
        QCOMPARE(f.vm.formas().at(4).toMap().value("selecionada").toBool(), true);

        // A new customer changes the locks at once; an entry already made stays.
        f.vm.setTextoValor(QStringLiteral("5"));
        QVERIFY(f.vm.adicionar());
        QSignalSpy formasMudaram(&f.vm, &PaymentViewModel::formasChanged);
        f.store.setCliente(std::nullopt, false, true);
        // At least one signal is asked for, not exactly one, because a change of customer may
        // announce the list more than once.
        QVERIFY(formasMudaram.size() >= 1);
        QCOMPARE(f.vm.formas().at(3).toMap().value("bloqueada").toBool(), false);
        QCOMPARE(f.vm.formas().at(4).toMap().value("bloqueada").toBool(), true);
        // The entry kept is a boleto, the very form that has just been locked: locks govern new
        // selections and additions, not entries already made.
        QCOMPARE(f.store.pagamentos().size(), 1);
    }

    // The lock arrives between the selection and the addition, so checking it only when a form is
    // touched would let the entry through. adicionar() has to check it again.
    void formaTravadaDepoisDeSelecionadaNaoAdiciona()
    {
        Fixture f(30);
        f.vm.selecionarForma(f.indiceDe("CART"));
        f.store.setCliente(std::nullopt, true, false);
        f.vm.setTextoValor(QStringLiteral("10"));
        QVERIFY(!f.vm.adicionar());
        QVERIFY(f.store.pagamentos().isEmpty());
    }

    void teclas_data()
    {
        QTest::addColumn<QStringList>("abvs");
        QTest::addColumn<bool>("trvcarteira");
        QTest::addColumn<int>("tecla");
        QTest::addColumn<bool>("consumida");
        QTest::addColumn<int>("selecionada");
        // Cash is placed third on purpose, so that finding a form by abbreviation and finding it
        // by button position give different answers.
        const QStringList caixaTerceiro = {"CC", "DEB", "DIN", "CART", "BOL", "PIX"};
        QTest::addRow("F1 finds cash third") << caixaTerceiro << false << int(Qt::Key_F1) << true << 2;
        QTest::addRow("F3 finds debit, not the third button") << caixaTerceiro << false << int(Qt::Key_F3) << true
                                                             << 1;
        QTest::addRow("F2 credit") << caixaTerceiro << false << int(Qt::Key_F2) << true << 0;
        QTest::addRow("F5 boleto") << caixaTerceiro << false << int(Qt::Key_F5) << true << 4;
        QTest::addRow("F6 pix") << caixaTerceiro << false << int(Qt::Key_F6) << true << 5;
        // A locked form still uses up its key, so the key does nothing else in the window. When
        // the list has no form for the key, as in the next row, the key is left alone.
        QTest::addRow("F4 locked carteira consumed, nothing selected") << caixaTerceiro << true << int(Qt::Key_F4)
                                                                      << true << -1;
        QTest::addRow("F6 without pix left alone") << QStringList{"DIN", "CC"} << false << int(Qt::Key_F6) << false
                                                   << -1;
        QTest::addRow("F7 left alone") << caixaTerceiro << false << int(Qt::Key_F7) << false << -1;
        QTest::addRow("a letter left alone") << caixaTerceiro << false << int(Qt::Key_A) << false << -1;
        // Abbreviations match without regard to case, and one that belongs to no key is passed
        // over.
        QTest::addRow("lower-case abbreviation") << QStringList{"x", "pix"} << false << int(Qt::Key_F6) << true << 1;
    }
    void teclas()
    {
        QFETCH(QStringList, abvs);
        QFETCH(bool, trvcarteira);
        QFETCH(int, tecla);
        QFETCH(bool, consumida);
        QFETCH(int, selecionada);
        QList<FormaPgto> formas;
        for (int i = 0; i < abvs.size(); ++i)
            formas.append(forma(i + 1, abvs.at(i), abvs.at(i)));
        Fixture f(30, formas);
        f.store.setCliente(std::nullopt, trvcarteira, false);

        // Delivered as a key press to the window the screen lives in, whatever has the focus there.
        QObject janela;
        f.vm.setJanela(&janela);
        QKeyEvent evento(QEvent::KeyPress, tecla, Qt::NoModifier);
        const bool entregue = QCoreApplication::sendEvent(&janela, &evento);
        Q_UNUSED(entregue);
        // The key has already been delivered once through the window, so this is a second press.
        // Repeating it must give the same selection, which is why the position is checked only
        // afterwards.
        QCOMPARE(f.vm.teclaPressionada(tecla), consumida); // the same rule, asked directly
        QCOMPARE(f.vm.formaSelecionada(), selecionada);
        if (selecionada >= 0)
            QCOMPARE(f.vm.textoValor(), QStringLiteral("30,00"));
    }

    void filtroDeTeclasConsome()
    {
        Fixture f(30);
        QObject janela;
        f.vm.setJanela(&janela);
        // Counts the key presses that get as far as the object's own event(). One consumed on the
        // way by the view-model does not arrive, so the count tells consumed keys from those let
        // through.
        struct Receptor : QObject {
            int teclas = 0;
            bool event(QEvent* e) override
            {
                if (e->type() == QEvent::KeyPress)
                    ++teclas;
                return QObject::event(e);
            }
        };
        Receptor receptor;
        // Replaces the window set just before, so the view-model must now follow the keys of the
        // new one.
        f.vm.setJanela(&receptor);
        QKeyEvent f6(QEvent::KeyPress, Qt::Key_F6, Qt::NoModifier);
        QCoreApplication::sendEvent(&receptor, &f6);
        QCOMPARE(receptor.teclas, 0); // consumed by the screen
        QCOMPARE(f.vm.formaSelecionada(), f.indiceDe("PIX"));
        QKeyEvent f8(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier);
        QCoreApplication::sendEvent(&receptor, &f8);
        QCOMPARE(receptor.teclas, 1); // left alone
        // Once the screen is gone, the window gets its keys back.
        f.vm.setJanela(nullptr);
        // The same F6 that was consumed earlier now arrives and raises the count from 1 to 2,
        // which shows that the view-model has let go of the window.
        QCoreApplication::sendEvent(&receptor, &f6);
        QCOMPARE(receptor.teclas, 2);
    }

    void totaisSeguemAVenda()
    {
        Fixture f(30);
        f.store.addPagamento(pagamento(1, 30));
        QVERIFY(f.vm.coberto());
        QSignalSpy totais(&f.vm, &PaymentViewModel::totaisChanged);
        f.store.setVenda(venda(45.5)); // an item added from the catalogue
        QVERIFY(totais.size() >= 1);
        QVERIFY(!f.vm.coberto());
        // The entry of 30 stays while the sale grows to 45.5, so 45.5 - 30 = 15.5 is owed again.
        QCOMPARE(f.vm.restante(), 15.5);
        QCOMPARE(f.vm.totalVenda(), 45.5);
    }

    void finalizarSoQuandoCoberto_data()
    {
        QTest::addColumn<double>("pago");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("pedido");
        QTest::addRow("covered") << 30.0 << false << true;
        QTest::addRow("not covered") << 20.0 << false << false;
        // While a finalisation is running, a second request is dropped even though the sale is
        // covered, so a repeated touch does not ask twice.
        QTest::addRow("already finalising") << 30.0 << true << false;
    }
    void finalizarSoQuandoCoberto()
    {
        QFETCH(double, pago);
        QFETCH(bool, loading);
        QFETCH(bool, pedido);
        Fixture f(30);
        f.store.addPagamento(pagamento(1, pago));
        f.vm.setLoading(loading);
        QSignalSpy confirmar(&f.vm, &PaymentViewModel::confirmar);
        QSignalSpy voltar(&f.vm, &PaymentViewModel::voltarSolicitado);
        f.vm.finalizar();
        QCOMPARE(confirmar.size(), pedido ? 1 : 0);
        // Going back is expected in every row, so it depends neither on the sale being covered nor
        // on the loading state.
        f.vm.voltar();
        QCOMPARE(voltar.size(), 1);
    }

    void novaListaDeFormasLimpaSelecao()
    {
        Fixture f(30);
        f.vm.selecionarForma(1);
        // The new list has a single form, so the old position 1 would point past its end.
        // Replacing the list must therefore reset the selection to -1, and adicionar() then
        // refuses.
        f.store.setFormasPgto({forma(9, "Vale", "VALE")});
        QCOMPARE(f.vm.formaSelecionada(), -1);
        QVERIFY(!f.vm.adicionar());
    }
};

// A core application is enough here: no window is opened, and the key events are built by hand and
// sent to plain objects.
QTEST_GUILESS_MAIN(TestPaymentViewModel)
#include "tst_paymentviewmodel.moc"
