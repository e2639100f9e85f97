// The scan state a sale screen holds: which card the scan dialog shows, for which code, with which
// products. A code reported in `idle` is searched; the answer picks the card; adding or closing returns
// to `idle`. The sale screen connects `adicionarProduto` to its own add routine.
//
// A search that fails says so: the phase is then `not_found` with `erro` holding the failure's text,
// never the "not found" card of an answer that was merely empty.
//
// The sale screen's view-model owns it and gives it its own AppContext; QML only reads it (vm.scan).
#pragma once

#include "client/Records.h"
#include "printing/PrintConfig.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace tarvio::client {
class ServerClient;
}

Q_MOC_INCLUDE("screens/shell/AppContext.h")

namespace tarvio::screens {

class AppContext;

class ScanState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "idle", "searching", "not_found", "single" or "multiple".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    Q_PROPERTY(bool idle READ idle NOTIFY changed)
    Q_PROPERTY(QString barcode READ barcode NOTIFY changed)
    // In `single`: the product found (a Produto), else null.
    Q_PROPERTY(QVariant produto READ produtoVariant NOTIFY changed)
    // In `multiple`: the products found.
    Q_PROPERTY(QVariantList produtos READ produtosVariant NOTIFY changed)
    // In `not_found` after a failed search: the failure's text; empty when nothing was found.
    Q_PROPERTY(QString erro READ erro NOTIFY changed)
    // The failure card's title when it is not a failed search (a scale label that cannot be used).
    Q_PROPERTY(QString tituloFalha READ tituloFalha NOTIFY changed)
    // The terminal's services: its server searches the codes.
    Q_PROPERTY(tarvio::screens::AppContext* context READ context WRITE setContext NOTIFY contextChanged)

public:
    static inline const QString kIdle = QStringLiteral("idle");
    static inline const QString kSearching = QStringLiteral("searching");
    static inline const QString kNotFound = QStringLiteral("not_found");
    static inline const QString kSingle = QStringLiteral("single");
    static inline const QString kMultiple = QStringLiteral("multiple");

    // A search's answer: the products, or the failure's text.
    struct Resposta {
        QList<client::Produto> produtos;
        std::optional<QString> falha;
    };
    using Buscar = std::function<QCoro::Task<Resposta>(QString codigo)>;

    explicit ScanState(QObject* parent = nullptr);

    // `pdv.buscarProdutos` with the code as `termo` and `limite` 50: a refused reply or a failed
    // request is a failure with its text ("Erro ao buscar produtos" when it has none).
    [[nodiscard]] static Buscar buscaDoServidor(client::ServerClient* client);
    // Tests answer the searches themselves, to hold one open or fail it.
    void setBuscar(Buscar buscar);
    [[nodiscard]] AppContext* context() const;
    void setContext(AppContext* context);

    [[nodiscard]] const QString& phase() const { return m_phase; }
    [[nodiscard]] bool idle() const { return m_phase == kIdle; }
    [[nodiscard]] const QString& barcode() const { return m_barcode; }
    [[nodiscard]] const std::optional<client::Produto>& produto() const { return m_produto; }
    [[nodiscard]] QVariant produtoVariant() const;
    [[nodiscard]] const QList<client::Produto>& produtos() const { return m_produtos; }
    [[nodiscard]] QVariantList produtosVariant() const { return client::toVariantList(m_produtos); }
    [[nodiscard]] const QString& erro() const { return m_erro; }
    [[nodiscard]] const QString& tituloFalha() const { return m_tituloFalha; }

    // Shop-scale labels: with the setting on, a label's product is looked up by its code and added at
    // once with the label's quantity; a label with a wrong check digit adds nothing and says so.
    void setBalanca(printing::BalancaConfig cfg) { m_balanca = std::move(cfg); }
    [[nodiscard]] const printing::BalancaConfig& balanca() const { return m_balanca; }

    // A code the detector reported. With a card open it is the next scan: the product on a
    // single-product card is added with the quantity shown, any other card closes, and the code is
    // looked up. While a code is still being searched the next ones wait their turn.
    Q_INVOKABLE void codigoLido(const QString& codigo);
    // The quantity the single-product card shows (as an add would take it); 1 at each showing.
    void setQuantidadeCartao(double quantidade) { m_quantidadeCartao = quantidade; }
    [[nodiscard]] double quantidadeCartao() const { return m_quantidadeCartao; }
    [[nodiscard]] const QStringList& codigosEmEspera() const { return m_fila; }
    // The dialog's add: back to `idle`, then `adicionarProduto`.
    Q_INVOKABLE void adicionar(const QVariant& produto, double quantidade);
    void adicionar(const client::Produto& produto, double quantidade);
    // The dialog's close (also drops a search still running).
    Q_INVOKABLE void fechar();

Q_SIGNALS:
    void changed();
    void contextChanged();
    void adicionarProduto(const tarvio::client::Produto& produto, double quantidade);

private:
    void lerCodigo(const QString& codigo);
    // The next waiting code, once the card shown no longer needs the operator's choice.
    void seguirFila();
    QCoro::Task<> buscar(QString codigo, quint64 pedido);
    QCoro::Task<> buscarEtiqueta(QString codigo, qint64 codProduto, qint64 valor, quint64 pedido);
    void mudar(QString phase, QString barcode = {}, std::optional<client::Produto> produto = std::nullopt,
               QList<client::Produto> produtos = {}, QString erro = {});

    Buscar m_buscar;
    QPointer<AppContext> m_context;
    QString m_phase = kIdle;
    QString m_barcode;
    std::optional<client::Produto> m_produto;
    QList<client::Produto> m_produtos;
    QString m_erro;
    QString m_tituloFalha;
    printing::BalancaConfig m_balanca;
    quint64 m_pedido = 0; // an answer for an earlier code, or after a close, is dropped
    double m_quantidadeCartao = 1.0;
    QStringList m_fila;
};

} // namespace tarvio::screens
