// Reading the quantities a cashier types: a decimal comma is accepted, thousands separators are not.
#pragma once

#include <QString>

#include <optional>

namespace tarvio::screens {

// The longest leading decimal number of the text (after blanks), with its first comma taken as the
// point; nothing when the text does not start with a number.
[[nodiscard]] std::optional<double> lerDecimal(const QString& text);

// The quantity the search box adds: unreadable or 0 counts as 1, and the result is at least 1.
[[nodiscard]] double quantidadeDaBusca(const QString& text);

// The item dialog's quantity after the operator typed `text`: a value above 0 is taken, an empty field or
// a zero gives 1, anything else (a negative number, letters) keeps `atual`.
[[nodiscard]] double quantidadeDigitada(const QString& text, double atual);

} // namespace tarvio::screens
