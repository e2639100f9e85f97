// The consumption-slip screen's rules: the list of open slips of the cash register, opening, labelling,
// entering and leaving a slip, selling on it (lines, cancelling, paying) and the keys of the selling mode.
// Every server command of the screen runs after the previous one has finished, and each one carries the
// code of the slip it was asked for: an answer for a slip that is no longer shown never changes the one
// on screen.
//
// QML: ConsumptionSlipViewModel { context: AppContext; Component.onCompleted: iniciar() }
#pragma once

#include "client/Records.h"
#include "screens/cart/SaleScreenViewModel.h"
#include "screens/slips/SlipMove.h"
#include "screens/payment/SaleFinalizer.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QTime>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace tarvio::client {
class Timing;
class RepeatingTimer;
} // namespace tarvio::client

namespace tarvio::screens {

class ConsumptionSlipViewModel : public SaleScreenViewModel {
    Q_OBJECT
    QML_ELEMENT
    // "fichas": the list of open slips; "pdv": selling on the current slip.
    Q_PROPERTY(QString modo READ modo NOTIFY modoChanged)
    // The slips of the last successful load, each a map: cod, rotulo, nomecli, hrslnc, qtdeitens,
    // textoItens, vlrtotliq, valor (money text), temItens.
    Q_PROPERTY(QVariantList fichas READ fichas NOTIFY fichasChanged)
    Q_PROPERTY(int quantidadeFichas READ quantidadeFichas NOTIFY fichasChanged)
    Q_PROPERTY(bool carregandoLista READ carregandoLista NOTIFY carregandoListaChanged)
    Q_PROPERTY(bool temFichaAtual READ temFichaAtual NOTIFY fichaAtualChanged)
    Q_PROPERTY(QString rotuloFichaAtual READ rotuloFichaAtual NOTIFY fichaAtualChanged)
    Q_PROPERTY(QString obsFichaAtual READ obsFichaAtual NOTIFY fichaAtualChanged)
    Q_PROPERTY(bool novaFichaAberta READ novaFichaAberta NOTIFY dialogosChanged)
    Q_PROPERTY(bool abrindo READ abrindo NOTIFY abrindoChanged)
    Q_PROPERTY(bool renomearAberto READ renomearAberto NOTIFY dialogosChanged)
    Q_PROPERTY(bool renomeando READ renomeando NOTIFY renomeandoChanged)
    Q_PROPERTY(bool caixaAberto READ caixaAberto NOTIFY dialogosChanged)
    Q_PROPERTY(QString dicaQtdPrimeiro READ dicaQtdPrimeiro CONSTANT)
    // Finalises the slip's sale and holds what the completion dialog shows.
    Q_PROPERTY(tarvio::screens::SaleFinalizer* finalizador READ finalizador CONSTANT)
    Q_PROPERTY(bool finalizando READ finalizando NOTIFY finalizandoChanged)
    // The slip's command queue, for the cart panel: a line being removed comes back if the server kept it.
    Q_PROPERTY(tarvio::screens::SaleCommandQueue* fila READ fila CONSTANT)
    // "Transferir": lines of this slip move to another open slip.
    Q_PROPERTY(bool transferirAberto READ transferirAberto NOTIFY dialogosChanged)
    Q_PROPERTY(bool transferindo READ transferindo NOTIFY transferindoChanged)
    // The slip's lines for the dialog, each a map: coditm, nome, qtde, textoQtde, valor, emPartes (part of it may move).
    Q_PROPERTY(QVariantList linhasTransferir READ linhasTransferir NOTIFY linhasTransferirChanged)
    // The other open slips a line may go to, each a map: cod, rotulo.
    Q_PROPERTY(QVariantList destinosTransferir READ destinosTransferir NOTIFY destinosTransferirChanged)
    // Order tickets: the station has production printers (or a set-up that could not be read, which
    // "Enviar pedido" then reports), and a sending or reprint is running.
    Q_PROPERTY(bool pedidosAtivos READ pedidosAtivos NOTIFY pedidosAtivosChanged)
    Q_PROPERTY(bool enviandoPedido READ enviandoPedido NOTIFY enviandoPedidoChanged)

public:
    static inline const QString kModoFichas = QStringLiteral("fichas");
    static inline const QString kModoPdv = QStringLiteral("pdv");
    static constexpr int kPeriodoAtualizacaoMs = 15000;

