// Amounts of cash movements as the cashier types them.
#include "screens/cashpanel/CashAmount.h"

namespace tarvio::screens {

namespace {

// Digits of the whole part beyond which a typed text is no amount at all (a thousand billion reais);
// below it every centavo count is an exact double.
constexpr int kMaxDigitosInteiros = 13;

bool digito(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

std::optional<qint64> lerCentavos(const QString& texto)
{
    QString t = texto;
    const qsizetype virgula = t.indexOf(u',');
    if (virgula >= 0)
        t[virgula] = u'.';

    qsizetype i = 0;
    while (i < t.size() && t.at(i).isSpace())
        ++i;
    bool negativo = false;
    if (i < t.size() && (t.at(i) == u'+' || t.at(i) == u'-'))
        negativo = t.at(i++) == u'-';

    QString inteiros;
    while (i < t.size() && digito(t.at(i)))
        inteiros += t.at(i++);
    QString fracao;
    if (i < t.size() && t.at(i) == u'.') {
        for (qsizetype j = i + 1; j < t.size() && digito(t.at(j)); ++j)
            fracao += t.at(j);
    }
    if (inteiros.isEmpty() && fracao.isEmpty())
        return std::nullopt;

    while (inteiros.size() > 1 && inteiros.startsWith(u'0'))
        inteiros.remove(0, 1);
    if (inteiros.size() > kMaxDigitosInteiros)
        return std::nullopt;

    qint64 centavos = 0;
    for (const QChar c : inteiros)
        centavos = centavos * 10 + (c.unicode() - u'0');
    for (int k = 0; k < 2; ++k)
        centavos = centavos * 10 + (k < fracao.size() ? fracao.at(k).unicode() - u'0' : 0);
    // Half away from zero: the third decimal decides.
    if (fracao.size() > 2 && fracao.at(2) >= u'5')
        ++centavos;
    return negativo ? -centavos : centavos;
}

double reaisDeCentavos(qint64 centavos)
{
    return static_cast<double>(centavos) / 100.0;
}

} // namespace tarvio::screens
