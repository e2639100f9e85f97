// The touch sale screen's rules: opening the sale at the first add, adding, changing and removing lines,
// cancelling, the customer and the seller, quantity-first mode and the keys that drive the screen.
// Every sale command runs after the previous one has finished, so overlapping touches never open a
// second sale and an older read of the sale never replaces a newer one.
#pragma once

#include "client/Records.h"
#include "screens/catalog/ProductListModel.h"
#include "screens/scan/ScanState.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <optional>

namespace tarvio::client {
class ServerClient;
class SessionStore;
class DataLoaders;
class Notifications;
class SettingsStore;
} // namespace tarvio::client

namespace tarvio::screens {

class TouchSaleViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The application's services (an AppContext): sets client, session, loaders, notifications, settings.
    Q_PROPERTY(QObject* contexto READ contexto WRITE setContexto NOTIFY dependenciesChanged)
    Q_PROPERTY(QObject* client READ client WRITE setClient NOTIFY dependenciesChanged)
    Q_PROPERTY(QObject* session READ session WRITE setSession NOTIFY dependenciesChanged)
    Q_PROPERTY(QObject* loaders READ loaders WRITE setLoaders NOTIFY dependenciesChanged)
    Q_PROPERTY(QObject* notifications READ notifications WRITE setNotifications NOTIFY dependenciesChanged)
    // The catalogue grid: the session's products.
    Q_PROPERTY(tarvio::screens::ProductListModel* produtos READ produtos CONSTANT)
    // The `cod` of the product whose add is running, or null.
    Q_PROPERTY(QVariant produtoAdicionando READ produtoAdicionando NOTIFY produtoAdicionandoChanged)
    // The product shown in the item dialog, or null (closed).
    Q_PROPERTY(QVariant itemDialogProduto READ itemDialogProduto NOTIFY itemDialogProdutoChanged)
    Q_PROPERTY(bool clientePickerAberto READ clientePickerAberto NOTIFY pickersChanged)
    Q_PROPERTY(bool vendedorPickerAberto READ vendedorPickerAberto NOTIFY pickersChanged)
    Q_PROPERTY(bool qtdPrimeiro READ qtdPrimeiro NOTIFY qtdPrimeiroChanged)
    Q_PROPERTY(QString rotuloQtdPrimeiro READ rotuloQtdPrimeiro NOTIFY qtdPrimeiroChanged)
    Q_PROPERTY(QString dicaQtdPrimeiro READ dicaQtdPrimeiro CONSTANT)
    // The blocking "Cancelar a venda atual?" question is on screen.
    Q_PROPERTY(bool confirmandoCancelamento READ confirmandoCancelamento NOTIFY confirmandoCancelamentoChanged)
    // Sale commands are running or waiting their turn.
    Q_PROPERTY(bool ocupado READ ocupado NOTIFY ocupadoChanged)
    // The bar-code scan: its dialog's state; a product added from it goes through the add routine.
    Q_PROPERTY(tarvio::screens::ScanState* scan READ scan CONSTANT)

public:
    static inline const QString kChaveQtdPrimeiro = QStringLiteral("tarvio-qtdPrimeiro");

    explicit TouchSaleViewModel(QObject* parent = nullptr);
    ~TouchSaleViewModel() override;

    // ---- Dependencies (all must outlive the view-model, or be cleared first) ----
    [[nodiscard]] QObject* contexto() const { return m_contexto; }
    void setContexto(QObject* contexto);
    [[nodiscard]] QObject* client() const;
    void setClient(QObject* client);
    [[nodiscard]] QObject* session() const;
    void setSession(QObject* session);
    [[nodiscard]] QObject* loaders() const;
    void setLoaders(QObject* loaders);
    [[nodiscard]] QObject* notifications() const;
    void setNotifications(QObject* notifications);
    // Where quantity-first mode is kept; read at once.
    void setSettings(client::SettingsStore* settings);

    [[nodiscard]] ProductListModel* produtos() { return &m_produtos; }
    [[nodiscard]] QVariant produtoAdicionando() const;
    [[nodiscard]] QVariant itemDialogProduto() const;
    [[nodiscard]] bool clientePickerAberto() const { return m_clientePicker; }
    [[nodiscard]] bool vendedorPickerAberto() const { return m_vendedorPicker; }
    [[nodiscard]] bool qtdPrimeiro() const { return m_qtdPrimeiro; }
    [[nodiscard]] QString rotuloQtdPrimeiro() const;
    [[nodiscard]] static QString dicaQtdPrimeiro();
    [[nodiscard]] bool confirmandoCancelamento() const { return m_confirmando; }
    [[nodiscard]] bool ocupado() const { return m_rodando || !m_fila.empty(); }
    [[nodiscard]] ScanState* scan() { return &m_scan; }

