/*
 * Turns a raw printing error into the cashier's message by comparing its start with a fixed list
 * of known openings.
 */
#include "printing/PrintFailure.h"

#include <QStringList>

namespace tarvio::printing {

QString textoFalhaImpressao(const QString& sistema)
{
    static const QString kAbertura = QStringLiteral("Não foi possível imprimir.");
    // How the terminal's own printing failures open: each is a Portuguese sentence already.
    static const QStringList kProprias{
        kAbertura,
        QStringLiteral("Falha ao enviar para impressora '"),
        QStringLiteral("Nome da impressora não configurado."),
        QStringLiteral("Erro ao conectar ao CUPS: "),
        QStringLiteral("Nenhuma impressora encontrada no CUPS."),
    };
    const QString texto = sistema.trimmed();
    if (texto.isEmpty())
        return kAbertura;
    for (const QString& propria : kProprias)
        if (texto.startsWith(propria))
            return texto;
    return kAbertura + u' ' + texto;
}

} // namespace tarvio::printing
