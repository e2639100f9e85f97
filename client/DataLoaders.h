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

// None of these fails towards its caller: failures end here, as error notifications (the searches
// report nothing and return an empty list).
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
    QCoro::Task<> carregarParametros();
    QCoro::Task<QList<Cliente>> buscarCliente(QString texto);

private:
    ServerClient& m_client;
    SessionStore& m_session;
    Notifications& m_notifications;
};

} // namespace tarvio::client
