// Request parameters.
#include "server/Params.h"

#include <cmath>
#include <limits>

namespace movira {

// Turns the JSON values of a request into the exact integers the server computes with, and turns
// such integers back into JSON numbers. The required readers refuse a key that is absent or null;
// the optional ones return a fallback or an empty optional. After that check, integers go through
// integerValue and scaled amounts through scaleValue, which multiplies JSON integers directly and
// hands floats to roundDecimalText as text. A value of the wrong kind ends in a Refusal that names
// the key.
json reais(int64_t centavos)
{
    if (centavos % 100 == 0)
        return json(centavos / 100);
    return json(static_cast<double>(centavos) / 100.0);
}

json quantity(int64_t milli)
{
    // Whole quantities go out as JSON integers, so 2000 becomes 2 and not 2.0; 1500 takes the
    // other path and becomes 1.5.
    if (milli % 1000 == 0)
        return json(milli / 1000);
    return json(static_cast<double>(milli) / 1000.0);
}

namespace {
[[noreturn]] void missing(const char *key) { throw Refusal(std::string("Parâmetro obrigatório ausente: ") + key); }
[[noreturn]] void invalid(const char *key) { throw Refusal(std::string("Parâmetro inválido: ") + key); }
// Amounts beyond this are never a real sale and would overflow the arithmetic.
constexpr double kMaxMagnitude = 1e12;

// Scales the shortest decimal text of a number (what the terminal typed, e.g. "1.005") by `scale`
// and rounds half away from zero, so binary noise in a double never moves a value by one unit.
int64_t roundDecimalText(const std::string &text, int scale)
{
    bool negative = false;
    std::string digits;
    int exponent = 0; // value = digits * 10^exponent
    size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    bool afterPoint = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            digits += c;
            if (afterPoint)
                --exponent;
        } else if (c == '.') {
            afterPoint = true;
        } else if (c == 'e' || c == 'E') {
            exponent += std::stoi(text.substr(i + 1));
            break;
        }
    }
    // Scaling moves the decimal point instead of multiplying: scale 100 adds 2 to the exponent.
    // This works only for scales that are powers of ten.
    for (int s = scale; s > 1; s /= 10)
        ++exponent;
    // Keep the integer part and the first dropped digit.
    int64_t whole = 0;
    int firstDropped = 0;
    // Digits left of the point after scaling. For "1.005" and scale 100 the digits are 1005 and
    // the exponent is -1, so 3 digits stay: whole is 100, the first dropped digit is 5 and the
    // result is 101. A tiny number such as 1e-07 gives a negative count, and the result is 0.
    int intDigits = static_cast<int>(digits.size()) + exponent;
    for (int k = 0; k < intDigits && k < 19; ++k)
        whole = whole * 10 + (k < static_cast<int>(digits.size()) ? digits[k] - '0' : 0);
    if (intDigits >= 0 && intDigits < static_cast<int>(digits.size()))
        firstDropped = digits[intDigits] - '0';
    if (firstDropped >= 5)
        ++whole;
    return negative ? -whole : whole;
}
} // namespace

bool Params::has(const char *key) const
{
    auto it = m_data.find(key);
    return it != m_data.end() && !it->is_null();
}

const json *Params::find(const char *key) const
{
    auto it = m_data.find(key);
    return (it == m_data.end() || it->is_null()) ? nullptr : &*it;
}

int64_t Params::integerValue(const json &v, const char *key)
{
    if (v.is_number_integer())
        return v.get<int64_t>();
    if (v.is_number_unsigned()) {
        auto u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            invalid(key);
        return static_cast<int64_t>(u);
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        // 3.0 is accepted as 3, while 3.5 is refused rather than truncated. The range check also
        // keeps the cast below well defined.
        if (!std::isfinite(d) || std::fabs(d) > kMaxMagnitude || d != std::floor(d))
            invalid(key);
        return static_cast<int64_t>(d);
    }
    invalid(key);
}

int64_t Params::scaleValue(const json &v, int scale, const char *key)
{
    if (v.is_number_integer() || v.is_number_unsigned()) {
        int64_t i = integerValue(v, key);
        // Checked before the product: at the limit of 1e12, scale 1000 gives 1e15, well inside
        // int64_t.
        if (i > kMaxMagnitude || i < -kMaxMagnitude)
            invalid(key);
        return i * scale;
    }
    if (v.is_number_float()) {
        double d = v.get<double>();
        if (!std::isfinite(d) || std::fabs(d) > kMaxMagnitude)
            invalid(key);
        // dump() writes a short text that reads back as the same double, so 1.005 arrives as
        // "1.005". Multiplying the double by 100 would give slightly less than 100.5 and round to
        // 100.
        return roundDecimalText(json(d).dump(), scale);
    }
    invalid(key);
}

int64_t Params::integer(const char *key) const
{
    if (!has(key))
        missing(key);
    return integerValue(m_data.at(key), key);
}

int64_t Params::integerOr(const char *key, int64_t fallback) const
{
    return has(key) ? integerValue(m_data.at(key), key) : fallback;
}

std::string Params::text(const char *key) const
{
    if (!has(key))
        missing(key);
    const json &v = m_data.at(key);
    if (!v.is_string())
        invalid(key);
    return v.get<std::string>();
}

std::string Params::textOr(const char *key, const std::string &fallback) const
{
    if (!has(key))
        return fallback;
    const json &v = m_data.at(key);
    if (!v.is_string())
        invalid(key);
    return v.get<std::string>();
}

int64_t Params::scaled(const char *key, int scale) const
{
    if (!has(key))
        missing(key);
    return scaleValue(m_data.at(key), scale, key);
}

std::optional<int64_t> Params::scaledOpt(const char *key, int scale) const
{
    if (!has(key))
        return std::nullopt;
    return scaleValue(m_data.at(key), scale, key);
}

} // namespace movira
