// Order tickets: exact bytes on 80 and 58 mm paper, the production printers' stored set-up (a damaged text
// is reported, never replaced), and sending a slip's owed lines: one ticket per printer, a failing queue
// keeps its items owed and names the printer, nothing is printed twice, the last sending printed again.
#include "printing/HtmlPrinter.h"
#include "printing/OrderTickets.h"

#include "FakeHost.h"
#include "Hex.h"
#include "SaleFixtures.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tarvio::printing;
using tarvio::client::HostError;
using tarvio::client::OrderJournal;
using tarvio::client::TerminalRecord;
using json = tarvio::client::json;

namespace {

using fixtures::kAgora;

// One short item that fits on a line, and one long name with accents that must wrap and be
// converted to the printer's code page. The flag is the one difference between an order and a
// cancellation.
Pedido pedidoExemplo(bool cancelado)
{
    Pedido p;
    p.impressora = QStringLiteral("Cozinha");
    p.rotulo = QStringLiteral("Mesa 3");
    p.codvnd = 42;
    p.quando = kAgora;
    p.operador = QStringLiteral("Ana");
    p.cancelado = cancelado;
    p.itens = {{2, QStringLiteral("X-Burger")}, {1, QStringLiteral("Porção de batata frita grande")}};
    return p;
}

// Bar: group 1; kitchen: group 2; group 3 prints nowhere.
ProducaoConfig producao()
{
    ProducaoConfig c;
    // The order of this list is the order in which the tickets are sent, so the tests expect the
    // bar's job first.
    c.impressoras = {{QStringLiteral("Bar"), QStringLiteral("fila-bar"), QStringLiteral("58mm"), {1}},
                     {QStringLiteral("Cozinha"), QStringLiteral("fila-cozinha"), QStringLiteral("80mm"), {2, 4}}};
    return c;
}

// Product code to group code. 301 belongs to group 3, which neither printer serves, so it covers
// items that are not meant for a production printer.
const QHash<qint64, qint64> kGrupos{{101, 1}, {201, 2}, {301, 3}};

ThermalConfig termica()
{
    ThermalConfig t;
    t.setModel(QStringLiteral("generic"));
    return t;
}

} // namespace