    explicit ConsumptionSlipViewModel(QObject* parent = nullptr);
    ~ConsumptionSlipViewModel() override;

    // The clock of the 15-second refresh; null: real Qt timers. Set before iniciar().
    void setTiming(client::Timing* timing) { m_timing = timing; }
    // The time of day a newly opened slip shows; the wall clock unless a test sets another.
    void setRelogio(std::function<QTime()> relogio) { m_relogio = std::move(relogio); }

    // ---- Texts and rules shown on the cards ----
    // `obs` without blanks at both ends, or "Ficha #" and the code when that is empty.
    [[nodiscard]] static QString rotulo(const client::Ficha& ficha);
    // "1 item", else "N itens".
    [[nodiscard]] static QString textoItens(qint64 qtdeitens);
    // Columns of the slip grid for a window width in pixels (1rem = 16 px).
    [[nodiscard]] Q_INVOKABLE static int colunas(double larguraJanela);
    [[nodiscard]] static QVariantMap cartao(const client::Ficha& ficha);

    // ---- State ----
    [[nodiscard]] QString modo() const { return m_modo; }
    [[nodiscard]] QVariantList fichas() const { return m_fichasVariant; }
    [[nodiscard]] const QList<client::Ficha>& listaFichas() const { return m_fichas; }
    [[nodiscard]] int quantidadeFichas() const { return int(m_fichas.size()); }
    [[nodiscard]] bool carregandoLista() const { return m_cargas > 0; }
    [[nodiscard]] const std::optional<client::Ficha>& fichaAtual() const { return m_fichaAtual; }
    [[nodiscard]] bool temFichaAtual() const { return m_fichaAtual.has_value(); }
    [[nodiscard]] QString rotuloFichaAtual() const { return m_fichaAtual ? rotulo(*m_fichaAtual) : QString(); }
    [[nodiscard]] QString obsFichaAtual() const { return m_fichaAtual ? m_fichaAtual->obs : QString(); }
    [[nodiscard]] bool novaFichaAberta() const { return m_novaFicha; }
    [[nodiscard]] bool abrindo() const { return m_abrindo; }
    [[nodiscard]] bool renomearAberto() const { return m_renomear; }
    [[nodiscard]] bool renomeando() const { return m_renomeando; }
    [[nodiscard]] bool caixaAberto() const { return m_caixaAberto; }
    [[nodiscard]] static QString dicaQtdPrimeiro();
    [[nodiscard]] SaleFinalizer* finalizador() { return &m_finalizador; }
    [[nodiscard]] SaleCommandQueue* fila() { return &m_comandos; }
    [[nodiscard]] bool finalizando() const { return m_finalizador.finalizando() || m_finalizacaoNaFila; }

    // ---- The list ----
    // The catalogue loaders, the first list load and the 15-second silent refresh.
    Q_INVOKABLE void iniciar();
    // Queues a list load; a silent one reports nothing and is skipped while another load is pending.
    Q_INVOKABLE void carregarFichas(bool silencioso = false);
    Q_INVOKABLE void abrirNovaFicha();
    Q_INVOKABLE void fecharNovaFicha();
    // "Abrir Ficha" with the field's text (Enter too; nothing while opening).
    Q_INVOKABLE void confirmarNovaFicha(const QString& texto);
    // A card of the list: its `cod`.
    Q_INVOKABLE void entrarFicha(qint64 cod);
    void entrar(const client::Ficha& ficha);
    // "Fichas": leaves the slip open on the server and shows the list again.
    Q_INVOKABLE void sairDaFicha();
    Q_INVOKABLE void abrirCaixa();
    Q_INVOKABLE void fecharCaixa();

    // ---- Labelling ----
    Q_INVOKABLE void abrirRenomear();
    Q_INVOKABLE void fecharRenomear();
    Q_INVOKABLE void confirmarRenomear(const QString& texto);

