// The consumption-slip screen's moves to a slip opened for them: "Transferir" to "Nova ficha…", and
// paying part of a slip ("Dividir"): the chosen lines, or one equal part of every line, go to a new slip
// "<label> (parte k)", which is entered on the payment view while the rest stays open.
#include "screens/slips/ConsumptionSlipViewModel.h"

#include "client/ServerClient.h"
#include "client/SessionStore.h"
#include "screens/common/OutcomeCheck.h"
#include "screens/slips/SlipSplit.h"

namespace tarvio::screens {

namespace {

QList<ParteMovida> lerPartes(const QVariantList& partes)
{
    QList<ParteMovida> lista;
    for (const QVariant& v : partes) {
        const QVariantMap m = v.toMap();
        const qint64 coditm = m.value(QStringLiteral("coditm")).toLongLong();
        if (coditm > 0)
            lista.append(ParteMovida{coditm, m.value(QStringLiteral("qtde")).toDouble()});
    }
    return lista;
}

} // namespace

QString ConsumptionSlipViewModel::rotuloProximaParte() const
{
    if (!m_fichaAtual)
        return {};
    const QString base = rotulo(*m_fichaAtual);
    // The parts already open keep their numbers; the next one follows the highest.
    int maior = 0;
    const QString prefixo = base + QStringLiteral(" (parte ");
    for (const client::Ficha& f : m_fichas) {
        const QString r = rotulo(f);
        if (r.startsWith(prefixo) && r.endsWith(u')'))
            maior = std::max(maior, r.mid(prefixo.size(), r.size() - prefixo.size() - 1).toInt());
    }
    return prefixo + QString::number(maior + 1) + u')';
}

void ConsumptionSlipViewModel::confirmarTransferirNova(const QVariantList& partes, const QString& rotulo)
{
    if (!m_transferir)
        return;
    moverParaNova(lerPartes(partes), rotulo.trimmed(), false);
}

void ConsumptionSlipViewModel::dividir(const QVariantList& partes)
{
    moverParaNova(lerPartes(partes), rotuloProximaParte(), true);
}

void ConsumptionSlipViewModel::dividirPorPessoas(int pessoas)
{
    if (pessoas < 2 || !m_session || !m_session->vendaAtual())
        return;
    moverParaNova(parteDaFicha(*m_session->vendaAtual(), pessoas, 1), rotuloProximaParte(), true);
}

void ConsumptionSlipViewModel::moverParaNova(QList<ParteMovida> partes, QString rotuloNovo, bool pagar)
{
    if (m_transferindo || !m_fichaAtual || !m_client || partes.isEmpty() || finalizando())
        return;
    setTransferindo(true);
    const qint64 origem = m_fichaAtual->cod;
    QPointer<ConsumptionSlipViewModel> self(this);
    enfileirar([self, origem, rotuloNovo, partes, pagar]() -> QCoro::Task<> {
        if (!self)
            co_return;
        co_await self->executarNovaFichaEMover(origem, rotuloNovo, partes, pagar);
        if (self)
            self->setTransferindo(false);
    });
}

QCoro::Task<> ConsumptionSlipViewModel::executarNovaFichaEMover(qint64 origem, QString rotuloNovo,
                                                               QList<ParteMovida> partes, bool pagar)
{
    QPointer<ConsumptionSlipViewModel> self(this);
    if (!m_session || !m_client || !m_session->caixa())
        co_return;
    if (!m_session->caixa()->codctrlcx) {
        erro(QStringLiteral("Caixa não está aberto"));
        co_return;
    }
    // Nothing moved when it could not be opened; whether an empty slip was opened the list read back shows.
    std::optional<client::Ficha> aberta = co_await abrirFichaNova(rotuloNovo);
    if (!self || !aberta)
        co_return;
    client::Ficha ficha = std::move(*aberta);
    const qint64 novo = ficha.cod;
    const bool movidas = co_await executarTransferencia(origem, novo, partes, rotulo(ficha));
    if (!self || !movidas || !pagar || !naTela(origem))
        co_return;
    // The part goes to payment; the rest of the slip stays open in the list.
    ficha.qtdeitens = partes.size();
    entrar(ficha);
    enfileirar([self, novo]() -> QCoro::Task<> {
        if (self && self->naTela(novo) && self->m_session && self->m_session->vendaAtual())
            self->m_session->setView(kCheckout);
        co_return;
    });
}

} // namespace tarvio::screens
