// The touch sale screen's rules: opening the sale at the first add, adding, changing and removing lines,
// cancelling, the customer and the seller, quantity-first mode and the keys that drive the screen.
// Every sale command runs after the previous one has finished, so overlapping touches never open a
// second sale and an older read of the sale never replaces a newer one.
//
// QML: TouchSaleViewModel { context: AppContext; Component.onCompleted: iniciar() }
#pragma once

#include "client/Records.h"
#include "screens/cart/SaleScreenViewModel.h"
#include "screens/scan/ScanState.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tarvio::screens {

class TouchSaleViewModel : public SaleScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    // The `cod` of every product whose add is running or waiting its turn: their cards wait at once.
    Q_PROPERTY(QVariantList produtosAdicionando READ produtosAdicionando NOTIFY produtoAdicionandoChanged)
    Q_PROPERTY(bool clientePickerAberto READ clientePickerAberto NOTIFY pickersChanged)
    Q_PROPERTY(bool vendedorPickerAberto READ vendedorPickerAberto NOTIFY pickersChanged)
    Q_PROPERTY(QString dicaQtdPrimeiro READ dicaQtdPrimeiro CONSTANT)
    // The bar-code scan: its dialog's state; a product added from it goes through the add routine.
    Q_PROPERTY(tarvio::screens::ScanState* scan READ scan CONSTANT)
    // The queue every sale command of this screen goes through; the finaliser and the cart use it too.
    Q_PROPERTY(tarvio::screens::SaleCommandQueue* fila READ fila CONSTANT)
    // Why the customer and the seller cannot change now (the sale is open on the server), or empty.
    Q_PROPERTY(QString bloqueioPessoas READ bloqueioPessoas NOTIFY bloqueioPessoasChanged)
    // Selling while the back office is out of reach. `botaoContingencia`: "Vender em contingência", or
    // "Recomeçar em contingência" while the back office's sale is on screen; empty when a contingency sale
    // cannot start now. `textoContingencia`: what the warning banner says (empty: no banner).
    Q_PROPERTY(QString botaoContingencia READ botaoContingencia NOTIFY contingenciaChanged)
    Q_PROPERTY(QString textoContingencia READ textoContingencia NOTIFY contingenciaChanged)
    Q_PROPERTY(bool emContingencia READ emContingencia NOTIFY contingenciaChanged)

public:
    // The server takes the customer and the seller only when it opens the sale.
    static inline const QString kPessoasDaVenda = QStringLiteral(
        "Cliente e vendedor são escolhidos antes do primeiro item. Para trocá-los, cancele esta venda.");
    // The back office cannot check another customer's credit while it is out of reach.
    static inline const QString kPessoasContingencia = QStringLiteral(
        "Em contingência, a venda é do cliente padrão e do operador.");

    explicit TouchSaleViewModel(QObject* parent = nullptr);
    ~TouchSaleViewModel() override;

    // Quantity-first mode and the scale labels, as the configuration screen left them.
    void lerAjustes() override;

    [[nodiscard]] bool clientePickerAberto() const { return m_clientePicker; }
    [[nodiscard]] bool vendedorPickerAberto() const { return m_vendedorPicker; }
    [[nodiscard]] static QString dicaQtdPrimeiro();
    [[nodiscard]] SaleCommandQueue* fila() { return &m_comandos; }
    [[nodiscard]] QVariantList produtosAdicionando() const;
    [[nodiscard]] QString bloqueioPessoas() const;
    [[nodiscard]] ScanState* scan() { return &m_scan; }
    [[nodiscard]] QString botaoContingencia() const;
    [[nodiscard]] QString textoContingencia() const;
    [[nodiscard]] bool emContingencia() const;

    // ---- Contingency ----
    // "Vender em contingência": the next sale is kept on this terminal, and so are the ones after it while
    // the back office stays out of reach. "Recomeçar em contingência": the back office's open sale is left
    // there (to be cancelled before this one is sent) and its lines start a contingency sale.
    Q_INVOKABLE void iniciarContingencia();

    // ---- Opening and the catalogue ----
    // Starts the four loaders together (groups, payment forms and terms, parameters, products).
    Q_INVOKABLE void iniciar();

    // ---- Adding ----
    // The one add routine; runs after every sale command queued before it.
    void adicionar(client::Produto produto, double quantidade, std::optional<double> precoUnitario) override;

    // ---- Lines ----
    Q_INVOKABLE void alterarQuantidade(qint64 coditm, double qtde);
    Q_INVOKABLE void removerItem(qint64 coditm);

    // ---- Cancelling ----
    Q_INVOKABLE void responderCancelamento(bool sim);

    // ---- Customer and seller ----
    Q_INVOKABLE void abrirClientePicker();
    Q_INVOKABLE void fecharClientePicker();
    Q_INVOKABLE void escolherCliente(const QVariant& cliente);
    Q_INVOKABLE void abrirVendedorPicker();
    Q_INVOKABLE void fecharVendedorPicker();
    Q_INVOKABLE void escolherVendedor(const QVariant& funcionario);

    // ---- Keys ----
    // A key pressed anywhere in the window. `emCampo`: the focus is in a text field. True when the
    // key was used here (its default is then suppressed and it is not typed anywhere). Ctrl+Q toggles
    // quantity-first mode and the view stays.
    Q_INVOKABLE bool teclaPressionada(int key, const QString& texto, int modifiers, bool emCampo);

Q_SIGNALS:
    void pickersChanged();
    void bloqueioPessoasChanged();
    void contingenciaChanged();

protected:
    void aoMudarContexto() override;
    // The first add opens the sale with the session's register, customer (or the default one) and seller
    // (or the operator), and empties a reused code's lines.
    QCoro::Task<std::optional<qint64>> abrirVenda() override;
    [[nodiscard]] bool vendaNaTela(qint64 codvnd) const override;
    void vendaEncerradaNoServidor(qint64 codvnd, qint64 stavnd, const client::json& dados) override;

private:
    // The station sells in contingency, the back office is out of reach and a register is open.
    [[nodiscard]] bool contingenciaPermitida() const;
    // Starts a contingency sale with `linhas` (none: an empty one), leaving `cancelarAntes` to be cancelled.
    bool comecarContingencia(QList<client::ItemVenda> linhas, std::optional<qint64> cancelarAntes);
    void adicionarLocal(const client::Produto& produto, double quantidade, std::optional<double> preco);
    void alterarLocal(qint64 coditm, std::optional<double> qtde);
    void aoMudarConexao();
    QCoro::Task<> executarAlteracao(qint64 coditm, std::optional<double> qtde);
    QCoro::Task<> executarCancelamento();
    void setAbrindo(bool abrindo);
    [[nodiscard]] bool pessoasFixas() const;
    void recarregarProdutosSeCatalogo();

    bool m_clientePicker = false;
    bool m_vendedorPicker = false;
    std::optional<qint64> m_grupoCarregado;

    // Products whose adds are queued or running, in order (a product twice when touched twice).
    QList<qint64> m_adicoesPendentes;
    // `abrirVenda` is on its way: the customer and the seller it carries are the sale's.
    bool m_abrindo = false;

    ScanState m_scan;
    // The operator chose to sell in contingency: the next sales are too, until the connection is back.
    bool m_modoContingencia = false;
};

} // namespace tarvio::screens
