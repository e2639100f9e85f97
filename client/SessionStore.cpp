// The operator session and sale under way.
#include "client/SessionStore.h"

#include <algorithm>
#include <vector>

namespace tarvio::client {

// Collects the fields an action replaced and notifies once every field holds its new value, so no
// observer ever sees half an action.
class SessionStore::Change {
public:
    using Signal = void (SessionStore::*)();

    // Meant to live on the stack of one store action: it keeps only a reference, and the end of
    // the action's scope is what sends the signals.
    explicit Change(SessionStore& store)
        : m_store(store)
    {
    }
    // Signals go out in the order of the set() calls, then the totals signal, then the general
    // one. A directly connected slot that calls another action here runs a nested Change, whose
    // signals all go out before the remaining ones of this one. Destructors are noexcept by
    // default, so an exception escaping a slot would end the program.
    ~Change()
    {
        bool totals = false;
        for (Signal s : m_signals) {
            (m_store.*s)();
            totals = totals || s == &SessionStore::pagamentosChanged || s == &SessionStore::vendaAtualChanged;
        }
        // The totals are computed on demand from the payments and the sale, so they have no set()
        // of their own. The flag makes this go out once even when both inputs were replaced, as in
        // resetVenda().
        if (totals)
            Q_EMIT m_store.totalsChanged();
        Q_EMIT m_store.changed();
    }
    // A copy would emit every collected signal a second time when it is destroyed.
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

