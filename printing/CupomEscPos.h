// The non-fiscal receipt as ESC/POS text for the thermal printer, and the cash drawer's kick job.
#pragma once

#include "client/Records.h"
#include "printing/EscPosBuilder.h"
#include "printing/PrintConfig.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace tarvio::printing {

// The same content, amounts and rules as the HTML receipt (gerarHtmlCupom), laid out in the paper's
// characters per line (48 on 80 mm, 32 on 58 mm): item titles cut to the line, two-column rows with
// the amount against the right edge, the slip's label under the sale code when there is one, a QR symbol for each PIX payload, then feed and cut as the
// vouchers do. A valid `segundaVia` marks it under the title as printed again at that time; a non-empty
// `contingencia` marks it as a contingency sale's and names the sale by that number.
[[nodiscard]] EscPosBuilder::Bytes gerarEscPosCupom(const client::Venda& venda,
                                                    const QList<client::Pagamento>& pagamentos,
                                                    const QString& empresa, const QString& operador,
                                                    const QString& caixa, const PrintConfig& printCfg,
                                                    const ThermalConfig& thermal, const QStringList& pixPayloads,
                                                    const QDateTime& agora, const QString& ficha = {},
                                                    const QDateTime& segundaVia = {},
                                                    const QString& contingencia = {});

// One text line with `esquerda` at the left edge and `direita` against the right edge of `largura`
// characters; a left text too long for both is cut so the amount always stays whole on the line.
[[nodiscard]] QString linhaDuasColunas(const QString& esquerda, const QString& direita, int largura);

// The drawer kick as a job of its own: ESC p 0 25 250.
[[nodiscard]] EscPosBuilder::Bytes gavetaEscPos();

} // namespace tarvio::printing
