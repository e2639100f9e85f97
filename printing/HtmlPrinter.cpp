// The print dialog and PDF routes for HTML documents.
#include "printing/HtmlPrinter.h"

#include "printing/HtmlRender.h"

#include <QApplication>
#include <QDir>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>

namespace tarvio::printing {

namespace {

// A page of the roll: its width, the content's height, no margins (the document carries its own).
void usarBobina(QPrinter& printer, QSizeF mm)
{
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(mm, QPageSize::Millimeter, QStringLiteral("Bobina")),
                                      QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
}

} // namespace

DialogHtmlPrinter::DialogHtmlPrinter(QWidget* dialogParent, QObject* parent)
    : QObject(parent)
    , m_dialogParent(dialogParent)
{
}

DialogHtmlPrinter::~DialogHtmlPrinter()
{
    // Ends the dialog's event loop; run() sees that its printer is gone and does nothing more.
    if (auto* dialog = qobject_cast<QDialog*>(m_dialog.data()))
        dialog->reject();
}

void DialogHtmlPrinter::imprimirHtml(const QString& html)
{
    // The caller gets control back before the dialog shows, as a page's print call would behave.
    QTimer::singleShot(0, this, [this, html] { run(html); });
}

void DialogHtmlPrinter::run(const QString& html)
{
    const RenderedHtml doc(html);
    QPrinter printer(QPrinter::HighResolution);
    usarBobina(printer, doc.pageSizeMm());
    printer.setDocName(QStringLiteral("Tarvio"));

    // Everything below the dialog may outlive this object: only locals are used once it has run.
    QPointer<DialogHtmlPrinter> self(this);
    bool accepted = false;
    if (m_ask) {
        const AskOperator ask = m_ask; // a copy: the printer (and its m_ask) may go while it runs
        accepted = ask(printer);
    } else if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // On the heap and watched: its parent widget may be destroyed during exec(), taking it along.
        QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, m_dialogParent.data());
        m_dialog = dialog.data();
        dialog->setWindowTitle(QStringLiteral("Imprimir"));
        accepted = dialog->exec() == QDialog::Accepted;
        delete dialog.data();
    } else {
        qWarning("Tarvio: the print dialog needs a QApplication; nothing printed");
    }
    if (!self)
        return; // the owner went away meanwhile: its screen is gone, so is the document's purpose
    m_dialog = nullptr;
    if (accepted) {
        // Choosing a queue or a file in the dialog puts that output's default paper (Letter, A4) in
        // place of the roll's: the roll comes back for the pages actually printed.
        usarBobina(printer, doc.pageSizeMm());
        doc.paint(printer);
    }
    emit finished(accepted);
}

PdfHtmlPrinter::PdfHtmlPrinter(QString folder, QString base)
    : m_folder(std::move(folder))
    , m_base(std::move(base))
{
}

void PdfHtmlPrinter::imprimirHtml(const QString& html)
{
    const QString path = QDir(m_folder).filePath(QStringLiteral("%1-%2.pdf").arg(m_base).arg(m_files.size() + 1));
    QString error;
    if (RenderedHtml(html).writePdf(path, &error))
        m_files << path;
    else
        m_error = path + QStringLiteral(": ") + error;
}

} // namespace tarvio::printing

#include "moc_HtmlPrinter.cpp"