    // T is deduced from both the field and the value, so their types must match exactly; that is
    // why callers pass std::optional<Venda>() and not std::nullopt. Old and new values are not
    // compared: setting an equal value still signals.
    template <class T>
    void set(T& field, T value, Signal signal)
    {
        // The field changes at once and only the signal waits, so code later in the same action
        // already reads the new value.
        field = std::move(value);
        m_signals.push_back(signal);
    }

private:
    SessionStore& m_store;
    std::vector<Signal> m_signals;
};

SessionStore::SessionStore(QObject* parent)
    : QObject(parent)
{
}

// ---- Derived values ----

double SessionStore::totalPago() const
{
    double sum = 0.0;
    for (const auto& p : m_pagamentos)
        sum += p.valor;
    return sum;
}

// What is still to be paid, never negative; without a sale the total counts as 0. With a total of
// 50 and payments of 30 this gives 20 and troco() gives 0; with payments of 60 it gives 0 and
// troco() gives 10.
double SessionStore::totalRestante() const
{
    const double total = m_vendaAtual ? m_vendaAtual->vlrtotliq : 0.0;
    return std::max(0.0, total - totalPago());
}

double SessionStore::troco() const
{
    const double total = m_vendaAtual ? m_vendaAtual->vlrtotliq : 0.0;
    return std::max(0.0, totalPago() - total);
}

// ---- QML views ----

QVariant SessionStore::parametrosVariant() const
{
    // An invalid QVariant stands for "nothing set" and reaches QML as undefined; the other
    // optional views do the same.
    return m_parametros ? QVariant(m_parametros->toVariantMap()) : QVariant();
}

QVariant SessionStore::caixaVariant() const
{
    return m_caixa ? QVariant::fromValue(*m_caixa) : QVariant();
}

QVariant SessionStore::vendaAtualVariant() const
{
    return m_vendaAtual ? QVariant::fromValue(*m_vendaAtual) : QVariant();
}

QVariant SessionStore::codVendaAtualVariant() const
{
    // Tests presence, not value, so a stored code of 0 still comes out as 0 and not as undefined.
    return m_codVendaAtual ? QVariant(*m_codVendaAtual) : QVariant();
}

QVariantList SessionStore::gruposVariant() const { return toVariantList(m_grupos); }

QVariant SessionStore::grupoAtivoVariant() const
{
    return m_grupoAtivo ? QVariant(*m_grupoAtivo) : QVariant();
}

QVariantList SessionStore::produtosVariant() const { return toVariantList(m_produtos); }
QVariantList SessionStore::pagamentosVariant() const { return toVariantList(m_pagamentos); }
QVariantList SessionStore::formasPgtoVariant() const { return toVariantList(m_formasPgto); }
QVariantList SessionStore::prazosPgtoVariant() const { return toVariantList(m_prazosPgto); }

QVariant SessionStore::clienteSelecionadoVariant() const
{
    return m_clienteSelecionado ? QVariant::fromValue(*m_clienteSelecionado) : QVariant();
}

// ---- Actions ----

void SessionStore::setConnectionParams(const QString& host, int port, qint64 codemp, const QString& empresa,
                                       const QString& dbuser, const QString& dbname)
{
    // Only records the values; no connection is opened here. A slot on connHostChanged already
    // reads the new port and database fields.
    Change c(*this);
    c.set(m_connHost, host, &SessionStore::connHostChanged);
    c.set(m_connPort, port, &SessionStore::connPortChanged);
    c.set(m_connCodemp, codemp, &SessionStore::connCodempChanged);
    c.set(m_connEmpresa, empresa, &SessionStore::connEmpresaChanged);
    c.set(m_connDBUser, dbuser, &SessionStore::connDBUserChanged);
    c.set(m_connDBName, dbname, &SessionStore::connDBNameChanged);
}

void SessionStore::setAuth(const QString& token, const QString& empresa, const QString& usuario, qint64 usuarioCod)
{
    // The seller is not touched here; resetVenda() is what copies this operator into the seller
    // fields.
    Change c(*this);
    c.set(m_token, token, &SessionStore::tokenChanged);
    c.set(m_empresa, empresa, &SessionStore::empresaChanged);
    c.set(m_usuario, usuario, &SessionStore::usuarioChanged);
    c.set(m_usuarioCod, usuarioCod, &SessionStore::usuarioCodChanged);
    c.set(m_isAuthenticated, true, &SessionStore::isAuthenticatedChanged);
}

void SessionStore::setParametros(std::optional<Parametros> parametros)
{
    // New parameters do not alter the selected customer or its restrictions; their defaults are
    // applied at the next resetVenda().
    Change c(*this);
    c.set(m_parametros, std::move(parametros), &SessionStore::parametrosChanged);
}

void SessionStore::setVendedor(qint64 cod, const QString& nome)
{
    Change c(*this);
    c.set(m_codVendedor, cod, &SessionStore::codVendedorChanged);
    c.set(m_nomeVendedor, nome, &SessionStore::nomeVendedorChanged);
}

void SessionStore::setCaixa(std::optional<CaixaSelecionado> caixa)
{
    Change c(*this);
    c.set(m_caixa, std::move(caixa), &SessionStore::caixaChanged);
}

void SessionStore::setVenda(std::optional<Venda> venda)
{
    Change c(*this);
    c.set(m_vendaAtual, std::move(venda), &SessionStore::vendaAtualChanged);
}

void SessionStore::setCodVenda(std::optional<qint64> cod)
{
    // The code is held apart from the sale record: setting one leaves the other as it was, and
    // this one does not signal the totals.
    Change c(*this);
    c.set(m_codVendaAtual, cod, &SessionStore::codVendaAtualChanged);
}

void SessionStore::setGrupos(QList<Grupo> grupos)
{
    Change c(*this);
    c.set(m_grupos, std::move(grupos), &SessionStore::gruposChanged);
}

void SessionStore::setGrupoAtivo(std::optional<qint64> id)
{
    Change c(*this);
    c.set(m_grupoAtivo, id, &SessionStore::grupoAtivoChanged);
}

void SessionStore::setProdutos(QList<Produto> produtos, bool loading)
{
    // List and loading flag are replaced in one action, so no slot sees the new list with the old
    // flag.
    Change c(*this);
    c.set(m_produtos, std::move(produtos), &SessionStore::produtosChanged);
    c.set(m_loadingProdutos, loading, &SessionStore::loadingProdutosChanged);
}

void SessionStore::setFormasPgto(QList<FormaPgto> formas)
{
    Change c(*this);
    c.set(m_formasPgto, std::move(formas), &SessionStore::formasPgtoChanged);
}

void SessionStore::setPrazosPgto(QList<PrazoPgto> prazos)
{
    Change c(*this);
    c.set(m_prazosPgto, std::move(prazos), &SessionStore::prazosPgtoChanged);
}

void SessionStore::addPagamento(Pagamento pagamento)
{
    // Works on a copy because Change replaces whole fields; the stored list stays unchanged until
    // set().
    QList<Pagamento> next = m_pagamentos;
    next.push_back(std::move(pagamento));
    Change c(*this);
    c.set(m_pagamentos, std::move(next), &SessionStore::pagamentosChanged);
}

void SessionStore::removePagamento(int index)
{
    // An index outside the list, such as 2 with two payments, returns before a Change exists, so
    // nothing is signalled.
    if (index < 0 || index >= m_pagamentos.size())
        return;
    QList<Pagamento> next = m_pagamentos;
    next.removeAt(index);
    Change c(*this);
    c.set(m_pagamentos, std::move(next), &SessionStore::pagamentosChanged);
}

void SessionStore::setCliente(std::optional<Cliente> cliente, bool trvcarteira, bool trvboleto)
{
    // The customer's own restriction wins when its record says anything about it.
    const bool carteira = cliente && cliente->trvcarteira ? *cliente->trvcarteira : trvcarteira;
    // A restriction the customer record holds wins even when it is false: a record with false and
    // an argument of true gives false. The argument counts only without a customer or when the
    // record leaves the value empty. Both flags must be worked out before the customer is moved
    // into its field below.
    const bool boleto = cliente && cliente->trvboleto ? *cliente->trvboleto : trvboleto;
    Change c(*this);
    c.set(m_clienteSelecionado, std::move(cliente), &SessionStore::clienteSelecionadoChanged);
    c.set(m_trvcarteira, carteira, &SessionStore::trvcarteiraChanged);
    c.set(m_trvboleto, boleto, &SessionStore::trvboletoChanged);
}

void SessionStore::setView(const QString& view)
{
    Change c(*this);
    c.set(m_view, view, &SessionStore::viewChanged);
}

void SessionStore::setConnectionLost(bool lost, bool reconnecting)
{
    Change c(*this);
    c.set(m_connectionLost, lost, &SessionStore::connectionLostChanged);
    c.set(m_isReconnecting, reconnecting, &SessionStore::isReconnectingChanged);
}

void SessionStore::resetVenda()
{
    // Without loaded parameters the new sale starts with no customer and both restrictions off;
    // with them, it starts with the default customer and the general restrictions.
    std::optional<Cliente> cliente;
    bool carteira = false;
    bool boleto = false;
    if (m_parametros) {
        Cliente padrao;
        padrao.cod = m_parametros->idclientepadrao();
        padrao.nome = m_parametros->nomeclipadrao();
        padrao.doc = QString();
        cliente = std::move(padrao);
        carteira = m_parametros->trvcarteira();
        boleto = m_parametros->trvboleto();
    }
    Change c(*this);
    c.set(m_vendaAtual, std::optional<Venda>(), &SessionStore::vendaAtualChanged);
    c.set(m_codVendaAtual, std::optional<qint64>(), &SessionStore::codVendaAtualChanged);
    c.set(m_contingencia, std::optional<VendaContingenciaAtual>(), &SessionStore::contingenciaChanged);
    c.set(m_pagamentos, QList<Pagamento>(), &SessionStore::pagamentosChanged);
    c.set(m_clienteSelecionado, std::move(cliente), &SessionStore::clienteSelecionadoChanged);
    c.set(m_trvcarteira, carteira, &SessionStore::trvcarteiraChanged);
    c.set(m_trvboleto, boleto, &SessionStore::trvboletoChanged);
    // The seller goes back to the logged-in operator, replacing any choice made through
    // setVendedor() for the previous sale.
    c.set(m_codVendedor, m_usuarioCod, &SessionStore::codVendedorChanged);
    c.set(m_nomeVendedor, m_usuario, &SessionStore::nomeVendedorChanged);
    c.set(m_view, QStringLiteral("produtos"), &SessionStore::viewChanged);
}

void SessionStore::iniciarContingencia(VendaContingenciaAtual contingencia, Venda venda)
{
    // Always the default customer and the operator as seller: the back office cannot be asked for
    // another customer's credit while it is out of reach.
    resetVenda();
    // The reset has to come first, since it clears both fields set here. It has also sent its own
    // signals by now, so listeners see the emptied sale first and then this one. The sale code
    // stays empty.
    Change c(*this);
    c.set(m_contingencia, std::optional<VendaContingenciaAtual>(std::move(contingencia)), &SessionStore::contingenciaChanged);
    c.set(m_vendaAtual, std::optional<Venda>(std::move(venda)), &SessionStore::vendaAtualChanged);
}

void SessionStore::logout()
{
    // Connection parameters, loaded parameters and the group, product and payment-option lists are
    // kept. A slot on isAuthenticatedChanged already finds the register, the sale and the payments
    // cleared, although their own signals follow later.
    Change c(*this);
    c.set(m_token, QString(), &SessionStore::tokenChanged);
    c.set(m_empresa, QString(), &SessionStore::empresaChanged);
    c.set(m_usuario, QString(), &SessionStore::usuarioChanged);
    c.set(m_isAuthenticated, false, &SessionStore::isAuthenticatedChanged);
    c.set(m_caixa, std::optional<CaixaSelecionado>(), &SessionStore::caixaChanged);
    c.set(m_vendaAtual, std::optional<Venda>(), &SessionStore::vendaAtualChanged);
    c.set(m_codVendaAtual, std::optional<qint64>(), &SessionStore::codVendaAtualChanged);
    c.set(m_contingencia, std::optional<VendaContingenciaAtual>(), &SessionStore::contingenciaChanged);
    c.set(m_pagamentos, QList<Pagamento>(), &SessionStore::pagamentosChanged);
    c.set(m_clienteSelecionado, std::optional<Cliente>(), &SessionStore::clienteSelecionadoChanged);
    c.set(m_view, QStringLiteral("produtos"), &SessionStore::viewChanged);
}

} // namespace tarvio::client

#include "moc_SessionStore.cpp"
