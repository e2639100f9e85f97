/*
 * Turns the terminal's session and the CustomerFeed signals into the texts and the single state
 * name that the customer's screen binds to. Changes to the sale or the PIX form pass through
 * handlers that refresh the highlight or the PIX code; the session's other signals go straight to
 * mudou, on which QML reads the getters again. Sale amounts come from the session at each call,
 * but a finalised sale is held as a copy in m_concluida, which overrides the session until its
 * time ends or a different sale gets lines. Until setContext() gives a context the state is livre.
 */
#include "screens/customerdisplay/CustomerDisplayViewModel.h"

#include "client/SessionStore.h"
#include "client/Timing.h"
#include "printing/PrintConfig.h"
#include "screens/common/Formats.h"
#include "screens/common/SettingsText.h"
#include "screens/customerdisplay/CustomerFeed.h"
#include "screens/payment/PixQr.h"
#include "screens/shell/AppContext.h"

#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <cmath>

namespace tarvio::screens {

namespace {

// Compared with the session's view() in estado(). If the two texts differed, the payment state
// would wait for the first payment entered.
const QString kCheckout = QStringLiteral("checkout");

// Amounts below half a centavo are none.
bool positivo(double valor)
{
    // Sums of doubles can leave a remainder such as 0.0000001, which must not show as money due or
    // as change.
    return valor >= 0.005;
}

} // namespace

// m_pix starts with an empty receiver; aoMudarPix() loads the stored one when a PIX payment
// begins.
CustomerDisplayViewModel::CustomerDisplayViewModel(client::Timing* timing, QObject* parent)
    : QObject(parent)
    , m_timing(timing)
    , m_pix(std::make_unique<PixViewModel>(printing::PixConfig{}))
{
    if (!m_timing) {
        m_timingProprio = std::make_unique<client::QtTiming>();
        m_timing = m_timingProprio.get();
    }
}

// Defaulted here and not in the header, which only forward-declares PixViewModel and
// client::Timing: unique_ptr needs the complete types to delete them.
CustomerDisplayViewModel::~CustomerDisplayViewModel() = default;

void CustomerDisplayViewModel::setContext(AppContext* context)
{
    if (m_context == context)
        return;
    // The old session and feed are cut off first, or they would go on driving this display after
    // the switch.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    if (m_feed)
        disconnect(m_feed, nullptr, this, nullptr);
    m_context = context;
    m_session = context ? &context->session() : nullptr;
    m_feed = context ? &CustomerFeed::of(*context) : nullptr;
    // With nothing seen yet, each line of a sale already under way counts as new, so the last one
    // gets the highlight.
    m_vistas.clear();
    m_destaque = -1;
    m_concluida.reset();
    if (m_session) {
        connect(m_session, &client::SessionStore::vendaAtualChanged, this, &CustomerDisplayViewModel::aoMudarVenda);
        connect(m_session, &client::SessionStore::pagamentosChanged, this, &CustomerDisplayViewModel::mudou);
        connect(m_session, &client::SessionStore::totalsChanged, this, &CustomerDisplayViewModel::mudou);
        connect(m_session, &client::SessionStore::viewChanged, this, &CustomerDisplayViewModel::mudou);
        connect(m_session, &client::SessionStore::empresaChanged, this, &CustomerDisplayViewModel::mudou);
        connect(m_session, &client::SessionStore::connEmpresaChanged, this, &CustomerDisplayViewModel::mudou);
    }
    if (m_feed) {
        connect(m_feed, &CustomerFeed::pixChanged, this, &CustomerDisplayViewModel::aoMudarPix);
        connect(m_feed, &CustomerFeed::concluida, this, &CustomerDisplayViewModel::aoConcluir);
    }
    // The signals only bring later changes, so what the session and the feed already hold is read
    // once here.
    aoMudarVenda();
    aoMudarPix();
}

bool CustomerDisplayViewModel::temLinhas() const
{
    return m_session && m_session->vendaAtual() && !m_session->vendaAtual()->itens.isEmpty();
}

void CustomerDisplayViewModel::aoMudarVenda()
{
    // The same sale code does not end the thanks: the finalised sale may still be in the session
    // and be announced again.
    const std::optional<client::Venda> venda = m_session ? m_session->vendaAtual() : std::nullopt;
    // A new sale under way ends the thanks of the last one at once.
    if (m_concluida && venda && !venda->itens.isEmpty() && venda->cod != m_concluida->cod)
        m_concluida.reset();

    QHash<qint64, std::pair<double, double>> vistas;
    int novo = -1;
    int antigo = -1;
    if (venda) {
        for (qsizetype i = 0; i < venda->itens.size(); ++i) {
            const client::ItemVenda& item = venda->itens.at(i);
            const std::pair<double, double> agora{item.qtde, item.vlrtot};
            const auto antes = m_vistas.constFind(item.cod);
            // The line just added, or the one whose quantity or amount just changed.
            if (antes == m_vistas.constEnd() || antes.value() != agora)
                novo = int(i);
            if (item.cod == m_codDestaque)
                antigo = int(i);
            vistas.insert(item.cod, agora);
        }
    }
    m_vistas = std::move(vistas);
    // Nothing new (a line removed, the same sale read again): the highlight stays on its line.
    m_destaque = novo >= 0 ? novo : antigo;
    // The code is kept beside the position because removing an earlier line shifts positions.
    // `venda` holds a value whenever m_destaque is not -1, as both candidates are set only inside
    // its loop.
    m_codDestaque = m_destaque >= 0 ? venda->itens.at(m_destaque).cod : 0;
    emit mudou();
}

void CustomerDisplayViewModel::aoMudarPix()
{
    // Must run before setAtivo() below: m_pix->ativo() still tells the former state here, so the
    // settings are read only when PIX goes from off to on, not at each edit of the amount.
    const bool ativo = m_feed && m_feed->pixAtivo();
    // The receiver as stored now: the configuration screen's changes apply from the next PIX payment.
    if (ativo && !m_pix->ativo() && m_context) {
        const SettingsText texto(m_context->settings());
        m_pix->setConfig(printing::carregarPixConfig(texto));
    }
    m_pix->setAtivo(ativo);
    m_pix->setTextoValor(m_feed ? m_feed->pixTextoValor() : QString());
    emit mudou();
}

void CustomerDisplayViewModel::aoConcluir(double total, double pago, double troco)
{
    const qint64 cod = m_session && m_session->vendaAtual() ? m_session->vendaAtual()->cod : 0;
    m_concluida = Concluida{total, pago, troco, cod};
    // Two sales finalised 4 seconds apart: the first wait ends at 6 s, finds m_geracao at 2
    // instead of its own 1 and does nothing; the second clears the thanks at 10 s.
    const quint64 geracao = ++m_geracao;
    emit mudou();
    // Everything the coroutine needs is passed as a parameter, since parameters are copied into
    // its frame while captures would die with the lambda at the end of this statement. The
    // QPointer turns null if the view-model is destroyed during the wait.
    [](QPointer<CustomerDisplayViewModel> self, client::Timing* timing, quint64 geracao) -> QCoro::Task<> {
        QCoro::Task<> espera = timing->sleep(kTempoObrigado);
        co_await std::move(espera);
        if (!self || self->m_geracao != geracao || !self->m_concluida)
            co_return;
        self->m_concluida.reset();
        emit self->mudou();
    }(this, m_timing, geracao);
}

// The order decides: the thanks win over whatever the session holds, and a sale without lines is
// livre even on the checkout view. A payment already entered keeps the payment state after the
// cashier leaves that view.
QString CustomerDisplayViewModel::estado() const
{
    if (m_concluida)
        return kObrigado;
    if (!temLinhas())
        return kLivre;
    const bool pagando = m_session->view() == kCheckout || !m_session->pagamentos().isEmpty();
    if (!pagando)
        return kVenda;
    return pixPayload().isEmpty() ? kPagamento : kPix;
}

// The first name that is not blank wins: the session's company, then the connection's, then the
// configured one.
QString CustomerDisplayViewModel::nomeLoja() const
{
    if (!m_session)
        return {};
    const QString empresa = m_session->empresa().trimmed();
    if (!empresa.isEmpty())
        return empresa;
    if (const QString conexao = m_session->connEmpresa().trimmed(); !conexao.isEmpty())
        return conexao;
    return m_context ? m_context->config().empresa().trimmed() : QString();
}

QVariantList CustomerDisplayViewModel::linhas() const
{
    QVariantList out;
    if (!temLinhas() || m_concluida)
        return out;
    const auto& itens = m_session->vendaAtual()->itens;
    for (qsizetype i = 0; i < itens.size(); ++i) {
        const client::ItemVenda& item = itens.at(i);
        out << QVariantMap{{QStringLiteral("nome"), item.nome},
                           {QStringLiteral("qtde"), formatQtde(item.qtde)},
                           {QStringLiteral("valor"), formatMoney(item.vlrtot)},
                           {QStringLiteral("destaque"), int(i) == m_destaque}};
    }
    return out;
}

QString CustomerDisplayViewModel::total() const
{
    if (m_concluida)
        return formatMoney(m_concluida->total);
    // The net total of the sale, or zero when there is none.
    return formatMoney(m_session && m_session->vendaAtual() ? m_session->vendaAtual()->vlrtotliq : 0.0);
}

QVariantList CustomerDisplayViewModel::pagamentos() const
{
    QVariantList out;
    if (!m_session || m_concluida)
        return out;
    for (const client::Pagamento& p : m_session->pagamentos())
        out << QVariantMap{{QStringLiteral("nome"), p.nomeforma}, {QStringLiteral("valor"), formatMoney(p.valor)}};
    return out;
}

QString CustomerDisplayViewModel::pago() const
{
    if (m_concluida)
        return formatMoney(m_concluida->pago);
    return formatMoney(m_session ? m_session->totalPago() : 0.0);
}

QString CustomerDisplayViewModel::restante() const
{
    // Zero during the thanks, when the session's remainder no longer belongs to the sale shown.
    return formatMoney(m_session && !m_concluida ? m_session->totalRestante() : 0.0);
}

bool CustomerDisplayViewModel::temRestante() const
{
    return m_session && !m_concluida && positivo(m_session->totalRestante());
}

// While a sale is open the session works out the change; without lines it counts as zero, so no
// change shows on a free till.
QString CustomerDisplayViewModel::troco() const
{
    if (m_concluida)
        return formatMoney(m_concluida->troco);
    return formatMoney(m_session && temLinhas() ? m_session->troco() : 0.0);
}

bool CustomerDisplayViewModel::temTroco() const
{
    if (m_concluida)
        return positivo(m_concluida->troco);
    return m_session && temLinhas() && positivo(m_session->troco());
}

// Empty unless m_pix has a code to show; estado() relies on that to choose between pix and
// pagamento.
QString CustomerDisplayViewModel::pixPayload() const
{
    return m_pix->mostrar() ? m_pix->payload() : QString();
}

QString CustomerDisplayViewModel::pixValor() const
{
    return m_pix->mostrar() ? m_pix->valorTexto() : QString();
}

} // namespace tarvio::screens

#include "moc_CustomerDisplayViewModel.cpp"
