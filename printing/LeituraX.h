// The register report ("Leitura X"): the back office's balance of the cash period beside what this
// terminal finished in it, as ESC/POS text for the thermal printer and as HTML for the print dialog.
#pragma once

#include "client/FinishedSales.h"
#include "client/Records.h"
#include "printing/EscPosBuilder.h"
#include "printing/PrintConfig.h"

#include <QDateTime>
#include <QString>

namespace tarvio::printing {

struct LeituraX {
    QString empresa;
    QString operador;
    QString caixa;            // the register as printed
    qint64 codctrlcx = 0;     // the cash period
    QDateTime agora;
    client::SaldoCaixa saldo;       // as the back office reported it
    client::ResumoTerminal terminal; // from this terminal's own record
};

// Laid out in the paper's characters per line (48 on 80 mm, 32 on 58 mm), then feed and cut as the
// receipt does.
[[nodiscard]] EscPosBuilder::Bytes gerarEscPosLeituraX(const LeituraX& leitura, const PrintConfig& printCfg,
                                                       const ThermalConfig& thermal);
[[nodiscard]] QString gerarHtmlLeituraX(const LeituraX& leitura, const PrintConfig& printCfg);

} // namespace tarvio::printing
