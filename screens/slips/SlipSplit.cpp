/*
 * Splits in whole units, centavos for money and thousandths for quantities, so that one integer
 * routine serves both and the parts lose nothing to rounding.
 */
#include "screens/slips/SlipSplit.h"

#include <cmath>

namespace tarvio::screens {

QList<qint64> partesIguais(qint64 total, int n)
{
    QList<qint64> partes;
    if (n < 1)
        return partes;
    const qint64 base = total / n;
    const qint64 resto = total - base * n; // 0 ≤ resto < n for a total ≥ 0
    for (int i = 0; i < n; ++i)
        partes.append(base + (i < resto ? 1 : 0));
    return partes;
}

QList<qint64> partesIguaisCentavos(double valor, int n)
{
    return partesIguais(std::llround(valor * 100.0), n);
}

QList<ParteMovida> parteDaFicha(const client::Venda& venda, int n, int k)
{
    QList<ParteMovida> partes;
    if (n < 1 || k < 1 || k > n)
        return partes;
    for (const client::ItemVenda& i : venda.itens) {
        const qint64 milesimos = std::llround(i.qtde * 1000.0);
        // The list starts at 0, hence k - 1. A quantity of 0.002 among 3 gives 1, 1 and 0, so the
        // third part gets no line.
        const qint64 parte = partesIguais(milesimos, n).value(k - 1);
        if (parte > 0)
            partes.append(ParteMovida{i.cod, double(parte) / 1000.0});
    }
    return partes;
}

} // namespace tarvio::screens
