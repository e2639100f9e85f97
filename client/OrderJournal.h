// What this terminal told the production printers about each slip, kept in the terminal's own record.
//
// Per slip line (the back office's line code) two quantities: what this terminal's own actions put on the
// line (adds count up, reductions and removals count down, also on a line another terminal added) and
// how much of that its tickets already announced. Their difference is what the next ticket says: above
// zero an order, below zero a cancellation. Each terminal prints for its own actions only, so several
// terminals serving one slip never print the same action twice and never skip one.
//
// A move between slips carries the announced quantity with the line, so it prints nothing.
#pragma once

#include "client/TerminalRecord.h"

#include <QList>
#include <QString>

namespace tarvio::client {

class OrderJournal {
public:
    // One line whose ticket is owed: `delta` above zero is still to be ordered, below zero to be cancelled.
    struct Pendente {
        qint64 coditm = 0;
        qint64 codprod = 0;
        QString nome;
        double delta = 0.0;
        friend bool operator==(const Pendente&, const Pendente&) = default;
    };
    // A ticket as it was printed, to print it again.
    struct Ticket {
        QString fila;
        QString largura;
        QString dados; // the ticket's content, as the printing side wrote it
    };

    // `registro` must outlive the journal.
    explicit OrderJournal(TerminalRecord& registro) : m_registro(registro) {}

    // The terminal's journal, set by main() once its record is open (tests set their own); null: none.
    [[nodiscard]] static OrderJournal* atual();
    static void setAtual(OrderJournal* diario);

    // This terminal changed line `coditm` of slip `codvnd` by `delta` (an add: the quantity added; a
    // reduction: minus what was taken off; a removal: minus what the line held).
    void registrar(qint64 codvnd, qint64 coditm, qint64 codprod, const QString& nome, double delta);
    // `qtde` of line `coditm` of slip `origem` became line `coditmDestino` of slip `destino`: this
    // terminal's share of it and what was announced of it go along, so neither slip owes a ticket for it.
    void mover(qint64 origem, qint64 coditm, qint64 destino, qint64 coditmDestino, double qtde);

    // The lines of the slip whose ticket is owed, in line order.
    [[nodiscard]] QList<Pendente> pendentes(qint64 codvnd) const;
    // The tickets of one sending were printed: their lines are announced as far as `linhas` say (each
    // its delta), and the tickets are kept as the slip's last sending. One transaction.
    void marcarEnviados(qint64 codvnd, const QList<Pendente>& linhas, const QList<Ticket>& tickets);
    // The tickets of the slip's last sending; empty when none was printed.
    [[nodiscard]] QList<Ticket> ultimoEnvio(qint64 codvnd) const;

private:
    TerminalRecord& m_registro;
};

} // namespace tarvio::client