    // ---- Moving lines to another slip ----
    [[nodiscard]] bool transferirAberto() const { return m_transferir; }
    [[nodiscard]] bool transferindo() const { return m_transferindo; }
    [[nodiscard]] QVariantList linhasTransferir() const;
    [[nodiscard]] QVariantList destinosTransferir() const;
    Q_INVOKABLE void abrirTransferir();
    Q_INVOKABLE void fecharTransferir();
    // `partes`: maps with coditm and qtde (0 or more than the line holds: the whole line). `destino`: one
    // of destinosTransferir. Nothing while a move runs or with nothing chosen.
    Q_INVOKABLE void confirmarTransferir(const QVariantList& partes, qint64 destino);
    // "Nova ficha…": the lines go to a slip opened now with `rotulo` (blank: no label).
    Q_INVOKABLE void confirmarTransferirNova(const QVariantList& partes, const QString& rotulo);

    // ---- Paying part of the slip ("Dividir") ----
    // The chosen lines (as confirmarTransferir's `partes`) move to a new slip "<label> (parte k)", which
    // is entered on the payment view; the rest stays open here.
    Q_INVOKABLE void dividir(const QVariantList& partes);
    // "Dividir por N pessoas": one equal part (the first, which carries any remainder) moves the same way.
    Q_INVOKABLE void dividirPorPessoas(int pessoas);
    // The label of the next part of the slip on screen: "Mesa 3 (parte 1)", then "(parte 2)", ...
    [[nodiscard]] QString rotuloProximaParte() const;

    // ---- Order tickets ----
    [[nodiscard]] bool pedidosAtivos() const { return m_pedidosAtivos; }
    [[nodiscard]] bool enviandoPedido() const { return m_enviandoPedido; }
    // "Enviar pedido": prints what this terminal's actions on the slip still owe the production printers.
    Q_INVOKABLE void enviarPedido();
    // "Reimprimir último pedido": the slip's last sending again, marked as a reprint.
    Q_INVOKABLE void reimprimirPedido();
    // The product → group map the tickets are sorted by (tests, or a caller that already has it); empty:
    // read from the back office for the groups the printers print.
    void setGruposDosProdutos(QHash<qint64, qint64> mapa) { m_gruposProdutos = std::move(mapa); }

    // ---- Selling ----
    // Adds to the slip on screen, after every command queued before it; a quantity of 0 or less is 1.
    void adicionar(client::Produto produto, double quantidade, std::optional<double> precoUnitario) override;
    Q_INVOKABLE void alterarQuantidade(qint64 coditm, double qtde);
    Q_INVOKABLE void removerItem(qint64 coditm);
    Q_INVOKABLE void responderCancelamento(bool sim);
    // The payment screen's confirm.
    Q_INVOKABLE void finalizar();
    // The cart's customer and seller rows: the slip's sale was opened with both, and the server keeps
    // no later change of them, so a change is refused with a warning.
    Q_INVOKABLE void pedirCliente();
    Q_INVOKABLE void pedirVendedor();

