// Shop-scale labels: EAN-13 codes starting with 2 that carry a product code and the price or weight
// of what was weighed. 2, the product code (4, 5 or 6 digits), the value (the digits left), the check
// digit.
#pragma once

#include "printing/PrintConfig.h"

#include <QString>

#include <optional>

namespace tarvio::screens {

struct EtiquetaBalanca {
    enum class Tipo {
        NaoEhEtiqueta, // scanned the normal way
        DigitoErrado,  // looks like a label but its check digit is wrong: nothing is added
        Valida,
    };
    Tipo tipo = Tipo::NaoEhEtiqueta;
    qint64 codigo = 0; // the product's code
    qint64 valor = 0;  // centavos (price labels) or grams (weight labels)
};

// The EAN-13 check digit of the first twelve digits is the thirteenth.
[[nodiscard]] bool digitoEan13Correto(const QString& codigo);

// Reads a scanned code with the station's scale settings; with them off, nothing is a label.
[[nodiscard]] EtiquetaBalanca lerEtiquetaBalanca(const QString& codigo, const printing::BalancaConfig& cfg);

// The quantity a label means: the weight in kilograms, or the price divided by the product's price,
// to three decimals. Nothing when that is not above zero (a product without price, a zero label).
[[nodiscard]] std::optional<double> quantidadeDaEtiqueta(const EtiquetaBalanca& etiqueta,
                                                         const printing::BalancaConfig& cfg, double precoProduto);

inline const QString kTituloEtiquetaInvalida = QStringLiteral("Etiqueta de balança inválida");
inline const QString kDigitoErrado = QStringLiteral("Dígito verificador errado: nada foi adicionado.");
inline const QString kEtiquetaSemQuantidade =
    QStringLiteral("A etiqueta não dá uma quantidade para este produto: nada foi adicionado.");

} // namespace tarvio::screens
