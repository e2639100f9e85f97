// The operator session and sale under way, in memory, observable from QML.
#pragma once

#include "client/Records.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace tarvio::client {

// Every action replaces the fields it names and then notifies: each changed field's NOTIFY signal,
// followed by exactly one `changed()` per action.
class SessionStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString token READ token NOTIFY tokenChanged)
    Q_PROPERTY(QString empresa READ empresa NOTIFY empresaChanged)
    Q_PROPERTY(QString usuario READ usuario NOTIFY usuarioChanged)
    Q_PROPERTY(qint64 usuarioCod READ usuarioCod NOTIFY usuarioCodChanged)
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(QVariant parametros READ parametrosVariant NOTIFY parametrosChanged)
    Q_PROPERTY(qint64 codVendedor READ codVendedor NOTIFY codVendedorChanged)
    Q_PROPERTY(QString nomeVendedor READ nomeVendedor NOTIFY nomeVendedorChanged)
    Q_PROPERTY(QString connHost READ connHost NOTIFY connHostChanged)
    Q_PROPERTY(int connPort READ connPort NOTIFY connPortChanged)
    Q_PROPERTY(qint64 connCodemp READ connCodemp NOTIFY connCodempChanged)
    Q_PROPERTY(QString connEmpresa READ connEmpresa NOTIFY connEmpresaChanged)
    Q_PROPERTY(QString connDBUser READ connDBUser NOTIFY connDBUserChanged)
    Q_PROPERTY(QString connDBName READ connDBName NOTIFY connDBNameChanged)
    Q_PROPERTY(QVariant caixa READ caixaVariant NOTIFY caixaChanged)
    Q_PROPERTY(QVariant vendaAtual READ vendaAtualVariant NOTIFY vendaAtualChanged)
    Q_PROPERTY(QVariant codVendaAtual READ codVendaAtualVariant NOTIFY codVendaAtualChanged)
    Q_PROPERTY(QVariantList grupos READ gruposVariant NOTIFY gruposChanged)
    Q_PROPERTY(QVariant grupoAtivo READ grupoAtivoVariant NOTIFY grupoAtivoChanged)
    Q_PROPERTY(QVariantList produtos READ produtosVariant NOTIFY produtosChanged)
    Q_PROPERTY(bool loadingProdutos READ loadingProdutos NOTIFY loadingProdutosChanged)
    Q_PROPERTY(QVariantList pagamentos READ pagamentosVariant NOTIFY pagamentosChanged)
    Q_PROPERTY(QVariantList formasPgto READ formasPgtoVariant NOTIFY formasPgtoChanged)
    Q_PROPERTY(QVariantList prazosPgto READ prazosPgtoVariant NOTIFY prazosPgtoChanged)
    Q_PROPERTY(QVariant clienteSelecionado READ clienteSelecionadoVariant NOTIFY clienteSelecionadoChanged)
    Q_PROPERTY(bool trvcarteira READ trvcarteira NOTIFY trvcarteiraChanged)
    Q_PROPERTY(bool trvboleto READ trvboleto NOTIFY trvboletoChanged)
    Q_PROPERTY(QString view READ view NOTIFY viewChanged)
    Q_PROPERTY(bool connectionLost READ connectionLost NOTIFY connectionLostChanged)
    Q_PROPERTY(bool isReconnecting READ isReconnecting NOTIFY isReconnectingChanged)
    // Derived from the payments and the sale total; notified whenever either changes.
    Q_PROPERTY(double totalPago READ totalPago NOTIFY totalsChanged)
    Q_PROPERTY(double totalRestante READ totalRestante NOTIFY totalsChanged)
    Q_PROPERTY(double troco READ troco NOTIFY totalsChanged)
    // The sale under way is a contingency sale, kept on this terminal until the back office is back:
    // its number ("C01-02-0007"), or empty when the sale is the back office's.
    Q_PROPERTY(bool emContingencia READ emContingencia NOTIFY contingenciaChanged)
    Q_PROPERTY(QString numeroContingencia READ numeroContingencia NOTIFY contingenciaChanged)

