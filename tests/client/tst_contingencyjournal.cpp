// The contingency journal: sales written whole and numbered, read back after a reopen or a kill, bad
// sales refused without a trace, and what each journalled state asks the sender to do next.
#include "client/ContingencyJournal.h"

#include <QTemporaryDir>
#include <QTest>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tarvio::client;

// Exercises the journal through real SQLite files in temporary directories and the pure decision
// function proximaAcao through hand-built records. Tests that touch the disk open a
// TerminalRecord, put a ContingencyJournal on top of it and register variations of one valid
// sample sale. Persistence is checked by opening the same file again, once after a normal close
// and once after a child process is killed. The last part drives a sale through the sender's calls
// and asks proximaAcao after key changes, tying the stored state to the decision table.
Q_DECLARE_METATYPE(tarvio::client::VendaContingencia)
Q_DECLARE_METATYPE(tarvio::client::NovaVendaContingencia)
Q_DECLARE_METATYPE(tarvio::client::ProximaAcao)

namespace {

// Quantities are in thousandths and prices in centavos, so 2000 at 1890 is two units at 18,90 and
// 1250 at 4990 is 1,25 kg at 49,90. The second line falls on half a centavo on purpose, which
// makes the total depend on rounding up. The payments match that rounded total exactly, so taking
// one centavo off either makes the sale invalid.
NovaVendaContingencia vendaDeExemplo()
{
    NovaVendaContingencia n;
    n.codcx = 1;
    n.codctrlcx = 7;
    n.codcli = 1;
    n.codfun = 3;
    n.codlcstq = 2;
    n.itens = {{101, QStringLiteral("Café 500 g"), 2000, 1890}, {205, QStringLiteral("Queijo (kg)"), 1250, 4990}};
    // 37,80 + 62,375 → 62,38: 100,18 in all
    n.pagamentos = {{1, QStringLiteral("Dinheiro"), 5000, std::nullopt, std::nullopt},
                    {3, QStringLiteral("Cartão de Débito"), 5018, std::nullopt, std::nullopt}};
    return n;
}

// Adds the rows of all three sale tables, so a stray line or payment left without its sale is
// noticed too. The sample sale would count 1 + 2 + 2 = 5. A query that yields no row gives -1,
// which can't pass for an empty journal.
int contarVendas(TerminalRecord& r)
{
    auto c = r.consulta("SELECT (SELECT count(*) FROM contingencia_venda) + (SELECT count(*) FROM contingencia_item) "
                        "+ (SELECT count(*) FROM contingencia_pgto)");
    return c.proxima() ? int(c.inteiro(0)) : -1;
}

} // namespace

