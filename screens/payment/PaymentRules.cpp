// Payment arithmetic and form rules shared by the payment screen and the sale finalisation.
#include "screens/payment/PaymentRules.h"

#include "screens/common/Valor.h"

#include <cmath>
#include <charconv>
#include <string>

namespace tarvio::screens {

// Sorts form abbreviations into classes, resolves function keys to forms, and converts amounts and
// dates between text and values. Classification upper-cases the abbreviation and matches whole
// spellings, and the restriction check builds on its result. The key lookup keeps its own spelling
// lists, so a new spelling must be added in both places to work in both.
ClasseForma classeDaForma(const QString& abv)
{
    const QString a = abv.toUpper();
    if (a == u"DIN" || a == u"DINHEIRO")
        return ClasseForma::Dinheiro;
    if (a == u"BOL" || a == u"BOLETO")
        return ClasseForma::Boleto;
    if (a == u"CART" || a == u"CARTEIRA" || a == u"CAR")
        return ClasseForma::Carteira;
    if (a == u"CC" || a == u"CRD" || a == u"CREDITO")
        return ClasseForma::Credito;
    if (a == u"CD" || a == u"DEB" || a == u"DEBITO")
        return ClasseForma::Debito;
    if (a == u"PIX")
        return ClasseForma::Pix;
    return ClasseForma::Outra;
}

bool formaBloqueada(const QString& abv, bool trvcarteira, bool trvboleto)
{
    const ClasseForma c = classeDaForma(abv);
    return (trvcarteira && c == ClasseForma::Carteira) || (trvboleto && c == ClasseForma::Boleto);
}

QStringList abreviacoesDaTecla(int numeroTecla)
{
    switch (numeroTecla) {
    case 1: return {QStringLiteral("DIN"), QStringLiteral("DINHEIRO")};
    case 2: return {QStringLiteral("CC"), QStringLiteral("CRD"), QStringLiteral("CREDITO")};
    case 3: return {QStringLiteral("CD"), QStringLiteral("DEB"), QStringLiteral("DEBITO")};
    case 4: return {QStringLiteral("CART"), QStringLiteral("CARTEIRA"), QStringLiteral("CAR")};
    case 5: return {QStringLiteral("BOL"), QStringLiteral("BOLETO")};
    case 6: return {QStringLiteral("PIX")};
    default: return {};
    }
}

int formaDaTecla(int numeroTecla, const QStringList& abvs)
{
    const QStringList procuradas = abreviacoesDaTecla(numeroTecla);
    if (procuradas.isEmpty())
        return -1;
    // The order of the caller's list decides, not the order of the spellings: key 2 with {"PIX",
    // "crd", "CC"} gives 1.
    for (int i = 0; i < abvs.size(); ++i) {
        if (procuradas.contains(abvs.at(i).toUpper()))
            return i;
    }
    return -1;
}

std::optional<double> lerValor(const QString& texto)
{
    // The same reader as the cash panel's: a payment is whole centavos, like the money it stands for.
    const std::optional<qint64> centavos = lerCentavos(texto);
    if (!centavos)
        return std::nullopt;
    return reaisDeCentavos(*centavos);
}

QString valorParaDigitar(double valor)
{
    // QString::number writes a decimal point and no thousands separator, so one replacement is
    // enough: 1234.5 becomes "1234,50".
    return QString::number(valor, 'f', 2).replace(u'.', u',');
}

QString dataIso(const QDate& data)
{
    return data.isValid() ? data.toString(Qt::ISODate) : QString();
}

QDate lerDataIso(const QString& texto)
{
    // Qt's ISO parser accepts text after the date when it does not start with a digit, so the
    // length check is what rejects a date followed by a time.
    if (texto.size() != 10)
        return {};
    return QDate::fromString(texto, Qt::ISODate);
}

} // namespace tarvio::screens
