// "Dividir por N pessoas": the arithmetic of equal parts of a slip.
//
// A part is expressed with the ordinary commands as a move (SlipMove) of each line's share of its
// quantity to the part's own slip, at the line's unit price: the back office keeps quantities in
// thousandths and takes fractional quantities of any product, so a third of a pizza is 0,334 of it
// on the first part and 0,333 on the other two. The shares of a line always add up to the line exactly,
// so the slips together always hold exactly the original items.
#pragma once

#include "client/Records.h"
#include "screens/slips/SlipMove.h"

#include <QList>

namespace tarvio::screens {

// `n` amounts adding up to `total` exactly; what does not divide goes one unit each to the first parts.
// `n` below 1 gives no parts.
[[nodiscard]] QList<qint64> partesIguais(qint64 total, int n);

// The amount in centavos of each of `n` equal parts of `valor` (reais).
[[nodiscard]] QList<qint64> partesIguaisCentavos(double valor, int n);

// Part `k` (from 1) of `n` of the slip's lines: each line's k-th share of its quantity, in thousandths,
// by partesIguais. Lines whose share is nothing are left out.
[[nodiscard]] QList<ParteMovida> parteDaFicha(const client::Venda& venda, int n, int k);

} // namespace tarvio::screens
