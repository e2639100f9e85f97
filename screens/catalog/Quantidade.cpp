// Reading the quantities a cashier types: a decimal comma is accepted, thousands separators are not.
#include "screens/catalog/Quantidade.h"

#include <algorithm>

namespace tarvio::screens {

// Reads a typed quantity by scanning a signed decimal at the start and ignoring what follows; the
// two functions after it apply their own fallbacks to a missing, zero or negative result.
std::optional<double> lerDecimal(const QString& text)
{
    QString s = text.trimmed();
    // Only the first comma becomes a point: "1.234,5" turns into "1.234.5", and the scan stops at
    // 1.234.
    const qsizetype comma = s.indexOf(QLatin1Char(','));
    if (comma >= 0)
        s[comma] = QLatin1Char('.');

    qsizetype i = 0;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')))
        ++i;
    const qsizetype digitsStart = i;
    // isDigit also accepts other scripts' digits; the bound keeps ASCII ones only.
    while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128)
        ++i;
    qsizetype digits = i - digitsStart;
    if (i < s.size() && s[i] == QLatin1Char('.')) {
        qsizetype j = i + 1;
        while (j < s.size() && s[j].isDigit() && s[j].unicode() < 128)
            ++j;
        digits += j - i - 1;
        if (j - i - 1 > 0 || digits > 0)
            i = j;
    }
    if (digits == 0)
        return std::nullopt;
    bool ok = false;
    const double value = s.left(i).toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

double quantidadeDaBusca(const QString& text)
{
    const std::optional<double> value = lerDecimal(text);
    const double q = (!value || *value == 0.0) ? 1.0 : *value;
    // Fractions below one are raised too: "0,5" gives 1, while "2,5" stays 2.5.
    return std::max(1.0, q);
}

double quantidadeDigitada(const QString& text, double atual)
{
    // Tested before parsing, since lerDecimal returns nothing for blank text too and `atual` would
    // be kept.
    if (text.trimmed().isEmpty())
        return 1.0;
    const std::optional<double> value = lerDecimal(text);
    if (!value)
        return atual;
    if (*value == 0.0)
        return 1.0;
    return *value > 0.0 ? *value : atual;
}

} // namespace tarvio::screens
