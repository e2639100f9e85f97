// A sale's state as the back office reports it in `stavnd`, and what a sale read back holds beyond the
// terminal's Venda record: the payments and the change of a finished sale.
#pragma once

#include "client/Records.h"

#include <QList>

#include <optional>

namespace tarvio::screens {

inline constexpr qint64 kVendaAberta = 1;
inline constexpr qint64 kVendaFinalizada = 2;
inline constexpr qint64 kVendaCancelada = 3;

// The payments a finished sale holds on the server (`pagamentos`), in the server's order; empty when it
// lists none.
inline QList<client::Pagamento> pagamentosDaVenda(const client::json& data)
{
    QList<client::Pagamento> lista;
    if (!data.is_object())
        return lista;
    auto it = data.find("pagamentos");
    if (it == data.end() || !it->is_array())
        return lista;
    for (const auto& p : *it)
        if (p.is_object())
            lista.append(client::Pagamento::fromJson(p));
    return lista;
}

} // namespace tarvio::screens
