/*
 * Turns quantity changes on slip lines into two stored totals and derives from them what still has
 * to be printed. Changes and moves add to or shift the totals, the pending query returns their
 * difference, and once the tickets are printed that same list comes back to raise the announced
 * total. The last sending is read back for reprinting. The changes run inside transactions on the
 * shared terminal record.
 */
#include "client/OrderJournal.h"

#include <algorithm>
#include <cmath>

namespace tarvio::client {

namespace {

// Quantities are kept in thousandths, as the back office keeps them.
qint64 milesimos(double qtde)
{
    // Rounding absorbs binary noise: 0.1 + 0.2 becomes 300, not 299 or 301. Anything nearer to
    // zero than 0.0005 becomes 0.
    return qint64(std::llround(qtde * 1000.0));
}

// Borrowed pointer: nothing here deletes it, so whoever sets it keeps the journal alive while it
// is set.
OrderJournal* g_atual = nullptr;

} // namespace

OrderJournal* OrderJournal::atual()
{
    return g_atual;
}

void OrderJournal::setAtual(OrderJournal* diario)
{
    g_atual = diario;
}

void OrderJournal::registrar(qint64 codvnd, qint64 coditm, qint64 codprod, const QString& nome, double delta)
{
    const qint64 d = milesimos(delta);
    if (d == 0)
        return;
    TerminalRecord::Transacao t(m_registro);
    // On an existing line the change is added to the total, and the product and name of the first
    // insert stay. Adding 2 and then taking off 0.5 stores 2000, then 1500.
    m_registro
        .consulta("INSERT INTO pedido_linha (codvnd, coditm, codprod, nome, qtde_milesimos) VALUES (?, ?, ?, ?, ?) "
                  "ON CONFLICT (codvnd, coditm) DO UPDATE SET qtde_milesimos = qtde_milesimos + excluded.qtde_milesimos")
        .bind(1, codvnd)
        .bind(2, coditm)
        .bind(3, codprod)
        .bind(4, nome)
        .bind(5, d)
        .executar();
    t.confirmar();
}

void OrderJournal::mover(qint64 origem, qint64 coditm, qint64 destino, qint64 coditmDestino, double qtde)
{
    const qint64 m = milesimos(qtde);
    if (m <= 0)
        return;
    TerminalRecord::Transacao t(m_registro);
    auto ler = m_registro.consulta(
        "SELECT codprod, nome, qtde_milesimos, enviada_milesimos FROM pedido_linha WHERE codvnd = ? AND coditm = ?");
    ler.bind(1, origem).bind(2, coditm);
    if (!ler.proxima())
        return; // a line this terminal never touched: nothing of it is this terminal's to carry
    const qint64 codprod = ler.inteiro(0);
    const QString nome = ler.texto(1);
    const qint64 qtde0 = ler.inteiro(2);
    const qint64 enviada0 = ler.inteiro(3);
    // The moved part takes this terminal's share and the announced share up to what moved.
    const qint64 parteQtde = qtde0 > 0 ? std::min(qtde0, m) : 0;
    // With 3000 held, 2000 announced and 2500 moving, the parts are 2500 and 2000. The source
    // keeps 500 and 0, the destination gains a difference of 500, so the 1000 pending before is
    // still 1000 in total.
    const qint64 parteEnviada = enviada0 > 0 ? std::min(enviada0, m) : 0;
    if (parteQtde == 0 && parteEnviada == 0)
        return;
    m_registro
        .consulta("UPDATE pedido_linha SET qtde_milesimos = qtde_milesimos - ?, enviada_milesimos = enviada_milesimos - ? "
                  "WHERE codvnd = ? AND coditm = ?")
        .bind(1, parteQtde)
        .bind(2, parteEnviada)
        .bind(3, origem)
        .bind(4, coditm)
        .executar();
    m_registro
        .consulta("INSERT INTO pedido_linha (codvnd, coditm, codprod, nome, qtde_milesimos, enviada_milesimos) "
                  "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (codvnd, coditm) DO UPDATE SET "
                  "qtde_milesimos = qtde_milesimos + excluded.qtde_milesimos, "
                  "enviada_milesimos = enviada_milesimos + excluded.enviada_milesimos")
        .bind(1, destino)
        .bind(2, coditmDestino)
        .bind(3, codprod)
        .bind(4, nome)
        .bind(5, parteQtde)
        .bind(6, parteEnviada)
        .executar();
    t.confirmar();
}

QList<OrderJournal::Pendente> OrderJournal::pendentes(qint64 codvnd) const
{
    QList<Pendente> lista;
    // The comparison is made on integers, so a settled line drops out exactly; the division to a
    // double comes last.
    auto c = m_registro.consulta("SELECT coditm, codprod, nome, qtde_milesimos - enviada_milesimos FROM pedido_linha "
                                 "WHERE codvnd = ? AND qtde_milesimos <> enviada_milesimos ORDER BY coditm");
    c.bind(1, codvnd);
    while (c.proxima())
        lista.append({c.inteiro(0), c.inteiro(1), c.texto(2), double(c.inteiro(3)) / 1000.0});
    return lista;
}

void OrderJournal::marcarEnviados(qint64 codvnd, const QList<Pendente>& linhas, const QList<Ticket>& tickets)
{
    TerminalRecord::Transacao t(m_registro);
    // Adds what was printed instead of copying the current total: if 1 more is registered while 2
    // are being printed, 2000 of 3000 is announced and 1 stays pending.
    for (const Pendente& p : linhas)
        m_registro
            .consulta("UPDATE pedido_linha SET enviada_milesimos = enviada_milesimos + ? WHERE codvnd = ? AND coditm = ?")
            .bind(1, milesimos(p.delta))
            .bind(2, codvnd)
            .bind(3, p.coditm)
            .executar();
    if (!tickets.isEmpty()) {
        auto ult = m_registro.consulta("SELECT coalesce(max(envio), 0) + 1 FROM pedido_ticket");
        // Numbers run across all slips, and the tickets of one call share one.
        const qint64 envio = ult.proxima() ? ult.inteiro(0) : 1;
        for (const Ticket& k : tickets)
            m_registro.consulta("INSERT INTO pedido_ticket (envio, codvnd, fila, largura, dados) VALUES (?, ?, ?, ?, ?)")
                .bind(1, envio)
                .bind(2, codvnd)
                .bind(3, k.fila)
                .bind(4, k.largura)
                .bind(5, k.dados)
                .executar();
    }
    t.confirmar();
}

QList<OrderJournal::Ticket> OrderJournal::ultimoEnvio(qint64 codvnd) const
{
    QList<Ticket> lista;
    // The maximum is taken within the slip, since other slips may hold higher numbers.
    auto c = m_registro.consulta("SELECT fila, largura, dados FROM pedido_ticket WHERE codvnd = ? AND envio = "
                                 "(SELECT max(envio) FROM pedido_ticket WHERE codvnd = ?) ORDER BY id");
    c.bind(1, codvnd).bind(2, codvnd);
    while (c.proxima())
        lista.append({c.texto(0), c.texto(1), c.texto(2)});
    return lista;
}

} // namespace tarvio::client
