// The sales this terminal finished, kept in its own record: what a second copy of a receipt and the
// register report need, whatever happened to the terminal since (a restart, a crash after the sale).
// Only the current cash period's sales and a bounded number of older ones are kept.
#pragma once

#include "client/Records.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace tarvio::client {

class TerminalRecord;

// One finished sale as the completion dialog received it.
struct VendaRegistrada {
    qint64 cod = 0;
    qint64 caixa = 0;                 // register code
    std::optional<qint64> codctrlcx;  // cash period; absent when the register had none
    QDateTime quando;
    QString operador;
    QString rotuloCaixa;              // the register as the receipt prints it
    QString empresa;
    QString ficha;                    // the consumption slip's label, when there was one
    double total = 0.0;
    double pago = 0.0;
    double troco = 0.0;
    std::optional<Venda> venda;       // the sale as read back, with its items
    QList<Pagamento> pagamentos;
};

// What this terminal finished in one cash period, from its own record.
struct TotalForma {
    qint64 idforma = 0;
    QString nome;
    double valor = 0.0;
    int pagamentos = 0;
};
struct ResumoTerminal {
    int vendas = 0;
    double total = 0.0; // sum of the sales' totals
    double troco = 0.0; // change given back
    QList<TotalForma> formas; // received per payment form, in the order each form was first used
};

class FinishedSales {
public:
    // Sales of earlier periods kept beyond the current one's (second copies of yesterday's last sales).
    static constexpr int kGuardadas = 200;

    // `registro` must outlive this object.
    explicit FinishedSales(TerminalRecord& registro);

    // Writes the sale durably, in one transaction, replacing an earlier record of the same sale; then
    // drops the oldest sales of other periods beyond kGuardadas. Throws TerminalRecordError.
    void registrar(const VendaRegistrada& venda);

    // The last sale recorded (on this register, when `caixa` is not 0).
    [[nodiscard]] std::optional<VendaRegistrada> ultima(qint64 caixa = 0) const;
    // The sales of that register and cash period.
    [[nodiscard]] ResumoTerminal resumo(qint64 caixa, qint64 codctrlcx) const;
    [[nodiscard]] int quantidade() const;

private:
    TerminalRecord& m_registro;
};

} // namespace tarvio::client
