// The item dialog's rules: price tables of the product, quantity, price in effect, confirm.
//
// QML: ItemDialogViewModel { context: AppContext }  then setProdutoDoHost(produto).
#pragma once

#include "client/Records.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

Q_MOC_INCLUDE("screens/shell/AppContext.h")

namespace tarvio::screens {

class AppContext;

class ItemDialogViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The terminal's services: its server answers `produto.listarprecos`.
    Q_PROPERTY(tarvio::screens::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(QVariant produto READ produto NOTIFY produtoChanged)
    Q_PROPERTY(bool aberto READ aberto NOTIFY produtoChanged)
    Q_PROPERTY(double quantidade READ quantidade NOTIFY quantidadeChanged)
    Q_PROPERTY(QVariantList precos READ precosVariant NOTIFY precosChanged)
    Q_PROPERTY(QVariant selecionado READ selecionado NOTIFY selecaoChanged)
    Q_PROPERTY(bool carregando READ carregando NOTIFY carregandoChanged)
    Q_PROPERTY(bool mostrarTabelas READ mostrarTabelas NOTIFY precosChanged)
    Q_PROPERTY(double precoEmVigor READ precoEmVigor NOTIFY selecaoChanged)
    Q_PROPERTY(QString nomeTabela READ nomeTabela NOTIFY selecaoChanged)
    Q_PROPERTY(double total READ total NOTIFY totalChanged)

public:
    using ListarPrecos = std::function<QCoro::Task<client::CommandResponse>(qint64)>;

    explicit ItemDialogViewModel(QObject* parent = nullptr);

    // Tests answer the price tables themselves, in any order, to see answers for an earlier opening dropped.
    void setListarPrecos(ListarPrecos listar);
    [[nodiscard]] AppContext* context() const;
    void setContext(AppContext* context);

    [[nodiscard]] QVariant produto() const;
    [[nodiscard]] bool aberto() const { return m_produto.has_value(); }
    [[nodiscard]] double quantidade() const { return m_quantidade; }
    [[nodiscard]] const QList<client::PrecoTabela>& precos() const { return m_precos; }
    [[nodiscard]] QVariantList precosVariant() const { return client::toVariantList(m_precos); }
    [[nodiscard]] QVariant selecionado() const;
    [[nodiscard]] bool carregando() const { return m_carregando; }
    [[nodiscard]] bool mostrarTabelas() const { return m_carregando || !m_precos.isEmpty(); }
    [[nodiscard]] double precoEmVigor() const;
    [[nodiscard]] QString nomeTabela() const;
    [[nodiscard]] double total() const { return precoEmVigor() * m_quantidade; }

    // The host's product for the dialog (a Produto, or null to close). A new product resets the
    // dialog and asks for its price tables; the same product again changes nothing.
    Q_INVOKABLE void setProdutoDoHost(const QVariant& produto);
    void abrir(const client::Produto& produto);

    Q_INVOKABLE void mais();
    Q_INVOKABLE void menos();
    // What the operator typed into the quantity field. Returns the text the field shows from now on:
    // the typed text, or the quantity's own text when an empty text or a zero was turned into 1.
    Q_INVOKABLE QString digitarQuantidade(const QString& texto);
    Q_INVOKABLE void selecionarPreco(qint64 cod);
    Q_INVOKABLE void precoPadrao();
    // Enter or "Adicionar ao Carrinho": hands product, quantity and price in effect over, then closes.
    Q_INVOKABLE void confirmar();
    // × or the backdrop.
    Q_INVOKABLE void fechar();

    // Only the prices a dialog offers: a table code and a price above 0.
    [[nodiscard]] static QList<client::PrecoTabela> precosOferecidos(const client::CommandResponse& resposta);

Q_SIGNALS:
    void contextChanged();
    void produtoChanged();
    void quantidadeChanged();
    void precosChanged();
    void selecaoChanged();
    void carregandoChanged();
    void totalChanged();
    void confirmado(const QVariant& produto, double quantidade, double precoUnitario);
    void fechado();

private:
    QCoro::Task<> carregarPrecos(qint64 cod);
    void setQuantidade(double q);
    void setCarregando(bool on);

    ListarPrecos m_listar;
    QPointer<AppContext> m_context;
    std::optional<client::Produto> m_produto;
    double m_quantidade = 1.0;
    QList<client::PrecoTabela> m_precos;
    std::optional<qint64> m_selecionado;
    bool m_carregando = false;
    quint64 m_pedido = 0; // answers for an earlier opening are dropped
};

} // namespace tarvio::screens
