// Sales made while the back office was unreachable, kept in the terminal's own record until the back
// office holds each of them exactly once.
//
// A sale is written whole, in one transaction, before anything is printed for it. Sending it later is a
// series of steps (open, observation, lines, check, finish); each step is journalled before its request
// goes out ("incerto": the answer is not in yet) and again when its answer is in. A step found still
// "incerto" after a lost connection, a crash or a kill was perhaps applied: it is settled by reading the
// back office, never by sending it again blindly.
//
// Amounts are whole numbers: quantities in thousandths, money in centavos.
#pragma once

#include "client/TerminalRecord.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarvio::client {

// An amount in centavos as the contingency messages write it ("R$ 12,50").
QString textoEmReais(qint64 centavos);

struct LinhaContingencia {
    qint64 codprod = 0;
    QString nome;
    qint64 qtdeMilesimos = 0;   // 1500 = 1,5
    qint64 vlrunitCentavos = 0; // the unit price charged
    friend bool operator==(const LinhaContingencia&, const LinhaContingencia&) = default;
};

struct PagamentoContingencia {
    qint64 idforma = 0;
    QString nomeforma;
    qint64 valorCentavos = 0;
    std::optional<qint64> idprazo;
    std::optional<QString> dtavnc;
    friend bool operator==(const PagamentoContingencia&, const PagamentoContingencia&) = default;
};

// What the sale screen hands over when a contingency sale is finished.
struct NovaVendaContingencia {
    qint64 codcx = 0;
    qint64 codctrlcx = 0;
    qint64 codcli = 0;
    qint64 codfun = 0;
    qint64 codlcstq = 0;
    qint64 totalCentavos = 0; // what the customer was charged; 0: the sum of the lines
    // A sale open on the back office when the connection dropped, whose lines moved to this one
    // ("Recomeçar em contingência"): it is cancelled there before this sale is sent.
    std::optional<qint64> cancelarAntes;
    QList<LinhaContingencia> itens;
    QList<PagamentoContingencia> pagamentos;
};

enum class EstadoContingencia { aguardando, enviando, enviada, atencao };

// The next thing to do for a sale, in order. `concluido` once the back office finished it.
// `cancelarAnterior` only ever marks a cancellation sent whose answer is not in.
enum class PassoContingencia {
    abrir = 0,
    observacao = 1,
    itens = 2,
    conferir = 3,
    finalizar = 4,
    concluido = 5,
    cancelarAnterior = 6
};

struct VendaContingencia {
    qint64 id = 0;
    QString numero; // "C01-02-0007": register, terminal, sequence
    qint64 codcx = 0;
    qint64 terminal = 0;
    qint64 sequencia = 0;
    qint64 codctrlcx = 0;
    qint64 codcli = 0;
    qint64 codfun = 0;
    qint64 codlcstq = 0;
    qint64 totalCentavos = 0;
    QString observacao; // what the back office's sale carries, so a read-back can find it
    QString criada;     // local time, ISO 8601
    QString atualizada;
    EstadoContingencia estado = EstadoContingencia::aguardando;
    PassoContingencia passo = PassoContingencia::abrir;
    int itensEnviados = 0;
    std::optional<PassoContingencia> incerto; // a step sent whose answer is not journalled
    std::optional<QList<qint64>> abertasAntes; // open sales of the register before the opening went out
    std::optional<qint64> codvnd;                // the back office's sale number
    std::optional<qint64> cancelarAntes;         // see NovaVendaContingencia
    bool anteriorCancelada = false;              // that sale is cancelled on the back office
    QString motivo;                              // the refusal, on the attention list
    QList<LinhaContingencia> itens;
    QList<PagamentoContingencia> pagamentos;
};