    // ---- Keys ----
    // A key pressed anywhere in the window while selling. `emCampo`: the focus is in a text field.
    // Ctrl+Q is the toolbar's quantity-first toggle.
    // True when the key was used here; a character that opens the search view (or is typed in it
    // before its field has the focus) is handed on with textoParaBusca, so a scanned code keeps
    // its first digits.
    Q_INVOKABLE bool teclaPressionada(int key, const QString& texto, int modifiers, bool emCampo);

Q_SIGNALS:
    void modoChanged();
    void fichasChanged();
    void carregandoListaChanged();
    void fichaAtualChanged();
    void dialogosChanged();
    void abrindoChanged();
    void renomeandoChanged();
    void finalizandoChanged();
    void transferindoChanged();
    void linhasTransferirChanged();
    void destinosTransferirChanged();
    void pedidosAtivosChanged();
    void enviandoPedidoChanged();
    // Typed characters for the search view's field.
    void textoParaBusca(const QString& texto);

protected:
    void aoMudarContexto() override;
    // The slip on screen is the session's sale.
    [[nodiscard]] bool vendaNaTela(qint64 codvnd) const override { return naTela(codvnd); }
    void vendaEncerradaNoServidor(qint64 codvnd, qint64 stavnd, const client::json& dados) override;
    void aoReconectar() override;
    // The sale read back names the slip's own seller: the seller row shows that one.
    void aoLerVenda(qint64 codvnd, const client::json& dados) override;

private:
    // Opens or closes one of the screen's dialogs; false when it already was so.
    bool mostrarDialogo(bool& aberto, bool sim);
    QCoro::Task<> executarCarga(bool silencioso);
    QCoro::Task<> executarAbertura(QString texto);
    // Opens a slip with the register, the default customer and the seller, and gives it `rotulo` (none when
    // empty). An opening that failed is said (and, when it may have happened, the list is read back): no
    // slip then. A label refused is said too; the slip is kept without it.
    QCoro::Task<std::optional<client::Ficha>> abrirFichaNova(QString rotulo);
    QCoro::Task<> executarRenomear(qint64 cod, QString texto);
    // After a slip opening whose answer was lost: reads the open slips back and says whether it was opened.
    QCoro::Task<> conferirAbertura();
    QCoro::Task<> executarCancelamento(qint64 cod);
    // True when every part moved.
    QCoro::Task<bool> executarTransferencia(qint64 origem, qint64 destino, QList<ParteMovida> partes,
                                            QString rotuloDestino = {});
    // Opens a slip labelled `rotulo` without entering it and moves `partes` there; with `pagar`, the new
    // slip is then entered on the payment view (ConsumptionSlipSplit.cpp).
    QCoro::Task<> executarNovaFichaEMover(qint64 origem, QString rotulo, QList<ParteMovida> partes, bool pagar);
    void moverParaNova(QList<ParteMovida> partes, QString rotulo, bool pagar);
    void setTransferindo(bool on);
    // Order tickets (ConsumptionSlipOrders.cpp).
    void lerProducao();
    void setEnviandoPedido(bool on);
    QCoro::Task<> executarEnvioPedido(qint64 cod, QString rotulo);
    QCoro::Task<> executarReimpressao(qint64 cod);
    QCoro::Task<bool> carregarGruposDosProdutos(QList<qint64> grupos);
    // Runs a line change of this terminal and notes in the order journal what it did to the slip,
    // compared with the sale read back before and after.
    QCoro::Task<> adicaoAnotada(qint64 cod, client::Produto produto, double quantidade, std::optional<double> preco);
    QCoro::Task<> alteracaoAnotada(qint64 cod, qint64 coditm, std::optional<double> qtde);
    [[nodiscard]] std::optional<client::Venda> vendaLida(qint64 cod) const;
    // The station sends on leaving and slip `cod` owes a ticket.
    [[nodiscard]] bool enviarPedidoAoSair(qint64 cod) const;
    QCoro::Task<> nomearVendedor(qint64 cod, qint64 codfun);
    [[nodiscard]] bool naTela(qint64 cod) const;
    void setModo(const QString& modo);
    void setFichas(QList<client::Ficha> fichas);
    void setAbrindo(bool on);
    void setRenomeando(bool on);
    void fecharDialogosDeVenda();
    void carregarProdutosDoGrupo();
    void aoMudarSnapshot();

    client::Timing* m_timing = nullptr;
    std::unique_ptr<client::Timing> m_timingProprio;
    std::unique_ptr<client::RepeatingTimer> m_atualizacao;
    std::function<QTime()> m_relogio;

    QString m_modo = kModoFichas;
    QList<client::Ficha> m_fichas;
    QVariantList m_fichasVariant;
    int m_cargas = 0; // list loads queued or running
    std::optional<client::Ficha> m_fichaAtual;
    bool m_novaFicha = false;
    bool m_abrindo = false;
    bool m_renomear = false;
    bool m_renomeando = false;
    bool m_caixaAberto = false;
    bool m_transferir = false;
    bool m_transferindo = false;
    bool m_pedidosAtivos = false;
    bool m_enviandoPedido = false;
    QHash<qint64, qint64> m_gruposProdutos;
    SaleFinalizer m_finalizador;
    bool m_finalizacaoNaFila = false;
    bool m_tinhaSnapshot = false;
};

} // namespace tarvio::screens
