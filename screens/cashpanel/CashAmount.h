// Amounts of cash movements as the cashier types them, kept as whole centavos so that what is sent is
// exactly what was read.
#pragma once

#include <QString>

#include <optional>

namespace tarvio::screens {

// Reads a typed amount: the first comma becomes a point, then the longest leading decimal number is
// taken (leading blanks and a sign allowed, no exponent; "1.234,56" reads 1.234). The decimal text is
// rounded to centavos half away from zero, digit by digit, never through a binary fraction ("1,005"
// is 101 centavos). Empty when no number starts the text or when it is too large to be an amount.
[[nodiscard]] std::optional<qint64> lerCentavos(const QString& texto);

// The value in reais that stands for `centavos` on the wire: the double nearest to it, which the
// server link writes back as the same two-decimal text.
[[nodiscard]] double reaisDeCentavos(qint64 centavos);

} // namespace tarvio::screens
