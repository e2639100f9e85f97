// The completion dialog's view-model as QML creates it: wired to the terminal's services.
#include "screens/completion/SaleCompletionModel.h"

#include "printing/HtmlPrinter.h"
#include "printing/VoucherPrinter.h"
#include "screens/common/SettingsText.h"
#include "screens/shell/AppContext.h"

namespace tarvio::screens {

namespace {

// Vouchers through the voucher printer (raw jobs or the print dialog), the receipt through the dialog.
class ImpressaoPadrao final : public ImpressaoVenda {
public:
    // Keeps references only: both the host and the HTML printer must outlive this object and the
    // jobs it has started.
    ImpressaoPadrao(client::IHostBridge& host, printing::IHtmlPrinter& html)
        : m_host(host)
        , m_html(html)
    {
    }

    QCoro::Task<> imprimirVales(printing::ThermalConfig thermal, printing::PrintConfig print, client::Venda venda,
                                QString empresa, QString contingencia) override
    {
        // The printer lives in the coroutine's frame and so lasts until the awaited job ends. The
        // parameters are taken by value for the same reason: the caller's own objects may change
        // or go during the wait.
        printing::VoucherPrinter printer(m_host, m_html, std::move(thermal), std::move(print));
        printer.setContingencia(std::move(contingencia));
        co_await printer.imprimirVales(std::move(venda), std::move(empresa));
    }

    void imprimirHtml(const QString& html) override { m_html.imprimirHtml(html); }

    QCoro::Task<> imprimirRaw(QString printerName, std::vector<std::uint8_t> bytes) override
    {
        co_await printing::VoucherPrinter::enviarRaw(m_host, std::move(printerName), std::move(bytes));
    }

private:
    client::IHostBridge& m_host;
    printing::IHtmlPrinter& m_html;
};

} // namespace

SaleCompletionModel::SaleCompletionModel(QObject* parent)
    : SaleCompletionViewModel(parent)
{
}

SaleCompletionModel::~SaleCompletionModel() = default;

AppContext* SaleCompletionModel::context() const
{
    return m_context;
}

// Builds the adapters over the terminal's services and hands them to the base class, which keeps
// plain pointers; this class owns them.
void SaleCompletionModel::setContext(AppContext* app)
{
    if (m_context == app)
        return;
    m_context = app;
    if (app) {
        auto settings = std::make_unique<SettingsText>(app->settings());
        auto html = std::make_unique<printing::DialogHtmlPrinter>();
        auto impressao = std::make_unique<ImpressaoPadrao>(app->bridge(), *html);
        setRegistroVendas(app->vendasFinalizadas());
        // This call reads the settings and emits signals at once, so the new adapters must already
        // exist. Moving them into the members afterwards keeps their addresses, and adapters from
        // an earlier context are destroyed only when the base no longer points at them.
        setDependencias(&app->session(), &app->config(), settings.get(), impressao.get());
        // Set once, when the sale screen creates the dialog.
        m_settings = std::move(settings);
        m_html = std::move(html);
        m_impressao = std::move(impressao);
    } else {
        setRegistroVendas(nullptr);
        // Only the base's pointers are cleared; the adapters stay in their members.
        setDependencias(nullptr, nullptr, nullptr, nullptr);
    }
    emit contextChanged();
}

} // namespace tarvio::screens

#include "moc_SaleCompletionModel.cpp"
