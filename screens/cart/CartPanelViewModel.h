// What the cart panel shows of the session's sale: lines, count, code, customer, seller, total.
//
// QML: CartPanelViewModel { context: AppContext; fila: <the host's SaleCommandQueue> }
#pragma once

#include "client/Records.h"
#include "screens/cart/CartLinesModel.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>

namespace tarvio::client {
class SessionStore;
}

Q_MOC_INCLUDE("screens/shell/AppContext.h")
Q_MOC_INCLUDE("screens/common/SaleCommandQueue.h")

namespace tarvio::screens {

class AppContext;
class SaleCommandQueue;

class CartPanelViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The terminal's services: the sale shown is the session's.
    Q_PROPERTY(tarvio::screens::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(QVariantList itens READ itens NOTIFY vendaChanged)
    // The lines as a model that follows the sale in place (what the list shows).
    Q_PROPERTY(tarvio::screens::CartLinesModel* linhas READ linhas CONSTANT)
    // The host's sale command queue, when it has one: a line being removed stays out of sight until the
    // commands are over, also when an earlier command's refresh still holds it.
    Q_PROPERTY(tarvio::screens::SaleCommandQueue* fila READ fila WRITE setFila NOTIFY filaChanged)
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

    [[nodiscard]] AppContext* context() const;
    void setContext(AppContext* context);

    [[nodiscard]] QVariantList itens() const;
    [[nodiscard]] CartLinesModel* linhas() { return &m_linhas; }
    [[nodiscard]] SaleCommandQueue* fila() const;
    void setFila(SaleCommandQueue* fila);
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
    // A line's "−" at 1 or its remove button: the line starts leaving and the removal is asked for at
    // once (remocaoPedida), not after the leaving animation, so no refresh can lose it.
    Q_INVOKABLE void remover(qint64 coditm);

Q_SIGNALS:
    void contextChanged();
    void vendaChanged();
    void clienteChanged();
    void filaChanged();
    // The host removes the line on the server.
    void remocaoPedida(qint64 coditm);

private:
    void acompanharVenda();
    void aoTerminarComandos();

    QPointer<AppContext> m_context;
    QPointer<client::SessionStore> m_session;
    QPointer<SaleCommandQueue> m_fila;
    CartLinesModel m_linhas;
};

} // namespace tarvio::screens
