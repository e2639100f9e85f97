// What the two sale screens (touch sale and consumption slips) share: the services they take from the
// context, the catalogue, the card whose add is running, the item dialog, quantity-first mode, the
// cancel question, the queue their server commands go through, and adding, changing or removing a
// line of the sale on screen and reading that sale back.
//
// QML sees these properties on TouchSaleViewModel and ConsumptionSlipViewModel:
//   context (set it to AppContext), produtos, produtoAdicionando, itemDialogProduto, qtdPrimeiro,
//   rotuloQtdPrimeiro, confirmandoCancelamento, ocupado.
#pragma once

#include "client/Records.h"
#include "screens/catalog/ProductListModel.h"
#include "screens/common/SaleCommandQueue.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace tarvio::client {
class ServerClient;
class SessionStore;
class DataLoaders;
class Notifications;
class SettingsStore;
} // namespace tarvio::client

Q_MOC_INCLUDE("screens/shell/AppContext.h")

namespace tarvio::screens {

class AppContext;

class SaleScreenViewModel : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    // The terminal's services: server, session, loaders, notifications and settings.
    Q_PROPERTY(tarvio::screens::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    // The catalogue grid: the session's products.
    Q_PROPERTY(tarvio::screens::ProductListModel* produtos READ produtos CONSTANT)
    // The `cod` of the product whose add is running, or null.
    Q_PROPERTY(QVariant produtoAdicionando READ produtoAdicionando NOTIFY produtoAdicionandoChanged)
    // The product shown in the item dialog, or null (closed).
    Q_PROPERTY(QVariant itemDialogProduto READ itemDialogProduto NOTIFY itemDialogProdutoChanged)
    Q_PROPERTY(bool qtdPrimeiro READ qtdPrimeiro NOTIFY qtdPrimeiroChanged)
    Q_PROPERTY(QString rotuloQtdPrimeiro READ rotuloQtdPrimeiro NOTIFY qtdPrimeiroChanged)
    // The blocking cancel question is on screen.
    Q_PROPERTY(bool confirmandoCancelamento READ confirmandoCancelamento NOTIFY confirmandoCancelamentoChanged)
    // Server commands are running or waiting their turn.
    Q_PROPERTY(bool ocupado READ ocupado NOTIFY ocupadoChanged)
    // A command's answer was lost: the sale is being checked on the server (spinner and text).
    Q_PROPERTY(bool conferindo READ conferindo NOTIFY conferindoChanged)
    Q_PROPERTY(QString textoConferencia READ textoConferencia NOTIFY conferindoChanged)

public:
    static inline const QString kChaveQtdPrimeiro = QStringLiteral("tarvio-qtdPrimeiro");

    ~SaleScreenViewModel() override;

    // All services must outlive the view-model, or the context be cleared first.
    [[nodiscard]] AppContext* context() const;
    void setContext(AppContext* context);
    // Reads what the screen keeps in the settings (quantity-first mode: only the text "1" is on), as a
    // screen made anew does; setContext reads them.
    virtual void lerAjustes();

    [[nodiscard]] ProductListModel* produtos() { return &m_produtos; }
    [[nodiscard]] QVariant produtoAdicionando() const;
    [[nodiscard]] QVariant itemDialogProduto() const;
    [[nodiscard]] bool qtdPrimeiro() const { return m_qtdPrimeiro; }
    [[nodiscard]] QString rotuloQtdPrimeiro() const;
    [[nodiscard]] bool confirmandoCancelamento() const { return m_confirmando; }
    [[nodiscard]] bool ocupado() const { return m_comandos.ocupado(); }
    [[nodiscard]] bool conferindo() const { return m_comandos.conferencia()->conferindo(); }
    [[nodiscard]] QString textoConferencia() const { return m_comandos.conferencia()->texto(); }

    // ---- The catalogue and the views ----
    // A group row (null: "Todos"): the active group and the catalogue view together.
    Q_INVOKABLE void selecionarGrupo(const QVariant& id);
    Q_INVOKABLE void mostrarCatalogo();
    Q_INVOKABLE void mostrarBusca();
    // To the payment column, once the sale has lines.
    Q_INVOKABLE void irParaPagamento();

    // ---- Adding ----
    Q_INVOKABLE void abrirItemDialog(const QVariant& produto);
    Q_INVOKABLE void fecharItemDialog();
    // From the item dialog: always with a unit price.
    Q_INVOKABLE void adicionarComPreco(const QVariant& produto, double quantidade, double precoUnitario);
    // From the search box (Enter with one match) or a scan: no unit price.
    Q_INVOKABLE void adicionarDireto(const QVariant& produto, double quantidade);
    // The screen's one add routine.
    virtual void adicionar(client::Produto produto, double quantidade, std::optional<double> precoUnitario) = 0;

    // ---- Cancelling ----
    // Asks the blocking question when a sale is open.
    Q_INVOKABLE void pedirCancelamento();

    // ---- Quantity-first mode ----
    // Toggles and keeps the mode; the view stays.
    Q_INVOKABLE void alternarQtdPrimeiro();
    // The toolbar toggle: as alternarQtdPrimeiro, and switching it on opens the search view.
    Q_INVOKABLE void botaoQtdPrimeiro();

    // Completes when every queued command has run (tests and tools).
    QCoro::Task<> aguardarFila();

Q_SIGNALS:
    void contextChanged();
    void produtoAdicionandoChanged();
    void itemDialogProdutoChanged();
    void qtdPrimeiroChanged();
    void confirmandoCancelamentoChanged();
    void ocupadoChanged();
    void conferindoChanged();
    void filaVazia();

protected:
    using Tarefa = SaleCommandQueue::Tarefa;

    // The session's views: the catalogue, the search and the payment column.
    static inline const QString kProdutos = QStringLiteral("produtos");
    static inline const QString kBusca = QStringLiteral("busca");
    static inline const QString kCheckout = QStringLiteral("checkout");

    // A step of a command that failed with a text for the operator.
    struct Falha {
        QString texto;
    };
    // The operator's text of a failure (Falha, a host error or any standard exception); empty when it has none.
    [[nodiscard]] static QString textoDaFalha(const std::exception_ptr& falha);
    // A key that opens the search view (and belongs to what is typed or scanned there).
    [[nodiscard]] static bool teclaDeBusca(QChar c);

    explicit SaleScreenViewModel(QObject* parent = nullptr);

    // The screen's own wiring once the shared services follow a new context (all null without one).
    virtual void aoMudarContexto() {}
    // A sale read back is kept only while it is still the one on screen.
    [[nodiscard]] virtual bool vendaNaTela(qint64 codvnd) const = 0;

    // Runs `tarefa` after every server command of the screen queued before it.
    void enfileirar(Tarefa tarefa);
    // An add as it runs: the product's card waits; without a sale code the sale is opened first
    // (abrirVenda); then the line is added and the sale read back. A failure is said to the operator.
    QCoro::Task<> executarAdicao(std::optional<qint64> codvnd, client::Produto produto, double quantidade,
                                 std::optional<double> preco);
    // Opens a sale for the first add and gives its code; throws Falha with the operator's text; no code
    // when this view-model went away meanwhile. A screen whose adds always name their sale has none to open.
    virtual QCoro::Task<std::optional<qint64>> abrirVenda();
    // Changes a line's quantity (or removes it without one), then reads the sale back. A request that
    // fails outright leaves the cart as it was, without a message.
    QCoro::Task<> alterarLinha(qint64 codvnd, qint64 coditm, std::optional<double> qtde);
    // Reads sale `codvnd` and keeps it when the reply is a success with data and the sale is still on screen.
    QCoro::Task<> releitura(qint64 codvnd);

    // What a sale read back turned out to be.
    enum class Leitura { foraDaTela, aberta, finalizada, cancelada, ilegivel };
    // Applies a sale read back from the server: an open sale still on screen replaces the cart; one the
    // server holds finished or cancelled goes to vendaEncerradaNoServidor.
    Leitura aplicarLeitura(qint64 codvnd, const client::CommandResponse& lida);
    // The sale on screen is finished or cancelled on the server. By default the terminal's sale ends.
    virtual void vendaEncerradaNoServidor(qint64 codvnd, qint64 stavnd, const client::json& dados);
    // After a write on sale `codvnd` whose answer was lost (its failure already shown): the queue waits
    // while the sale is read back as soon as the connection is up; then one notification says what the
    // server holds. Runs inside the failed command, so nothing queued behind it is sent before.
    QCoro::Task<> conferirVenda(qint64 codvnd);
    // Reads the sale on screen back after every reconnection (a queued command, so it never overtakes
    // one that is running). The slip screen also reloads its list.
    virtual void aoReconectar();
    // A sale read back and kept: the reply's data, for what a screen shows beyond the cart's record.
    virtual void aoLerVenda(qint64 codvnd, const client::json& dados)
    {
        Q_UNUSED(codvnd);
        Q_UNUSED(dados);
    }
    void setProdutoAdicionando(std::optional<qint64> cod);
    void setQtdPrimeiro(bool on);
    void fecharConfirmacao();
    void erro(const QString& texto);
    void sucesso(const QString& texto);
    void aviso(const QString& texto);

    QPointer<AppContext> m_context;
    QPointer<client::ServerClient> m_client;
    QPointer<client::SessionStore> m_session;
    QPointer<client::DataLoaders> m_loaders;
    QPointer<client::Notifications> m_notifications;
    client::SettingsStore* m_settings = nullptr;

    ProductListModel m_produtos;
    std::optional<qint64> m_produtoAdicionando;
    std::optional<client::Produto> m_itemDialogProduto;
    bool m_qtdPrimeiro = false;
    bool m_confirmando = false;

    // Every server command of the screen, one after another.
    SaleCommandQueue m_comandos;
    // The connection was reported lost and has not come back yet.
    bool m_conexaoPerdida = false;
};

} // namespace tarvio::screens
