// The register report: exact ESC/POS bytes on 80 and 58 mm paper, the back office's figures and this
// terminal's kept apart under their headings, and the page form read back from its PDF.
#include "printing/HtmlRender.h"
#include "printing/LeituraX.h"

#include "Hex.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarvio::printing;
using tarvio::client::MovimentoCaixa;

namespace {

// Builds one movement from UTF-8 literals. Amounts are passed as positive numbers; the sign on
// paper follows the kind, so "venda" prints +R$22,50 and "sangria" prints -R$30,00.
MovimentoCaixa movimento(const char* tipo, const char* hist, const char* hora, double valor)
{
    MovimentoCaixa m;
    m.tipo = QString::fromUtf8(tipo);
    m.hist = QString::fromUtf8(hist);
    m.hora = QString::fromUtf8(hora);
    m.valor = valor;
    return m;
}

// A period opened with 100,00: two sales (52,50), an entry of 20,00 and a withdrawal of 30,00. This
// terminal took 40,00 in cash (7,50 of it given back as change) and 20,00 by PIX.
LeituraX leitura()
{
    LeituraX l;
    l.empresa = QStringLiteral("LOJA");
    l.operador = QStringLiteral("Ana");
    l.caixa = QStringLiteral("03");
    l.codctrlcx = 101;
    // A fixed time keeps the date line, and with it the exact bytes, the same on every run.
    l.agora = QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9));
    l.saldo.dtabrt = QStringLiteral("05/03/2025 08:00");
    l.saldo.vlrabrt = 100;
    l.saldo.vlrvendas = 52.5;
    l.saldo.vlrentradas = 20;
    l.saldo.vlrsangrias = 30;
    // The figures agree with each other: 100 + 52.50 + 20 - 30 = 142.50. The sum is written out
    // here and not computed, so a changed amount above needs this one changed too.
    l.saldo.saldo = 142.5;
    // The second movement has no text of its own, and the report then prints its kind: "10:00
    // sangria". The list holds recent movements and need not add up to the totals above.
    l.saldo.movimentos = {movimento("venda", "Venda #42", "09:15", 22.5), movimento("sangria", "", "10:00", 30)};
    l.terminal.vendas = 2;
    l.terminal.total = 52.5;
    l.terminal.troco = 7.5;
    // The amounts are what was handed over, before change: 40 + 20 - 7.50 = 52.50, the terminal's
    // total. The report prints the 40,00 and the change on separate lines.
    l.terminal.formas = {{1, QStringLiteral("Dinheiro"), 40, 2}, {6, QStringLiteral("PIX"), 20, 1}};
    return l;
}

} // namespace

