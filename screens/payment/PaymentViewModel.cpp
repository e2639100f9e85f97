// The payment screen's rules: summary, form grid, entry panel, F-keys and adding payment entries.
#include "screens/payment/PaymentViewModel.h"

#include "client/ContingencySettings.h"
#include "client/SessionStore.h"
#include "screens/payment/PaymentRules.h"
#include "screens/common/Formats.h"
#include "screens/customerdisplay/CustomerFeed.h"
#include "screens/shell/AppContext.h"

#include <QKeyEvent>

#include <algorithm>
#include <cmath>

namespace tarvio::screens {

using client::FormaPgto;
using client::Pagamento;
using client::SessionStore;

namespace {
// Turns a chosen form and a typed amount into payment entries in the session store, and derives
// the summary, form list and panel state for display. Totals and entries are read from the store
// on each call; the selection lives here as a position in the store's form list, a term code, the
// amount text and a due date. setContext ties the store's signals to this object's own, so an
// entry handed over by adicionar shows up through pagamentosChanged. Until a context is set, the
// summary is zero, the lists are empty and nothing can be selected or added.
constexpr int kDiasVencimento = 30;
} // namespace

PaymentViewModel::PaymentViewModel(QObject* parent)
    : QObject(parent)
    , m_hoje([] { return QDate::currentDate(); })
{
    // hoje() calls m_hoje, so the clock has to be in place from the initialiser list before this
    // line runs.
    m_vencimento = hoje().addDays(kDiasVencimento);
    // The customer display shows the PIX code for the amount being entered with the PIX form.
    const auto publicarPix = [this] {
        // Runs for a change of form as well as of text, so moving from PIX to another form also
        // reaches the feed, with false as the first argument.
        if (m_context)
            CustomerFeed::of(*m_context).setPix(formaPix(), textoValor());
    };
    connect(this, &PaymentViewModel::selecaoChanged, this, publicarPix);
    connect(this, &PaymentViewModel::textoValorChanged, this, publicarPix);
}

PaymentViewModel::~PaymentViewModel()
{
    // Withdraws the published PIX state, since no later signal from this object could do it.
    if (m_context)
        CustomerFeed::of(*m_context).setPix(false, {});
    if (m_janela)
        m_janela->removeEventFilter(this);
}

// Replaces the source of today's date and restarts the due date from it, dropping a date chosen
// earlier. A clock standing at 2024-01-31 gives 2024-03-01.
void PaymentViewModel::setRelogio(Relogio hoje)
{
    m_hoje = std::move(hoje);
    // The parameter hides the method of the same name and has just been moved from, so this-> is
    // required here.
    m_vencimento = this->hoje().addDays(kDiasVencimento);
    emit vencimentoChanged();
}

QDate PaymentViewModel::hoje() const
{
    return m_hoje();
}

AppContext* PaymentViewModel::context() const
{
    return m_context;
}

void PaymentViewModel::setContext(AppContext* context)
{
    if (m_context == context)
        return;
    m_context = context;
    SessionStore* store = context ? &context->session() : nullptr;
    // Without this the previous store would go on triggering refreshes here after the switch.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    m_store = store;
    // The position refers to the previous store's form list and means nothing in the new one.
    m_forma = -1;
    if (m_store) {
        // Totals follow the sale and the entries at once (an item added from the catalogue included).
        connect(m_store, &SessionStore::totalsChanged, this, [this] {
            emit totaisChanged();
            emit previaChanged();
        });
        connect(m_store, &SessionStore::vendaAtualChanged, this, [this] {
            emit totaisChanged();
            emit previaChanged();
        });
        connect(m_store, &SessionStore::pagamentosChanged, this, [this] {
            emit entradasChanged();
            emit totaisChanged();
            emit previaChanged();
        });
        connect(m_store, &SessionStore::formasPgtoChanged, this, [this] {
            // Positions no longer name the same forms.
            limparSelecao();
            // Emitted here as well because limparSelecao stays silent when there was nothing to
            // clear, while the list itself has changed.
            emit formasChanged();
        });
        connect(m_store, &SessionStore::prazosPgtoChanged, this, &PaymentViewModel::selecaoChanged);
        // The two customer restrictions and the contingency state alter which forms are locked, so
        // the whole grid is read again.
        connect(m_store, &SessionStore::trvcarteiraChanged, this, &PaymentViewModel::formasChanged);
        connect(m_store, &SessionStore::trvboletoChanged, this, &PaymentViewModel::formasChanged);
        connect(m_store, &SessionStore::contingenciaChanged, this, &PaymentViewModel::formasChanged);
    }
    // Sent for a null context too, so that bound views fall back to zero totals and empty lists.
    emit contextChanged();
    emit totaisChanged();
    emit entradasChanged();
    emit formasChanged();
    emit selecaoChanged();
    emit previaChanged();
}

void PaymentViewModel::setJanela(QObject* janela)
{
    if (m_janela == janela)
        return;
    // The filter must leave the old window before the pointer is overwritten, or its keys would
    // still arrive here.
    if (m_janela)
        m_janela->removeEventFilter(this);
    m_janela = janela;
    if (m_janela)
        m_janela->installEventFilter(this);
    emit janelaChanged();
}

void PaymentViewModel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

// ---- Summary ----

double PaymentViewModel::totalVenda() const
{
    if (!m_store || !m_store->vendaAtual())
        return 0.0;
    return m_store->vendaAtual()->vlrtotliq;
}

double PaymentViewModel::pago() const
{
    return m_store ? m_store->totalPago() : 0.0;
}

double PaymentViewModel::restante() const
{
    return m_store ? m_store->totalRestante() : 0.0;
}

double PaymentViewModel::troco() const
{
    return m_store ? m_store->troco() : 0.0;
}

bool PaymentViewModel::coberto() const
{
    // Qualified because the member would otherwise hide the free function that holds the
    // one-centavo tolerance.
    return tarvio::screens::coberto(restante());
}

QString PaymentViewModel::textoFinalizar() const
{
    const double t = troco();
    if (t > 0)
        return QStringLiteral("Finalizar Venda — Troco ") + formatMoney(t);
    return QStringLiteral("Finalizar Venda — Sem troco");
}

QVariantList PaymentViewModel::entradas() const
{
    QVariantList lista;
    if (!m_store)
        return lista;
    for (const Pagamento& p : m_store->pagamentos()) {
        QString vencimento;
        if (p.dtavnc) {
            const QDate d = lerDataIso(*p.dtavnc);
            // A stored date that cannot be read is shown as it stands instead of being dropped;
            // "2024-05-10" becomes "10/05/2024".
            vencimento = d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : *p.dtavnc;
        }
        lista.append(QVariantMap{
            {QStringLiteral("cor"), p.cor},
            {QStringLiteral("nomeforma"), p.nomeforma},
            {QStringLiteral("nomeprazo"), p.nomeprazoText()},
            {QStringLiteral("vencimento"), vencimento},
            {QStringLiteral("valor"), p.valor},
        });
    }
    return lista;
}

// ---- Form grid ----

bool PaymentViewModel::bloqueada(const FormaPgto& forma) const
{
    // Two independent locks: the customer's restrictions and the contingency rules. Either one is
    // enough.
    return m_store
           && (formaBloqueada(forma.abvText(), m_store->trvcarteira(), m_store->trvboleto())
               || !motivoContingencia(forma).isEmpty());
}

// An empty result means that contingency does not block the form. The configuration is parsed from
// the settings on each call, so no cached copy has to be kept in step.
QString PaymentViewModel::motivoContingencia(const FormaPgto& forma) const
{
    if (!m_store || !m_store->emContingencia() || !m_context)
        return {};
    const auto config = client::ContingenciaConfig::fromJsonText(
        m_context->settings().value(client::ContingenciaConfig::kKey).value_or(QString()));
    return config.motivoBloqueio(forma);
}

QVariantList PaymentViewModel::formas() const
{
    QVariantList lista;
    if (!m_store)
        return lista;
    const QList<FormaPgto>& formas = m_store->formasPgto();
    for (int i = 0; i < formas.size(); ++i) {
        const FormaPgto& f = formas.at(i);
        // Captions go by position; the keys themselves go by abbreviation.
        const QString atalho = i < 6 ? QStringLiteral("F%1").arg(i + 1) : QString();
        const bool travada = bloqueada(f);
        // One hint is shown, by priority: the contingency reason, then the customer restriction,
        // then the shortcut, and otherwise the form's name.
        QString dica = f.nome;
        const QString contingencia = motivoContingencia(f);
        if (!contingencia.isEmpty())
            dica = contingencia;
        else if (travada)
            dica = QStringLiteral("Não autorizado para este cliente");
        else if (!atalho.isEmpty())
            dica = QStringLiteral("Atalho: ") + atalho;
        lista.append(QVariantMap{
            {QStringLiteral("nome"), f.nome},
            {QStringLiteral("cor"), f.corOuPadrao()},
            {QStringLiteral("atalho"), atalho},
            {QStringLiteral("dica"), dica},
            {QStringLiteral("bloqueada"), travada},
            {QStringLiteral("selecionada"), i == m_forma},
        });
    }
    return lista;
}

// The pointer leads into the store's own list, so use it at once and do not keep it across a
// change of the forms. Null means no valid selection.
const FormaPgto* PaymentViewModel::formaAtual() const
{
    if (!m_store || m_forma < 0 || m_forma >= m_store->formasPgto().size())
        return nullptr;
    return &m_store->formasPgto().at(m_forma);
}

void PaymentViewModel::selecionarForma(int indice)
{
    if (!m_store || indice < 0 || indice >= m_store->formasPgto().size())
        return;
    const FormaPgto& forma = m_store->formasPgto().at(indice);
    // Guards the mouse and the F-keys alike, since both end up here; the previous selection stays
    // untouched.
    if (bloqueada(forma))
        return;
    m_forma = indice;
    m_prazo = 0;
    // Proposes the full remaining amount, so a single payment needs no typing.
    m_textoValor = valorParaDigitar(restante());
    // Each new choice of a boleto starts again at 30 days, so a date picked for an earlier one is
    // not carried over.
    if (classeDaForma(forma.abvText()) == ClasseForma::Boleto)
        m_vencimento = hoje().addDays(kDiasVencimento);
    // All fields are written before the first signal, so a listener never reads the new form with
    // the old amount or term.
    emit formasChanged();
    emit selecaoChanged();
    emit textoValorChanged();
    emit vencimentoChanged();
    emit previaChanged();
    emit valorPreenchido();
}

void PaymentViewModel::limparSelecao()
{
    // Has to be worked out before the fields are reset, as it decides whether listeners are told.
    const bool mudou = m_forma >= 0 || m_prazo != 0 || !m_textoValor.isEmpty();
    m_forma = -1;
    m_prazo = 0;
    m_textoValor.clear();
    if (!mudou)
        return;
    emit formasChanged();
    emit selecaoChanged();
    emit textoValorChanged();
    emit previaChanged();
}

// ---- Entry panel ----

bool PaymentViewModel::mostrarVencimento() const
{
    const FormaPgto* f = formaAtual();
    return f && classeDaForma(f->abvText()) == ClasseForma::Boleto;
}

bool PaymentViewModel::formaPix() const
{
    const FormaPgto* f = formaAtual();
    return f && classeDaForma(f->abvText()) == ClasseForma::Pix;
}

bool PaymentViewModel::mostrarPrazos() const
{
    const FormaPgto* f = formaAtual();
    // Terms need both a form with tipolnc 1 and a non-empty term list in the store.
    return f && f->tipolnc == 1 && m_store && !m_store->prazosPgto().isEmpty();
}

QVariantList PaymentViewModel::prazos() const
{
    QVariantList lista;
    if (!mostrarPrazos())
        return lista;
    // This option does not come from the store: code 0 is how m_prazo says "no term", and
    // adicionar then leaves the term fields unset.
    lista.append(QVariantMap{{QStringLiteral("cod"), qint64(0)},
                             {QStringLiteral("nome"), QStringLiteral("À vista")},
                             {QStringLiteral("selecionado"), m_prazo == 0}});
    for (const client::PrazoPgto& p : m_store->prazosPgto())
        lista.append(QVariantMap{{QStringLiteral("cod"), p.cod},
                                 {QStringLiteral("nome"), p.nome},
                                 {QStringLiteral("selecionado"), m_prazo == p.cod}});
    return lista;
}

void PaymentViewModel::selecionarPrazo(qint64 cod)
{
    // Terms exist only where the panel offers them.
    if (m_prazo == cod || (cod != 0 && !mostrarPrazos()))
        return;
    m_prazo = cod;
    emit selecaoChanged();
}

void PaymentViewModel::setTextoValor(const QString& texto)
{
    if (m_textoValor == texto)
        return;
    m_textoValor = texto;
    emit textoValorChanged();
    emit previaChanged();
}

void PaymentViewModel::usarRestante()
{
    setTextoValor(valorParaDigitar(restante()));
    emit valorPreenchido();
}

// None means unreadable text, which differs from a readable zero; callers that need a positive
// amount check for it themselves.
std::optional<double> PaymentViewModel::valorDigitado() const
{
    const auto v = lerValor(m_textoValor);
    if (!v)
        return std::nullopt;
    return std::round(*v * 100.0) / 100.0;
}

bool PaymentViewModel::vencimentoPermitido(int ano, int mes, int dia) const
{
    const QDate d(ano, mes, dia);
    return d.isValid() && d >= hoje();
}

// True means the date is acceptable, even if it was already the chosen one; the signal is sent
// only on a real change.
bool PaymentViewModel::escolherVencimento(int ano, int mes, int dia)
{
    if (!vencimentoPermitido(ano, mes, dia))
        return false;
    const QDate d(ano, mes, dia);
    if (d != m_vencimento) {
        m_vencimento = d;
        emit vencimentoChanged();
    }
    return true;
}

QString PaymentViewModel::vencimento() const
{
    return dataIso(m_vencimento);
}

// Unlike escolherVencimento, this takes past dates, and unreadable text leaves an invalid date.
// adicionar makes the final check for a boleto.
void PaymentViewModel::setVencimento(const QString& iso)
{
    const QDate d = lerDataIso(iso);
    if (d == m_vencimento)
        return;
    m_vencimento = d;
    emit vencimentoChanged();
}

QString PaymentViewModel::vencimentoTexto() const
{
    return m_vencimento.isValid() ? m_vencimento.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

void PaymentViewModel::setVencimentoTexto(const QString& texto)
{
    // The displayed day-first format is tried before the ISO one, so "05/03/2025" is 5 March. Text
    // matching neither clears the date.
    QDate d = QDate::fromString(texto.trimmed(), QStringLiteral("dd/MM/yyyy"));
    if (!d.isValid())
        d = lerDataIso(texto.trimmed());
    if (d == m_vencimento)
        return;
    m_vencimento = d;
    emit vencimentoChanged();
}

QString PaymentViewModel::vencimentoMinimo() const
{
    return dataIso(hoje());
}

bool PaymentViewModel::mostrarTrocoPrevia() const
{
    const FormaPgto* f = formaAtual();
    if (!f || classeDaForma(f->abvText()) != ClasseForma::Dinheiro)
        return false;
    const auto v = valorDigitado();
    return v && *v > 0;
}

double PaymentViewModel::trocoPrevia() const
{
    const auto v = valorDigitado();
    // Typing 50,00 with 37,50 remaining gives 12,50; an amount below the remainder gives zero, not
    // a negative change.
    return v ? std::max(0.0, *v - restante()) : 0.0;
}

bool PaymentViewModel::mostrarConfirmar() const
{
    if (!formaAtual())
        return false;
    const auto v = valorDigitado();
    // The tolerance absorbs binary rounding without forgiving a centavo: with 37.50 remaining the
    // limit is 37.491, so 37.49 is not enough.
    return v && *v >= restante() - kToleranciaCoberto;
}

QString PaymentViewModel::textoConfirmar() const
{
    const auto v = valorDigitado();
    if (!v)
        return QString();
    QString texto = QStringLiteral("Confirmar — ") + formatMoney(*v);
    const FormaPgto* f = formaAtual();
    // Change is mentioned for cash alone, though trocoPrevia itself does not look at the form.
    if (f && classeDaForma(f->abvText()) == ClasseForma::Dinheiro && trocoPrevia() > 0)
        texto += QStringLiteral(" (troco ") + formatMoney(trocoPrevia()) + u')';
    return texto;
}

bool PaymentViewModel::adicionar()
{
    const FormaPgto* f = formaAtual();
    if (!f || !m_store)
        return false;
    const auto valor = valorDigitado();
    // An amount below the remainder passes, which lets a sale be split over several entries; the
    // covering test belongs to mostrarConfirmar.
    if (!valor || *valor <= 0)
        return false;
    // Checked again because a restriction or contingency may have been switched on after the form
    // was selected.
    if (bloqueada(*f))
        return false;
    const bool boleto = classeDaForma(f->abvText()) == ClasseForma::Boleto;
    // A boleto due today is still accepted. On refusal the selection is kept, so the operator can
    // correct the date and try again.
    if (boleto && (!m_vencimento.isValid() || m_vencimento < hoje())) {
        emit mensagemBloqueante(kMensagemVencimento);
        return false;
    }

    Pagamento p;
    p.idforma = f->id;
    p.nomeforma = f->nome;
    p.valor = *valor;
    if (m_prazo != 0) {
        p.idprazo = m_prazo;
        // The entry carries the term's name beside its code; if the code is no longer listed, the
        // name stays unset.
        for (const client::PrazoPgto& prazo : m_store->prazosPgto()) {
            if (prazo.cod == m_prazo) {
                p.nomeprazo = prazo.nome;
                break;
            }
        }
    }
    p.cor = f->corOuPadrao();
    if (boleto)
        p.dtavnc = dataIso(m_vencimento);

    // The entry already holds all it needs from the form and the selection, both of which are out
    // of reach through formaAtual after this. Clearing first means the panel is empty by the time
    // the store receives the entry.
    limparSelecao();
    m_store->addPagamento(std::move(p));
    return true;
}

void PaymentViewModel::remover(int indice)
{
    if (m_store)
        m_store->removePagamento(indice);
}

// ---- Keys and footer ----

bool PaymentViewModel::teclaPressionada(int key, int modifiers)
{
    Q_UNUSED(modifiers);
    if (key < Qt::Key_F1 || key > Qt::Key_F6 || !m_store)
        return false;
    // Qt numbers the function keys consecutively, so F3 gives 3.
    const int numero = key - Qt::Key_F1 + 1;
    // Built in the store's order without skipping a form, so the index found here is also the
    // position selecionarForma expects.
    QStringList abvs;
    for (const FormaPgto& f : m_store->formasPgto())
        abvs.append(f.abvText());
    const int indice = formaDaTecla(numero, abvs);
    if (indice < 0)
        return false;
    // A locked form is not selected, yet the key is consumed all the same.
    selecionarForma(indice);
    return true;
}

bool PaymentViewModel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_janela && event->type() == QEvent::KeyPress) {
        auto* tecla = static_cast<QKeyEvent*>(event);
        // Returning true stops the event, so a handled F-key does not reach the window; keys
        // without a matching form pass on.
        if (teclaPressionada(tecla->key(), int(tecla->modifiers())))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

void PaymentViewModel::finalizar()
{
    // Repeats the condition for callers that bypass the button: the sale must be covered and no
    // operation in progress. Beyond that it just signals; the listener does the finalising.
    if (!coberto() || m_loading)
        return;
    emit confirmar();
}

void PaymentViewModel::voltar()
{
    emit voltarSolicitado();
}

} // namespace tarvio::screens

#include "moc_PaymentViewModel.cpp"
