// Prints the vouchers of a finished sale: one raw ESC/POS job per voucher through the host's print_raw,
// or one HTML document through the print dialog; lists the printers for the settings.
#pragma once

#include "client/HostBridge.h"
#include "client/Records.h"
#include "printing/EscPosBuilder.h"
#include "printing/HtmlPrinter.h"
#include "printing/PrintConfig.h"

#include <QDateTime>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <vector>

namespace tarvio::printing {

struct ListaImpressoras {
    QStringList lista;
    QString erro; // the host's text when listing failed
};

class VoucherPrinter {
public:
    using Clock = std::function<QDateTime()>;

    // `host` and `html` must outlive every run started here. `clock` gives the printed date and time
    // (the current local time when empty).
    VoucherPrinter(client::IHostBridge& host, IHtmlPrinter& html, ThermalConfig cfg, PrintConfig printCfg,
                   Clock clock = {});
    // Without print settings: read from the store.
    VoucherPrinter(client::IHostBridge& host, IHtmlPrinter& html, ThermalConfig cfg, const ISettingsText& store,
                   Clock clock = {});

    // The printer names as the host lists them; a failure gives an empty list and its text. Never fails.
    static QCoro::Task<ListaImpressoras> listarImpressoras(client::IHostBridge& host);

    // Browser mode: completes once the document is handed over. ESC/POS mode: completes after the host
    // accepted the last job; throws client::HostError with the failure's text.
    QCoro::Task<> imprimirVales(client::Venda venda, QString empresa);
    void _imprimirBrowser(const client::Venda& venda, const QString& empresa);
    QCoro::Task<> _imprimirEscPos(client::Venda venda, QString empresa);
    [[nodiscard]] QString _gerarHtmlValesComPageBreak(const client::Venda& venda, const QString& empresa) const;

    // Word wrap at `largura` characters; a word longer than a line keeps only its first `largura`.
    [[nodiscard]] static QStringList _quebrarTexto(const QString& texto, int largura);

    // The ESC/POS bytes of every voucher of the sale, in printing order (what _imprimirEscPos sends).
    [[nodiscard]] static std::vector<EscPosBuilder::Bytes> valesEscPos(const client::Venda& venda,
                                                                       const QString& empresa,
                                                                       const ThermalConfig& cfg,
                                                                       const PrintConfig& printCfg,
                                                                       const QDateTime& agora,
                                                                       const QDateTime& segundaVia = {},
                                                                       const QString& contingencia = {});
    // One voucher: item at position `pos` (from 1), unit `u` of `c`. A non-empty `marca` (textoSegundaVia)
    // prints under the title.
    [[nodiscard]] static EscPosBuilder::Bytes valeEscPos(const client::Venda& venda, qint64 pos, qint64 u, qint64 c,
                                                         const QString& empresa, const ThermalConfig& cfg,
                                                         const PrintConfig& printCfg, const QString& dataHora,
                                                         const QString& marca = {});
    // Second copies: every voucher printed from now on is marked as printed again at that time, and
    // carries `dataVenda` (the sale's own time) instead of the clock's.
    void setSegundaVia(QDateTime reimpressao, QDateTime dataVenda)
    {
        m_segundaVia = std::move(reimpressao);
        m_dataVenda = std::move(dataVenda);
    }

    // One raw job through the host's print_raw; throws client::HostError with the host's text, or with
    // "Nome da impressora não configurado." when `printerName` is empty (nothing is sent then).
    static QCoro::Task<> enviarRaw(client::IHostBridge& host, QString printerName, EscPosBuilder::Bytes bytes);
    // The drawer kick as its own job, when the settings ask for it (ESC/POS mode and the drawer on);
    // false when they do not and nothing was sent. Throws as enviarRaw.
    static QCoro::Task<bool> abrirGaveta(client::IHostBridge& host, ThermalConfig cfg);

    // A contingency sale's vouchers: every voucher printed from now on carries its number.
    void setContingencia(QString numero) { m_contingencia = std::move(numero); }

    [[nodiscard]] const ThermalConfig& cfg() const { return m_cfg; }
    [[nodiscard]] const PrintConfig& printCfg() const { return m_printCfg; }

private:
    [[nodiscard]] QDateTime agora() const;

    client::IHostBridge& m_host;
    IHtmlPrinter& m_html;
    ThermalConfig m_cfg;
    PrintConfig m_printCfg;
    Clock m_clock;
    QDateTime m_segundaVia;
    QDateTime m_dataVenda;
    QString m_contingencia;
};

} // namespace tarvio::printing
