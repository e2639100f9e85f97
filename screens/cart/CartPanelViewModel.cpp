// What the cart panel shows of the session's sale.
#include "screens/cart/CartPanelViewModel.h"

#include "client/SessionStore.h"
#include "screens/common/SaleCommandQueue.h"
#include "screens/shell/AppContext.h"

namespace tarvio::screens {

CartPanelViewModel::CartPanelViewModel(QObject* parent) : QObject(parent) {}

AppContext* CartPanelViewModel::context() const
{
    // Null once the context is destroyed, as m_context is a QPointer.
    return m_context;
}

SaleCommandQueue* CartPanelViewModel::fila() const
{
    return m_fila;
}

void CartPanelViewModel::setContext(AppContext* context)
{
    if (m_context == context)
        return;
    m_context = context;
    client::SessionStore* store = context ? &context->session() : nullptr;
    // The old session must be let go first, or its changes would keep refreshing a panel that
    // shows another one.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_session = store;
    if (store) {
        // Connected before vendaChanged on purpose: direct connections run in the order they were
        // made, so the line model is already up to date when bindings read the sale again.
        connect(store, &client::SessionStore::vendaAtualChanged, this, &CartPanelViewModel::acompanharVenda);
        connect(store, &client::SessionStore::vendaAtualChanged, this, &CartPanelViewModel::vendaChanged);
        // The code shown depends on the sale's code and the contingency state as well as on the
        // sale, so these two signals also announce it.
        connect(store, &client::SessionStore::codVendaAtualChanged, this, &CartPanelViewModel::vendaChanged);
        connect(store, &client::SessionStore::contingenciaChanged, this, &CartPanelViewModel::vendaChanged);
        connect(store, &client::SessionStore::clienteSelecionadoChanged, this, &CartPanelViewModel::clienteChanged);
    }
    // The connections report later changes only; the current state is pulled in here. With a null
    // context this empties the lines.
    acompanharVenda();
    emit contextChanged();
    emit vendaChanged();
    emit clienteChanged();
}

void CartPanelViewModel::setFila(SaleCommandQueue* fila)
{
    if (m_fila == fila)
        return;
    if (m_fila)
        disconnect(m_fila, nullptr, this, nullptr);
    m_fila = fila;
    if (fila)
        connect(fila, &SaleCommandQueue::ocupadoChanged, this, &CartPanelViewModel::aoTerminarComandos);
    emit filaChanged();
}

void CartPanelViewModel::acompanharVenda()
{
    // Without a session or an open sale the model gets an empty list, which removes its rows and
    // their marks.
    m_linhas.setItens(m_session && m_session->vendaAtual() ? m_session->vendaAtual()->itens
                                                           : QList<client::ItemVenda>());
    // Without a queue to follow, a refresh is the end of the removals asked before it.
    if (!m_fila)
        m_linhas.desmarcarRestantes();
}

// The queue signals both on becoming busy and on becoming idle. Marks must survive the first, so
// they are cleared only when it is idle.
void CartPanelViewModel::aoTerminarComandos()
{
    // Every removal has been answered and the sale read back: a line still there was kept by the server.
    if (m_fila && !m_fila->ocupado())
        m_linhas.desmarcarRestantes();
}

void CartPanelViewModel::remover(qint64 coditm)
{
    // A second click on a line already leaving stops here, so one removal asks the server once.
    if (!m_linhas.marcarRemocao(coditm))
        return;
    emit remocaoPedida(coditm);
}

QVariantList CartPanelViewModel::itens() const
{
    if (!m_session || !m_session->vendaAtual())
        return {};
    return client::toVariantList(m_session->vendaAtual()->itens);
}

bool CartPanelViewModel::temItens() const
{
    return m_session && m_session->vendaAtual() && !m_session->vendaAtual()->itens.isEmpty();
}

QString CartPanelViewModel::contagem() const
{
    if (!temItens())
        return {};
    // Counts lines: one line of 3 units gives "1 item". Zero cannot occur here, as temItens has
    // ruled it out.
    const qsizetype n = m_session->vendaAtual()->itens.size();
    return QString::number(n) + (n == 1 ? QStringLiteral(" item") : QStringLiteral(" itens"));
}

QString CartPanelViewModel::codigo() const
{
    // The contingency number wins even when the session also has a sale code. Otherwise code 152
    // shows as "#152".
    if (m_session && m_session->emContingencia())
        return m_session->numeroContingencia();
    if (!m_session || !m_session->codVendaAtual())
        return {};
    return QLatin1Char('#') + QString::number(*m_session->codVendaAtual());
}

double CartPanelViewModel::total() const
{
    return m_session && m_session->vendaAtual() ? m_session->vendaAtual()->vlrtotliq : 0.0;
}

bool CartPanelViewModel::temCliente() const
{
    return m_session && m_session->clienteSelecionado();
}

QString CartPanelViewModel::nomeCliente() const
{
    // temCliente guards the access: without a session or customer there is nothing to read the
    // name from.
    return temCliente() ? m_session->clienteSelecionado()->nome : QString();
}

QString CartPanelViewModel::textoVendedor(const QString& nome)
{
    return nome.isEmpty() ? QStringLiteral("Não definido") : nome;
}

} // namespace tarvio::screens

#include "moc_CartPanelViewModel.cpp"
