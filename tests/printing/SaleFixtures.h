// Small sales for printing tests.
#pragma once

#include "client/Records.h"

#include <QDateTime>
#include <QString>

#include <initializer_list>
#include <tuple>

namespace fixtures {

// The moment every printed document of these tests carries.
inline const QDateTime kAgora(QDate(2025, 3, 5), QTime(14, 7, 9));

// One sale line as a test writes it, which venda() turns into an item record. Trailing fields may
// be left out: {"Suco", 2} has no unit and costs 10.0 each, 20.0 in total.
struct Line {
    const char* nome;
    double qtde;
    const char* codund = "";
    double vlrunit = 10.0;
};

inline tarvio::client::Venda venda(qint64 cod, std::initializer_list<Line> lines, double vlrtotliq = -1)
{
    tarvio::client::Venda v;
    v.cod = cod;
    double total = 0;
    qint64 n = 0;
    for (const auto& l : lines) {
        tarvio::client::ItemVenda it;
        it.cod = ++n;
        it.nome = QString::fromUtf8(l.nome);
        it.qtde = l.qtde;
        it.codund = QString::fromUtf8(l.codund);
        it.vlrunit = l.vlrunit;
        it.vlrtot = l.vlrunit * l.qtde;
        total += it.vlrtot;
        v.itens.push_back(it);
    }
    // The default of -1 takes the sum of the lines, while zero or more is kept as given, even when
    // it differs from that sum.
    v.vlrtotliq = vlrtotliq < 0 ? total : vlrtotliq;
    return v;
}

inline tarvio::client::Pagamento pagamento(const char* nome, double valor)
{
    tarvio::client::Pagamento p;
    p.nomeforma = QString::fromUtf8(nome);
    p.valor = valor;
    return p;
}

} // namespace fixtures