public:
    // A sale made while the back office is out of reach: its lines and payments stay on the terminal
    // until it is finished and journalled.
    struct VendaContingenciaAtual {
        // Plain text, never absent: whether a contingency sale exists is told by the optional
        // around this struct, not by an empty number.
        QString numero;
        // The back office's open sale whose lines moved to this one; it is cancelled there first.
        std::optional<qint64> cancelarAntes;
        // Compares member by member: two values are equal only when the numbers match and
        // `cancelarAntes` is either empty in both or holds the same code. With equal numbers, 15
        // against an empty optional is still a difference. A member added later joins the
        // comparison by itself but needs an operator== of its own.
        friend bool operator==(const VendaContingenciaAtual&, const VendaContingenciaAtual&) = default;
    };

    // A parent, when given, deletes the store together with itself; without one the creator has to
    // keep it alive for as long as QML is bound to it.
    explicit SessionStore(QObject* parent = nullptr);

    // ---- Fields ----
    [[nodiscard]] QString token() const { return m_token; }
    [[nodiscard]] QString empresa() const { return m_empresa; }
    [[nodiscard]] QString usuario() const { return m_usuario; }
    [[nodiscard]] qint64 usuarioCod() const { return m_usuarioCod; }
    // A stored flag of its own, not worked out from whether `token` is empty.
    [[nodiscard]] bool isAuthenticated() const { return m_isAuthenticated; }
    // Returned by reference to the live member, so a later setParametros shows through it. Copy
    // the value first if the old one is still needed after an action. The same holds for the other
    // getters here that return a const reference.
    [[nodiscard]] const std::optional<Parametros>& parametros() const { return m_parametros; }
    [[nodiscard]] qint64 codVendedor() const { return m_codVendedor; }
    [[nodiscard]] QString nomeVendedor() const { return m_nomeVendedor; }
    [[nodiscard]] QString connHost() const { return m_connHost; }
    [[nodiscard]] int connPort() const { return m_connPort; }
    [[nodiscard]] qint64 connCodemp() const { return m_connCodemp; }
    [[nodiscard]] QString connEmpresa() const { return m_connEmpresa; }
    [[nodiscard]] QString connDBUser() const { return m_connDBUser; }
    [[nodiscard]] QString connDBName() const { return m_connDBName; }
    [[nodiscard]] const std::optional<CaixaSelecionado>& caixa() const { return m_caixa; }
    [[nodiscard]] const std::optional<Venda>& vendaAtual() const { return m_vendaAtual; }
    // Kept apart from vendaAtual: a contingency sale has lines but no code on the back office, so
    // a sale being present does not mean that there is a code. Test this optional by itself.
    [[nodiscard]] std::optional<qint64> codVendaAtual() const { return m_codVendaAtual; }
    [[nodiscard]] const std::optional<VendaContingenciaAtual>& contingencia() const { return m_contingencia; }
    // Read straight from the optional, so there is no second flag that could disagree with the
    // sale's data.
    [[nodiscard]] bool emContingencia() const { return m_contingencia.has_value(); }
    // The test comes first because reading through an empty optional is undefined; outside
    // contingency QML gets an empty string.
    [[nodiscard]] QString numeroContingencia() const { return m_contingencia ? m_contingencia->numero : QString(); }
    [[nodiscard]] const QList<Grupo>& grupos() const { return m_grupos; }
    // An empty optional means that no group is active, which keeps that state apart from a group
    // whose id is 0.
    [[nodiscard]] std::optional<qint64> grupoAtivo() const { return m_grupoAtivo; }
    // A reference to the live list: do not run an action that replaces the products while looping
    // over it, or the iterators are left dangling. Copying the QList first is cheap, as it shares
    // its data until one side is modified.
    [[nodiscard]] const QList<Produto>& produtos() const { return m_produtos; }
    [[nodiscard]] bool loadingProdutos() const { return m_loadingProdutos; }
    [[nodiscard]] const QList<Pagamento>& pagamentos() const { return m_pagamentos; }
    [[nodiscard]] const QList<FormaPgto>& formasPgto() const { return m_formasPgto; }
    [[nodiscard]] const QList<PrazoPgto>& prazosPgto() const { return m_prazosPgto; }
    [[nodiscard]] const std::optional<Cliente>& clienteSelecionado() const { return m_clienteSelecionado; }
    [[nodiscard]] bool trvcarteira() const { return m_trvcarteira; }
    [[nodiscard]] bool trvboleto() const { return m_trvboleto; }
    [[nodiscard]] QString view() const { return m_view; }
    [[nodiscard]] bool connectionLost() const { return m_connectionLost; }
    [[nodiscard]] bool isReconnecting() const { return m_isReconnecting; }

    // ---- Derived values ----
    [[nodiscard]] Q_INVOKABLE double totalPago() const;
    // No member holds this figure or its two neighbours, so there is no stored total to keep in
    // step. The price is that whatever alters the payments or the sale total must emit
    // totalsChanged, or a QML binding goes on showing the old number.
    [[nodiscard]] Q_INVOKABLE double totalRestante() const;
    [[nodiscard]] Q_INVOKABLE double troco() const;

    // ---- QML views of the record fields (null when unset) ----
    [[nodiscard]] QVariant parametrosVariant() const;
    // QML cannot look inside a std::optional or a plain C++ record, so the Q_PROPERTY lines read
    // these QVariant forms while C++ callers use the typed getters above.
    [[nodiscard]] QVariant caixaVariant() const;
    [[nodiscard]] QVariant vendaAtualVariant() const;
    // Null rather than 0 without a code, so that QML can tell "no code yet" from a number.
    [[nodiscard]] QVariant codVendaAtualVariant() const;
    [[nodiscard]] QVariantList gruposVariant() const;
    [[nodiscard]] QVariant grupoAtivoVariant() const;
    [[nodiscard]] QVariantList produtosVariant() const;
    [[nodiscard]] QVariantList pagamentosVariant() const;
    [[nodiscard]] QVariantList formasPgtoVariant() const;
    [[nodiscard]] QVariantList prazosPgtoVariant() const;
    [[nodiscard]] QVariant clienteSelecionadoVariant() const;

    // ---- Actions (each one change) ----
    Q_INVOKABLE void setConnectionParams(const QString& host, int port, qint64 codemp, const QString& empresa,
                                         const QString& dbuser = {}, const QString& dbname = {});
    // A caller that leaves out `usuarioCod` passes 0, the same value the field starts with, so 0
    // cannot be told from "code not given".
    Q_INVOKABLE void setAuth(const QString& token, const QString& empresa, const QString& usuario,
                             qint64 usuarioCod = 0);
    // Without Q_INVOKABLE this can be called from C++ only. That goes for every action here that
    // takes a record, a list of records or an optional.
    void setParametros(std::optional<Parametros> parametros);
    Q_INVOKABLE void setVendedor(qint64 cod, const QString& nome);
    void setCaixa(std::optional<CaixaSelecionado> caixa);
    void setVenda(std::optional<Venda> venda);
    // A separate action from setVenda: a caller that sets both the sale and its code causes two
    // `changed()` signals, one for each call.
    void setCodVenda(std::optional<qint64> cod);
    void setGrupos(QList<Grupo> grupos);
    void setGrupoAtivo(std::optional<qint64> id);
    // The list and the loading flag travel in one action, so they reach listeners under a single
    // `changed()`. For example, setProdutos({}, true) stands for an empty list still being
    // fetched, and setProdutos(list, false) for the result. `loading` has no default, so each
    // caller has to decide.
    void setProdutos(QList<Produto> produtos, bool loading);
    void setFormasPgto(QList<FormaPgto> formas);
    void setPrazosPgto(QList<PrazoPgto> prazos);
    // Payments are identified by position only: removePagamento takes an index into pagamentos().
    // Removing one moves the later ones down, so after index 0 of three is removed, the former
    // index 1 answers to 0. Read the index afresh before each removal.
    void addPagamento(Pagamento pagamento);
    // An index outside the list changes nothing.
    Q_INVOKABLE void removePagamento(int index);
    // Both flags default to false, so a call with the client alone, or with std::nullopt to clear
    // it, passes false for both. Pass them again when choosing the same client anew if they are to
    // stay set.
    void setCliente(std::optional<Cliente> cliente, bool trvcarteira = false, bool trvboleto = false);
    Q_INVOKABLE void setView(const QString& view);
    // setConnectionLost(true) reports a loss with no reconnection running, and
    // setConnectionLost(true, true) one with a reconnection under way. With `reconnecting` left
    // out, setConnectionLost(false) passes false for both.
    Q_INVOKABLE void setConnectionLost(bool lost, bool reconnecting = false);
    Q_INVOKABLE void resetVenda();
    // Starts a contingency sale with `venda` (its lines; no code on the back office); resetVenda ends it.
    void iniciarContingencia(VendaContingenciaAtual contingencia, Venda venda);
    Q_INVOKABLE void logout();

