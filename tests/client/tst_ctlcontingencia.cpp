// tarvio-ctl contingencia: the real program lists, exports and retries the sales of a record written
// here, and says plainly what is wrong with a bad command line or a missing record.
#include "client/ContingencyJournal.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvio::client;

namespace {

// Runs the tarvio-ctl program as a separate process against a record file in a temporary
// directory, and judges it by exit code and printed text. The sales are written in this process
// through TerminalRecord and ContingencyJournal, which are closed before the program starts. The
// program learns the file's path from an environment variable. After the last run the journal is
// opened here again, to see what the program changed on disk.
struct Saida {
    // Stays -1 when the program did not start or finish. The tests expect only 0, 1 or 2, so such
    // a run fails at the first comparison of the code.
    int codigo = -1;
    QString out;
    QString err;
};

Saida rodarCtl(const QStringList& args, const QString& registro)
{
    QProcess p;
    // setProcessEnvironment replaces the child's whole environment, so it starts from a copy of
    // this one and only the record's path is overridden.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TARVIO_RECORD_FILE"), registro);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TARVIO_CTL_PATH), args);
    // False both for a program that could not start and for one still running after 30 seconds; in
    // the second case the QProcess destructor kills it.
    if (!p.waitForFinished(30000))
        return {};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// Builds a sale of three units paid exactly in one form. Quantities are in thousandths and money
// in cents, so 3000 is 3 units, and a price of 500 gives a payment of 1500.
NovaVendaContingencia umaVenda(qint64 precoCentavos)
{
    NovaVendaContingencia n;
    n.codcx = 2;
    n.codctrlcx = 9;
    n.codcli = 1;
    n.codfun = 4;
    n.itens = {{31, QStringLiteral("Pão de queijo"), 3000, precoCentavos}};
    n.pagamentos = {{1, QStringLiteral("Dinheiro"), 3 * precoCentavos, std::nullopt, std::nullopt}};
    return n;
}

} // namespace

class CtlContingenciaTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsExportsAndRetries()
    {
        QTemporaryDir dir;
        const QString arquivo = dir.filePath(QStringLiteral("terminal.sqlite"));
        {
            // This block ends before the first rodarCtl, so the journal and the record are closed
            // by the time the other process opens the same file.
            TerminalRecord r(arquivo);
            ContingencyJournal j(r);
            // The three sales end in three different states: waiting, sent, and needing attention.
            // The order of registration fixes both their numbers, 0001 to 0003, and their order in
            // the list and the export.
            j.registrar(umaVenda(450));
            const auto enviada = j.registrar(umaVenda(500));
            j.aberta(enviada.id, 812);
            j.enviada(enviada.id);
            const auto recusada = j.registrar(umaVenda(550));
            j.atencao(recusada.id, QStringLiteral("Caixa fechado. Abra o caixa antes de vender."));
        }

        const Saida lista = rodarCtl({QStringLiteral("contingencia"), QStringLiteral("listar")}, arquivo);
        QCOMPARE(lista.codigo, 0);
        const QStringList linhas = lista.out.split(u'\n', Qt::SkipEmptyParts);
        // One line per sale plus the line of totals; SkipEmptyParts drops the empty piece after
        // the final line break.
        QCOMPARE(linhas.size(), 4);
        QVERIFY2(linhas[0].startsWith(QStringLiteral("C02-01-0001")) && linhas[0].contains(QStringLiteral("Aguardando envio")),
                 qPrintable(linhas[0]));
        QVERIFY2(linhas[1].contains(QStringLiteral("Enviada: venda 812 no servidor")), qPrintable(linhas[1]));
        QVERIFY2(linhas[2].contains(QStringLiteral("Requer atenção: Caixa fechado. Abra o caixa antes de vender.")),
                 qPrintable(linhas[2]));
        // The sent sale counts among the 3 but in neither group after the colon.
        QCOMPARE(linhas[3], QStringLiteral("3 vendas em contingência: 1 a enviar, 1 requerem atenção."));

