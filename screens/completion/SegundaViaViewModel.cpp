// Second copies of the last finished sale.
#include "screens/completion/SegundaViaViewModel.h"

#include "client/HostBridge.h"
#include "client/SessionStore.h"
#include "client/TerminalRecord.h"
#include "printing/CupomEscPos.h"
#include "printing/Documents.h"
#include "printing/HtmlPrinter.h"
#include "printing/Pix.h"
#include "printing/PrintFailure.h"
#include "printing/VoucherPrinter.h"
#include "screens/common/Formats.h"
#include "screens/common/SettingsText.h"
#include "screens/payment/PaymentRules.h"
#include "screens/shell/AppContext.h"

namespace tarvio::screens {

// Construction alone gives nothing to read or print: the sources stay null until setContext or
// setDependencias fills them. Until then abrir shows that the record is not available, and both
// print tasks return at once.
SegundaViaViewModel::SegundaViaViewModel(QObject* parent) : QObject(parent) {}

SegundaViaViewModel::~SegundaViaViewModel() = default;

AppContext* SegundaViaViewModel::context() const
{
    return m_context;
}

void SegundaViaViewModel::setContext(AppContext* context)
{
    if (m_context == context)
        return;
    m_context = context;
    if (context) {
        // The settings wrapper is rebuilt for each context because it wraps that context's
        // settings; the dialog printer depends on none and is made once. The raw pointers below
        // then aim at these owned objects, replacing whatever setDependencias gave earlier.
        m_settingsProprio = std::make_unique<SettingsText>(context->settings());
        if (!m_htmlProprio)
            m_htmlProprio = std::make_unique<printing::DialogHtmlPrinter>();
        m_vendas = context->vendasFinalizadas();
        m_host = &context->bridge();
        m_settings = m_settingsProprio.get();
        m_html = m_htmlProprio.get();
        m_session = &context->session();
    }
    emit contextChanged();
}

// Has to come after setContext, which overwrites these pointers. Nothing given here is owned, so
// each object must outlive the view model and a print job still waiting.
void SegundaViaViewModel::setDependencias(client::FinishedSales* vendas, client::IHostBridge* host,
                                          printing::ISettingsText* settings, printing::IHtmlPrinter* html,
                                          client::SessionStore* session)
{
    if (vendas)
        m_vendas = vendas;
    if (host)
        m_host = host;
    if (settings)
        m_settings = settings;
    if (html)
        m_html = html;
    if (session)
        m_session = session;
}

QDateTime SegundaViaViewModel::agora() const
{
    return m_relogio ? m_relogio() : QDateTime::currentDateTime();
}

// Drops the old sale before reading, so a failed read cannot leave an earlier sale printable. It
// ends with a sale, with none, or with an error text, and descricao tells the three apart. Only
// TerminalRecordError becomes text; another exception passes on to the caller of abrir.
void SegundaViaViewModel::ler()
{
    m_venda.reset();
    m_erroLeitura.clear();
    if (!m_vendas) {
        m_erroLeitura = QStringLiteral("O registro deste terminal não está disponível.");
        return;
    }
    try {
        // The session's register: a second copy is of a sale made at this register.
        const qint64 caixa = m_session && m_session->caixa() ? m_session->caixa()->cod : 0;
        m_venda = m_vendas->ultima(caixa);
    } catch (const client::TerminalRecordError& e) {
        m_erroLeitura = QStringLiteral("Não foi possível ler o registro deste terminal. ") + QString::fromUtf8(e.what());
    }
}

QString SegundaViaViewModel::descricao() const
{
    if (!m_erroLeitura.isEmpty())
        return m_erroLeitura;
    if (!disponivel())
        return QStringLiteral("Nenhuma venda finalizada neste terminal.");
    return QStringLiteral("Venda #%1 · %2 · %3")
        .arg(printing::zeros(m_venda->cod, 6), formatMoney(m_venda->total), printing::formatarDataHora(m_venda->quando));
}

int SegundaViaViewModel::quantidadeVales() const
{
    return disponivel() ? int(printing::totalVales(*m_venda->venda)) : 0;
}

// The card opens even without a sale, since descricao then gives the reason. A job still running
// is left alone: m_imprimindo goes on blocking a second one.
void SegundaViaViewModel::abrir()
{
    ler();
    m_aberto = true;
    m_erro.clear();
    m_aviso.clear();
    emit estadoChanged();
}

// Closing does not cancel a job; terminar still records how it ended.
void SegundaViaViewModel::fechar()
{
    if (!m_aberto)
        return;
    m_aberto = false;
    emit estadoChanged();
}

void SegundaViaViewModel::imprimirCupom()
{
    // The pointer is a parameter, not a capture: parameters are copied into the coroutine's frame,
    // while captures stay in the lambda object, which is gone once this statement ends.
    [](QPointer<SegundaViaViewModel> self) -> QCoro::Task<> {
        if (self)
            co_await self->imprimirCupomTask();
    }(this);
}

void SegundaViaViewModel::imprimirVales()
{
    [](QPointer<SegundaViaViewModel> self) -> QCoro::Task<> {
        if (self)
            co_await self->imprimirValesTask();
    }(this);
}

// Both print tasks end here once a job has started, which frees m_imprimindo for the next one.
// With a failure the notice is dropped, so the two are never shown together.
void SegundaViaViewModel::terminar(const QString& falha, const QString& aviso)
{
    m_imprimindo = false;
    m_erro = falha.isEmpty() ? QString() : printing::textoFalhaImpressao(falha);
    m_aviso = falha.isEmpty() ? aviso : QString();
    emit estadoChanged();
}

QCoro::Task<> SegundaViaViewModel::imprimirCupomTask()
{
    // disponivel also checks the sale inside the record, so *v.venda below has a value.
    // m_imprimindo is shared with the voucher task, so receipt and vouchers never print at the
    // same time.
    if (m_imprimindo || !disponivel() || !m_settings || !m_host || !m_html)
        co_return;
    QPointer<SegundaViaViewModel> self(this);
    // Copies: the card may be closed or the record change while the job waits for the printer.
    const client::VendaRegistrada v = *m_venda;
    client::IHostBridge& host = *m_host;
    m_imprimindo = true;
    m_erro.clear();
    m_aviso.clear();
    emit estadoChanged();

    const printing::ThermalConfig thermal = printing::carregarThermalConfig(*m_settings);
    const printing::PrintConfig print = printing::carregarPrintConfig(*m_settings);
    const printing::PixConfig pix = printing::carregarPixConfig(*m_settings);
    // The PIX codes as the first copy printed them: one per PIX payment.
    QStringList payloads;
    if (pix.ativo() && m_session) {
        const auto formas = m_session->formasPgto();
        // Payments of 10 in cash, 30 by PIX and 20 by PIX give two codes, for 30 and 20, in
        // payment order. A payment whose form the session does not list gives none.
        for (const client::Pagamento& p : v.pagamentos)
            for (const client::FormaPgto& f : formas)
                if (f.id == p.idforma && classeDaForma(f.abv.value_or(QString())) == ClasseForma::Pix) {
                    const QString payload = printing::pixPayload(pix, p.valor);
                    if (!payload.isEmpty())
                        payloads << payload;
                }
    }
    // Read once before the wait, so the copy carries the time the reprint began beside v.quando,
    // the time of the sale.
    const QDateTime reimpressao = agora();
    QString falha;
    if (!thermal.isBrowser() && thermal.cupomTermico()) {
        try {
            co_await printing::VoucherPrinter::enviarRaw(
                host, thermal.printerName(),
                printing::gerarEscPosCupom(*v.venda, v.pagamentos, v.empresa, v.operador, v.rotuloCaixa, print,
                                           thermal, payloads, v.quando, v.ficha, reimpressao));
        } catch (const client::HostError& e) {
            falha = e.text();
        } catch (const std::exception& e) {
            falha = QString::fromUtf8(e.what());
        }
        // The view model may be destroyed during the wait; no member can be touched before this
        // check.
        if (!self)
            co_return;
    } else {
        m_html->imprimirHtml(printing::gerarHtmlCupom(*v.venda, v.pagamentos, v.empresa, v.operador, v.rotuloCaixa,
                                                      print, v.quando, payloads, v.ficha, reimpressao));
        if (!self)
            co_return;
    }
    terminar(falha, QStringLiteral("2ª via do cupom enviada para impressão."));
}

QCoro::Task<> SegundaViaViewModel::imprimirValesTask()
{
    if (m_imprimindo || !disponivel() || quantidadeVales() == 0 || !m_settings || !m_host || !m_html)
        co_return;
    QPointer<SegundaViaViewModel> self(this);
    const client::VendaRegistrada v = *m_venda;
    m_imprimindo = true;
    m_erro.clear();
    m_aviso.clear();
    emit estadoChanged();

    // The printer and the copied sale live in the coroutine's frame, so they last through the wait
    // even if the view model does not.
    printing::VoucherPrinter printer(*m_host, *m_html, printing::carregarThermalConfig(*m_settings),
                                     printing::carregarPrintConfig(*m_settings));
    // Set before imprimirVales, so that the vouchers are printed as second copies, with the
    // reprint time and the sale's own time.
    printer.setSegundaVia(agora(), v.quando);
    QString falha;
    try {
        co_await printer.imprimirVales(*v.venda, v.empresa);
    } catch (const client::HostError& e) {
        falha = e.text();
    } catch (const std::exception& e) {
        falha = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    terminar(falha, QStringLiteral("2ª via dos vales enviada para impressão."));
}

} // namespace tarvio::screens

#include "moc_SegundaViaViewModel.cpp"
