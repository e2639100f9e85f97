// The item dialog's rules.
#include "screens/cart/ItemDialogViewModel.h"

#include "client/ServerClient.h"
#include "screens/catalog/Quantidade.h"
#include "screens/common/Formats.h"
#include "screens/shell/AppContext.h"

#include <QPointer>

namespace tarvio::screens {

ItemDialogViewModel::ItemDialogViewModel(QObject* parent) : QObject(parent)
{
    // Quantity and selection changes announce the total by themselves, so the methods below never
    // emit totalChanged.
    connect(this, &ItemDialogViewModel::quantidadeChanged, this, &ItemDialogViewModel::totalChanged);
    connect(this, &ItemDialogViewModel::selecaoChanged, this, &ItemDialogViewModel::totalChanged);
}

void ItemDialogViewModel::setListarPrecos(ListarPrecos listar)
{
    m_listar = std::move(listar);
}

AppContext* ItemDialogViewModel::context() const
{
    return m_context;
}

void ItemDialogViewModel::setContext(AppContext* context)
{
    if (m_context == context)
        return;
    m_context = context;
    if (context) {
        // A price request may come after the server client is gone. The guard turns that into an
        // exception, which carregarPrecos treats like any failed request: no tables.
        QPointer<client::ServerClient> guard(&context->server());
        setListarPrecos([guard](qint64 cod) -> QCoro::Task<client::CommandResponse> {
            if (!guard)
                throw client::HostError(client::ServerClient::kNotConnectedText);
            co_return co_await guard->produtoListarPrecos(cod);
        });
    }
    emit contextChanged();
}

QVariant ItemDialogViewModel::produto() const
{
    // Without a product this is an invalid QVariant, which QML sees as undefined.
    return m_produto ? QVariant::fromValue(*m_produto) : QVariant();
}

QVariant ItemDialogViewModel::selecionado() const
{
    return m_selecionado ? QVariant(*m_selecionado) : QVariant();
}

double ItemDialogViewModel::precoEmVigor() const
{
    // A chosen table counts only while its code is in the loaded list; otherwise the product's
    // standard price applies. With table 7 at 9.50 chosen and a standard price of 10.00, the
    // result is 9.50.
    if (m_selecionado)
        for (const auto& p : m_precos)
            if (p.cod == *m_selecionado)
                return p.vlrprc;
    return m_produto ? m_produto->vlrvnd : 0.0;
}

QString ItemDialogViewModel::nomeTabela() const
{
    if (m_selecionado)
        for (const auto& p : m_precos)
            if (p.cod == *m_selecionado)
                return p.nometbprc;
    return {};
}

QList<client::PrecoTabela> ItemDialogViewModel::precosOferecidos(const client::CommandResponse& resposta)
{
    // A refused request and one without offered tables look the same to the caller: an empty list.
    if (!resposta.ok())
        return {};
    QList<client::PrecoTabela> oferecidos;
    for (const auto& p : client::listFrom<client::PrecoTabela>(resposta.data, "items"))
        if (p.isOffered())
            oferecidos.push_back(p);
    return oferecidos;
}

void ItemDialogViewModel::setProdutoDoHost(const QVariant& produto)
{
    if (!produto.isValid() || produto.isNull() || !produto.canConvert<client::Produto>()) {
        if (m_produto) {
            m_produto.reset();
            // Makes an answer still on its way stale. That request will then return without ending
            // the loading state, so it is ended here.
            ++m_pedido;
            setCarregando(false);
            emit produtoChanged();
            emit selecaoChanged();
        }
        return;
    }
    const auto p = produto.value<client::Produto>();
    // The host may set the same product again; the quantity and the choice already made are kept.
    // Starting over with it takes an invalid value in between.
    if (m_produto && m_produto->cod == p.cod)
        return;
    abrir(p);
}

void ItemDialogViewModel::abrir(const client::Produto& produto)
{
    // All fields are reset before the first signal, so no listener sees the new product with the
    // old quantity or choice.
    m_produto = produto;
    m_quantidade = 1.0;
    m_precos.clear();
    m_selecionado.reset();
    emit produtoChanged();
    emit quantidadeChanged();
    emit precosChanged();
    emit selecaoChanged();
    carregarPrecos(produto.cod);
}

QCoro::Task<> ItemDialogViewModel::carregarPrecos(qint64 cod)
{
    QPointer<ItemDialogViewModel> self(this);
    // Numbers the request. If another product is opened during the wait, m_pedido moves on and the
    // older answer is dropped, even when it arrives last.
    const quint64 pedido = ++m_pedido;
    setCarregando(true);
    QList<client::PrecoTabela> precos;
    if (m_listar) {
        try {
            precos = precosOferecidos(co_await m_listar(cod));
        } catch (...) {
            // Best effort: without tables the standard price is the only choice.
        }
    }
    // `self` is tested first because the dialog may have been destroyed during the wait; from here
    // on members are reached through it.
    if (!self || pedido != self->m_pedido)
        co_return;
    // The list is stored before loading ends, since setCarregando already emits precosChanged and
    // its listeners must find the new prices.
    self->m_precos = std::move(precos);
    self->setCarregando(false);
    emit self->precosChanged();
}

void ItemDialogViewModel::setCarregando(bool on)
{
    if (m_carregando == on)
        return;
    m_carregando = on;
    emit carregandoChanged();
    emit precosChanged();
}

void ItemDialogViewModel::setQuantidade(double q)
{
    if (m_quantidade == q)
        return;
    // No range is enforced here; confirmar refuses what is not above zero.
    m_quantidade = q;
    emit quantidadeChanged();
}

void ItemDialogViewModel::mais()
{
    setQuantidade(m_quantidade + 1.0);
}

void ItemDialogViewModel::menos()
{
    // Stops at 1: 3 becomes 2, 1.5 becomes 1, and 1 stays without a signal.
    setQuantidade(std::max(1.0, m_quantidade - 1.0));
}

QString ItemDialogViewModel::digitarQuantidade(const QString& texto)
{
    setQuantidade(quantidadeDigitada(texto, m_quantidade));
    // Only the fall-back to 1 replaces the text: "1," on its way to "1,5" stays as typed.
    const auto lido = lerDecimal(texto);
    const bool viraUm = texto.trimmed().isEmpty() || (lido && *lido == 0.0);
    // Text that cannot be read as a number is also returned as typed, so the field does not change
    // under the operator's hands.
    return viraUm ? formatQtde(m_quantidade) : texto;
}

void ItemDialogViewModel::selecionarPreco(qint64 cod)
{
    // A code that is not in the loaded list is ignored and the earlier choice stands.
    for (const auto& p : m_precos) {
        if (p.cod == cod) {
            m_selecionado = cod;
            emit selecaoChanged();
            return;
        }
    }
}

void ItemDialogViewModel::precoPadrao()
{
    if (!m_selecionado)
        return;
    m_selecionado.reset();
    emit selecaoChanged();
}

void ItemDialogViewModel::confirmar()
{
    // Written as a negated comparison so that NaN is refused along with zero and negatives.
    if (!m_produto || !(m_quantidade > 0))
        return;
    // The price is settled at this moment and sent along, before `fechado` tells the host to
    // close.
    emit confirmado(QVariant::fromValue(*m_produto), m_quantidade, precoEmVigor());
    fechar();
}

void ItemDialogViewModel::fechar()
{
    // Only announces the closing: product, quantity and choice stay until the host clears the
    // product or opens another.
    emit fechado();
}

} // namespace tarvio::screens

#include "moc_ItemDialogViewModel.cpp"
