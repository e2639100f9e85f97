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

using fixtures::kAgora;

// Counts page objects in the raw bytes of the file, without a PDF library. That works as long as
// the writer leaves those objects as plain text outside compressed streams. An unreadable file
// gives -1, which can't equal an expected page count, so a missing file fails the comparison.
int pdfPages(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The character after "/Page" must not be an "s": the page tree's root is written "/Type
    // /Pages" and would otherwise count as one page too many.
    static const QRegularExpression pageObj(QStringLiteral("/Type\\s*/Page[^s]"));
    // Latin-1 turns each byte into one character, so binary streams in the file can't upset the
    // decoding before the search.
    return int(QString::fromLatin1(f.readAll()).count(pageObj));
}

// The first page's size in millimetres, from its MediaBox.
QSizeF pdfPageMm(const QString& path)
{
    QFile f(path);
    // A default QSizeF is -1 by -1, so a file that can't be opened, or has no match below, fails
    // the millimetre comparisons instead of passing as a zero size.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Expects a box that starts at 0 0 and captures its far corner, which is then the width and
    // height; whole and decimal numbers both match.
    static const QRegularExpression box(QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)\\s*\\]"));
    const auto m = box.match(QString::fromLatin1(f.readAll()));
    if (!m.hasMatch())
        return {};
    // PDF units are 1/72 inch and an inch is 25.4 mm: a width of 164.4 gives 164.4 * 25.4 / 72 =
    // 58.0 mm. The callers round to whole millimetres because the stored points are themselves
    // rounded.
    return {m.captured(1).toDouble() * 25.4 / 72.0, m.captured(2).toDouble() * 25.4 / 72.0};
}

} // namespace

// Qt Test runs the slots in the order declared here, within one application object.
// qtDialogsSpeakPortuguese changes that object's translations and first checks that they are
// absent, so a slot placed before it must not install them.
class TestHtmlPrinter : public QObject {
    Q_OBJECT
private slots:
    void dialogRoute_data();
    void dialogRoute();
    void pdfRoute();
    void qtDialogsSpeakPortuguese();
    void ownerGoneWhileTheDialogIsUp();
    void rollPageWhateverTheDialogChose_data();
    void rollPageWhateverTheDialogChose();
};

void TestHtmlPrinter::dialogRoute_data()
{
    QTest::addColumn<bool>("operatorPrints");
    QTest::newRow("printed") << true;
    QTest::newRow("cancelled") << false;
}

// Runs the route once with each answer. The callback stands in for the dialog: it notes the page
// it was offered, turns the output into a PDF file and returns the operator's choice. The expected
// height comes from rendering the same HTML again, not from a fixed number.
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
    // The page size is read before the output format is touched, so it is the one the printer
    // offered and not one adjusted for PDF. The locals are captured by reference and outlive the
    // printer's work, because the test waits for the finished signal below.
    printer.setAskOperator([&](QPrinter& p) {
        ++asked;
        offeredMm = p.pageLayout().fullRect(QPageLayout::Millimeter).size();
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(out);
        return operatorPrints;
    });
    // The spy must be attached before the job is handed over, or a signal could be missed.
    QSignalSpy finished(&printer, &DialogHtmlPrinter::finished);
    printer.imprimirHtml(html);
    QCOMPARE(asked, 0); // handed over: the dialog comes after the call returned
    QVERIFY(finished.wait(30000));
    QCOMPARE(asked, 1);
    // The signal's first argument carries the outcome: true after printing, false after a cancel.
    // A cancel therefore still ends with a finished signal.
    QCOMPARE(finished.at(0).at(0).toBool(), operatorPrints);
    const QSizeF paper = RenderedHtml(html).pageSizeMm();
    QCOMPARE(qRound(offeredMm.width()), 58);
    QCOMPARE(qRound(offeredMm.height()), qRound(paper.height()));
    // The callback sets the file name in both rows, so after a cancel the missing file shows that
    // nothing was painted.
    QCOMPARE(QFile::exists(out), operatorPrints);
    // The sale has two units of one item, and the vouchers come out as two pages.
    if (operatorPrints)
        QCOMPARE(pdfPages(out), 2);
}

// The dialog puts the chosen output's default paper in place (Letter for most queues, A4 for files):
// the pages printed are still the roll's width and the content's height.
void TestHtmlPrinter::rollPageWhateverTheDialogChose_data()
{
    QTest::addColumn<QString>("largura");
    QTest::addColumn<int>("paginaDoDialogo");
    QTest::addRow("80 mm over Letter") << "80mm" << int(QPageSize::Letter);
    QTest::addRow("58 mm over A4") << "58mm" << int(QPageSize::A4);
    // A negative number means the callback leaves the page size alone. Zero could not serve, since
    // it is a real QPageSize id.
    QTest::addRow("58 mm, roll kept") << "58mm" << -1;
}