Q_SIGNALS:
    // Suits listeners that depend on several fields: setConnectionParams can raise up to six field
    // signals, yet a slot connected here runs once.
    void changed(); // once per action, after the field signals
    void tokenChanged();
    void empresaChanged();
    void usuarioChanged();
    void usuarioCodChanged();
    void isAuthenticatedChanged();
    void parametrosChanged();
    void codVendedorChanged();
    void nomeVendedorChanged();
    void connHostChanged();
    void connPortChanged();
    void connCodempChanged();
    void connEmpresaChanged();
    void connDBUserChanged();
    void connDBNameChanged();
    void caixaChanged();
    void vendaAtualChanged();
    void codVendaAtualChanged();
    void gruposChanged();
    void grupoAtivoChanged();
    void produtosChanged();
    void loadingProdutosChanged();
    void pagamentosChanged();
    void formasPgtoChanged();
    void prazosPgtoChanged();
    void clienteSelecionadoChanged();
    void trvcarteiraChanged();
    void trvboletoChanged();
    void viewChanged();
    void connectionLostChanged();
    void isReconnectingChanged();
    // Shared by totalPago, totalRestante and troco, so one emission makes QML read all three
    // again.
    void totalsChanged();
    // Shared by emContingencia and numeroContingencia. `cancelarAntes` has no property, so QML
    // cannot see it.
    void contingenciaChanged();

