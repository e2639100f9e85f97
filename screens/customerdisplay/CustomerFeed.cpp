/*
 * Relays PIX input, finalised sales and screen choices as signals, so senders and display need
 * only share a context.
 */
#include "screens/customerdisplay/CustomerFeed.h"

namespace tarvio::screens {

CustomerFeed::CustomerFeed(QObject* parent)
    : QObject(parent)
{
}

CustomerFeed& CustomerFeed::of(QObject& context)
{
    // Direct children only: a feed deeper in the tree has another owner.
    if (auto* feed = context.findChild<CustomerFeed*>(QString(), Qt::FindDirectChildrenOnly))
        return *feed;
    return *new CustomerFeed(&context);
}

void CustomerFeed::setPix(bool ativo, const QString& textoValor)
{
    // The text is dropped while PIX is off, so edits then emit nothing.
    const QString texto = ativo ? textoValor : QString();
    if (ativo == m_pixAtivo && texto == m_pixTextoValor)
        return;
    m_pixAtivo = ativo;
    m_pixTextoValor = texto;
    emit pixChanged();
}

void CustomerFeed::vendaConcluida(double total, double pago, double troco)
{
    emit concluida(total, pago, troco);
}

void CustomerFeed::avisarTelaEscolhida()
{
    emit telaEscolhidaChanged();
}

} // namespace tarvio::screens

#include "moc_CustomerFeed.cpp"
