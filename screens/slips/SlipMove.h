// Moving lines from one open slip to another ("Transferir"), with the ordinary sale commands only, so
// that it works with any back office: the target gets the line (same product, quantity and unit price),
// then the source loses the moved quantity.
//
// Each step is decided from both slips as the server holds them, read just before: a write whose answer
// was lost is never sent again blindly, the next reading tells whether it was applied. So an interrupted
// move ends with the item on exactly one of the two slips, never on both and never on neither, whatever
// answer was lost.
#pragma once

#include "client/Records.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cmath>

namespace tarvio::client {
class ServerClient;
}

namespace tarvio::screens {

// Two quantities of a line are the same when equal to the thousandth, as the back office keeps them.
inline bool mesmaQtde(double a, double b)
{
    return std::abs(a - b) < 0.0005;
}

class OutcomeCheck;

// One line of the source slip and the quantity to move (all of it or part).
struct ParteMovida {
    qint64 coditm = 0;
    double qtde = 0.0;
};

// Where a moved quantity went: line `origem` of the source gave `qtde` to line `destino` of the target.
struct LinhaMovida {
    qint64 origem = 0;
    qint64 destino = 0;
    double qtde = 0.0;
};

struct ResultadoMovimento {
    // Every part moved.
    bool ok = false;
    // Why it stopped, in the operator's words; empty when ok.
    QString falha;
    // Parts moved before it stopped.
    int movidas = 0;
    // The lines of the parts moved, in order.
    QList<LinhaMovida> linhas;
    // Both slips as last read, when they could be read.
    std::optional<client::Venda> origem;
    std::optional<client::Venda> destino;
};

// Moves `partes` from sale `origem` to sale `destino`, one part after the other. `conferencia` shows that
// a lost answer is being checked and waits for the connection meanwhile. Quantities above what the line
// holds move the whole line.
QCoro::Task<ResultadoMovimento> moverItens(client::ServerClient& servidor, OutcomeCheck& conferencia, qint64 origem,
                                           qint64 destino, QList<ParteMovida> partes);

} // namespace tarvio::screens
