// The loaders of the sale screens: catalogue, payment forms and terms, parameters, searches.
#pragma once

#include "client/Records.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tarvio::client {

class ServerClient;
class SessionStore;
class Notifications;

// The loads never fail towards their caller: failures end here, as error notifications. The two
// searches answer their caller instead: the list found (empty when nothing matched), or, when the
// request failed or the server refused it, HostError with the failure's text or the reply's message,
// so that a failure is never shown as "nothing found".
class DataLoaders : public QObject {
    Q_OBJECT
public:
    // All three must outlive the loaders.
    DataLoaders(ServerClient& client, SessionStore& session, Notifications& notifications,
                QObject* parent = nullptr);

    QCoro::Task<> carregarGrupos();
    // `grupo`: a group's id, or none for every group (asks for group 0).
    QCoro::Task<> carregarProdutos(std::optional<qint64> grupo);
    QCoro::Task<QList<Produto>> buscarProdutos(QString texto);
    QCoro::Task<> carregarPagamentos();
    // With a sale open on the server, its customer and seller stay: the server took them when it opened
    // the sale, and the payment locks belong to that customer.
    QCoro::Task<> carregarParametros();
    QCoro::Task<QList<Cliente>> buscarCliente(QString texto);

private:
    ServerClient& m_client;
    SessionStore& m_session;
    Notifications& m_notifications;
};

} // namespace tarvio::client
