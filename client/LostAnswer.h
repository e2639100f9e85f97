// Whether a command's failure leaves its outcome unknown: the connection was lost after the request may
// have gone out, so the back office may have applied it. "Not connected" and a request that could not
// be written whole never reached it (a line cut short is never executed).
#pragma once

#include "client/HostBridge.h"
#include "client/ServerClient.h"

#include <QString>

#include <exception>

namespace tarvio::client {

[[nodiscard]] inline bool resultadoDesconhecido(const QString& falha)
{
    if (!ServerClient::isConnectionLost(falha))
        return false;
    return !falha.startsWith(ServerClient::kNotConnectedText)
        && !falha.startsWith(QStringLiteral("Erro ao enviar comando: "));
}

} // namespace tarvio::client
