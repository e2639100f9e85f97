// What the cart panel shows of the session's sale: lines, count, code, customer, seller, total.
#pragma once

#include "client/Records.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>

namespace tarvio::client {
class SessionStore;
}

namespace tarvio::screens {

class CartPanelViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* session READ session WRITE setSession NOTIFY sessionChanged)
    Q_PROPERTY(QVariantList itens READ itens NOTIFY vendaChanged)
    Q_PROPERTY(bool temItens READ temItens NOTIFY vendaChanged)
    // "1 item" or "3 itens" (lines, not units); empty without lines.
    Q_PROPERTY(QString contagem READ contagem NOTIFY vendaChanged)
    // "#" and the open sale's code; empty without one.
    Q_PROPERTY(QString codigo READ codigo NOTIFY vendaChanged)
    Q_PROPERTY(double total READ total NOTIFY vendaChanged)
    Q_PROPERTY(bool temCliente READ temCliente NOTIFY clienteChanged)
    Q_PROPERTY(QString nomeCliente READ nomeCliente NOTIFY clienteChanged)

public:
    explicit CartPanelViewModel(QObject* parent = nullptr);

    [[nodiscard]] QObject* session() const;
    void setSession(QObject* session);

    [[nodiscard]] QVariantList itens() const;
    [[nodiscard]] bool temItens() const;
    [[nodiscard]] QString contagem() const;
    [[nodiscard]] QString codigo() const;
    [[nodiscard]] double total() const;
    [[nodiscard]] bool temCliente() const;
    [[nodiscard]] QString nomeCliente() const;

    // "Vendedor" row: the seller's name, or "Não definido".
    [[nodiscard]] Q_INVOKABLE static QString textoVendedor(const QString& nome);
    // "−" on a line: at 1 or less the line goes away instead of reaching 0.
    [[nodiscard]] Q_INVOKABLE static bool menosRemove(double qtde) { return qtde <= 1.0; }

Q_SIGNALS:
    void sessionChanged();
    void vendaChanged();
    void clienteChanged();

private:
    QPointer<client::SessionStore> m_session;
};

} // namespace tarvio::screens
