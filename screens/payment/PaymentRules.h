// Payment arithmetic and form rules shared by the payment screen and the sale finalisation.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvio::screens {

// What a payment form is, decided by its upper-cased abbreviation.
enum class ClasseForma { Outra, Dinheiro, Boleto, Carteira, Credito, Debito, Pix };

[[nodiscard]] ClasseForma classeDaForma(const QString& abv);

// The form may not be used while the customer's carteira or boleto restriction is set.
[[nodiscard]] bool formaBloqueada(const QString& abv, bool trvcarteira, bool trvboleto);

// Abbreviations searched by the function keys F1 to F6 (key number 1 to 6); empty for any other number.
[[nodiscard]] QStringList abreviacoesDaTecla(int numeroTecla);

// Position of the first abbreviation in `abvs` that the key searches, or -1.
[[nodiscard]] int formaDaTecla(int numeroTecla, const QStringList& abvs);

// Reads a typed amount in reais, as whole centavos: the terminal's one amount reader (lerCentavos,
// screens/common/Valor.h), "1.234,56" included. Empty when it cannot be read or no counter takes it.
[[nodiscard]] std::optional<double> lerValor(const QString& texto);

// An amount as the operator types it: two decimals and a decimal comma ("37,50").
[[nodiscard]] QString valorParaDigitar(double valor);

// An amount still owed below one centavo counts as nothing owed.
constexpr double kToleranciaCoberto = 0.009;
[[nodiscard]] inline bool coberto(double restante) { return restante <= kToleranciaCoberto; }

// Colour of a form without its own.
inline const QString kCorPadraoForma = QStringLiteral("#6366f1");

// Dates travel as YYYY-MM-DD.
[[nodiscard]] QString dataIso(const QDate& data);
[[nodiscard]] QDate lerDataIso(const QString& texto);

} // namespace tarvio::screens