    // ---- Opening and the catalogue ----
    // Starts the four loaders together (groups, payment forms and terms, parameters, products).
    Q_INVOKABLE void iniciar();
    // A group row (null: "Todos"): the active group and the catalogue view together.
    Q_INVOKABLE void selecionarGrupo(const QVariant& id);
    Q_INVOKABLE void mostrarCatalogo();
    Q_INVOKABLE void mostrarBusca();
    Q_INVOKABLE void irParaPagamento();

    // ---- Adding ----
    Q_INVOKABLE void abrirItemDialog(const QVariant& produto);
    Q_INVOKABLE void fecharItemDialog();
    // From the item dialog: always with a unit price.
    Q_INVOKABLE void adicionarComPreco(const QVariant& produto, double quantidade, double precoUnitario);
    // From the search box (Enter with one match) or a scan: no unit price.
    Q_INVOKABLE void adicionarDireto(const QVariant& produto, double quantidade);
    // The one add routine; runs after every sale command queued before it.
    void adicionar(client::Produto produto, double quantidade, std::optional<double> precoUnitario);

    // ---- Lines ----
    Q_INVOKABLE void alterarQuantidade(qint64 coditm, double qtde);
    Q_INVOKABLE void removerItem(qint64 coditm);

    // ---- Cancelling ----
    // "Cancelar Venda": asks the blocking question when a sale is open.
    Q_INVOKABLE void pedirCancelamento();
    Q_INVOKABLE void responderCancelamento(bool sim);

    // ---- Customer and seller ----
    Q_INVOKABLE void abrirClientePicker();
    Q_INVOKABLE void fecharClientePicker();
    Q_INVOKABLE void escolherCliente(const QVariant& cliente);
    Q_INVOKABLE void abrirVendedorPicker();
    Q_INVOKABLE void fecharVendedorPicker();
    Q_INVOKABLE void escolherVendedor(const QVariant& funcionario);

    // ---- Quantity-first mode and keys ----
    // Ctrl+Q: toggles and keeps the mode; the view stays.
    Q_INVOKABLE void alternarQtdPrimeiro();
    // The toolbar toggle: as Ctrl+Q, and switching it on opens the search view.
    Q_INVOKABLE void botaoQtdPrimeiro();
    // A key pressed anywhere in the window. `emCampo`: the focus is in a text field. True when the
    // key was used here (its default is then suppressed and it is not typed anywhere).
    Q_INVOKABLE bool teclaPressionada(int key, const QString& texto, int modifiers, bool emCampo);

    // Completes when every queued sale command has run (tests and tools).
    QCoro::Task<> aguardarFila();

Q_SIGNALS:
    void dependenciesChanged();
    void produtoAdicionandoChanged();
    void itemDialogProdutoChanged();
    void pickersChanged();
    void qtdPrimeiroChanged();
    void confirmandoCancelamentoChanged();
    void ocupadoChanged();
    void filaVazia();

private:
    using Tarefa = std::function<QCoro::Task<>()>;

    void enfileirar(Tarefa tarefa);
    QCoro::Task<> drenar();
    QCoro::Task<> executarAdicao(client::Produto produto, double quantidade, std::optional<double> preco);
    QCoro::Task<> executarAlteracao(qint64 coditm, std::optional<double> qtde);
    QCoro::Task<> executarCancelamento();
    // Reads the sale back and keeps it when the reply is a success with data.
    QCoro::Task<> releitura(qint64 codvnd);
    void setProdutoAdicionando(std::optional<qint64> cod);
    void setQtdPrimeiro(bool on);
    void recarregarProdutosSeCatalogo();
    void erro(const QString& texto);
    void sucesso(const QString& texto);

    QPointer<QObject> m_contexto;
    QPointer<client::ServerClient> m_client;
    QPointer<client::SessionStore> m_session;
    QPointer<client::DataLoaders> m_loaders;
    QPointer<client::Notifications> m_notifications;
    client::SettingsStore* m_settings = nullptr;

    ProductListModel m_produtos;
    std::optional<qint64> m_produtoAdicionando;
    std::optional<client::Produto> m_itemDialogProduto;
    bool m_clientePicker = false;
    bool m_vendedorPicker = false;
    bool m_qtdPrimeiro = false;
    bool m_confirmando = false;
    std::optional<qint64> m_grupoCarregado;

    std::deque<Tarefa> m_fila;
    bool m_rodando = false;

    ScanState m_scan;
};

} // namespace tarvio::screens
