// Reading the amounts a cashier types (cash entries and withdrawals, payments), as whole centavos so
// that what is sent is exactly what was read.
#pragma once

#include <QString>

#include <optional>

namespace tarvio::screens {

// The largest amount a counter takes, R$ 999.999,99. Anything bigger is a slip of the finger or a
// bar code that went into the field (an EAN-8 or EAN-13 read as reais is at least a million), and
// recording it would put a fortune into the register's balance or a sale's change.
constexpr qint64 kMaxCentavos = 99'999'999;

// Reads a typed amount in centavos. The leading number is taken (leading blanks and a sign allowed,
// no exponent, letters after it ignored) with the first comma as the decimal separator; a point
// before any comma is a decimal point too ("12.5"), except where the number is written with
// thousands points: "1.234,56" reads as Brazilians write it, 1234,56, and a grouped number without a
// comma ("1.000", "12.500") is refused as ambiguous, since one cashier means a thousand reais and
// another one real, and a wrong guess records a wrong amount where a refusal costs one retype.
// The decimals are rounded to centavos half away from zero, digit by digit, never through a binary
// fraction ("1,005" is 101 centavos). Empty when no number starts the text, when it is ambiguous, or
// when it is beyond kMaxCentavos either way.
[[nodiscard]] std::optional<qint64> lerCentavos(const QString& texto);

// The value in reais that stands for `centavos` on the wire: the double nearest to it, which the
// server link writes back as the same two-decimal text.
[[nodiscard]] double reaisDeCentavos(qint64 centavos);

} // namespace tarvio::screens
