// The completion dialog's view-model as QML creates it: wired to the terminal's services.
//
// QML: SaleCompletionModel { context: AppContext; finalizer: <the sale screen's SaleFinalizer> }
#pragma once

#include "screens/completion/SaleCompletionViewModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tarvio::printing {
class IHtmlPrinter;
}

Q_MOC_INCLUDE("screens/shell/AppContext.h")

namespace tarvio::screens {

class AppContext;

class SaleCompletionModel : public SaleCompletionViewModel {
    Q_OBJECT
    QML_ELEMENT
    // The terminal's services: the session, configuration, settings and host the dialog uses.
    Q_PROPERTY(tarvio::screens::AppContext* context READ context WRITE setContext NOTIFY contextChanged)

public:
    explicit SaleCompletionModel(QObject* parent = nullptr);
    ~SaleCompletionModel() override;

    [[nodiscard]] AppContext* context() const;
    void setContext(AppContext* context);

Q_SIGNALS:
    void contextChanged();

private:
    QPointer<AppContext> m_context;
    std::unique_ptr<printing::ISettingsText> m_settings;
    std::unique_ptr<printing::IHtmlPrinter> m_html;
    std::unique_ptr<ImpressaoVenda> m_impressao;
};

} // namespace tarvio::screens
