// Byte strings written the way ESC/POS manuals write them: "1B 40 'TEXT' 0A 48*2D".
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace hex {

// "1B 40 'AB' 0A" -> bytes; quoted parts are ASCII text, `N*XX` repeats a byte N times.
inline QByteArray bytesOf(const QString& text)
{
    QByteArray out;
    int i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == u'\'') {
            const int end = text.indexOf(u'\'', i + 1);
            out += text.mid(i + 1, end - i - 1).toLatin1();
            i = end + 1;
        } else {
            int end = i;
            while (end < text.size() && !text.at(end).isSpace())
                ++end;
            const QString token = text.mid(i, end - i);
            int count = 1;
            QString hex = token;
            if (token.contains(u'*')) {
                count = token.section(u'*', 0, 0).toInt();
                hex = token.section(u'*', 1);
            }
            bool ok = false;
            const int v = hex.toInt(&ok, 16);
            if (!ok)
                qFatal("bad byte token %s", qPrintable(token));
            out += QByteArray(count, char(v));
            i = end;
        }
    }
    return out;
}

inline QByteArray toQ(const std::vector<std::uint8_t>& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size()));
}

} // namespace hex