        const QString destino = dir.filePath(QStringLiteral("export.json"));
        const Saida exportada = rodarCtl({QStringLiteral("contingencia"), QStringLiteral("exportar"), destino}, arquivo);
        QCOMPARE(exportada.codigo, 0);
        QFile f(destino);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonArray vendas = QJsonDocument::fromJson(f.readAll()).array();
        QCOMPARE(vendas.size(), 3);
        const QJsonObject segunda = vendas[1].toObject();
        QCOMPARE(segunda[QStringLiteral("numero")].toString(), QStringLiteral("C02-01-0002"));
        QCOMPARE(segunda[QStringLiteral("estado")].toString(), QStringLiteral("enviada"));
        QCOMPARE(segunda[QStringLiteral("codvnd")].toInt(), 812);
        // 3000 thousandths at 500 cents: 3 × 500 = 1500.
        QCOMPARE(segunda[QStringLiteral("total_centavos")].toInt(), 1500);
        const QJsonObject item = segunda[QStringLiteral("itens")].toArray()[0].toObject();
        QCOMPARE(item[QStringLiteral("nome")].toString(), QStringLiteral("Pão de queijo"));
        QCOMPARE(item[QStringLiteral("qtde_milesimos")].toInt(), 3000);
        QCOMPARE(item[QStringLiteral("vlrunit_centavos")].toInt(), 500);
        QCOMPARE(segunda[QStringLiteral("pagamentos")].toArray()[0].toObject()[QStringLiteral("valor_centavos")].toInt(),
                 1500);
        QCOMPARE(vendas[2].toObject()[QStringLiteral("motivo")].toString(),
                 QStringLiteral("Caixa fechado. Abra o caixa antes de vender."));

        // The first retry takes the sale off the attention list, so the same command repeated
        // finds nothing to retry and exits with 1.
        const Saida tentar =
            rodarCtl({QStringLiteral("contingencia"), QStringLiteral("tentar"), QStringLiteral("C02-01-0003")}, arquivo);
        QCOMPARE(tentar.codigo, 0);
        const Saida denovo =
            rodarCtl({QStringLiteral("contingencia"), QStringLiteral("tentar"), QStringLiteral("C02-01-0003")}, arquivo);
        QCOMPARE(denovo.codigo, 1);
        QVERIFY2(denovo.err.startsWith(QStringLiteral("A venda C02-01-0003 não está na lista de atenção")),
                 qPrintable(denovo.err));
        TerminalRecord r(arquivo);
        ContingencyJournal j(r);
        // Sale 0001 was waiting all along and 0003 is waiting again after its retry; 0002 was sent
        // and does not count.
        QCOMPARE(j.quantidadeAEnviar(), 2);
    }

    // The codes tell the cases apart: 2 for an incomplete command line, 1 for a complete command
    // that could not be carried out, and 0 for a terminal that has no record yet, which is not an
    // error.
    void saysWhatIsWrong_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("comRegistro");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("trecho");
        QTest::addRow("no action") << QStringList{QStringLiteral("contingencia")} << true << 2
                                   << QStringLiteral("informe listar, exportar ou tentar");
        QTest::addRow("export without a file") << QStringList{QStringLiteral("contingencia"), QStringLiteral("exportar")}
                                               << true << 2 << QStringLiteral("informe o arquivo de destino");
        QTest::addRow("unknown number")
            << QStringList{QStringLiteral("contingencia"), QStringLiteral("tentar"), QStringLiteral("C09-01-0001")} << true
            << 1 << QStringLiteral("Venda em contingência não encontrada: C09-01-0001");
        QTest::addRow("no record yet") << QStringList{QStringLiteral("contingencia"), QStringLiteral("listar")} << false
                                       << 0 << QStringLiteral("Nenhuma venda em contingência neste terminal");
        // saysWhatIsWrong compares this tag by its text to decide what to write into the file, so
        // renaming the row means changing the comparison too.
        QTest::addRow("a file that is not a record")
            << QStringList{QStringLiteral("contingencia"), QStringLiteral("listar")} << true << 1
            << QStringLiteral("Registro do terminal: ");
    }
    void saysWhatIsWrong()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, comRegistro);
        QFETCH(int, codigo);
        QFETCH(QString, trecho);
        QTemporaryDir dir;
        const QString arquivo = dir.filePath(QStringLiteral("terminal.sqlite"));
        if (comRegistro) {
            if (QString::fromLatin1(QTest::currentDataTag()) == QLatin1String("a file that is not a record")) {
                QFile f(arquivo);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(QByteArray(4096, 'x')); // a stray file under the record's name
            } else {
                // Opening and closing is enough here: the rows need a valid record without sales,
                // so that "unknown number" fails on the number and not on the file.
                TerminalRecord r(arquivo);
                ContingencyJournal j(r);
            }
        }
        const Saida s = rodarCtl(args, arquivo);
        QCOMPARE(s.codigo, codigo);
        // Both streams are searched together, so a row fixes the wording but not which stream
        // carries it.
        QVERIFY2((s.out + s.err).contains(trecho), qPrintable(s.out + s.err));
        if (!comRegistro)
            QVERIFY(!QFile::exists(arquivo)); // looking never creates the record
    }
};

QTEST_GUILESS_MAIN(CtlContingenciaTest)
#include "tst_ctlcontingencia.moc"