// The callback changes the paper as a dialog would, after the printer was set up and before it
// paints. The size is then read from the written file, so it is the page really produced that
// counts and not the printer's settings.
void TestHtmlPrinter::rollPageWhateverTheDialogChose()
{
    QFETCH(QString, largura);
    QFETCH(int, paginaDoDialogo);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.pdf"));
    PrintConfig cfg;
    cfg.setLargura(largura);
    const QString html = gerarHtmlCupom(fixtures::venda(8, {{"Pastel", 2}}), {fixtures::pagamento("Pix", 20)},
                                        QStringLiteral("LOJA"), QStringLiteral("Ana"), QStringLiteral("01"), cfg, kAgora);
    DialogHtmlPrinter printer;
    printer.setAskOperator([&](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(out);
        if (paginaDoDialogo >= 0)
            p.setPageSize(QPageSize(QPageSize::PageSizeId(paginaDoDialogo)));
        return true;
    });
    QSignalSpy finished(&printer, &DialogHtmlPrinter::finished);
    printer.imprimirHtml(html);
    QVERIFY(finished.wait(30000));
    const QSizeF pagina = pdfPageMm(out);
    const QSizeF conteudo = RenderedHtml(html).pageSizeMm();
    // The first two characters of the setting are the width: "80mm" gives 80. Had the dialog's
    // paper won, this would be 216 for Letter or 210 for A4.
    QCOMPARE(qRound(pagina.width()), largura.left(2).toInt());
    // Letter is 279 mm high and A4 297 mm, so with content under 250 mm, as checked next, a page
    // of sheet height can't match by chance.
    QCOMPARE(qRound(pagina.height()), qRound(conteudo.height()));
    QVERIFY(conteudo.height() < 250); // a receipt of one line: shorter than any sheet
}

// The dialog runs its own event loop; the screen that owns the printer can be torn down meanwhile (a
// session that expires logs out). Nothing may then touch the printer, and nothing is printed.
void TestHtmlPrinter::ownerGoneWhileTheDialogIsUp()
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out.pdf"));
    // The printer is a child of this object, so deleting the owner deletes the printer with it.
    auto* owner = new QObject;
    auto* printer = new DialogHtmlPrinter(nullptr, owner);
    // QPointer turns null when its object is destroyed, which lets the test see the deletion
    // without touching the dead printer.
    QPointer<DialogHtmlPrinter> watch(printer);
    // Context object for the connection and the timer below. It belongs to neither the owner nor
    // the printer, so both stay in force while those are destroyed.
    QObject listener;
    int finished = 0;
    QObject::connect(printer, &DialogHtmlPrinter::finished, &listener, [&finished] { ++finished; });
    bool asked = false;
    printer->setAskOperator([&](QPrinter& p) {
        asked = true;
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(out);
        // The operator looks at the dialog while the event loop runs on and the owner goes away.
        QEventLoop loop;
        // The deletion runs from inside the nested loop, while the ask callback is still on the
        // stack. The loop quits only after the owner is gone, so the callback returns to a caller
        // whose printer no longer exists.
        QTimer::singleShot(0, &listener, [&] {
            delete owner;
            loop.quit();
        });
        loop.exec();
        // The operator accepts, so a cancel can't be the reason that nothing is printed.
        return true;
    });
    printer->imprimirHtml(QStringLiteral("<p>Vale</p>"));
    // The call returns before the dialog is asked, so the test has to keep the event loop turning
    // until the callback has started.
    QTRY_VERIFY(asked);
    QTRY_VERIFY(!watch);
    // Gives events still queued a chance to run, so a late signal or a late print would show in
    // the two checks that follow.
    QCoreApplication::processEvents();
    QCOMPARE(finished, 0);
    QVERIFY(!QFile::exists(out));
}

// Two jobs through one printer show the numbering: the base name "cupom" gives cupom-1.pdf and
// cupom-2.pdf in the order sent. The same sale makes one receipt page but two voucher pages, one
// for each of its two units.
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

    // This directory is never created, so writing fails. The failed job adds no entry to the file
    // list, and the error starts with the full path it tried, numbered 1 as a first job would be.
    PdfHtmlPrinter nowhere(dir.filePath(QStringLiteral("missing")), QStringLiteral("x"));
    nowhere.imprimirHtml(QStringLiteral("<p>x</p>"));
    QVERIFY(nowhere.files().isEmpty());
    QVERIFY(nowhere.lastError().startsWith(dir.filePath(QStringLiteral("missing/x-1.pdf: "))));
}

void TestHtmlPrinter::qtDialogsSpeakPortuguese()
{
    // With no translator installed, translate() returns the source text. This baseline shows that
    // the Portuguese word below comes from the installation and not from the environment.
    QCOMPARE(QCoreApplication::translate("QPrintDialog", "Print"), QStringLiteral("Print"));
    QVERIFY2(installQtTranslations(*QCoreApplication::instance()),
             "Qt's Brazilian Portuguese translations are not installed (qt6-translations-l10n)");
    QCOMPARE(QCoreApplication::translate("QPrintDialog", "Print"), QStringLiteral("Imprimir"));
}

QTEST_MAIN(TestHtmlPrinter)
#include "tst_htmlprinter.moc"
