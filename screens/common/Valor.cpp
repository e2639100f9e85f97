// Reading the amounts a cashier types.
#include "screens/common/Valor.h"

#include <QLocale>
#include <QRegularExpression>

namespace tarvio::screens {

namespace {

bool digito(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The number as a whole part and decimals (digits only), by the plain rule: first comma to a point.
struct Numero {
    bool negativo = false;
    QString inteiros;
    QString fracao;
};

std::optional<Numero> regraSimples(QString t)
{
    const qsizetype virgula = t.indexOf(u',');
    if (virgula >= 0)
        t[virgula] = u'.';
    Numero n;
    qsizetype i = 0;
    if (i < t.size() && (t.at(i) == u'+' || t.at(i) == u'-'))
        n.negativo = t.at(i++) == u'-';
    while (i < t.size() && digito(t.at(i)))
        n.inteiros += t.at(i++);
    if (i < t.size() && t.at(i) == u'.') {
        for (qsizetype j = i + 1; j < t.size() && digito(t.at(j)); ++j)
            n.fracao += t.at(j);
    }
    if (n.inteiros.isEmpty() && n.fracao.isEmpty())
        return std::nullopt;
    return n;
}

} // namespace

std::optional<qint64> lerCentavos(const QString& texto)
{
    qsizetype inicio = 0;
    while (inicio < texto.size() && texto.at(inicio).isSpace())
        ++inicio;
    const QString t = texto.mid(inicio);

    // Thousands points: one to three digits, then groups of exactly three after each point.
    static const QRegularExpression agrupado(QStringLiteral("^([+-]?)(\\d{1,3}(?:\\.\\d{3})+)(?![\\d.])(,(\\d*))?"));
    std::optional<Numero> numero;
    const QRegularExpressionMatch m = agrupado.match(t);
    if (m.hasMatch()) {
        if (!m.hasCaptured(3))
            return std::nullopt; // "1.000": a thousand or one? refused, see the header
        // Brazilian Portuguese reads it; the digits themselves are taken below, so that the centavos
        // never pass through a binary fraction.
        bool ok = false;
        const QString decimais = m.captured(4);
        QLocale(QLocale::Portuguese, QLocale::Brazil)
            .toDouble(decimais.isEmpty() ? m.captured(2) : m.captured(2) + u',' + decimais, &ok);
        if (!ok)
            return std::nullopt;
        numero = Numero{m.captured(1) == QStringLiteral("-"), QString(m.captured(2)).remove(u'.'), m.captured(4)};
    } else {
        numero = regraSimples(t);
    }
    if (!numero)
        return std::nullopt;

    QString inteiros = numero->inteiros;
    while (inteiros.size() > 1 && inteiros.startsWith(u'0'))
        inteiros.remove(0, 1);
    // Beyond the bound anyway; also keeps the sum below within range.
    if (inteiros.size() > 9)
        return std::nullopt;

    qint64 centavos = 0;
    for (const QChar c : inteiros)
        centavos = centavos * 10 + (c.unicode() - u'0');
    const QString& fracao = numero->fracao;
    for (int k = 0; k < 2; ++k)
        centavos = centavos * 10 + (k < fracao.size() ? fracao.at(k).unicode() - u'0' : 0);
    // Half away from zero: the third decimal decides.
    if (fracao.size() > 2 && fracao.at(2) >= u'5')
        ++centavos;
    if (centavos > kMaxCentavos)
        return std::nullopt;
    return numero->negativo ? -centavos : centavos;
}

double reaisDeCentavos(qint64 centavos)
{
    return static_cast<double>(centavos) / 100.0;
}

} // namespace tarvio::screens