class TestLeituraX : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void escPos_data()
    {
        QTest::addColumn<QString>("largura");
        QTest::addColumn<QString>("esperado");
        // In the expected text, quoted parts are literal characters, bare pairs are hex bytes and
        // n*XX repeats a byte n times. A line with an amount fills 48 columns: 'Abertura:' is 9,
        // then 31 blanks, then 'R$100,00' is 8. The accented letter of "Período" stands outside
        // the quotes as the single byte A1, because the printer gets a one-byte code page and not
        // UTF-8.
        QTest::newRow("80mm") << "80mm"
            << "1B 40 1B 74 02 1B 61 01 1B 45 01 'LOJA' 0A 1B 45 00 "
               "1D 21 01 1B 45 01 'LEITURA X' 0A 1D 21 00 1B 45 00 'Sem valor fiscal' 0A 1B 61 00 "
               "48*3D 0A '05/03/2025, 14:07:09  Cx: 03' 0A 'Oper.: Ana' 0A 'Per' A1 'odo: 101 de 05/03/2025 08:00' 0A "
               "48*2D 0A 1B 45 01 'SEGUNDO A RETAGUARDA' 0A 1B 45 00 "
               "'Abertura:' 31*20 'R$100,00' 0A 'Vendas:' 33*20 '+R$52,50' 0A 'Entradas:' 31*20 '+R$20,00' 0A "
               "'Sangrias:' 31*20 '-R$30,00' 0A 1B 45 01 'SALDO:' 34*20 'R$142,50' 0A 1B 45 00 "
               "'Movimentos recentes:' 0A '09:15 Venda #42' 25*20 '+R$22,50' 0A '10:00 sangria' 27*20 '-R$30,00' 0A "
               "48*2D 0A 1B 45 01 'REGISTRADO NESTE TERMINAL' 0A 1B 45 00 "
               "'Vendas finalizadas:' 28*20 '2' 0A 'Total das vendas:' 24*20 'R$52,50' 0A "
               "'Dinheiro:' 32*20 'R$40,00' 0A 'PIX:' 37*20 'R$20,00' 0A 'Troco:' 35*20 '-R$7,50' 0A "
               "48*3D 0A 1B 64 02 1D 56 00";
        // The same report on 32 columns. The rules and the padding are the parts that differ, each
        // 16 shorter: 'Abertura:' now has 15 blanks, 9 + 15 + 8 = 32. The amounts stay flush with
        // the right edge.
        QTest::newRow("58mm") << "58mm"
            << "1B 40 1B 74 02 1B 61 01 1B 45 01 'LOJA' 0A 1B 45 00 "
               "1D 21 01 1B 45 01 'LEITURA X' 0A 1D 21 00 1B 45 00 'Sem valor fiscal' 0A 1B 61 00 "
               "32*3D 0A '05/03/2025, 14:07:09  Cx: 03' 0A 'Oper.: Ana' 0A 'Per' A1 'odo: 101 de 05/03/2025 08:00' 0A "
               "32*2D 0A 1B 45 01 'SEGUNDO A RETAGUARDA' 0A 1B 45 00 "
               "'Abertura:' 15*20 'R$100,00' 0A 'Vendas:' 17*20 '+R$52,50' 0A 'Entradas:' 15*20 '+R$20,00' 0A "
               "'Sangrias:' 15*20 '-R$30,00' 0A 1B 45 01 'SALDO:' 18*20 'R$142,50' 0A 1B 45 00 "
               "'Movimentos recentes:' 0A '09:15 Venda #42' 9*20 '+R$22,50' 0A '10:00 sangria' 11*20 '-R$30,00' 0A "
               "32*2D 0A 1B 45 01 'REGISTRADO NESTE TERMINAL' 0A 1B 45 00 "
               "'Vendas finalizadas:' 12*20 '2' 0A 'Total das vendas:' 8*20 'R$52,50' 0A "
               "'Dinheiro:' 16*20 'R$40,00' 0A 'PIX:' 21*20 'R$20,00' 0A 'Troco:' 19*20 '-R$7,50' 0A "
               "32*3D 0A 1B 64 02 1D 56 00";
    }
    // Compares the whole job, from the opening bytes to the cut, so an added or reordered command
    // fails as well as a wrong figure.
    void escPos()
    {
        QFETCH(QString, largura);
        QFETCH(QString, esperado);
        PrintConfig print;
        print.setLargura(largura);
        ThermalConfig thermal;
        thermal.setModel(QStringLiteral("generic"));
        const auto bytes = gerarEscPosLeituraX(leitura(), print, thermal);
        // Both sides are turned into spaced hex text, so a mismatch is reported as readable byte
        // values instead of control characters.
        QCOMPARE(hex::toQ(bytes).toHex(' '), hex::bytesOf(esperado).toHex(' '));
    }

    // An empty period: no movements block, no change line, zero sales; the partial cut when set.
    void emptyPeriod()
    {
        LeituraX l = leitura();
        l.saldo.movimentos.clear();
        // Resets the terminal's sales, total, change and payment forms together. The back office's
        // balance stays as it was, which shows that the two blocks are filled independently.
        l.terminal = {};
        // Left at its defaults, which the 48-column padding expected below shows to be the 80 mm
        // layout.
        PrintConfig print;
        ThermalConfig thermal;
        thermal.setCorteParcial(true);
        const QByteArray b = hex::toQ(gerarEscPosLeituraX(l, print, thermal));
        QVERIFY(!b.contains("Movimentos recentes"));
        QVERIFY(!b.contains("Troco"));
        // The closing rule follows the total directly, so this one match also proves that no
        // payment or change line stands between them. The shorter amount gets one more blank than
        // "R$52,50" did: 17 + 25 + 6 = 48.
        QVERIFY(b.contains(hex::bytesOf("'Vendas finalizadas:' 28*20 '0' 0A 'Total das vendas:' 25*20 'R$0,00' 0A 48*3D")));
        // The last byte tells the cuts apart: 00 in the reports above, 01 once the partial cut is
        // set.
        QVERIFY(b.endsWith(hex::bytesOf("1D 56 01")));
    }

    // The page form through the same layout as the print dialog, read back from its PDF.
    void pdf_data()
    {
        QTest::addColumn<QString>("largura");
        QTest::newRow("80mm") << "80mm";
        QTest::newRow("58mm") << "58mm";
    }
    // Writes the report to a PDF, has an external tool extract the text and compares it line by
    // line. This covers what the HTML string alone can't show: that the lines survive layout on
    // paper of this width without wrapping or being lost.
    void pdf()
    {
        QFETCH(QString, largura);
        const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
        // A missing tool skips the row and is not reported as a failure of the report.
        if (pdftotext.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed: scripts/install-deps.sh installs it");
        LeituraX l = leitura();
        // A name that holds markup characters and an accent. Unescaped, "<Zé>" would be taken as a
        // tag and vanish from the page, and the first line read back would then differ.
        l.empresa = QStringLiteral("Bar <Zé> & Cia");
        PrintConfig print;
        print.setLargura(largura);
        const QString html = gerarHtmlLeituraX(l, print);
        QVERIFY(!html.contains(QStringLiteral("<Zé>")));

        QTemporaryDir dir;
        const QString arquivo = dir.filePath(QStringLiteral("leitura.pdf"));
        RenderedHtml doc(html);
        QString erro;
        QVERIFY2(doc.writePdf(arquivo, &erro), qPrintable(erro));
        QCOMPARE(qRound(doc.pageSizeMm().width()), largura == QLatin1String("58mm") ? 58 : 80);
        QProcess p;
        // -layout keeps a label and its right-hand amount on one text line, and "-" sends the text
        // to standard output, where it is read below.
        p.start(pdftotext, {QStringLiteral("-layout"), arquivo, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        // Each line's blanks squeezed to one: the layout's spacing is the renderer's business.
        QStringList linhas;
        for (QString linha : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
            // simplified() also strips the form feed that pdftotext puts after a page, so that
            // leaves an empty line, which is dropped. The two blanks before "Cx:" become one, as
            // the expected list has it.
            linha = linha.simplified();
            if (!linha.isEmpty())
                linhas << linha;
        }
        // The full text in reading order. The lists are compared whole, so an extra, missing or
        // wrapped line fails too.
        const QStringList esperadas = {
            QStringLiteral("Bar <Zé> & Cia"),
            QStringLiteral("LEITURA X"),
            QStringLiteral("Sem valor fiscal"),
            QStringLiteral("05/03/2025, 14:07:09 Cx: 03"),
            QStringLiteral("Oper.: Ana"),
            QStringLiteral("Período: 101 de 05/03/2025 08:00"),
            QStringLiteral("SEGUNDO A RETAGUARDA"),
            QStringLiteral("Abertura: R$100,00"),
            QStringLiteral("Vendas: +R$52,50"),
            QStringLiteral("Entradas: +R$20,00"),
            QStringLiteral("Sangrias: -R$30,00"),
            QStringLiteral("SALDO: R$142,50"),
            QStringLiteral("Movimentos recentes:"),
            QStringLiteral("09:15 Venda #42 +R$22,50"),
            QStringLiteral("10:00 sangria -R$30,00"),
            QStringLiteral("REGISTRADO NESTE TERMINAL"),
            QStringLiteral("Vendas finalizadas: 2"),
            QStringLiteral("Total das vendas: R$52,50"),
            QStringLiteral("Dinheiro: R$40,00"),
            QStringLiteral("PIX: R$20,00"),
            QStringLiteral("Troco: -R$7,50"),
        };
        QCOMPARE(linhas, esperadas);
    }
};

QTEST_MAIN(TestLeituraX)
#include "tst_leiturax.moc"
