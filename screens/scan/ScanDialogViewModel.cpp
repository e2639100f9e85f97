// The scan dialog's rules.
#include "screens/scan/ScanDialogViewModel.h"

#include "screens/catalog/Quantidade.h"
#include "screens/common/Formats.h"

#include <algorithm>

namespace tarvio::screens {

namespace {

// Turns the phase of the connected ScanState into what the dialog shows, and the operator's typing
// and buttons into calls on that state. A `changed` from the state arrives at estadoMudou, which
// compares the phase with the last one seen to tell a new card from a mere refresh, then emits the
// view's signals. The quantity is kept here as text, and its number is pushed to the state on each
// edit, because the state itself adds the open product when the next code is scanned. Adding and
// closing only call the state; the dialog closes when the resulting `changed` comes back.
const QString kUm = QStringLiteral("1");

// A quantity written back into the field the way a cashier types it: a decimal comma and only the
// decimals that count ("3,5", "4"), not the three fixed decimals of a receipt line ("3,500"), which
// read like three thousand five hundred.
QString quantidadeComoDigitada(double quantidade)
{
    // 3.5 goes "3.500", "3.5", "3,5"; 4 goes "4.000", "4.", "4".
    QString texto = QString::number(quantidade, 'f', 3);
    if (texto.contains(u'.')) {
        while (texto.endsWith(u'0'))
            texto.chop(1);
        if (texto.endsWith(u'.'))
            texto.chop(1);
    }
    return texto.replace(u'.', u',');
}

} // namespace

ScanDialogViewModel::ScanDialogViewModel(QObject* parent) : ScanDialogViewModel(qtDebounceScheduler(), parent) {}

ScanDialogViewModel::ScanDialogViewModel(DebounceScheduler scheduler, QObject* parent)
    : QObject(parent), m_scheduler(std::move(scheduler))
{
}

ScanDialogViewModel::~ScanDialogViewModel()
{
    cancelarFechamento();
}

void ScanDialogViewModel::setScanState(ScanState* state)
{
    if (m_state == state)
        return;
    // Without this the previous state would go on triggering estadoMudou, which reads only the
    // current one.
    if (m_state)
        disconnect(m_state, nullptr, this, nullptr);
    m_state = state;
    if (state)
        connect(state, &ScanState::changed, this, &ScanDialogViewModel::estadoMudou);
    emit scanStateChanged();
    // Run for a null state too: it counts as `idle`, so an open dialog closes.
    estadoMudou();
}

QString ScanDialogViewModel::cartao() const
{
    if (!m_state)
        return {};
    const QString& fase = m_state->phase();
    if (fase == ScanState::kSearching)
        return QStringLiteral("lendo");
    if (fase == ScanState::kNotFound)
        return m_state->erro().isEmpty() ? QStringLiteral("naoEncontrado") : QStringLiteral("falha");
    if (fase == ScanState::kSingle)
        return QStringLiteral("unico");
    if (fase == ScanState::kMultiple)
        return QStringLiteral("varios");
    return {};
}

void ScanDialogViewModel::estadoMudou()
{
    const QString fase = m_state ? m_state->phase() : ScanState::kIdle;
    // A repeated `changed` in the same phase neither restarts the timer nor resets the quantity. A
    // product scanned again still counts as new, since ScanState passes through `idle` and
    // `searching` in between.
    const bool entrou = fase != m_fase;
    m_fase = fase;
    if (entrou) {
        // Only the not-found card closes by itself; a failure stays until the operator has read it.
        cancelarFechamento();
        if (fase == ScanState::kNotFound && m_state->erro().isEmpty()) {
            QPointer<ScanDialogViewModel> self(this);
            m_cancelarFechamento = m_scheduler(kFecharAutomaticoMs, [self] {
                if (!self)
                    return;
                // Cleared before fechar, which comes back through estadoMudou to
                // cancelarFechamento; that would otherwise cancel a timer that has already fired.
                self->m_cancelarFechamento = nullptr;
                emit self->fechamentoAgendadoChanged();
                self->fechar();
            });
            emit fechamentoAgendadoChanged();
        }
    }
    emit estadoChanged();
    // m_aberto is the value last announced, so going from `searching` to `single` emits nothing
    // here.
    if (m_aberto != aberto()) {
        m_aberto = aberto();
        emit abertoChanged();
    }
    // Every showing of a product starts at one unit, even the same product scanned again.
    if (entrou && fase == ScanState::kSingle) {
        setQuantidadeTexto(kUm);
        emit quantidadeTextoChanged(); // the total follows the new product even when the text stayed "1"
        emit produtoMostrado();
    }
}

void ScanDialogViewModel::cancelarFechamento()
{
    if (!m_cancelarFechamento)
        return;
    // Moved out and cleared first, so a nested call finds nothing left to cancel.
    auto cancelar = std::move(m_cancelarFechamento);
    m_cancelarFechamento = nullptr;
    cancelar();
    emit fechamentoAgendadoChanged();
}

void ScanDialogViewModel::setQuantidadeTexto(const QString& texto)
{
    if (m_quantidade == texto)
        return;
    m_quantidade = texto;
    if (m_state)
        m_state->setQuantidadeCartao(quantidadeParaAdicionar(texto));
    emit quantidadeTextoChanged();
}

double ScanDialogViewModel::quantidadeLida(const QString& texto)
{
    const std::optional<double> valor = lerDecimal(texto);
    // A negative number passes through unchanged; only quantidadeParaAdicionar raises it.
    return (!valor || *valor == 0.0) ? 1.0 : *valor;
}

double ScanDialogViewModel::quantidadeParaAdicionar(const QString& texto)
{
    // A reading of 0 has already become 1 here, while -2 becomes 0.001.
    return std::max(0.001, quantidadeLida(texto));
}

QString ScanDialogViewModel::linhaTotal() const
{
    const double preco = (m_state && m_state->produto()) ? m_state->produto()->vlrvnd : 0.0;
    // The total of what "Adicionar" would add, so the line never shows a negative amount.
    const double total = quantidadeParaAdicionar(m_quantidade) * preco;
    return QStringLiteral("Total: ") + formatMoney(total) + QStringLiteral("\u00A0·\u00A0")
           + QStringLiteral("Enter = adicionar · Esc = cancelar");
}

QString ScanDialogViewModel::tituloVarios() const
{
    const qsizetype n = m_state ? m_state->produtos().size() : 0;
    return QString::number(n) + QStringLiteral(" produtos encontrados");
}

bool ScanDialogViewModel::fundoFecha() const
{
    // aberto() is false without a state, so m_state is not null on the right-hand side.
    return aberto() && m_state->phase() != ScanState::kSearching;
}

void ScanDialogViewModel::mais()
{
    setQuantidadeTexto(quantidadeComoDigitada(quantidadeLida(m_quantidade) + 1.0));
}

void ScanDialogViewModel::menos()
{
    // Never goes below one unit: 2.5 gives "1,5", then "1"; a typed 0.5 goes up to "1".
    setQuantidadeTexto(quantidadeComoDigitada(std::max(1.0, quantidadeLida(m_quantidade) - 1.0)));
}

void ScanDialogViewModel::adicionar()
{
    if (!m_state || m_state->phase() != ScanState::kSingle || !m_state->produto())
        return;
    m_state->adicionar(*m_state->produto(), quantidadeParaAdicionar(m_quantidade));
}

void ScanDialogViewModel::escolher(const QVariant& produto)
{
    // Ignores a tap that comes after the list has gone, and a value that is not a product.
    if (!m_state || m_state->phase() != ScanState::kMultiple || !produto.canConvert<client::Produto>())
        return;
    m_state->adicionar(produto.value<client::Produto>(), 1.0);
}

void ScanDialogViewModel::fechar()
{
    if (m_state)
        m_state->fechar();
}

void ScanDialogViewModel::tocarFundo()
{
    if (fundoFecha())
        fechar();
}

} // namespace tarvio::screens

#include "moc_ScanDialogViewModel.cpp"
