// The one test voucher an installer prints to check a thermal printer: the same bytes from the support
// tool and from the configuration screen, so what works in one works in the other.
#pragma once

#include "client/Records.h"
#include "printing/PrintConfig.h"
#include "printing/VoucherPrinter.h"

#include <QDateTime>
#include <QString>

namespace tarvio::printing {

// Company name printed when none is given.
inline const QString kValeTesteEmpresa = QStringLiteral("Tarvio");

// One voucher for the item "Teste de impressão" (1 UN) on paper `largura` ("80mm" or "58mm"), headed
// by `empresa`, with the default thermal settings (full cut).
inline EscPosBuilder::Bytes valeTesteEscPos(const QString& largura, const QString& empresa, const QDateTime& agora)
{
    client::Venda venda;
    client::ItemVenda item;
    item.nome = QStringLiteral("Teste de impressão");
    item.qtde = 1;
    item.codund = QStringLiteral("UN");
    venda.itens.push_back(item);
    PrintConfig print;
    print.setLargura(largura);
    ThermalConfig thermal;
    thermal.setModel(QStringLiteral("generic"));
    return VoucherPrinter::valesEscPos(venda, empresa, thermal, print, agora).at(0);
}

} // namespace tarvio::printing
