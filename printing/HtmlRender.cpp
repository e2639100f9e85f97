// Roll-paper layout of HTML documents with QTextDocument.
#include "printing/HtmlRender.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace tarvio::printing {

namespace {

// Rich-text lengths are CSS pixels at 96 per inch.
constexpr double kCssDpi = 96.0;
// In pixels, about 264 metres of paper, so in the first layout only a forced break starts a new
// page.
constexpr double kHugePage = 1.0e6;

// 80 mm gives 80 / 25.4 * 96 = 302.4 px.
double mmToPx(double mm) { return mm / 25.4 * kCssDpi; }
double pxToMm(double px) { return px / kCssDpi * 25.4; }

// Documents carry their pictures (the voucher barcodes) as data URLs, which QTextDocument does not
// resolve on its own.
class DataUrlDocument : public QTextDocument {
protected:
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (type == QTextDocument::ImageResource && name.scheme() == QLatin1String("data")) {
            // The URL's encoded form may hold percent escapes for base64 characters, so they are
            // undone before decoding.
            const QByteArray url = QByteArray::fromPercentEncoding(name.toEncoded());
            const qsizetype comma = url.indexOf(',');
            // Only the base64 form is decoded; any other data URL, or a picture that does not
            // load, yields an empty result and never reaches the base class.
            if (comma > 0 && url.left(comma).endsWith(";base64")) {
                QImage img;
                if (img.loadFromData(QByteArray::fromBase64(url.mid(comma + 1))))
                    return img;
            }
            return {};
        }
        return QTextDocument::loadResource(type, name);
    }
};

} // namespace

double paperWidthMm(const QString& html)
{
    // The [^}]* keeps the search inside the braces of the @page rule: "@page { margin: 0; size:
    // 58mm auto; }" captures 58.
    static const QRegularExpression re(
        QStringLiteral(R"(@page\s*\{[^}]*size\s*:\s*([0-9]+(?:\.[0-9]+)?)mm)"));
    const auto m = re.match(html);
    if (!m.hasMatch())
        return 80.0;
    const double w = m.captured(1).toDouble();
    // Zero and widths of 1000 mm or more fall back to 80, like a missing rule.
    return w > 0 && w < 1000 ? w : 80.0;
}

// Lays the document out twice: once to measure the tallest page, then again at that height, from
// which the pages are counted.
RenderedHtml::RenderedHtml(const QString& html) : m_doc(std::make_unique<DataUrlDocument>())
{
    const double widthPx = mmToPx(paperWidthMm(html));
    m_doc->setDocumentMargin(0);
    m_doc->setPageSize(QSizeF(widthPx, kHugePage));
    m_doc->setHtml(html);

    // Lay out on endless pages first: each forced page break then starts a page, and the tallest page's
    // content gives the page height.
    auto* layout = m_doc->documentLayout();
    double used = 0;
    for (QTextBlock b = m_doc->begin(); b.isValid(); b = b.next()) {
        const QRectF r = layout->blockBoundingRect(b);
        // A block from 1000000 to 1000300 lies on page 1 and needs 300 px of it.
        const double page = std::floor(r.top() / kHugePage);
        used = std::max(used, r.bottom() - page * kHugePage);
    }
    // The 8 px of slack keep content that only just fits from spilling onto another page in the
    // second layout.
    m_pageHeightPx = std::ceil(used) + 8;
    m_doc->setPageSize(QSizeF(widthPx, m_pageHeightPx));

    // A forced break after the last ticket would leave a blank page at the end: count pages up to the
    // last one that shows something.
    m_pages = 1;
    for (QTextBlock b = m_doc->begin(); b.isValid(); b = b.next()) {
        // A block's length includes its separator, so 1 means empty; a block holding just a
        // picture has 2 and counts.
        if (b.length() <= 1)
            continue;
        const QRectF r = layout->blockBoundingRect(b);
        // A top at 2.3 page heights is on the third page, so the count becomes at least 3.
        m_pages = std::max(m_pages, int(std::floor(r.top() / m_pageHeightPx)) + 1);
    }
}

RenderedHtml::~RenderedHtml() = default;

int RenderedHtml::pageCount() const { return m_pages; }

QSizeF RenderedHtml::pageSizeMm() const
{
    return {pxToMm(m_doc->pageSize().width()), pxToMm(m_pageHeightPx)};
}

// Pages count from 0. At 203 dpi the scale is 2.11, and 80 mm paper becomes 640 dots wide, rounded
// up.
QImage RenderedHtml::pageImage(int page, int dpi) const
{
    const double scale = dpi / kCssDpi;
    const QSizeF px = m_doc->pageSize();
    QImage img(int(std::ceil(px.width() * scale)), int(std::ceil(px.height() * scale)), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    p.translate(0, -page * px.height());
    m_doc->drawContents(&p, QRectF(0, page * px.height(), px.width(), px.height()));
    return img;
}

// The painter already starts on the first page, so newPage() runs only before the later ones. Each
// page saves and restores the painter, or its scale and shift would add up.
void RenderedHtml::paint(QPagedPaintDevice& device) const
{
    QPainter p(&device);
    const double scale = device.logicalDpiX() / kCssDpi;
    const QSizeF px = m_doc->pageSize();
    for (int page = 0; page < pageCount(); ++page) {
        if (page > 0)
            device.newPage();
        p.save();
        p.scale(scale, scale);
        p.translate(0, -page * px.height());
        m_doc->drawContents(&p, QRectF(0, page * px.height(), px.width(), px.height()));
        p.restore();
    }
}

bool RenderedHtml::writePdf(const QString& path, QString* error) const
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    {
        // The writer lives in its own block so that the PDF is complete before the file's error
        // state is read. Resolution, page size and margins must be set before paint() opens the
        // painter.
        QPdfWriter writer(&file);
        writer.setResolution(300);
        writer.setPageSize(QPageSize(pageSizeMm(), QPageSize::Millimeter));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setTitle(QStringLiteral("Tarvio"));
        paint(writer);
    }
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.close();
    return true;
}

} // namespace tarvio::printing
