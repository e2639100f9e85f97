// Texts as a printer counts them: in characters (code points), never in UTF-16 units, so an accented
// word keeps its width and a cut never splits a character.
#pragma once

#include <QString>

#include <algorithm>
#include <string>

namespace tarvio::printing {

// The first `n` characters of `s` (all of it when shorter; nothing when `n` is not positive).
inline QString primeiros(const QString& s, qsizetype n)
{
    const auto ucs = s.toUcs4();
    if (ucs.size() <= n)
        return s;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs.constData()), std::max<qsizetype>(0, n));
}

// The text as the UTF-8 bytes a printer command takes.
inline std::string utf8(const QString& s)
{
    return s.toStdString();
}

} // namespace tarvio::printing
