// Money text for the payment and completion view-models.
#include "screens/payment/PaymentText.h"

#include <cmath>

namespace tarvio::screens {

// Rounds the absolute value to two decimals as text, then adds grouping, currency and sign.
QString formatarDinheiro(double valor)
{
    // An amount that rounds to zero, such as -0.004, gets no minus sign.
    const bool negativo = valor < 0 && std::round(std::abs(valor) * 100) > 0;
    QString digitos = QString::number(std::abs(valor), 'f', 2);
    const qsizetype ponto = digitos.indexOf(u'.');
    QString inteiro = digitos.left(ponto);
    const QString centavos = digitos.mid(ponto + 1);
    // Inserting from the right keeps the remaining positions valid: 1234567 becomes 1234.567, then
    // 1.234.567.
    for (qsizetype i = inteiro.size() - 3; i > 0; i -= 3)
        inteiro.insert(i, u'.');
    return (negativo ? QStringLiteral("-") : QString()) + QStringLiteral("R$\u00a0") + inteiro + u',' + centavos;
}

} // namespace tarvio::screens
