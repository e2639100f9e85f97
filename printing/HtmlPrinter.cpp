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

DialogHtmlPrinter::DialogHtmlPrinter(QWidget* dialogParent, QObject* parent)
    : QObject(parent)
    , m_dialogParent(dialogParent)
{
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
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(doc.pageSizeMm(), QPageSize::Millimeter, QStringLiteral("Bobina")));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    printer.setDocName(QStringLiteral("Tarvio"));

    bool accepted = false;
    if (m_ask) {
        accepted = m_ask(printer);
    } else if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QPrintDialog dialog(&printer, m_dialogParent);
        dialog.setWindowTitle(QStringLiteral("Imprimir"));
        accepted = dialog.exec() == QDialog::Accepted;
    } else {
        qWarning("Tarvio: the print dialog needs a QApplication; nothing printed");
    }
    if (accepted)
        doc.paint(printer);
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
