// The static PIX QR code (BR Code): the EMV merchant-presented payload with its CRC, and its QR symbol.
#pragma once

#include "printing/PrintConfig.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace tarvio::printing {

// CRC-16/CCITT-FALSE (polynomial 0x1021, initial value 0xFFFF, no reflection, no final XOR).
[[nodiscard]] quint16 crc16CcittFalse(const QByteArray& data);

// A text as BR Code fields carry it: accents and cedillas folded to their base letter, every other
// character outside printable ASCII left out, runs of blanks made one and blanks at both ends removed, then cut to `max` characters.
[[nodiscard]] QString textoBrCode(const QString& texto, int max);

// The receiver fields' maximum lengths.
inline constexpr int kPixNomeMax = 25;
inline constexpr int kPixCidadeMax = 15;
inline constexpr int kPixTxidMax = 25;

// The static payload for `valor` reais (no amount field when `valor` is 0 or less): payload format 01,
// the br.gov.bcb.pix account template with the key, category 0000, currency 986, the amount with two
// decimals, country BR, name (25) and city (15), the transaction id ("***" unless one is configured:
// letters and digits only, at most 25) and the CRC over everything before it, "6304" included.
// Empty when the configuration is incomplete or a field cannot fit its length.
[[nodiscard]] QString pixPayload(const PixConfig& cfg, double valor);

// The QR symbol of `texto`: one pixel per module with a quiet zone of four modules, black on white.
// Null image when it cannot be encoded.
[[nodiscard]] QImage qrCodeImage(const QString& texto);

} // namespace tarvio::printing
