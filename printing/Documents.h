// The printed documents of a finished sale: voucher count and codes, the voucher document and the
// non-fiscal receipt as HTML, and their number and date formats.
#pragma once

#include "client/Records.h"
#include "printing/PrintConfig.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

namespace tarvio::printing {

// Vouchers of one item: its quantity rounded to the nearest whole number, halves up, at least one.
[[nodiscard]] qint64 contarVales(double qtde);
// Vouchers of a whole sale: the sum over its items.
[[nodiscard]] qint64 totalVales(const client::Venda& venda);

// "VDA", the sale code padded to 7 digits, the item position to 3 and the unit number to 3.
[[nodiscard]] QString gerarCodigoVale(qint64 cod, qint64 item, qint64 unidade);

// One voucher of a sale, in printing order.
struct Vale {
    qint64 item = 0;    // position of the item in the sale, from 1
    qint64 unidade = 0; // unit within the item, from 1
    qint64 total = 0;   // vouchers of this item
    QString codigo;
};
[[nodiscard]] QList<Vale> listarVales(const client::Venda& venda);

// 05/03/2025, 14:07:09
[[nodiscard]] QString formatarDataHora(const QDateTime& agora);
// The mark of a document printed again: "2ª VIA - 05/03/2025, 14:07:09" (when it was printed again).
[[nodiscard]] QString textoSegundaVia(const QDateTime& reimpressao);
// The mark of a sale made while the back office was out of reach: "CONTINGÊNCIA C01-02-0007".
[[nodiscard]] QString textoContingencia(const QString& numero);
// & < > " ' as character references, so a value prints exactly as written.
[[nodiscard]] QString escaparHtml(const QString& texto);
// One line of a printed HTML document, two texts already in HTML: the first at the left edge, the second
// at the right edge (a table, because browsers and Qt's rich text both keep its two cells on one line).
[[nodiscard]] QString linhaHtml(const QString& esquerdaHtml, const QString& direitaHtml, bool negrito = false);
// The paper width as a CSS length. A hand-edited value that is not a plain length could change the style
// sheet, so it counts as the default paper ("80mm"), as it already does for the line width.
[[nodiscard]] QString larguraCss(const QString& valor);
// 1.234,50 (two decimals, thousands points, decimal comma).
[[nodiscard]] QString formatarValor(double valor);
// 1000; 1,500; 0,125; 1234,500 (whole numbers plain, else exactly three decimals; no thousands points).
[[nodiscard]] QString formatarQtde(double qtde);
// Left-pads the decimal text of n with zeros to `width`; a longer number is written whole.
[[nodiscard]] QString zeros(qint64 n, int width);

// A Code 128 symbol of `code`: one pixel per module, `height` pixels tall, with a quiet zone of ten
// modules on each side. Null image when the text cannot be encoded (outside ASCII).
[[nodiscard]] QImage code128Image(const QString& code, int height = 40);

// All vouchers of the sale in one HTML document, one ticket per page. Each carries a scannable Code 128
// symbol of its code (embedded as a PNG data URL) with the code as text under it. A valid `segundaVia`
// marks every ticket as printed again at that time; a non-empty `contingencia` (the contingency number)
// marks every ticket as a contingency sale's.
[[nodiscard]] QString gerarHtmlVales(const client::Venda& venda, const QString& empresa,
                                     const PrintConfig& printCfg,
                                     const QDateTime& agora = QDateTime::currentDateTime(),
                                     const QDateTime& segundaVia = {}, const QString& contingencia = {});

// The non-fiscal receipt. `ficha`: the consumption slip's label, printed under the sale code when the
// sale was a labelled slip (blanks only count as none). Each PIX payload (one per PIX payment) prints as a QR code after the payments.
// A valid `segundaVia` marks it as printed again at that time; `agora` is then the sale's own time. A
// non-empty `contingencia` marks it as a contingency sale's and names the sale by that number.
[[nodiscard]] QString gerarHtmlCupom(const client::Venda& venda, const QList<client::Pagamento>& pagamentos,
                                     const QString& empresa, const QString& operador, const QString& caixa,
                                     const PrintConfig& printCfg,
                                     const QDateTime& agora = QDateTime::currentDateTime(),
                                     const QStringList& pixPayloads = {}, const QString& ficha = {},
                                     const QDateTime& segundaVia = {}, const QString& contingencia = {});

} // namespace tarvio::printing
