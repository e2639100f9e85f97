// A write whose answer was lost, settled by reading the truth back.
#include "screens/common/OutcomeCheck.h"

#include "client/HostBridge.h"
#include "client/LostAnswer.h"
#include "client/ServerClient.h"

#include <qcoro/qcorosignal.h>

namespace tarvio::screens {

OutcomeCheck::OutcomeCheck(QObject* parent) : QObject(parent) {}

OutcomeCheck::~OutcomeCheck() = default;

void OutcomeCheck::setServidor(client::ServerClient* servidor)
{
    if (m_servidor == servidor)
        return;
    if (m_servidor)
        disconnect(m_servidor, nullptr, this, nullptr);
    m_servidor = servidor;
    if (servidor) {
        connect(servidor, &client::ServerClient::connectedChanged, this, &OutcomeCheck::acordar);
        connect(servidor, &client::ServerClient::connectedChanged, this, &OutcomeCheck::podeTentarChanged);
        connect(servidor, &client::ServerClient::reconnectingChanged, this, &OutcomeCheck::podeTentarChanged);
    }
    emit podeTentarChanged();
    // A check waiting on the old client wakes up and re-reads which one to wait for.
    emit acordar();
}

bool OutcomeCheck::resultadoDesconhecido(const QString& falha)
{
    // One rule for the screens and the contingency sender.
    return client::resultadoDesconhecido(falha);
}

bool OutcomeCheck::resultadoDesconhecido(const std::exception_ptr& falha)
{
    try {
        std::rethrow_exception(falha);
    } catch (const client::HostError& e) {
        return resultadoDesconhecido(e.text());
    } catch (...) {
    }
    return false;
}

void OutcomeCheck::setEstado(bool conferindo, const QString& texto)
{
    if (m_conferindo == conferindo && m_texto == texto)
        return;
    m_conferindo = conferindo;
    m_texto = texto;
    emit conferindoChanged();
    emit podeTentarChanged();
}

bool OutcomeCheck::podeTentar() const
{
    return m_conferindo && m_servidor && !m_servidor->isConnected() && !m_servidor->isReconnecting()
           && !m_servidor->hasReconnectSeries();
}

void OutcomeCheck::tentarAgora()
{
    if (!podeTentar())
        return;
    auto tentativa = m_servidor->doReconnect();
    Q_UNUSED(tentativa);
}

void OutcomeCheck::abandonar()
{
    ++m_geracao;
    emit acordar();
}

QCoro::Task<bool> OutcomeCheck::aguardarConexao()
{
    QPointer<OutcomeCheck> self(this);
    const quint64 geracao = m_geracao;
    // Woken by any change of the client's connection, a new client, or abandonar().
    while (self && geracao == m_geracao && m_servidor && !m_servidor->isConnected())
        co_await qCoro(this, &OutcomeCheck::acordar);
    co_return self && geracao == m_geracao && m_servidor && m_servidor->isConnected();
}

QCoro::Task<bool> OutcomeCheck::conferir(QString texto, Leitura leitura, QString* falha)
{
    QPointer<OutcomeCheck> self(this);
    const quint64 geracao = m_geracao;
    setEstado(true, texto);
    bool conferido = false;
    QString ultima;
    for (;;) {
        if (!co_await aguardarConexao())
            break;
        try {
            co_await leitura();
            conferido = true;
            break;
        } catch (const client::HostError& e) {
            ultima = e.text();
            // Lost again: read once more when the connection is back; anything else ends the check.
            if (!client::ServerClient::isConnectionLost(ultima))
                break;
        } catch (const std::exception& e) {
            ultima = QString::fromUtf8(e.what());
            break;
        }
        if (!self || geracao != m_geracao)
            break;
        // Still marked connected after a lost read (the client's own retry got a connection that failed
        // again): wait for the next change of the connection rather than hammer the server.
        if (m_servidor && m_servidor->isConnected())
            co_await qCoro(this, &OutcomeCheck::acordar);
        if (!self || geracao != m_geracao)
            break;
    }
    if (falha)
        *falha = ultima;
    if (self)
        setEstado(false, QString());
    co_return conferido;
}

} // namespace tarvio::screens

#include "moc_OutcomeCheck.cpp"
