// The completion dialog's view-model as QML creates it: wired to the terminal's services.
#pragma once

#include "screens/completion/SaleCompletionViewModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace tarvio::printing {
class IHtmlPrinter;
}

namespace tarvio::screens {

class SaleCompletionModel : public SaleCompletionViewModel {
    Q_OBJECT
    QML_ELEMENT
    // The AppContext whose session, configuration, settings and host the dialog uses.
    Q_PROPERTY(QObject* contexto READ contexto WRITE setContexto NOTIFY contextoChanged)

public:
    explicit SaleCompletionModel(QObject* parent = nullptr);
    ~SaleCompletionModel() override;

    [[nodiscard]] QObject* contexto() const { return m_contexto; }
    void setContexto(QObject* contexto);

Q_SIGNALS:
    void contextoChanged();

private:
    QPointer<QObject> m_contexto;
    std::unique_ptr<printing::ISettingsText> m_settings;
    std::unique_ptr<printing::IHtmlPrinter> m_html;
    std::unique_ptr<ImpressaoVenda> m_impressao;
};

} // namespace tarvio::screens
