// The movement dialog's rules.
#include "screens/cashpanel/CashMovementDialogViewModel.h"

#include "client/Notifications.h"
#include "screens/cashpanel/CashAmount.h"
#include "screens/shell/AppContext.h"

namespace tarvio::screens {

namespace {

// Supplies the texts and the confirm colour of a cash dialog and turns what was typed into a
// movement. The kind given to setTipo selects the texts, which are computed on each read and
// refreshed by tipoChanged. On confirmation, ler checks the amount and fills in the history
// without touching the object; a good result leaves through the confirmado signal, a refused one
// becomes a notification if a context is set.
bool ehSangria(const QString& tipo)
{
    return tipo == QLatin1String("sangria");
}

} // namespace

CashMovementDialogViewModel::CashMovementDialogViewModel(QObject* parent) : QObject(parent) {}

void CashMovementDialogViewModel::setTipo(const QString& tipo)
{
    if (m_tipo == tipo)
        return;
    m_tipo = tipo;
    emit tipoChanged();
}

QString CashMovementDialogViewModel::tituloDoTipo(const QString& tipo)
{
    return ehSangria(tipo) ? QStringLiteral("Sangria de Caixa") : QStringLiteral("Entrada de Caixa");
}

QString CashMovementDialogViewModel::subtitulo() const
{
    return ehSangria(m_tipo) ? QStringLiteral("Retirada de dinheiro do caixa")
                             : QStringLiteral("Inserção de dinheiro no caixa");
}

QString CashMovementDialogViewModel::placeholderHistorico() const
{
    return ehSangria(m_tipo) ? QStringLiteral("Motivo da retirada...") : QStringLiteral("Motivo da entrada...");
}

QString CashMovementDialogViewModel::corConfirmar() const
{
    return ehSangria(m_tipo) ? QStringLiteral("red") : QStringLiteral("emerald");
}

AppContext* CashMovementDialogViewModel::context() const
{
    return m_context;
}

void CashMovementDialogViewModel::setContext(AppContext* context)
{
    if (m_context == context)
        return;
    // Held in a QPointer, which turns null when the context is destroyed; confirmar tests it
    // before use for that reason.
    m_context = context;
    emit contextChanged();
}

std::optional<MovimentoDigitado> CashMovementDialogViewModel::ler(const QString& tipo, const QString& valor,
                                                                   const QString& historico)
{
    const std::optional<qint64> centavos = lerCentavos(valor);
    // An amount below half a centavo rounds to nothing: no movement either.
    if (!centavos || *centavos <= 0)
        return std::nullopt;
    const QString hist = historico.trimmed();
    // A history of blanks is empty after trimming: kind "sangria" with "   " goes out as "Sangria
    // de Caixa".
    return MovimentoDigitado{*centavos, hist.isEmpty() ? tituloDoTipo(tipo) : hist};
}

bool CashMovementDialogViewModel::confirmar(const QString& valor, const QString& historico)
{
    const std::optional<MovimentoDigitado> movimento = ler(m_tipo, valor, historico);
    if (!movimento) {
        if (m_context)
            m_context->notifications().error(kValorInvalido);
        return false;
    }
    // True tells the caller that the signal was emitted, not that a receiver recorded the
    // movement.
    emit confirmado(movimento->centavos, movimento->historico);
    return true;
}

} // namespace tarvio::screens

#include "moc_CashMovementDialogViewModel.cpp"