// Qt Test runs each private slot as a test, except those ending in _data, which supply the rows
// for the slot of the same name. No journal is shared between tests or rows, so numbering starts
// afresh in each.
class ContingencyJournalTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesNumbersAndReadsBackAfterReopen()
    {
        QTemporaryDir dir;
        const QString arquivo = dir.filePath(QStringLiteral("terminal.sqlite"));
        qint64 primeira = 0;
        {
            // The inner block destroys the journal and then the record before the file is opened
            // again, so what follows can only come from disk.
            TerminalRecord r(arquivo);
            ContingencyJournal j(r);
            QCOMPARE(j.terminal(), 1);
            // Must come before registrar, because the terminal becomes part of the number: codcx
            // 1, terminal 4, first in sequence gives C01-04-0001.
            j.definirTerminal(4);
            const auto v = j.registrar(vendaDeExemplo());
            primeira = v.id;
            QCOMPARE(v.numero, QStringLiteral("C01-04-0001"));
            QCOMPARE(v.totalCentavos, 10018);
            QCOMPARE(v.estado, EstadoContingencia::aguardando);
            QVERIFY(v.observacao.startsWith(QStringLiteral("Contingência C01-04-0001 (terminal ")));
        }
        TerminalRecord r(arquivo);
        ContingencyJournal j(r);
        QCOMPARE(j.terminal(), 4);
        const auto v = j.venda(primeira);
        // Stops the test here when the sale is missing; the lines below dereference the optional.
        QVERIFY(v);
        const NovaVendaContingencia n = vendaDeExemplo();
        QCOMPARE(v->itens, n.itens);
        QCOMPARE(v->pagamentos, n.pagamentos);
        QCOMPARE(v->codctrlcx, 7);
        QCOMPARE(v->codfun, 3);
        QCOMPARE(v->codlcstq, 2);
        QCOMPARE(j.porNumero(QStringLiteral("C01-04-0001"))->id, primeira);
        // The mark in the observation belongs to this record and stays.
        auto outra = n;
        outra.codcx = 12;
        // A different codcx changes the prefix but doesn't restart the sequence: the counter goes
        // from 1 to 2 across C01 and C12.
        const auto segunda = j.registrar(outra);
        QCOMPARE(segunda.numero, QStringLiteral("C12-04-0002"));
        // Section 2 onwards skips the first two words, "Contingência" and the number, which
        // differs between the sales. What remains, from "(terminal" on, has to be the same before
        // and after the reopen.
        QCOMPARE(segunda.observacao.section(u' ', 2), v->observacao.section(u' ', 2));
        // Order matters here: the sale registered first is sent first. The outer parentheses keep
        // the comma inside the braces from splitting the macro's arguments.
        QCOMPARE(j.aEnviar(), (QList<qint64>{primeira, segunda.id}));
        QCOMPARE(j.quantidadeAEnviar(), 2);
    }

    void refusesSalesThatCannotBeSentAsCharged_data()
    {
        // Columns of the project's own types work because of the metatype declarations at the top.
        QTest::addColumn<NovaVendaContingencia>("nova");
        QTest::addColumn<QString>("trecho");
        // Each variant starts from a fresh valid sale and breaks one thing, so the expected
        // message fragment shows which rule refused it.
        auto semItens = vendaDeExemplo();
        semItens.itens.clear();
        auto semPgto = vendaDeExemplo();
        semPgto.pagamentos.clear();
        auto qtdeZero = vendaDeExemplo();
        qtdeZero.itens[1].qtdeMilesimos = 0;
        auto precoZero = vendaDeExemplo();
        precoZero.itens[0].vlrunitCentavos = 0;
        // 5000 + 5017 = 10017 against a total of 10018.
        auto pagoMenos = vendaDeExemplo();
        pagoMenos.pagamentos[1].valorCentavos = 5017;
        auto semCaixa = vendaDeExemplo();
        semCaixa.codctrlcx = 0;
        // The other two payments still cover the total, so the refusal has to come from the zero
        // payment itself.
        auto pgtoZero = vendaDeExemplo();
        pgtoZero.pagamentos.append({6, QStringLiteral("PIX"), 0, std::nullopt, std::nullopt});
        QTest::addRow("no lines") << semItens << QStringLiteral("sem itens");
        QTest::addRow("no payment") << semPgto << QStringLiteral("sem pagamento");
        QTest::addRow("zero quantity") << qtdeZero << QStringLiteral("Item inválido");
        QTest::addRow("line given away") << precoZero << QStringLiteral("Item sem preço");
        QTest::addRow("paid one centavo short") << pagoMenos << QStringLiteral("não cobrem o total");
        QTest::addRow("no open period") << semCaixa << QStringLiteral("sem caixa aberto");
        QTest::addRow("payment of nothing") << pgtoZero << QStringLiteral("Pagamento inválido");
    }
    void refusesSalesThatCannotBeSentAsCharged()
    {
        QFETCH(NovaVendaContingencia, nova);
        QFETCH(QString, trecho);
        QTemporaryDir dir;
        TerminalRecord r(dir.filePath(QStringLiteral("t.sqlite")));
        ContingencyJournal j(r);
        try {
            j.registrar(nova);
            QFAIL("an unsendable sale was journalled");
        } catch (const TerminalRecordError& e) {
            // The text is decoded as UTF-8 because the fragments carry accents. On a mismatch the
            // whole message is printed.
            QVERIFY2(QString::fromUtf8(e.what()).contains(trecho), e.what());
        }
        // Has to run before the valid sale below, which adds rows of its own.
        QCOMPARE(contarVendas(r), 0);
        // The number was not used up.
        QCOMPARE(j.registrar(vendaDeExemplo()).numero, QStringLiteral("C01-01-0001"));
    }

    // A terminal killed with SIGKILL: what was confirmed stays (with the step that was going out), what
    // was half written is gone, and numbering goes on without a gap or a repeat.
    void survivesAKillBetweenSteps()
    {
        QTemporaryDir dir;
        const QString arquivo = dir.filePath(QStringLiteral("terminal.sqlite"));
        int canal[2];
        QCOMPARE(pipe(canal), 0);
        // The database is opened only after the fork, separately in each process, since an SQLite
        // connection must not be carried across one.
        const pid_t filho = fork();
        QVERIFY(filho >= 0);
        if (filho == 0) {
            close(canal[0]);
            TerminalRecord r(arquivo);
            ContingencyJournal j(r);
            const auto v = j.registrar(vendaDeExemplo());
            // Committed before the transaction below begins, so the uncertain step and the list
            // 40, 41 must outlive the kill.
            j.marcarEnvio(v.id, PassoContingencia::abrir, {40, 41});
            // Half of a second sale, never confirmed.
            TerminalRecord::Transacao t(r);
            // The counter and the row are changed together in one open transaction. If the counter
            // leaked, the next number would be 0003; if the row leaked, the parent would find two
            // sales.
            r.executar("UPDATE registro_info SET valor = CAST(valor AS INTEGER) + 1 "
                       "WHERE chave = 'contingencia.sequencia'");
            r.executar("INSERT INTO contingencia_venda (numero, codcx, terminal, sequencia, codctrlcx, codcli, codfun, "
                       "total_centavos, observacao, criada, atualizada, estado) VALUES ('C01-01-0002', 1, 1, 2, 7, "
                       "1, 3, 100, 'x', 'x', 'x', 'aguardando')");
            // Tells the parent that both writes have been issued, so the kill can't arrive too
            // early.
            const char ok = 'k';
            (void)!write(canal[1], &ok, 1);
            // pause returns after a handled signal, hence the loop. The child must never leave
            // this block and carry on with the parent's half of the test.
            for (;;)
                pause(); // killed here by the parent, inside the transaction
        }
        // With the parent's copy of the write end closed, a child that dies early makes read
        // return 0 and fail the check instead of blocking forever.
        close(canal[1]);
        char lido = 0;
        QCOMPARE(read(canal[0], &lido, 1), ssize_t(1));
        close(canal[0]);
        // SIGKILL can't be caught, so no destructor runs in the child and the rollback has to come
        // from the file's own recovery.
        QCOMPARE(kill(filho, SIGKILL), 0);
        int status = 0;
        // Waiting makes sure the child is gone, and its file locks with it, before the file is
        // opened below.
        QCOMPARE(waitpid(filho, &status, 0), filho);
        QVERIFY(WIFSIGNALED(status));

        TerminalRecord r(arquivo);
        ContingencyJournal j(r);
        const auto todas = j.vendas();
        QCOMPARE(todas.size(), 1);
        const auto& v = todas.first();
        QCOMPARE(v.numero, QStringLiteral("C01-01-0001"));
        QCOMPARE(v.estado, EstadoContingencia::enviando);
        QCOMPARE(v.incerto, PassoContingencia::abrir);
        QCOMPARE(v.abertasAntes, (QList<qint64>{40, 41}));
        // The answer to the opening was never recorded, so the next step is to look for the sale
        // rather than open it again.
        QCOMPARE(proximaAcao(v), (ProximaAcao{AcaoContingencia::conferirAbertura}));
        QCOMPARE(j.registrar(vendaDeExemplo()).numero, QStringLiteral("C01-01-0002"));
    }

    void nextActionFollowsTheJournal_data()
    {
        QTest::addColumn<VendaContingencia>("venda");
        QTest::addColumn<ProximaAcao>("esperada");
        using A = AcaoContingencia;
        using P = PassoContingencia;
        VendaContingencia base;
        // Two lines let the sent count tell apart none (0), some (1) and all (2).
        base.itens = {{1, QStringLiteral("a"), 1000, 100}, {2, QStringLiteral("b"), 1000, 200}};
        // Changes a copy of base, so no row inherits another row's edits.
        auto com = [&](auto mudar) {
            VendaContingencia v = base;
            mudar(v);
            return v;
        };
        QTest::addRow("waiting: open it") << base << ProximaAcao{A::abrir};
        QTest::addRow("opening sent, answer lost") << com([](auto& v) {
            v.estado = EstadoContingencia::enviando;
            v.incerto = P::abrir;
        }) << ProximaAcao{A::conferirAbertura};
        QTest::addRow("opened: write the number") << com([](auto& v) {
            v.codvnd = 90;
            v.passo = P::observacao;
        }) << ProximaAcao{A::observacao};
        QTest::addRow("number sent, answer lost") << com([](auto& v) {
            v.codvnd = 90;
            v.passo = P::observacao;
            v.incerto = P::observacao;
        }) << ProximaAcao{A::conferirVenda};
        QTest::addRow("first line next") << com([](auto& v) {
            v.codvnd = 90;
            v.passo = P::itens;
        }) << ProximaAcao{A::adicionarItem, 0};
        // The sent count doubles as the index of the next line: with 1 of 2 sent, item 1 is due.
        QTest::addRow("second line next") << com([](auto& v) {
            v.codvnd = 90;
            v.passo = P::itens;
            v.itensEnviados = 1;
        }) << ProximaAcao{A::adicionarItem, 1};
        // Same count as the row above; only the uncertain step differs, and it turns sending into
        // checking, since the line may already be there.
        QTest::addRow("line sent, answer lost") << com([](auto& v) {
            v.codvnd = 90;
            v.passo = P::itens;
            v.itensEnviados = 1;
            v.incerto = P::itens;
        }) << ProximaAcao{A::conferirVenda};
        // A full count isn't enough to finish: while the step is still itens, the sale is checked
        // first.
        QTest::addRow("all lines in: check before finishing") << com([](auto& v) {
            v.codvnd = 90;
            v.passo = P::itens;
            v.itensEnviados = 2;
        }) << ProximaAcao{A::conferirVenda};
        QTest::addRow("checked: finish") << com([](auto& v) {
            v.codvnd = 90;
            v.passo = P::finalizar;
            v.itensEnviados = 2;
        }) << ProximaAcao{A::finalizar};
        QTest::addRow("finish sent, answer lost") << com([](auto& v) {
            v.codvnd = 90;
            v.passo = P::finalizar;
            v.incerto = P::finalizar;
        }) << ProximaAcao{A::conferirVenda};
        QTest::addRow("replaces a sale open on the server: cancel that first") << com([](auto& v) {
            v.cancelarAntes = 50;
        }) << ProximaAcao{A::cancelarAnterior};
        QTest::addRow("cancellation sent, answer lost") << com([](auto& v) {
            v.cancelarAntes = 50;
            v.estado = EstadoContingencia::enviando;
            v.incerto = P::cancelarAnterior;
        }) << ProximaAcao{A::conferirCancelamento};
        // cancelarAntes keeps its value after the cancellation; the flag alone lets the opening go
        // ahead.
        QTest::addRow("replaced sale cancelled: open this one") << com([](auto& v) {
            v.cancelarAntes = 50;
            v.anteriorCancelada = true;
        }) << ProximaAcao{A::abrir};
        QTest::addRow("sent") << com([](auto& v) {
            v.codvnd = 90;
            v.estado = EstadoContingencia::enviada;
            v.passo = P::concluido;
        }) << ProximaAcao{A::nada};
        // The step and count alone would ask for the first line, so this row shows that the
        // attention state wins.
        QTest::addRow("on the attention list") << com([](auto& v) {
            v.codvnd = 90;
            v.estado = EstadoContingencia::atencao;
            v.passo = P::itens;
        }) << ProximaAcao{A::nada};
    }
    void nextActionFollowsTheJournal()
    {
        QFETCH(VendaContingencia, venda);
        QFETCH(ProximaAcao, esperada);
        const ProximaAcao obtida = proximaAcao(venda);
        // Compared field by field, with the action as a number, so a failure shows which part
        // differs.
        QCOMPARE(int(obtida.acao), int(esperada.acao));
        QCOMPARE(obtida.item, esperada.item);
    }

    // The sender's writes move the sale along; a retry from the attention list reads back first when the
    // back office already holds the sale, and opens again when it never did.
    void stepsAndRetry()
    {
        QTemporaryDir dir;
        TerminalRecord r(dir.filePath(QStringLiteral("t.sqlite")));
        ContingencyJournal j(r);
        const qint64 id = j.registrar(vendaDeExemplo()).id;
        j.marcarEnvio(id, PassoContingencia::abrir, {});
        j.aberta(id, 77);
        j.observacaoGravada(id);
        j.marcarEnvio(id, PassoContingencia::itens);
        j.itensGravados(id, 1);
        QCOMPARE(proximaAcao(*j.venda(id)), (ProximaAcao{AcaoContingencia::adicionarItem, 1}));
        j.atencao(id, QStringLiteral("Produto 205 não encontrado"));
        QCOMPARE(j.venda(id)->motivo, QStringLiteral("Produto 205 não encontrado"));
        // A sale on the attention list leaves the sending queue until it is retried.
        QCOMPARE(j.quantidadeAEnviar(), 0);
        QCOMPARE(proximaAcao(*j.venda(id)).acao, AcaoContingencia::nada);
        QVERIFY(j.tentarNovamente(id));
        QVERIFY(!j.tentarNovamente(id)); // no longer on the list
        QCOMPARE(j.quantidadeAEnviar(), 1);
        QCOMPARE(proximaAcao(*j.venda(id)).acao, AcaoContingencia::conferirVenda);
        QCOMPARE(j.venda(id)->codvnd, 77);

        // This sale gets no codvnd before it fails, so its retry has nothing to read back.
        const qint64 outra = j.registrar(vendaDeExemplo()).id;
        j.atencao(outra, QStringLiteral("Caixa fechado"));
        QVERIFY(j.tentarNovamente(outra));
        QCOMPARE(proximaAcao(*j.venda(outra)).acao, AcaoContingencia::abrir);
        // Starting over drops the stored codvnd 77, which turns the next action from checking back
        // into opening.
        j.recomecar(id);
        QCOMPARE(proximaAcao(*j.venda(id)).acao, AcaoContingencia::abrir);
        QVERIFY(!j.venda(id)->codvnd);
    }
};

// Runs the tests on a core application without a GUI. The moc include after it is needed because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(ContingencyJournalTest)
#include "tst_contingencyjournal.moc"
