// Money and quantity texts, rounded on the exact binary value like the browser's number formats.
#include "screens/common/Formats.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace tarvio::screens {

namespace {

// Digits of |value| rounded half away from zero to `decimals` places, without a sign: "1234.50".
// Works on the exact decimal expansion of the double, so 1.005 (really 1.00499…) gives "1.00" and
// 0.125 (exact) gives "0.13".
std::string roundedDigits(double magnitude, int decimals)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimals + 40, magnitude); // enough digits to see any tie
    std::string s(buf);
    const auto point = s.find('.');
    std::string whole = s.substr(0, point);
    std::string frac = s.substr(point + 1, size_t(decimals));
    const bool up = s[point + 1 + size_t(decimals)] >= '5';
    std::string digits = whole + frac;
    if (up) {
        int i = int(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[size_t(i)] == '9') {
                digits[size_t(i)] = '0';
            } else {
                ++digits[size_t(i)];
                break;
            }
        }
        if (i < 0)
            digits.insert(digits.begin(), '1');
    }
    const size_t wholeLen = digits.size() - size_t(decimals);
    return decimals > 0 ? digits.substr(0, wholeLen) + "." + digits.substr(wholeLen) : digits;
}

bool allZero(const std::string& digits)
{
    for (char c : digits)
        if (c != '0' && c != '.')
            return false;
    return true;
}

} // namespace

QString formatMoney(double value)
{
    static const QString prefix = QStringLiteral("R$\u00a0");
    if (!std::isfinite(value))
        return prefix + QStringLiteral("—");
    const std::string digits = roundedDigits(std::fabs(value), 2);
    const auto point = digits.find('.');
    const std::string whole = digits.substr(0, point);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += '.';
        grouped += whole[i];
    }
    const bool negative = std::signbit(value) && !allZero(digits);
    return (negative ? QStringLiteral("-") : QString()) + prefix + QString::fromStdString(grouped) +
           QLatin1Char(',') + QString::fromStdString(digits.substr(point + 1));
}

QString formatQtde(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("—");
    if (value == std::trunc(value)) {
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.0f", value == 0 ? 0.0 : value);
        return QString::fromLatin1(buf);
    }
    const std::string digits = roundedDigits(std::fabs(value), 3);
    const bool negative = value < 0 && !allZero(digits);
    QString text = QString::fromStdString(digits);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return negative ? QStringLiteral("-") + text : text;
}

} // namespace tarvio::screens

#include "moc_Formats.cpp"
