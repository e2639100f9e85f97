// "Reimprimir último cupom": the last sale this terminal finished, read from its own record (so a restart
// loses nothing), printed again marked "2ª VIA" with the time of the reprint: its receipt, or on a second
// choice its vouchers.
//
// QML: SegundaViaViewModel { context: AppContext }  then abrir(), imprimirCupom(), imprimirVales(), fechar()
#pragma once

#include "client/FinishedSales.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace tarvio::client {
class IHostBridge;
class SessionStore;
}
namespace tarvio::printing {
class IHtmlPrinter;
class ISettingsText;
}

Q_MOC_INCLUDE("screens/shell/AppContext.h")

namespace tarvio::screens {

class AppContext;

class SegundaViaViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tarvio::screens::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    // The choice card is open.
    Q_PROPERTY(bool aberto READ aberto NOTIFY estadoChanged)
    // A finished sale is in the record.
    Q_PROPERTY(bool disponivel READ disponivel NOTIFY estadoChanged)
    // "Venda #000042 · R$ 22,50 · 05/03/2025, 14:07:09", or why there is nothing to print.
    Q_PROPERTY(QString descricao READ descricao NOTIFY estadoChanged)
    Q_PROPERTY(int quantidadeVales READ quantidadeVales NOTIFY estadoChanged)
    Q_PROPERTY(bool imprimindo READ imprimindo NOTIFY estadoChanged)
    // The last failure, starting with a Portuguese sentence; cleared by the next print.
    Q_PROPERTY(QString erro READ erro NOTIFY estadoChanged)
    // What was last handed to the printer ("2ª via do cupom enviada.").
    Q_PROPERTY(QString aviso READ aviso NOTIFY estadoChanged)

public:
    explicit SegundaViaViewModel(QObject* parent = nullptr);
    ~SegundaViaViewModel() override;

    [[nodiscard]] AppContext* context() const;
    // Takes the record, the session's register, the host and the settings from the context, and the
    // system print dialog for pages.
    void setContext(AppContext* context);
    // Tests: the record, the printers and the clock of their own (null: unchanged).
    void setDependencias(client::FinishedSales* vendas, client::IHostBridge* host, printing::ISettingsText* settings,
                         printing::IHtmlPrinter* html, client::SessionStore* session = nullptr);
    void setRelogio(std::function<QDateTime()> relogio) { m_relogio = std::move(relogio); }

    [[nodiscard]] bool aberto() const { return m_aberto; }
    [[nodiscard]] bool disponivel() const { return m_venda.has_value() && m_venda->venda.has_value(); }
    [[nodiscard]] QString descricao() const;
    [[nodiscard]] int quantidadeVales() const;
    [[nodiscard]] bool imprimindo() const { return m_imprimindo; }
    [[nodiscard]] QString erro() const { return m_erro; }
    [[nodiscard]] QString aviso() const { return m_aviso; }

    // Opens the card over the last sale in the record (read afresh).
    Q_INVOKABLE void abrir();
    Q_INVOKABLE void fechar();
    Q_INVOKABLE void imprimirCupom();
    Q_INVOKABLE void imprimirVales();
    QCoro::Task<> imprimirCupomTask();
    QCoro::Task<> imprimirValesTask();

Q_SIGNALS:
    void contextChanged();
    void estadoChanged();

private:
    void ler();
    [[nodiscard]] QDateTime agora() const;
    void terminar(const QString& falha, const QString& aviso);

    QPointer<AppContext> m_context;
    client::FinishedSales* m_vendas = nullptr;
    client::IHostBridge* m_host = nullptr;
    printing::ISettingsText* m_settings = nullptr;
    printing::IHtmlPrinter* m_html = nullptr;
    QPointer<client::SessionStore> m_session;
    std::unique_ptr<printing::ISettingsText> m_settingsProprio;
    std::unique_ptr<printing::IHtmlPrinter> m_htmlProprio;
    std::function<QDateTime()> m_relogio;

    bool m_aberto = false;
    bool m_imprimindo = false;
    QString m_erro;
    QString m_aviso;
    QString m_erroLeitura;
    std::optional<client::VendaRegistrada> m_venda;
};

} // namespace tarvio::screens
