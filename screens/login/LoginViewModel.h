// The login screen's rules: preset or manual connection fields, the submit steps and their messages,
// the remembered user name ("pdv_last_login").
//
// QML: LoginViewModel { context: AppContext }  then bind the fields and call submit().
#pragma once

#include "client/ServerClient.h"
#include "client/SessionStore.h"
#include "client/SettingsStore.h"
#include "screens/shell/AppContext.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarvio::screens {

class LoginViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tarvio::screens::AppContext* context READ context WRITE setContext NOTIFY contextChanged)
    Q_PROPERTY(QString servidor READ servidor WRITE setServidor NOTIFY servidorChanged)
    Q_PROPERTY(QString porta READ porta WRITE setPorta NOTIFY portaChanged)
    Q_PROPERTY(QString codemp READ codemp WRITE setCodemp NOTIFY codempChanged)
    Q_PROPERTY(QString empresa READ empresa WRITE setEmpresa NOTIFY empresaChanged)
    Q_PROPERTY(QString usuario READ usuario WRITE setUsuario NOTIFY usuarioChanged)
    Q_PROPERTY(QString senha READ senha WRITE setSenha NOTIFY senhaChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool preset READ preset NOTIFY sessionChanged)
    Q_PROPERTY(QString lastLogin READ lastLogin NOTIFY lastLoginChanged)
    Q_PROPERTY(bool showLastLoginHint READ showLastLoginHint NOTIFY hintChanged)
    Q_PROPERTY(QString companyLabel READ companyLabel NOTIFY companyLabelChanged)
    Q_PROPERTY(QString hostLine READ hostLine NOTIFY sessionChanged)

public:
    static inline const QString kLastLoginKey = QStringLiteral("pdv_last_login");
    static inline const QString kMissingCredentials = QStringLiteral("Informe usuário e senha");
    static inline const QString kInvalidParams = QStringLiteral("Parâmetros de conexão inválidos");
    static inline const QString kIncompleteToken =
        QStringLiteral("Token de conexão incompleto. Feche o PDV e reabra a partir do MoviraDesk.");
    static inline const QString kLoginRefused = QStringLiteral("Usuário ou senha inválidos");
    static inline const QString kConnectFailed = QStringLiteral("Erro ao conectar ao servidor");

    explicit LoginViewModel(QObject* parent = nullptr);

    [[nodiscard]] AppContext* context() const { return m_context; }
    // Reads the initial field texts from the session and the remembered user name.
    void setContext(AppContext* context);

    [[nodiscard]] QString servidor() const { return m_servidor; }
    [[nodiscard]] QString porta() const { return m_porta; }
    [[nodiscard]] QString codemp() const { return m_codemp; }
    [[nodiscard]] QString empresa() const { return m_empresa; }
    [[nodiscard]] QString usuario() const { return m_usuario; }
    [[nodiscard]] QString senha() const { return m_senha; }
    void setServidor(const QString& v);
    void setPorta(const QString& v);
    void setCodemp(const QString& v);
    void setEmpresa(const QString& v);
    void setUsuario(const QString& v);
    void setSenha(const QString& v);

    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] QString error() const { return m_error; }
    // The connection is known (token file or stored configuration): only user and password are asked.
    [[nodiscard]] bool preset() const;
    [[nodiscard]] QString lastLogin() const { return m_lastLogin; }
    [[nodiscard]] bool showLastLoginHint() const { return !m_usuario.isEmpty() && m_usuario == m_lastLogin; }
    // The company shown in the pill: the session's company name, else the typed one.
    [[nodiscard]] QString companyLabel() const;
    // "host:port" under the card when preset.
    [[nodiscard]] QString hostLine() const;

    // The whole number at the start of a text ("4567x" gives 4567), as the port and company code are
    // read; none when the text does not start with digits.
    [[nodiscard]] static std::optional<qint64> leadingNumber(const QString& text);

    // Runs the submit steps; completes when the login succeeded or an error text is shown.
    QCoro::Task<> submit();
    Q_INVOKABLE void entrar(); // submit() from QML, not awaited; ignored while busy

Q_SIGNALS:
    void contextChanged();
    void servidorChanged();
    void portaChanged();
    void codempChanged();
    void empresaChanged();
    void usuarioChanged();
    void senhaChanged();
    void busyChanged();
    void errorChanged();
    void sessionChanged();
    void lastLoginChanged();
    void hintChanged();
    void companyLabelChanged();

private:
    void attach(client::ServerClient& server, client::SessionStore& session, client::SettingsStore& settings);
    void setBusy(bool busy);
    void setError(const QString& error);

    QPointer<AppContext> m_context;
    client::ServerClient* m_server = nullptr;
    client::SessionStore* m_session = nullptr;
    client::SettingsStore* m_settings = nullptr;

    QString m_servidor;
    QString m_porta;
    QString m_codemp;
    QString m_empresa;
    QString m_usuario;
    QString m_senha;
    QString m_lastLogin;
    bool m_busy = false;
    QString m_error;
};

} // namespace tarvio::screens
