// How a product or group picture text becomes something the screen can show.
#include "screens/catalog/PictureRule.h"

#include <QUrl>

namespace tarvio::screens {

namespace {
// Turns stored picture text into a URL or into encoded image bytes. Empty text stays empty
// throughout, so callers can tell "no picture" from a URL with no content.
const QString kDataPrefix = QStringLiteral("data:");
const QString kJpegPrefix = QStringLiteral("data:image/jpeg;base64,");
} // namespace

QString pictureDataUrl(const QString& img)
{
    if (img.isEmpty())
        return {};
    if (img.startsWith(kDataPrefix))
        return img;
    return kJpegPrefix + img;
}

QString groupPictureDataUrl(const QString& img)
{
    if (img.isEmpty())
        return {};
    return kJpegPrefix + img;
}

QByteArray pictureBytes(const QByteArray& img)
{
    static const QByteArray dataPrefix("data:");
    if (img.isEmpty())
        return {};
    if (!img.startsWith(dataPrefix))
        return QByteArray::fromBase64(img);

    const qsizetype comma = img.indexOf(',');
    if (comma < 0)
        return {};
    // For "data:image/png;base64,AAAA" the comma is at 21, so the header is the 16 characters from
    // 5, "image/png;base64", and the payload is "AAAA".
    const QByteArray header = img.mid(dataPrefix.size(), comma - dataPrefix.size());
    const QByteArray payload = img.mid(comma + 1);
    if (header.endsWith(";base64"))
        return QByteArray::fromBase64(payload);
    // Without the base64 marker the payload is percent-encoded: "%3Csvg" becomes "<svg".
    return QByteArray::fromPercentEncoding(payload);
}

} // namespace tarvio::screens