class TestOrderTickets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bytes_data()
    {
        QTest::addColumn<QString>("largura");
        QTest::addColumn<bool>("cancelado");
        QTest::addColumn<bool>("reimpressao");
        QTest::addColumn<QString>("esperado");
        // Item lines are printed at double width, so 80 mm paper holds 48 / 2 = 24 characters. "1
        // x Porção de batata" is 20; adding " frita" would make 26, so the line breaks before that
        // word. The quantity stands on the first line and the rest follows without indent.
        QTest::addRow("80mm order") << "80mm" << false << false
            << "1B 40 1B 74 02 1B 61 01 1D 21 11 1B 45 01 'PEDIDO' 0A 1D 21 00 1B 45 00 "
               "1B 45 01 'Cozinha' 0A 1B 45 00 1B 61 00 48*3D 0A "
               "'Ficha: Mesa 3' 0A 'Venda: #000042' 0A '05/03/2025, 14:07:09' 0A 'Oper.: Ana' 0A 48*2D 0A "
               "1D 21 11 '2 x X-Burger' 0A '1 x Por' 87 C6 'o de batata' 0A 'frita grande' 0A 1D 21 00 "
               "48*3D 0A 1B 64 02 1D 56 00";
        // Double width leaves 32 / 2 = 16 characters. "1 x Porção de" is 13 and " batata" would
        // make 20, so it breaks there; "batata frita" is 12 and " grande" would make 19, so the
        // name takes three lines.
        QTest::addRow("58mm order") << "58mm" << false << false
            << "1B 40 1B 74 02 1B 61 01 1D 21 11 1B 45 01 'PEDIDO' 0A 1D 21 00 1B 45 00 "
               "1B 45 01 'Cozinha' 0A 1B 45 00 1B 61 00 32*3D 0A "
               "'Ficha: Mesa 3' 0A 'Venda: #000042' 0A '05/03/2025, 14:07:09' 0A 'Oper.: Ana' 0A 32*2D 0A "
               "1D 21 11 '2 x X-Burger' 0A '1 x Por' 87 C6 'o de' 0A 'batata frita' 0A 'grande' 0A 1D 21 00 "
               "32*3D 0A 1B 64 02 1D 56 00";
        // Two things change against the plain 58 mm order: the title word, and the bold reprint
        // line with its date between the title and the printer's name. The quantities stay
        // positive; the title alone says that they are taken off.
        QTest::addRow("58mm cancellation printed again") << "58mm" << true << true
            << "1B 40 1B 74 02 1B 61 01 1D 21 11 1B 45 01 'CANCELADO' 0A 1D 21 00 1B 45 00 "
               "1B 45 01 'REIMPRESS' C7 'O 05/03/2025 14:07:09' 0A 1B 45 00 "
               "1B 45 01 'Cozinha' 0A 1B 45 00 1B 61 00 32*3D 0A "
               "'Ficha: Mesa 3' 0A 'Venda: #000042' 0A '05/03/2025, 14:07:09' 0A 'Oper.: Ana' 0A 32*2D 0A "
               "1D 21 11 '2 x X-Burger' 0A '1 x Por' 87 C6 'o de' 0A 'batata frita' 0A 'grande' 0A 1D 21 00 "
               "32*3D 0A 1B 64 02 1D 56 00";
    }
    void bytes()
    {
        QFETCH(QString, largura);
        QFETCH(bool, cancelado);
        QFETCH(bool, reimpressao);
        QFETCH(QString, esperado);
        const Pedido p = pedidoExemplo(cancelado);
        // An empty text means no reprint line, which is what the first two rows expect.
        const auto b = pedidoEscPos(p, largura, termica(), reimpressao ? textoReimpressao(kAgora) : QString());
        QCOMPARE(hex::toQ(b).toHex(' '), hex::bytesOf(esperado).toHex(' '));
        // What the journal keeps of a ticket gives the same ticket back.
        QCOMPARE(Pedido::fromJsonText(p.toJsonText()), std::optional<Pedido>(p));
    }

    // Keeps two results apart: a set-up that reads well but is switched off, and a text that can't
    // be read at all. The first yields a configuration, the second none.
    void storedSetup_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("lido");
        QTest::addColumn<bool>("ativa");
        // An empty text is a normal state, production printing never set up, and so gives no
        // error.
        QTest::addRow("absent: off") << "" << true << false;
        QTest::addRow("no printers: off") << R"({"impressoras":[],"enviarAoSair":true})" << true << false;
        // Active takes more than a printer in the list: at least one group must lead to it, or no
        // item could reach it.
        QTest::addRow("a printer without groups: off")
            << R"({"impressoras":[{"nome":"Bar","fila":"b","largura":"80mm","grupos":[]}]})" << true << false;
        QTest::addRow("one printer with a group")
            << R"({"impressoras":[{"nome":"Bar","fila":"b","largura":"58mm","grupos":[3]}]})" << true << true;
        QTest::addRow("not JSON") << "{impressoras" << false << false;
        QTest::addRow("not an object") << "[1]" << false << false;
        QTest::addRow("printers not a list") << R"({"impressoras":{}})" << false << false;
        // The queue is required when reading: an entry that has just a name makes the whole text
        // count as damaged instead of being dropped.
        QTest::addRow("printer without a queue") << R"({"impressoras":[{"nome":"Bar"}]})" << false << false;
        QTest::addRow("group not a number")
            << R"({"impressoras":[{"nome":"Bar","fila":"b","grupos":["x"]}]})" << false << false;
    }
    void storedSetup()
    {
        QFETCH(QString, texto);
        QFETCH(bool, lido);
        QFETCH(bool, ativa);
        QString erro;
        const auto c = ProducaoConfig::fromJsonText(texto, &erro);
        QCOMPARE(c.has_value(), lido);
        // A damaged text must give no configuration and a message that says so. The rest of the
        // message is left open, so the test pins just its opening words.
        if (!lido) {
            QVERIFY2(erro.startsWith(QStringLiteral("A configuração das impressoras de produção está danificada")),
                     qPrintable(erro));
            return;
        }
        QVERIFY(erro.isEmpty());
        QCOMPARE(c->ativa(), ativa);
        // Saved and read again, the same set-up.
        QCOMPARE(ProducaoConfig::fromJsonText(c->toJsonText(), &erro), c);
    }

    // The first printer is fixed as "Cozinha" on queue q1 with group 1; the rows vary the second
    // one. Each faulty row breaks a single rule, so the message shows which check answered.
    void validation_data()
    {
        QTest::addColumn<QString>("nome2");
        QTest::addColumn<QString>("fila2");
        QTest::addColumn<QString>("largura2");
        QTest::addColumn<qint64>("grupo2");
        QTest::addColumn<QString>("erro");
        QTest::addRow("sound") << "Bar" << "q2" << "58mm" << qint64(2) << "";
        // A name made of blanks counts as no name.
        QTest::addRow("no name") << " " << "q2" << "58mm" << qint64(2) << "Informe o nome de cada impressora de produção.";
        // Names are compared without regard to case: "cozinha" clashes with "Cozinha", and the
        // message quotes the second spelling.
        QTest::addRow("same name") << "cozinha" << "q2" << "58mm" << qint64(2)
                                   << "Há duas impressoras de produção chamadas \"cozinha\".";
        QTest::addRow("no queue") << "Bar" << "" << "58mm" << qint64(2) << "Informe a fila de impressão de \"Bar\".";
        QTest::addRow("odd paper") << "Bar" << "q2" << "76mm" << qint64(2)
                                   << "Largura do papel inválida em \"Bar\" (80 mm ou 58 mm).";
        // The message names both printers, the earlier one first. Without this rule it would not
        // be clear on which queue the items of group 1 belong.
        QTest::addRow("group on two printers") << "Bar" << "q2" << "80mm" << qint64(1)
            << "O grupo 1 está em \"Cozinha\" e em \"Bar\"; cada grupo vai a uma impressora só.";
    }
    void validation()
    {
        QFETCH(QString, nome2);
        QFETCH(QString, fila2);
        QFETCH(QString, largura2);
        QFETCH(qint64, grupo2);
        QFETCH(QString, erro);
        ProducaoConfig c;
        c.impressoras = {{QStringLiteral("Cozinha"), QStringLiteral("q1"), QStringLiteral("80mm"), {1}},
                         {nome2, fila2, largura2, {grupo2}}};
        QCOMPARE(c.validar(), erro);
    }

    // Items of two groups: one ticket on each printer's queue; a group printing nowhere prints nothing;
    // a second send prints nothing; a reduction prints a "CANCELADO" ticket for the difference only.
    void oneTicketPerPrinterNeverTwice()
    {
        QTemporaryDir dir;
        TerminalRecord reg(dir.filePath(QStringLiteral("t.sqlite")));
        OrderJournal diario(reg);
        // The arguments are the slip, the line on it, the product, its name and the change in
        // quantity.
        diario.registrar(42, 1, 101, QStringLiteral("Chopp"), 2);
        diario.registrar(42, 2, 201, QStringLiteral("Picanha"), 1);
        diario.registrar(42, 3, 301, QStringLiteral("Bala"), 5);
        FakeHost host;
        // enviarPedido is a coroutine; waitFor keeps the event loop running until it is done, so
        // the recorded host calls are complete when the checks start.
        auto r = QCoro::waitFor(enviarPedido(host, diario, producao(), termica(), 42, QStringLiteral("Mesa 3"),
                                             QStringLiteral("Ana"), kAgora, kGrupos));
        QVERIFY(r.ok());
        QCOMPARE(r.impressos, 2);
        QCOMPARE(host.calls.size(), 2);
        QCOMPARE(host.calls.at(0).command, QStringLiteral("print_raw"));
        QCOMPARE(host.calls.at(0).args.at("printerName"), "fila-bar");
        // The literal is split on purpose: a hex escape takes in as many hex digits as follow, so
        // "\x11" joined to "2 x" would be read as one longer escape.
        QVERIFY(jobBytes(host.calls.at(0)).contains("\x1D\x21\x11" "2 x Chopp\n"));
        QVERIFY(!jobBytes(host.calls.at(0)).contains("Picanha"));
        QCOMPARE(host.calls.at(1).args.at("printerName"), "fila-cozinha");
        QVERIFY(jobBytes(host.calls.at(1)).contains("1 x Picanha\n"));
        for (const auto& c : host.calls)
            QVERIFY(!jobBytes(c).contains("Bala"));
        // The item of group 3 was not printed, yet it is no longer owed either. Otherwise it would
        // stay pending for good and a later sending could never report that nothing is left.
        QVERIFY(diario.pendentes(42).isEmpty());

        r = QCoro::waitFor(enviarPedido(host, diario, producao(), termica(), 42, QStringLiteral("Mesa 3"),
                                        QStringLiteral("Ana"), kAgora, kGrupos));
        // With nothing owed the result says so explicitly, and the call count stays at 2 because
        // the host is not asked again.
        QVERIFY(r.nadaPendente);
        QCOMPARE(host.calls.size(), 2);

        // Two were announced and one is taken back, so -1 is owed. The ticket shows that as "1 x"
        // under the title "CANCELADO", without a minus sign.
        diario.registrar(42, 1, 101, QStringLiteral("Chopp"), -1);
        r = QCoro::waitFor(enviarPedido(host, diario, producao(), termica(), 42, QStringLiteral("Mesa 3"),
                                        QStringLiteral("Ana"), kAgora, kGrupos));
        QCOMPARE(r.impressos, 1);
        QCOMPARE(host.calls.size(), 3);
        QCOMPARE(host.calls.at(2).args.at("printerName"), "fila-bar");
        const QByteArray cancelado = jobBytes(host.calls.at(2));
        QVERIFY(cancelado.contains("CANCELADO"));
        QVERIFY(cancelado.contains("1 x Chopp\n"));
        QVERIFY(!cancelado.contains("Picanha"));
    }

    // A failing queue: its items stay owed and the text names the printer; the other printer's items
    // count as announced, so the retry prints only the failed printer's ticket.
    void failingQueueKeepsItsItemsOwed()
    {
        QTemporaryDir dir;
        TerminalRecord reg(dir.filePath(QStringLiteral("t.sqlite")));
        OrderJournal diario(reg);
        diario.registrar(42, 1, 101, QStringLiteral("Chopp"), 2);
        diario.registrar(42, 2, 201, QStringLiteral("Picanha"), 1);
        FakeHost host;
        bool cozinhaSemPapel = true;
        // The flag is captured by reference, so clearing it later repairs the kitchen queue
        // without replacing the answer. The exception takes the place of a print command that
        // failed.
        host.answer = [&](int, const FakeHost::Call& c) -> json {
            if (cozinhaSemPapel && c.args.at("printerName") == "fila-cozinha")
                throw HostError(QStringLiteral("Falha ao enviar para impressora 'fila-cozinha': sem papel"));
            return true;
        };
        auto r = QCoro::waitFor(enviarPedido(host, diario, producao(), termica(), 42, QStringLiteral("Mesa 3"),
                                             QStringLiteral("Ana"), kAgora, kGrupos));
        QCOMPARE(r.impressos, 1);
        // The text has two parts: what it means for the operator, with the printer's name and the
        // note that its items are still pending, and then the host's own message unchanged.
        QCOMPARE(r.falhas,
                 QStringList{QStringLiteral("O pedido não foi impresso em \"Cozinha\"; os itens continuam pendentes. "
                                            "Falha ao enviar para impressora 'fila-cozinha': sem papel")});
        QCOMPARE(diario.pendentes(42).size(), 1);
        QCOMPARE(diario.pendentes(42).at(0).coditm, 2);

        cozinhaSemPapel = false;
        // Emptied so that the count below covers the retry alone; a second ticket at the bar would
        // make it 2.
        host.calls.clear();
        r = QCoro::waitFor(enviarPedido(host, diario, producao(), termica(), 42, QStringLiteral("Mesa 3"),
                                        QStringLiteral("Ana"), kAgora, kGrupos));
        QVERIFY(r.ok());
        QCOMPARE(host.calls.size(), 1);
        QCOMPARE(host.calls.at(0).args.at("printerName"), "fila-cozinha");
        QVERIFY(diario.pendentes(42).isEmpty());
    }

    // The last sending printed again, marked, on the same queues; nothing printed yet: nothing to do.
    void reprintLast()
    {
        QTemporaryDir dir;
        TerminalRecord reg(dir.filePath(QStringLiteral("t.sqlite")));
        OrderJournal diario(reg);
        FakeHost host;
        // An empty journal is no error here: the result says that nothing is pending, and the host
        // is not called.
        auto r = QCoro::waitFor(reimprimirUltimoPedido(host, diario, termica(), 42, kAgora));
        QVERIFY(r.nadaPendente);
        QVERIFY(host.calls.isEmpty());

        diario.registrar(42, 1, 101, QStringLiteral("Chopp"), 2);
        diario.registrar(42, 2, 201, QStringLiteral("Picanha"), 1);
        QCoro::waitFor(enviarPedido(host, diario, producao(), termica(), 42, QStringLiteral("Mesa 3"),
                                    QStringLiteral("Ana"), kAgora, kGrupos));
        const QDateTime depois = kAgora.addSecs(600);
        // The call gets neither the printers' set-up nor the product groups, so the queues and the
        // contents must come from what the journal kept of the last sending.
        r = QCoro::waitFor(reimprimirUltimoPedido(host, diario, termica(), 42, depois));
        QCOMPARE(r.impressos, 2);
        QCOMPARE(host.calls.size(), 4);
        // Calls 2 and 3 are the reprints of calls 0 and 1, in the same order and on the same
        // queues.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(host.calls.at(2 + i).args.at("printerName"), host.calls.at(i).args.at("printerName"));
            QByteArray esperado = jobBytes(host.calls.at(i));
            // The mark carries the time of the reprint, 14:07:09 plus 600 seconds = 14:17:09,
            // while the ticket's own date line keeps the original time.
            const QByteArray marca = hex::bytesOf("1B 45 01 'REIMPRESS' C7 'O 05/03/2025 14:17:09' 0A 1B 45 00");
            // Builds the expected job from the original one. The search for bold-on starts at
            // "PEDIDO", past the one that opens the title, so it finds the one before the
            // printer's name, and the mark goes in front of it. Apart from that insertion the
            // reprint must equal the first ticket.
            esperado.insert(esperado.indexOf("\x1B\x45\x01", esperado.indexOf("PEDIDO")), marca);
            QCOMPARE(jobBytes(host.calls.at(2 + i)).toHex(' '), esperado.toHex(' '));
        }
        // Printing again leaves the journal's balance alone: the items stay settled, so a
        // following sending would not announce them a second time.
        QVERIFY(diario.pendentes(42).isEmpty());
    }
};

QTEST_MAIN(TestOrderTickets)
#include "tst_ordertickets.moc"
