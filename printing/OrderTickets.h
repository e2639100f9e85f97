// Order tickets ("Pedido") for the production printers (kitchen, bar): the station's production printers,
// the ticket's ESC/POS bytes, and sending what a slip still owes them.
#pragma once

#include "client/HostBridge.h"
#include "client/OrderJournal.h"
#include "printing/EscPosBuilder.h"
#include "printing/PrintConfig.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tarvio::printing {

// One production printer: its name on the tickets and screens, its raw CUPS queue, its paper, and the
// product groups whose items it prints.
struct ImpressoraProducao {
    QString nome;
    QString fila;
    QString largura = QStringLiteral("80mm"); // "80mm" or "58mm"
    QList<qint64> grupos;
    friend bool operator==(const ImpressoraProducao&, const ImpressoraProducao&) = default;
};

// The station's production printers, stored as JSON text under its own key. No printer: tickets are off.
class ProducaoConfig {
public:
    static constexpr const char* kKey = "tarvio-producao";

    // An absent or empty stored text is the default (off). A text that cannot be read gives nullopt and a
    // Portuguese sentence in `erro`: the caller shows it and keeps the stored text, never overwrites it
    // with the default.
    static std::optional<ProducaoConfig> fromJsonText(const QString& texto, QString* erro);
    [[nodiscard]] QString toJsonText() const;

    // The first thing that keeps this set-up from being saved, in the operator's words; empty when sound:
    // every printer has a name (not repeated) and a queue, 80 or 58 mm paper, and a group goes to one
    // printer at most, so an item is never announced twice.
    [[nodiscard]] QString validar() const;
    // At least one printer prints at least one group.
    [[nodiscard]] bool ativa() const;
    // The printer of a product group, or -1 when its items print nowhere.
    [[nodiscard]] int impressoraDoGrupo(qint64 grupo) const;

    QList<ImpressoraProducao> impressoras;
    // Send what is owed when the operator leaves the slip.
    bool enviarAoSair = false;

    friend bool operator==(const ProducaoConfig&, const ProducaoConfig&) = default;
};

struct ItemPedido {
    double qtde = 0.0;
    QString nome;
    friend bool operator==(const ItemPedido&, const ItemPedido&) = default;
};

// What one ticket says.
struct Pedido {
    QString impressora; // the production printer's name
    QString rotulo;     // the slip's label
    qint64 codvnd = 0;
    QDateTime quando;
    QString operador;
    bool cancelado = false; // a "CANCELADO" ticket: these quantities are no longer wanted
    QList<ItemPedido> itens;

    [[nodiscard]] QString toJsonText() const;
    static std::optional<Pedido> fromJsonText(const QString& texto);
    friend bool operator==(const Pedido&, const Pedido&) = default;
};

// "REIMPRESSÃO 05/03/2025 14:07:09" (fits a 58 mm line)
[[nodiscard]] QString textoReimpressao(const QDateTime& quando);

// The ticket on `largura` paper ("58mm": 32 characters a line, else 48); items in double size. A
// non-empty `marca` prints under the title.
[[nodiscard]] EscPosBuilder::Bytes pedidoEscPos(const Pedido& pedido, const QString& largura,
                                                const ThermalConfig& thermal, const QString& marca = {});

struct ResultadoPedido {
    int impressos = 0;   // tickets printed
    QStringList falhas;  // one Portuguese text per printer that failed
    bool nadaPendente = false; // nothing was owed to any printer
    [[nodiscard]] bool ok() const { return falhas.isEmpty(); }
};

// Prints what slip `codvnd` owes the production printers: per printer one order ticket for what was
// added and one "CANCELADO" ticket for what was taken off since it was announced. A ticket's lines count
// as announced once the host accepted it; a ticket that failed leaves them owed. Lines of groups that
// print nowhere count as announced at once. `grupoDoProduto`: product code → group code (a product
// missing from it prints nowhere).
QCoro::Task<ResultadoPedido> enviarPedido(client::IHostBridge& host, client::OrderJournal& diario,
                                          ProducaoConfig cfg, ThermalConfig thermal, qint64 codvnd, QString rotulo,
                                          QString operador, QDateTime agora, QHash<qint64, qint64> grupoDoProduto);

// Prints the tickets of the slip's last sending again, marked "REIMPRESSÃO". `nadaPendente` when the
// slip has none.
QCoro::Task<ResultadoPedido> reimprimirUltimoPedido(client::IHostBridge& host, client::OrderJournal& diario,
                                                    ThermalConfig thermal, qint64 codvnd, QDateTime agora);

} // namespace tarvio::printing
