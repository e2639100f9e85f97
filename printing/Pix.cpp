// The static PIX QR code (BR Code).
#include "printing/Pix.h"

#include <ZXing/BarcodeFormat.h>
#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

#include <cmath>

namespace tarvio::printing {

// The register takes each byte at its high end and shifts left bit by bit, so no table is needed.
// Empty data returns 0xFFFF, and the ASCII digits "123456789" give 0x29B1, a handy check after a
// change.
quint16 crc16CcittFalse(const QByteArray& data)
{
    quint16 crc = 0xFFFF;
    for (const char ch : data) {
        // char may be signed: without the quint8 step a byte above 0x7F would extend its sign into
        // the high bits.
        crc ^= quint16(quint8(ch)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

QString textoBrCode(const QString& texto, int max)
{
    // Decomposed, an accented letter is its base letter followed by combining marks, which are dropped.
    const QString decomposto = texto.normalized(QString::NormalizationForm_KD);
    QString out;
    out.reserve(decomposto.size());
    for (const QChar c : decomposto) {
        const char16_t u = c.unicode();
        // Control characters go here, before blanks are collapsed, so a line break joins its
        // neighbours: "A\nB" becomes "AB", not "A B".
        if (u >= 0x20 && u <= 0x7E)
            out += c;
    }
    // The second trim is for a cut that lands just after a word: "SAO JOSE" with max 4 is cut to
    // "SAO " and comes out as "SAO".
    return out.simplified().left(max).trimmed();
}

namespace {

// One EMV field: two-digit id, two-digit length, value. Empty when the value does not fit.
QString campo(const char* id, const QString& valor)
{
    if (valor.size() > 99)
        return {};
    // The length is zero-padded to two digits: id "53" with "986" gives "5303986".
    return QString::fromLatin1(id) + QStringLiteral("%1").arg(valor.size(), 2, 10, QChar(u'0')) + valor;
}

QString txidDe(const QString& configurado)
{
    QString out;
    for (const QChar c : configurado)
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
            out += c;
    out = out.left(kPixTxidMax);
    return out.isEmpty() ? QStringLiteral("***") : out;
}

} // namespace

QString pixPayload(const PixConfig& cfg, double valor)
{
    if (!cfg.ativo() || !std::isfinite(valor))
        return {};
    const QString chave = cfg.chave().trimmed();
    const QString nome = textoBrCode(cfg.nome(), kPixNomeMax);
    const QString cidade = textoBrCode(cfg.cidade(), kPixCidadeMax);
    // Tested again after folding: a name written wholly in a non-Latin script passes ativo() but
    // leaves nothing here.
    if (nome.isEmpty() || cidade.isEmpty())
        return {};
    // The key goes as written (an e-mail, phone, CPF/CNPJ or random key is ASCII); anything else
    // would not be read back by the payer's bank.
    for (const QChar c : chave)
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return {};
    // Field 26 is a template, its value being a run of fields of its own, here starting
    // "0014br.gov.bcb.pix".
    const QString conta = campo("00", QStringLiteral("br.gov.bcb.pix")) + campo("01", chave);
    if (chave.isEmpty() || conta.size() > 99)
        return {};

    QString p;
    p += campo("00", QStringLiteral("01"));
    p += campo("26", conta);
    p += campo("52", QStringLiteral("0000"));
    p += campo("53", QStringLiteral("986"));
    if (valor > 0.0) {
        // QString::number writes a point whatever the locale: 12.5 becomes "12.50" and the field
        // "540512.50". Thirteen characters reach up to 9999999999.99.
        const QString v = QString::number(valor, 'f', 2);
        if (v.size() > 13)
            return {};
        p += campo("54", v);
    }
    p += campo("58", QStringLiteral("BR"));
    p += campo("59", nome);
    p += campo("60", cidade);
    p += campo("62", campo("05", txidDe(cfg.txid())));
    // The checksum's own id and length must be in place before the sum is taken, since it covers
    // them too.
    p += QStringLiteral("6304");
    const quint16 crc = crc16CcittFalse(p.toLatin1());
    // Padded to four digits, so that 0x1AB is written "01AB" and matches the announced length of
    // 04.
    return p + QStringLiteral("%1").arg(crc, 4, 16, QChar(u'0')).toUpper();
}

QImage qrCodeImage(const QString& texto)
{
    if (texto.isEmpty())
        return {};
    try {
        ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
        writer.setMargin(4);
        // A requested size of 0 by 0 leaves the symbol at its natural size, which gives one pixel
        // per module.
        const ZXing::BitMatrix m = writer.encode(texto.toStdString(), 0, 0);
        QImage img(m.width(), m.height(), QImage::Format_Grayscale8);
        // A new QImage holds undefined pixels, and the loop below writes dark modules only.
        img.fill(255);
        for (int y = 0; y < m.height(); ++y)
            for (int x = 0; x < m.width(); ++x)
                if (m.get(x, y))
                    img.setPixel(x, y, qRgb(0, 0, 0));
        return img;
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace tarvio::printing
