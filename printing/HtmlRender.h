// Lays an HTML document out on roll paper with Qt's rich text and renders it to PDF or images.
#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>

#include <memory>

class QTextDocument;
class QPagedPaintDevice;

namespace tarvio::printing {

// The paper width the document asks for in its "@page { size: W auto }" rule, in millimetres;
// 80 when it names none.
[[nodiscard]] double paperWidthMm(const QString& html);

// A document laid out on pages as wide as its paper. Automatic height: every page is as tall as the
// tallest page's content, so a receipt is one long page and each voucher gets a page of its own.
class RenderedHtml {
public:
    explicit RenderedHtml(const QString& html);
    ~RenderedHtml();

    [[nodiscard]] int pageCount() const;
    // Page size in millimetres.
    [[nodiscard]] QSizeF pageSizeMm() const;
    [[nodiscard]] QTextDocument& document() { return *m_doc; }

    // One page as a white image at `dpi` dots per inch.
    [[nodiscard]] QImage pageImage(int page, int dpi) const;
    // Paints every page on a printer or PDF writer whose page size has been set to pageSizeMm().
    void paint(QPagedPaintDevice& device) const;
    // Writes a PDF file; false with a reason when the file cannot be written.
    bool writePdf(const QString& path, QString* error = nullptr) const;

private:
    std::unique_ptr<QTextDocument> m_doc;
    double m_pageHeightPx = 0;
    int m_pages = 1;
};

} // namespace tarvio::printing