// What the sender does next for `venda`.
enum class AcaoContingencia {
    nada,             // sent, or waiting for someone on the attention list
    cancelarAnterior, // cancel the back office's sale this one replaces
    conferirCancelamento, // a cancellation whose answer was lost: read that sale back
    abrir,            // list the open sales, journal them, open the sale
    conferirAbertura, // an opening whose answer was lost: find the sale among the open ones
    observacao,       // write the contingency number into the sale's observation
    adicionarItem,    // add line `item`
    conferirVenda,    // read the sale back (lines, total, state) before finishing or to settle a lost answer
    finalizar,        // finish it with the payments taken
};
struct ProximaAcao {
    AcaoContingencia acao = AcaoContingencia::nada;
    int item = -1;
    friend bool operator==(const ProximaAcao&, const ProximaAcao&) = default;
};
[[nodiscard]] ProximaAcao proximaAcao(const VendaContingencia& venda);

[[nodiscard]] QString textoEstado(EstadoContingencia estado);
[[nodiscard]] QString nomeEstado(EstadoContingencia estado); // "aguardando", … (stored and exported)
[[nodiscard]] QString nomePasso(PassoContingencia passo);

class ContingencyJournal {
public:
    // `registro` must outlive the journal.
    explicit ContingencyJournal(TerminalRecord& registro);

    // This terminal's number within the store (part of every contingency number); 1 until set.
    [[nodiscard]] int terminal() const;
    void definirTerminal(int terminal); // 1..99; throws TerminalRecordError otherwise

    // Writes the sale whole, durably, in one transaction, and gives it its number. Throws
    // TerminalRecordError with a Portuguese sentence when the sale is not sendable as it is (no lines,
    // no payments, a quantity, price or payment not above zero, payments below the total); nothing is
    // written then.
    VendaContingencia registrar(const NovaVendaContingencia& nova);
    // The number the next sale of register `codcx` registered here will get (what the screen shows while
    // that sale is being made; only this terminal writes its journal).
    [[nodiscard]] QString proximoNumero(qint64 codcx) const;

    [[nodiscard]] std::optional<VendaContingencia> venda(qint64 id) const;
    [[nodiscard]] std::optional<VendaContingencia> porNumero(const QString& numero) const;
    // All sales, oldest first; only those in `estado` when given.
    [[nodiscard]] QList<VendaContingencia> vendas(std::optional<EstadoContingencia> estado = std::nullopt) const;
    // Waiting or half sent, oldest first: the sending order.
    [[nodiscard]] QList<qint64> aEnviar() const;
    [[nodiscard]] int quantidadeAEnviar() const;

    // ---- The sender's steps; each is one transaction. ----
    // `passo` goes out now. For an opening, `abertasAntes` are the register's open sales just listed.
    void marcarEnvio(qint64 id, PassoContingencia passo, const QList<qint64>& abertasAntes = {});
    // The request never reached the back office (not connected, could not be written).
    void envioNaoFeito(qint64 id);
    // The sale this one replaces is cancelled on the back office.
    void anteriorCancelada(qint64 id);
    // The back office opened the sale as `codvnd`.
    void aberta(qint64 id, qint64 codvnd);
    void observacaoGravada(qint64 id);
    // `quantos` lines are on the back office's sale, matching the first lines of the journal.
    void itensGravados(qint64 id, int quantos);
    // A read-back settled where the sale stands.
    void conferida(qint64 id, PassoContingencia passo, int itensEnviados);
    // The sale the back office held for it was cancelled there: start again with a new opening.
    void recomecar(qint64 id);
    void enviada(qint64 id);
    // Refused, or what the back office holds does not match: waits for someone, with `motivo`.
    void atencao(qint64 id, const QString& motivo);
    // "Tentar novamente": back to waiting; a sale the back office already holds is read back first.
    // False when the sale is not on the attention list.
    bool tentarNovamente(qint64 id);

private:
    [[nodiscard]] QList<VendaContingencia> ler(const char* sql, const QVariant& parametro) const;
    void atualizar(qint64 id, const char* sql, const QList<QVariant>& valores);
    [[nodiscard]] QString marca() const;

    TerminalRecord& m_registro;
};

} // namespace tarvio::client
