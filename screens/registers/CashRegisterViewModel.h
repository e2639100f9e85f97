// The cash register selection: loading the company's registers, the last used one first, choosing.
//
// QML: CashRegisterViewModel { id: vm; context: AppContext }  Component.onCompleted: vm.carregar()
//   caixas: list of { cod, nome, aberto, ultimo } in display order; loading, error, choosing (cod or -1)
//   escolher(cod)
#pragma once

#include "client/Records.h"
#include "client/ServerClient.h"
#include "client/SessionStore.h"
#include "client/SettingsStore.h"
#include "screens/shell/AppContext.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tarvio::screens {

class CashRegisterViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tarvio::screens::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(QVariantList caixas READ caixasVariant NOTIFY caixasChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(qint64 choosing READ choosing NOTIFY choosingChanged)
    Q_PROPERTY(qint64 lastCod READ lastCod CONSTANT)
    Q_PROPERTY(QString empresa READ empresa NOTIFY sessionChanged)
    Q_PROPERTY(QString usuario READ usuario NOTIFY sessionChanged)

public:
    static inline const QString kLastCodKey = QStringLiteral("pdv_last_caixa_cod");
    static inline const QString kLastNomeKey = QStringLiteral("pdv_last_caixa_nome");
    static inline const QString kNoRegisters = QStringLiteral("Nenhum caixa cadastrado para esta empresa.");
    static inline const QString kLoadFailed = QStringLiteral("Erro ao carregar caixas");

    explicit CashRegisterViewModel(QObject* parent = nullptr);

    [[nodiscard]] AppContext* context() const { return m_context; }
    // Reads the last used register from the settings.
    void setContext(AppContext* context);

    [[nodiscard]] const QList<client::Caixa>& caixas() const { return m_caixas; }
    [[nodiscard]] QVariantList caixasVariant() const;
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] qint64 choosing() const { return m_choosing; }
    [[nodiscard]] qint64 lastCod() const { return m_lastCod; }
    [[nodiscard]] QString empresa() const;
    [[nodiscard]] QString usuario() const;

    // The display order: the register with the last used code first, the others in the server's order.
    [[nodiscard]] static QList<client::Caixa> ordered(QList<client::Caixa> caixas, qint64 lastCod);

    // Loads the list once (the screen calls it when created).
    QCoro::Task<> load();
    Q_INVOKABLE void carregar(); // load() from QML, not awaited

    // Makes the register with this code the session's; false when no such register is listed or a
    // choice is already under way.
    Q_INVOKABLE bool escolher(qint64 cod);

Q_SIGNALS:
    void contextChanged();
    void caixasChanged();
    void loadingChanged();
    void errorChanged();
    void choosingChanged();
    void sessionChanged();

private:
    void attach(client::ServerClient& server, client::SessionStore& session, client::SettingsStore& settings);
    void setLoading(bool loading);
    void setError(const QString& error);
    void setChoosing(qint64 cod);

    QPointer<AppContext> m_context;
    client::ServerClient* m_server = nullptr;
    client::SessionStore* m_session = nullptr;
    client::SettingsStore* m_settings = nullptr;
    QList<client::Caixa> m_caixas;
    bool m_loading = true;
    QString m_error;
    qint64 m_choosing = -1;
    qint64 m_lastCod = 0;
};

} // namespace tarvio::screens