private:
    // Only declared here, so its definition can change without touching this header. Being nested,
    // it may reach the private fields below.
    class Change;

    QString m_token;
    QString m_empresa;
    QString m_usuario;
    qint64 m_usuarioCod = 0;
    bool m_isAuthenticated = false;
    std::optional<Parametros> m_parametros;
    qint64 m_codVendedor = 0;
    QString m_nomeVendedor;
    QString m_connHost;
    // The port in force until setConnectionParams replaces it; the host beside it starts out
    // empty.
    int m_connPort = 4567;
    qint64 m_connCodemp = 0;
    QString m_connEmpresa;
    QString m_connDBUser;
    QString m_connDBName;
    std::optional<CaixaSelecionado> m_caixa;
    std::optional<Venda> m_vendaAtual;
    std::optional<qint64> m_codVendaAtual;
    // The single source for contingency mode: emContingencia and numeroContingencia both read it,
    // so it has to be emptied for the mode to end.
    std::optional<VendaContingenciaAtual> m_contingencia;
    QList<Grupo> m_grupos;
    std::optional<qint64> m_grupoAtivo;
    QList<Produto> m_produtos;
    bool m_loadingProdutos = false;
    QList<Pagamento> m_pagamentos;
    QList<FormaPgto> m_formasPgto;
    QList<PrazoPgto> m_prazosPgto;
    std::optional<Cliente> m_clienteSelecionado;
    bool m_trvcarteira = false;
    bool m_trvboleto = false;
    // The view QML finds before the first setView call.
    QString m_view = QStringLiteral("produtos");
    bool m_connectionLost = false;
    bool m_isReconnecting = false;
};

} // namespace tarvio::client
