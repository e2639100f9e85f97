// Finalises the sale under way on the server and keeps what the completion dialog shows of it.
//
// QML: SaleFinalizer { context: AppContext; fila: vm.fila }  then finalizar(); a sale screen's view-model
// may own one and give it its own context.
#pragma once

#include "client/Records.h"
#include "screens/common/OutcomeCheck.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

namespace tarvio::client {
class Notifications;
class ServerClient;
class SessionStore;
}

Q_MOC_INCLUDE("screens/shell/AppContext.h")
Q_MOC_INCLUDE("screens/common/SaleCommandQueue.h")

namespace tarvio::screens {

class AppContext;
class SaleCommandQueue;

// What a sale screen keeps of a finalised sale for the completion dialog.
struct SaleCompletionSnapshot {
    double total = 0.0;   // the sale's net total when it was finalised
    double pago = 0.0;    // sum of the payments
    double troco = 0.0;   // change given back
    qint64 cod = 0;       // sale code
    std::optional<client::Venda> venda; // the sale as last read from the server, with its items
    QList<client::Pagamento> pagamentosSnap;
    // A contingency sale's number ("C01-02-0007"); `cod` is then only the printed vouchers' code.
    QString contingencia;
};

class SaleFinalizer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The terminal's services: the server, the session's sale and the notifications.
    Q_PROPERTY(tarvio::screens::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    // The sale screen's command queue: "Finalizar Venda" waits for the commands before it, and what the
    // operator does after it (a product touched meanwhile) waits for the sale to be closed.
    Q_PROPERTY(tarvio::screens::SaleCommandQueue* fila READ fila WRITE setFila NOTIFY filaChanged)
    // From the tap until the server's answer is in (also while waiting its turn, and while a lost
    // answer is being checked).
    Q_PROPERTY(bool finalizando READ finalizando NOTIFY finalizandoChanged)
    // The answer to "Finalizar Venda" was lost: the sale is being read back (spinner and text).
    Q_PROPERTY(bool conferindo READ conferindo NOTIFY conferindoChanged)
    Q_PROPERTY(QString textoConferencia READ textoConferencia NOTIFY conferindoChanged)
    // A snapshot is held: the completion dialog is open.
    Q_PROPERTY(bool concluida READ concluida NOTIFY snapshotChanged)
    Q_PROPERTY(double totalVenda READ totalVenda NOTIFY snapshotChanged)
    Q_PROPERTY(double totalPago READ totalPago NOTIFY snapshotChanged)
    Q_PROPERTY(double troco READ troco NOTIFY snapshotChanged)
    Q_PROPERTY(qint64 codVenda READ codVenda NOTIFY snapshotChanged)

public:
    static inline const QString kErroPadrao = QStringLiteral("Erro ao finalizar venda");

    explicit SaleFinalizer(QObject* parent = nullptr);
    explicit SaleFinalizer(AppContext* context, QObject* parent = nullptr);

    [[nodiscard]] AppContext* context() const;
    void setContext(AppContext* context);
    // The text shown when the server refuses the sale without a message of its own.
    void setErroRecusa(const QString& texto) { m_erroRecusa = texto; }
    [[nodiscard]] SaleCommandQueue* fila() const;
    void setFila(SaleCommandQueue* fila);

    [[nodiscard]] bool finalizando() const { return m_finalizando; }
    [[nodiscard]] bool conferindo() const { return conferencia()->conferindo(); }
    [[nodiscard]] QString textoConferencia() const { return conferencia()->texto(); }
    [[nodiscard]] bool concluida() const { return m_snapshot.has_value(); }
    [[nodiscard]] const std::optional<SaleCompletionSnapshot>& snapshot() const { return m_snapshot; }
    [[nodiscard]] double totalVenda() const { return m_snapshot ? m_snapshot->total : 0.0; }
    [[nodiscard]] double totalPago() const { return m_snapshot ? m_snapshot->pago : 0.0; }
    [[nodiscard]] double troco() const { return m_snapshot ? m_snapshot->troco : 0.0; }
    [[nodiscard]] qint64 codVenda() const { return m_snapshot ? m_snapshot->cod : 0; }

    // Finalises at once. Does nothing without a sale code, without payments, or while a finalisation
    // runs. Completes with true when the server accepted the sale.
    QCoro::Task<bool> finalizarVenda();
    // "Finalizar Venda": through the sale screen's queue when there is one, else at once.
    Q_INVOKABLE void finalizar();
    // "Nova Venda": drops the snapshot, which closes the completion dialog.
    Q_INVOKABLE void novaVenda();

Q_SIGNALS:
    void contextChanged();
    void filaChanged();
    void finalizandoChanged();
    void conferindoChanged();
    void snapshotChanged();

private:
    void setFinalizando(bool finalizando);
    [[nodiscard]] bool temOQueFinalizar() const;
    // The finalisation itself, with `finalizando` already set; clears it.
    QCoro::Task<bool> executar();
    // The queue's check when there is a queue, else this finalizer's own.
    [[nodiscard]] OutcomeCheck* conferencia() const;
    // The answer to finalizarVenda was lost: reads the sale back once the connection is up. Finished on
    // the server: ends as an answered finalisation (snapshot from the server's payments); still open:
    // stays for another try; cancelled: the terminal's sale ends. True when it was finished.
    QCoro::Task<bool> conferirFinalizacao(SaleCompletionSnapshot snap);
    // A contingency sale: written whole to the terminal's journal, then the completion dialog opens as for
    // any sale; the back office gets it once it is back. False (and said) when it could not be written.
    bool finalizarContingencia();
    // Keeps the snapshot and ends the terminal's sale: the completion dialog opens.
    void concluir(SaleCompletionSnapshot snap, std::optional<client::Venda> venda);

    QPointer<AppContext> m_context;
    QPointer<client::ServerClient> m_client;
    QPointer<client::SessionStore> m_store;
    QPointer<client::Notifications> m_notificacoes;
    QPointer<SaleCommandQueue> m_fila;
    // Used without a queue (a finalizer that finalises at once).
    OutcomeCheck m_conferenciaPropria;
    bool m_finalizando = false;
    QString m_erroRecusa = kErroPadrao;
    std::optional<SaleCompletionSnapshot> m_snapshot;
};

} // namespace tarvio::screens
