// Printing an HTML document through the print dialog route (the operator's answer injected) and to PDF.
#include "printing/Documents.h"
#include "printing/HtmlPrinter.h"
#include "printing/HtmlRender.h"
#include "printing/QtTexts.h"

#include "SaleFixtures.h"

#include <QPageLayout>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tarvio::printing;

namespace {

const QDateTime kAgora(QDate(2025, 3, 5), QTime(14, 7, 9));

int pdfPages(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression pageObj(QStringLiteral("/Type\\s*/Page[^s]"));
    return int(QString::fromLatin1(f.readAll()).count(pageObj));
}

} // namespace

class TestHtmlPrinter : public QObject {
    Q_OBJECT
private slots:
    void dialogRoute_data();
    void dialogRoute();
    void pdfRoute();
    void qtDialogsSpeakPortuguese();
};

void TestHtmlPrinter::dialogRoute_data()
{
    QTest::addColumn<bool>("operatorPrints");
    QTest::newRow("printed") << true;
    QTest::newRow("cancelled") << false;
}

void TestHtmlPrinter::dialogRoute()
{
    QFETCH(bool, operatorPrints);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.pdf"));
    PrintConfig cfg;
    cfg.setLargura(QStringLiteral("58mm"));
    const QString html = gerarHtmlVales(fixtures::venda(8, {{"Pastel", 2}}), QStringLiteral("LOJA"), cfg, kAgora);

    DialogHtmlPrinter printer;
    QSizeF offeredMm;
    int asked = 0;
    printer.setAskOperator([&](QPrinter& p) {
        ++asked;
        offeredMm = p.pageLayout().fullRect(QPageLayout::Millimeter).size();
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(out);
        return operatorPrints;
    });
    QSignalSpy finished(&printer, &DialogHtmlPrinter::finished);
    printer.imprimirHtml(html);
    QCOMPARE(asked, 0); // handed over: the dialog comes after the call returned
    QVERIFY(finished.wait(30000));
    QCOMPARE(asked, 1);
    QCOMPARE(finished.at(0).at(0).toBool(), operatorPrints);
    const QSizeF paper = RenderedHtml(html).pageSizeMm();
    QCOMPARE(qRound(offeredMm.width()), 58);
    QCOMPARE(qRound(offeredMm.height()), qRound(paper.height()));
    QCOMPARE(QFile::exists(out), operatorPrints);
    if (operatorPrints)
        QCOMPARE(pdfPages(out), 2);
}

void TestHtmlPrinter::pdfRoute()
{
    QTemporaryDir dir;
    PdfHtmlPrinter printer(dir.path(), QStringLiteral("cupom"));
    const auto venda = fixtures::venda(8, {{"Pastel", 2}});
    printer.imprimirHtml(gerarHtmlCupom(venda, {fixtures::pagamento("Pix", 20)}, QStringLiteral("LOJA"),
                                        QStringLiteral("Ana"), QStringLiteral("01"), PrintConfig(), kAgora));
    printer.imprimirHtml(gerarHtmlVales(venda, QStringLiteral("LOJA"), PrintConfig(), kAgora));
    QCOMPARE(printer.files(), (QStringList{dir.filePath(QStringLiteral("cupom-1.pdf")), dir.filePath(QStringLiteral("cupom-2.pdf"))}));
    QCOMPARE(pdfPages(printer.files().at(0)), 1);
    QCOMPARE(pdfPages(printer.files().at(1)), 2);
    QVERIFY(printer.lastError().isEmpty());

    PdfHtmlPrinter nowhere(dir.filePath(QStringLiteral("missing")), QStringLiteral("x"));
    nowhere.imprimirHtml(QStringLiteral("<p>x</p>"));
    QVERIFY(nowhere.files().isEmpty());
    QVERIFY(nowhere.lastError().startsWith(dir.filePath(QStringLiteral("missing/x-1.pdf: "))));
}

void TestHtmlPrinter::qtDialogsSpeakPortuguese()
{
    QCOMPARE(QCoreApplication::translate("QPrintDialog", "Print"), QStringLiteral("Print"));
    QVERIFY2(installQtTranslations(*QCoreApplication::instance()),
             "Qt's Brazilian Portuguese translations are not installed (qt6-translations-l10n)");
    QCOMPARE(QCoreApplication::translate("QPrintDialog", "Print"), QStringLiteral("Imprimir"));
}

QTEST_MAIN(TestHtmlPrinter)
#include "tst_htmlprinter.moc"
