// Finalises the sale under way on the server and keeps what the completion dialog shows of it.
#pragma once

#include "client/Records.h"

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

namespace tarvio::screens {

class SaleCommandQueue;

// What a sale screen keeps of a finalised sale for the completion dialog.
struct SaleCompletionSnapshot {
    double total = 0.0;   // the sale's net total when it was finalised
    double pago = 0.0;    // sum of the payments
    double troco = 0.0;   // change given back
    qint64 cod = 0;       // sale code
    std::optional<client::Venda> venda; // the sale as last read from the server, with its items
    QList<client::Pagamento> pagamentosSnap;
};

class SaleFinalizer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* client READ clientObject WRITE setClientObject NOTIFY dependenciasChanged)
    Q_PROPERTY(QObject* store READ storeObject WRITE setStoreObject NOTIFY dependenciasChanged)
    Q_PROPERTY(QObject* notificacoes READ notificacoesObject WRITE setNotificacoesObject NOTIFY dependenciasChanged)
    // The sale screen's command queue: "Finalizar Venda" waits for the commands before it, and what the
    // operator does after it (a product touched meanwhile) waits for the sale to be closed.
    Q_PROPERTY(QObject* fila READ filaObject WRITE setFilaObject NOTIFY dependenciasChanged)
    // From the tap until the server's answer is in (also while waiting its turn).
    Q_PROPERTY(bool finalizando READ finalizando NOTIFY finalizandoChanged)
    // A snapshot is held: the completion dialog is open.
    Q_PROPERTY(bool concluida READ concluida NOTIFY snapshotChanged)
    Q_PROPERTY(double totalVenda READ totalVenda NOTIFY snapshotChanged)
    Q_PROPERTY(double totalPago READ totalPago NOTIFY snapshotChanged)
    Q_PROPERTY(double troco READ troco NOTIFY snapshotChanged)
    Q_PROPERTY(qint64 codVenda READ codVenda NOTIFY snapshotChanged)

public:
    static inline const QString kErroPadrao = QStringLiteral("Erro ao finalizar venda");

    explicit SaleFinalizer(QObject* parent = nullptr);
    SaleFinalizer(client::ServerClient* client, client::SessionStore* store, client::Notifications* notificacoes,
                  QObject* parent = nullptr);

    void setDependencias(client::ServerClient* client, client::SessionStore* store,
                         client::Notifications* notificacoes);
    // The text shown when the server refuses the sale without a message of its own.
    void setErroRecusa(const QString& texto) { m_erroRecusa = texto; }
    [[nodiscard]] QObject* clientObject() const;
    void setClientObject(QObject* client);
    [[nodiscard]] QObject* storeObject() const;
    void setStoreObject(QObject* store);
    [[nodiscard]] QObject* notificacoesObject() const;
    void setNotificacoesObject(QObject* notificacoes);
    [[nodiscard]] QObject* filaObject() const;
    void setFilaObject(QObject* fila);
    void setFila(SaleCommandQueue* fila);

    [[nodiscard]] bool finalizando() const { return m_finalizando; }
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
    void dependenciasChanged();
    void finalizandoChanged();
    void snapshotChanged();

private:
    void setFinalizando(bool finalizando);
    [[nodiscard]] bool temOQueFinalizar() const;
    // The finalisation itself, with `finalizando` already set; clears it.
    QCoro::Task<bool> executar();

    QPointer<client::ServerClient> m_client;
    QPointer<client::SessionStore> m_store;
    QPointer<client::Notifications> m_notificacoes;
    QPointer<SaleCommandQueue> m_fila;
    bool m_finalizando = false;
    QString m_erroRecusa = kErroPadrao;
    std::optional<SaleCompletionSnapshot> m_snapshot;
};

} // namespace tarvio::screens
