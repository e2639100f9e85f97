// How a product or group picture text becomes something the screen can show.
#pragma once

#include <QByteArray>
#include <QString>

namespace tarvio::screens {

// A complete "data:" URL is used as it is; anything else is bare base64 JPEG text.
[[nodiscard]] QString pictureDataUrl(const QString& img);

// Group pictures are always bare base64 JPEG text.
[[nodiscard]] QString groupPictureDataUrl(const QString& img);

// The encoded image bytes behind a picture text (a data URL, base64 or percent-encoded, or bare base64).
// Empty when the text holds nothing decodable.
[[nodiscard]] QByteArray pictureBytes(const QByteArray& img);
[[nodiscard]] inline QByteArray pictureBytes(const QString& img) { return pictureBytes(img.toLatin1()); }

} // namespace tarvio::screens
