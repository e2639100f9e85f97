// The sale completion dialog: totals of the finished sale, voucher and receipt printing, print settings.
#include "screens/completion/SaleCompletionViewModel.h"

#include "client/ConfigStore.h"
#include "client/FinishedSales.h"
#include "client/TerminalRecord.h"
#include "client/HostBridge.h"
#include "client/SessionStore.h"
#include "printing/CupomEscPos.h"
#include "printing/Documents.h"
#include "printing/Pix.h"
#include "printing/PrintFailure.h"
#include "screens/payment/PaymentRules.h"
#include "screens/payment/SaleFinalizer.h"

namespace tarvio::screens {

using namespace tarvio::client;

namespace {
// Shown on the vouchers and the receipt button alike while a run of that kind is under way.
const QString kImprimindo = QStringLiteral("Imprimindo...");
} // namespace

SaleCompletionViewModel::SaleCompletionViewModel(QObject* parent)
    : QObject(parent)
{
}

SaleCompletionViewModel::~SaleCompletionViewModel() = default;

// None of the four is owned, and each may be null: the methods below test before use. The print,
// thermal and Pix settings are read into members here, and without a settings store they keep the
// values they had.
void SaleCompletionViewModel::setDependencias(SessionStore* store, ConfigStore* config,
                                              printing::ISettingsText* settings, ImpressaoVenda* impressao)
{
    m_store = store;
    m_config = config;
    m_settings = settings;
    m_impressao = impressao;
    if (m_settings) {
        m_print = printing::carregarPrintConfig(*m_settings);
        m_thermal = printing::carregarThermalConfig(*m_settings);
        m_pix = printing::carregarPixConfig(*m_settings);
    }
    emit configuracaoChanged();
    emit vendaChanged();
}

SaleFinalizer* SaleCompletionViewModel::finalizer() const
{
    return m_finalizer.data();
}

// The old finalizer is disconnected first, or its later sales would still register and print here.
// The closing call to aoMudarVenda takes in the state of a finalizer that may already hold a
// finished sale, for which no signal would come.
void SaleCompletionViewModel::setFinalizer(SaleFinalizer* finalizer)
{
    if (m_finalizer == finalizer)
        return;
    if (m_finalizer)
        disconnect(m_finalizer, nullptr, this, nullptr);
    m_finalizer = finalizer;
    if (m_finalizer)
        connect(m_finalizer, &SaleFinalizer::snapshotChanged, this, &SaleCompletionViewModel::aoMudarVenda);
    emit finalizerChanged();
    aoMudarVenda();
}

// Runs at every snapshot change but registers and prints only on the step from closed to open.
// With the states closed, open, open, closed, open, `abriu` is true at the second and the fifth,
// so a repeated signal for one sale does not print it twice.
void SaleCompletionViewModel::aoMudarVenda()
{
    const bool aberto = open();
    const bool abriu = aberto && !m_abertoAntes;
    // Stored before the signals, so that a handler that leads back here compares with the present
    // state and does not see the same sale open again.
    m_abertoAntes = aberto;
    emit vendaChanged();
    emit impressaoChanged(); // the vouchers button counts the new sale's vouchers
    if (abriu) {
        m_erroRegistro.clear();
        registrarVenda();
    }
    // A snapshot without its sale record has been registered above by now, but there is nothing to
    // print from it.
    if (!abriu || !venda() || !m_settings)
        return;
    // The drawer opens first, as its own job, so the change can be counted while the paper prints.
    [](QPointer<SaleCompletionViewModel> self) -> QCoro::Task<> {
        // The lambda captures nothing and takes the pointer as a parameter, because a coroutine
        // copies its parameters into its frame while captures would go with the temporary lambda.
        // The task starts at once, runs to its first wait and goes on after this method has
        // returned.
        if (self)
            co_await self->abrirGavetaTask();
    }(this);
    // The flags are read afresh each time a sale is shown; neither print waits for the other.
    // A sale finished while the previous one is still printing prints all the same: each run copies its own
    // sale before its first wait, and the printer's turns keep the jobs in the order they were asked for.
    const printing::PrintConfig atual = printing::carregarPrintConfig(*m_settings);
    // Only the two automatic flags come from this fresh copy; the layout of what is printed comes
    // from m_print and m_thermal.
    if (atual.autoVale())
        [](QPointer<SaleCompletionViewModel> self) -> QCoro::Task<> {
            if (self)
                co_await self->imprimirValesTask(true);
        }(this);
    if (atual.autoCupom())
        [](QPointer<SaleCompletionViewModel> self) -> QCoro::Task<> {
            if (self)
                co_await self->imprimirCupomTask(true);
        }(this);
}

// Copies the snapshot and the station's details into one record for this terminal's register of
// finished sales. Without an open cash register its two codes keep their defaults, and the label
// falls back as in rotuloCaixa().
void SaleCompletionViewModel::registrarVenda()
{
    if (!m_vendasFinalizadas || !open())
        return;
    const SaleCompletionSnapshot& s = *m_finalizer->snapshot();
    client::VendaRegistrada v;
    v.cod = s.cod;
    if (m_store && m_store->caixa()) {
        v.caixa = m_store->caixa()->cod;
        v.codctrlcx = m_store->caixa()->codctrlcx;
    }
    v.quando = QDateTime::currentDateTime();
    v.operador = operador();
    v.rotuloCaixa = rotuloCaixa();
    v.empresa = empresa();
    v.ficha = m_ficha;
    v.total = s.total;
    v.pago = s.pago;
    v.troco = s.troco;
    v.venda = s.venda;
    v.pagamentos = s.pagamentosSnap;
    // A failure to store the record is kept as a message and goes no further, so aoMudarVenda
    // carries on to the drawer and the prints. Other exception types are not caught here.
    try {
        m_vendasFinalizadas->registrar(v);
    } catch (const client::TerminalRecordError& e) {
        // The sale is finished on the back office all the same: its receipt still prints.
        m_erroRegistro = QStringLiteral("Não foi possível guardar a venda no registro deste terminal "
                                "(sem 2ª via nem leitura X dela). ")
                 + QString::fromUtf8(e.what());
        emit impressaoChanged();
    }
}

// ---- What the dialog shows ----

bool SaleCompletionViewModel::open() const
{
    // The methods below dereference snapshot() relying on this test, so a finalizer that reports
    // itself concluded must hold a snapshot.
    return m_finalizer && m_finalizer->concluida();
}

// The pointer leads into the finalizer's snapshot and lasts no longer than it: copy the sale
// before a wait. It is null while the dialog is closed and also when the snapshot carries no sale
// record.
const Venda* SaleCompletionViewModel::venda() const
{
    if (!open() || !m_finalizer->snapshot()->venda)
        return nullptr;
    return &*m_finalizer->snapshot()->venda;
}

double SaleCompletionViewModel::totalVenda() const
{
    return open() ? m_finalizer->snapshot()->total : 0.0;
}

double SaleCompletionViewModel::totalPago() const
{
    return open() ? m_finalizer->snapshot()->pago : 0.0;
}

double SaleCompletionViewModel::troco() const
{
    return open() ? m_finalizer->snapshot()->troco : 0.0;
}

bool SaleCompletionViewModel::mostrarTroco() const
{
    // The amounts are doubles, so a remainder no larger than the tolerance counts as no change.
    return troco() > kToleranciaCoberto;
}

QString SaleCompletionViewModel::textoCodigo() const
{
    if (!open())
        return QString();
    const SaleCompletionSnapshot& s = *m_finalizer->snapshot();
    // A contingency code replaces the number when there is one; otherwise sale 1234 shows as
    // "#1234".
    return s.contingencia.isEmpty() ? QStringLiteral("#%1").arg(s.cod) : s.contingencia;
}

int SaleCompletionViewModel::quantidadeVales() const
{
    const Venda* v = venda();
    return v ? int(printing::totalVales(*v)) : 0;
}

QString SaleCompletionViewModel::textoVales() const
{
    return imprimindoVales() ? kImprimindo : QStringLiteral("Vales (%1)").arg(quantidadeVales());
}

QString SaleCompletionViewModel::textoCupom() const
{
    return imprimindoCupom() ? kImprimindo : QStringLiteral("Cupom");
}

QString SaleCompletionViewModel::textoModo() const
{
    if (m_thermal.isBrowser())
        return QStringLiteral("Modo: Browser (window.print)");
    const QString impressora = m_thermal.printerName();
    return QStringLiteral("Modo: ESC/POS direto — ") +
           (impressora.isEmpty() ? QStringLiteral("sem impressora") : impressora);
}

// The configured name wins, then the one from the session; with neither, it is empty.
QString SaleCompletionViewModel::empresa() const
{
    if (m_config && !m_config->empresa().isEmpty())
        return m_config->empresa();
    return m_store ? m_store->empresa() : QString();
}

QString SaleCompletionViewModel::operador() const
{
    return m_store ? m_store->usuario() : QString();
}

QString SaleCompletionViewModel::rotuloCaixa() const
{
    // The number is not padded: register 3 gives "3", while "01" stands in when no register is
    // open.
    if (m_store && m_store->caixa())
        return QString::number(m_store->caixa()->cod);
    return QStringLiteral("01");
}

// ---- Settings panel: every change is stored at once ----

void SaleCompletionViewModel::setPainelConfig(bool aberto)
{
    if (m_painelConfig == aberto)
        return;
    m_painelConfig = aberto;
    emit painelConfigChanged();
}

void SaleCompletionViewModel::alternarPainel()
{
    setPainelConfig(!m_painelConfig);
}

// Writes the whole print configuration, not just the field that changed. The signal is sent even
// without a settings store, since the value in memory has changed and the panel must show it.
void SaleCompletionViewModel::salvar()
{
    if (m_settings)
        printing::salvarPrintConfig(*m_settings, m_print);
    emit configuracaoChanged();
}

// This setter and those below return early on an equal value, which saves a write and keeps a
// two-way binding from going round in circles.
void SaleCompletionViewModel::setLargura(const QString& largura)
{
    if (largura == m_print.largura())
        return;
    m_print.setLargura(largura);
    salvar();
}

void SaleCompletionViewModel::setCab1(const QString& texto)
{
    if (texto == m_print.cab1())
        return;
    m_print.setCab1(texto);
    salvar();
}

void SaleCompletionViewModel::setCab2(const QString& texto)
{
    if (texto == m_print.cab2())
        return;
    m_print.setCab2(texto);
    salvar();
}

void SaleCompletionViewModel::setAutoVale(bool ligado)
{
    if (ligado == m_print.autoVale())
        return;
    m_print.setAutoVale(ligado);
    salvar();
}

void SaleCompletionViewModel::setAutoCupom(bool ligado)
{
    if (ligado == m_print.autoCupom())
        return;
    m_print.setAutoCupom(ligado);
    salvar();
}

// Not written to the settings. registrarVenda copies it when the sale opens, so a later edit
// reaches the receipts printed after it but not that record.
void SaleCompletionViewModel::setFicha(const QString& ficha)
{
    if (ficha == m_ficha)
        return;
    m_ficha = ficha;
    emit fichaChanged();
}

// ---- Printing ----

void SaleCompletionViewModel::imprimirVales()
{
    [](QPointer<SaleCompletionViewModel> self) -> QCoro::Task<> {
        if (self)
            co_await self->imprimirValesTask(false);
    }(this);
}

// Shared by the button and the automatic run. The runs are counted instead of flagged because
// automatic ones may overlap: if sale B opens while A's vouchers still print, the count goes from
// 1 to 2 and reaches 0 only when both have ended.
QCoro::Task<> SaleCompletionViewModel::imprimirValesTask(bool automatico)
{
    const Venda* atual = venda();
    // The button starts one run at a time (it is disabled meanwhile); an automatic run waits for nobody.
    if (!atual || !m_impressao || (!automatico && m_valesEmCurso > 0))
        co_return;
    // Tells, after the wait, whether this object still exists; it must be made before the first
    // co_await.
    QPointer<SaleCompletionViewModel> self(this);
    ++m_valesEmCurso;
    m_erro.clear();
    emit impressaoChanged();

    // Copies: the run goes on to its end even when "Nova Venda" drops the sale meanwhile.
    const Venda copia = *atual;
    const QString contingencia = m_finalizer->snapshot()->contingencia;
    // A local in the coroutine's frame, so the handlers can store the message without touching a
    // member before `self` has been tested.
    QString erro;
    try {
        co_await m_impressao->imprimirVales(m_thermal, m_print, copia, empresa(), contingencia);
    } catch (const HostError& e) {
        erro = e.text();
    } catch (const std::exception& e) {
        erro = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // The run that ends last decides the message: a success clears what an earlier one left.
    m_erro = erro.isEmpty() ? QString() : printing::textoFalhaImpressao(erro);
    --m_valesEmCurso;
    emit impressaoChanged();
}

void SaleCompletionViewModel::imprimirCupom()
{
    [](QPointer<SaleCompletionViewModel> self) -> QCoro::Task<> {
        if (self)
            co_await self->imprimirCupomTask(false);
    }(this);
}

// Matches each payment to the session's payment methods by id and classes it by the method's
// abbreviation, a missing one counting as empty text. A payment whose method is not in the list is
// left out.
QList<Pagamento> SaleCompletionViewModel::pagamentosDaClasse(int classe) const
{
    QList<Pagamento> out;
    if (!open() || !m_store)
        return out;
    const auto formas = m_store->formasPgto();
    for (const Pagamento& p : m_finalizer->snapshot()->pagamentosSnap) {
        for (const FormaPgto& f : formas) {
            if (f.id == p.idforma) {
                if (int(classeDaForma(f.abv.value_or(QString()))) == classe)
                    out.push_back(p);
                break;
            }
        }
    }
    return out;
}

// One code for each Pix payment, for that payment's own amount: payments of 10 and 15 reais give
// two codes, not one of 25. The list is empty when Pix is off, and a payment with an empty payload
// is skipped.
QStringList SaleCompletionViewModel::pixPayloads() const
{
    QStringList out;
    if (!m_pix.ativo())
        return out;
    for (const Pagamento& p : pagamentosDaClasse(int(ClasseForma::Pix))) {
        const QString payload = printing::pixPayload(m_pix, p.valor);
        if (!payload.isEmpty())
            out << payload;
    }
    return out;
}

// Unlike the vouchers, this run does not clear m_erro at its start or on success, because it may
// run beside them and the drawer and would wipe their message.
QCoro::Task<> SaleCompletionViewModel::imprimirCupomTask(bool automatico)
{
    const Venda* atual = venda();
    if (!atual || !m_impressao || (!automatico && m_cupomEmCurso > 0))
        co_return;
    QPointer<SaleCompletionViewModel> self(this);
    ++m_cupomEmCurso;
    emit impressaoChanged();
    // All that the receipt needs is read before the first wait. The sale itself is not copied,
    // since both generators turn it into bytes or HTML before anything is awaited.
    const QList<Pagamento> pagamentos = m_finalizer->snapshot()->pagamentosSnap;
    const QString contingencia = m_finalizer->snapshot()->contingencia;
    const QStringList pix = pixPayloads();
    if (!m_thermal.isBrowser() && m_thermal.cupomTermico()) {
        // A station whose printer is the thermal one: the receipt as text in its own characters, since
        // a page sent to a raw queue prints as garbage.
        auto bytes = printing::gerarEscPosCupom(*atual, pagamentos, empresa(), operador(), rotuloCaixa(), m_print,
                                                m_thermal, pix, QDateTime::currentDateTime(), m_ficha, {},
                                                contingencia);
        QString erro;
        try {
            co_await m_impressao->imprimirRaw(m_thermal.printerName(), std::move(bytes));
        } catch (const HostError& e) {
            erro = e.text();
        } catch (const std::exception& e) {
            erro = QString::fromUtf8(e.what());
        }
        if (!self)
            co_return;
        if (!erro.isEmpty())
            m_erro = printing::textoFalhaImpressao(erro);
    } else {
        const QString html = printing::gerarHtmlCupom(*atual, pagamentos, empresa(), operador(), rotuloCaixa(),
                                                      m_print, QDateTime::currentDateTime(), pix, m_ficha, {},
                                                      contingencia);
        m_impressao->imprimirHtml(html);
        // The object is tested again because it may have gone by the time the print call returns.
        if (!self)
            co_return;
    }
    --m_cupomEmCurso;
    emit impressaoChanged();
}

// Opens the drawer only when the printer is driven directly, the option is on and at least one
// payment is in cash; a sale paid by card alone leaves it shut. It takes no part in the running
// counts, so the buttons stay as they are, and only a failure is shown.
QCoro::Task<> SaleCompletionViewModel::abrirGavetaTask()
{
    if (!m_impressao || m_thermal.isBrowser() || !m_thermal.abrirGaveta()
        || pagamentosDaClasse(int(ClasseForma::Dinheiro)).isEmpty())
        co_return;
    QPointer<SaleCompletionViewModel> self(this);
    QString erro;
    try {
        co_await m_impressao->imprimirRaw(m_thermal.printerName(), printing::gavetaEscPos());
    } catch (const HostError& e) {
        erro = e.text();
    } catch (const std::exception& e) {
        erro = QString::fromUtf8(e.what());
    }
    if (!self || erro.isEmpty())
        co_return;
    m_erro = printing::textoFalhaImpressao(erro);
    emit impressaoChanged();
}

// The dialog's own state is not touched here: once the finalizer announces that no sale is
// concluded, aoMudarVenda records the dialog as closed, and the next finished sale counts as a new
// opening.
void SaleCompletionViewModel::novaVenda()
{
    if (m_finalizer)
        m_finalizer->novaVenda();
}

} // namespace tarvio::screens

#include "moc_SaleCompletionViewModel.cpp"
