// Login: field texts, validation and the submit steps.
#include "screens/login/LoginViewModel.h"

#include "client/Records.h"
#include "screens/shell/AppContext.h"

namespace tarvio::screens {

using client::json;

namespace {

// Any value that is not a string, null included, gives an empty text, where get<std::string>()
// would throw.
QString jsonText(const json& v)
{
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

} // namespace

LoginViewModel::LoginViewModel(QObject* parent) : QObject(parent) {}

void LoginViewModel::setContext(AppContext* context)
{
    if (context == m_context)
        return;
    m_context = context;
    if (context)
        attach(context->server(), context->session(), context->settings());
    // Emitted after attach(), so whoever reacts to it finds the fields already filled.
    Q_EMIT contextChanged();
}

void LoginViewModel::attach(client::ServerClient& server, client::SessionStore& session,
                            client::SettingsStore& settings)
{
    // Without this a second attach would leave the former session still driving this screen's
    // labels.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_server = &server;
    m_session = &session;
    m_settings = &settings;

    // Initial texts of the screen, from the session as it is when the screen opens.
    setServidor(session.connHost().isEmpty() ? QStringLiteral("localhost") : session.connHost());
    // Zero stands for "not set": the port then falls back to 4567, while the company code below is
    // left blank for the operator to type.
    setPorta(session.connPort() == 0 ? QStringLiteral("4567") : QString::number(session.connPort()));
    setCodemp(session.connCodemp() == 0 ? QString() : QString::number(session.connCodemp()));
    setEmpresa(session.connEmpresa());
    m_lastLogin = settings.value(kLastLoginKey).value_or(QString());
    Q_EMIT lastLoginChanged();
    setUsuario(m_lastLogin);
    // A password typed before is not carried over to another attachment.
    setSenha({});

    // Any change in the session may alter preset(), hostLine() and companyLabel(), which are
    // computed from it at each call.
    connect(m_session, &client::SessionStore::changed, this, [this] {
        Q_EMIT sessionChanged();
        Q_EMIT companyLabelChanged();
    });
    Q_EMIT sessionChanged();
    Q_EMIT companyLabelChanged();
    // setUsuario() emits nothing when the text stays the same, so the hint is announced here as
    // well.
    Q_EMIT hintChanged();
}

// An equal text returns without a signal, which keeps a field bound both ways from setting itself
// again and again.
#define TARVIO_TEXT_SETTER(Name, member, signal)                                                            \
    void LoginViewModel::Name(const QString& v)                                                             \
    {                                                                                                       \
        if (v == member)                                                                                    \
            return;                                                                                         \
        member = v;                                                                                         \
        Q_EMIT signal();                                                                                    \
    }
TARVIO_TEXT_SETTER(setServidor, m_servidor, servidorChanged)
TARVIO_TEXT_SETTER(setPorta, m_porta, portaChanged)
TARVIO_TEXT_SETTER(setCodemp, m_codemp, codempChanged)
TARVIO_TEXT_SETTER(setSenha, m_senha, senhaChanged)
#undef TARVIO_TEXT_SETTER

void LoginViewModel::setEmpresa(const QString& v)
{
    if (v == m_empresa)
        return;
    m_empresa = v;
    Q_EMIT empresaChanged();
    // companyLabel() falls back to this text when the session has no company name, so it may have
    // changed too.
    Q_EMIT companyLabelChanged();
}

void LoginViewModel::setUsuario(const QString& v)
{
    if (v == m_usuario)
        return;
    m_usuario = v;
    Q_EMIT usuarioChanged();
    Q_EMIT hintChanged();
}

// All three values must be set. submit() then takes them from the session and ignores the server,
// port and company code fields.
bool LoginViewModel::preset() const
{
    return m_session && !m_session->connHost().isEmpty() && m_session->connPort() > 0 &&
           m_session->connCodemp() > 0;
}

QString LoginViewModel::companyLabel() const
{
    if (m_session && !m_session->connEmpresa().isEmpty())
        return m_session->connEmpresa();
    return m_empresa;
}

QString LoginViewModel::hostLine() const
{
    if (!m_session)
        return {};
    return m_session->connHost() + QLatin1Char(':') + QString::number(m_session->connPort());
}

// " 4567" gives 4567, "12abc" gives 12 and "-5" gives -5; "abc", a lone "-" and an empty text give
// no number.
std::optional<qint64> LoginViewModel::leadingNumber(const QString& text)
{
    // Leading blanks and one sign are allowed, then the digits up to the first other character.
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    const qsizetype start = i;
    while (i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'))
        ++i;
    if (i == start)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.mid(start, i - start).toLongLong(&ok);
    // Only digits reach the conversion, so it fails only on overflow. As a port, the largest value
    // is then refused by the 65535 limit in submit().
    if (!ok)
        return std::numeric_limits<qint64>::max(); // too many digits: out of every valid range
    // `value` is never negative here, so changing its sign cannot overflow.
    return negative ? -value : value;
}

void LoginViewModel::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void LoginViewModel::setError(const QString& error)
{
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

// Starts the login without waiting for it; submit() reports through the error and busy properties.
// A second press during a login is ignored.
void LoginViewModel::entrar()
{
    if (!m_busy)
        submit();
}

// Checks the fields, connects, logs in and hands the result to the session. The screen may be
// destroyed at either co_await, so `self` is tested after each one before a member is touched.
QCoro::Task<> LoginViewModel::submit()
{
    if (!m_session || !m_server || !m_settings || m_busy)
        co_return;

    // Copied before the first wait, so edits made while the calls run do not change what is sent.
    const QString user = m_usuario.trimmed();
    const QString password = m_senha.trimmed();
    if (user.isEmpty() || password.isEmpty()) {
        setError(kMissingCredentials);
        co_return;
    }

    // Taken once, because the session can change during the waits. It decides where the parameters
    // come from, whether the database names are required and whether the parameters are stored at
    // the end.
    const bool wasPreset = preset();
    QString server;
    std::optional<qint64> port;
    std::optional<qint64> codemp;
    if (wasPreset) {
        server = m_session->connHost().trimmed();
        port = m_session->connPort();
        codemp = m_session->connCodemp();
    } else {
        server = m_servidor.trimmed();
        port = leadingNumber(m_porta);
        codemp = leadingNumber(m_codemp);
    }
    // A port outside 1-65535 or a company code below 1 can never connect: said here, in the
    // operator's words, rather than as the host's argument error.
    if (server.isEmpty() || !port || *port <= 0 || *port > 65535 || !codemp || *codemp <= 0) {
        setError(kInvalidParams);
        co_return;
    }

    // From here on each path that leaves this screen in use must clear busy again, or entrar()
    // would ignore further presses.
    setBusy(true);
    setError({});

    QPointer<LoginViewModel> self(this);
    // These references keep the whole attempt on the services it began with, even if attach()
    // replaces the members meanwhile.
    client::ServerClient& serverClient = *m_server;
    client::SessionStore& session = *m_session;
    client::SettingsStore& settings = *m_settings;
    QString failure;
    bool failed = false;
    try {
        const int portNumber = int(*port);
        auto connectTask = serverClient.connect(server, portNumber);
        co_await std::move(connectTask);
        if (!self)
            co_return;

        // A preset connection with neither database name stops here. Typed parameters go on
        // without them, and if just one of the two is present both are sent empty.
        const QString dbuser = session.connDBUser();
        const QString dbname = session.connDBName();
        if (wasPreset && dbuser.isEmpty() && dbname.isEmpty()) {
            serverClient.disconnect();
            setBusy(false);
            setError(kIncompleteToken);
            co_return;
        }
        // The arguments are named locals: GCC 12 destroys temporaries made inside a co_await
        // expression (such as the branches of ?:) twice.
        const bool sendDb = !dbuser.isEmpty() && !dbname.isEmpty();
        const QString sentDbUser = sendDb ? dbuser : QString();
        const QString sentDbName = sendDb ? dbname : QString();
        const qint64 empresaCod = *codemp;
        auto loginTask = serverClient.login(user, password, empresaCod, sentDbUser, sentDbName);
        const client::CommandResponse reply = co_await std::move(loginTask);
        if (!self)
            co_return;

        // A refusal arrives as a reply, not as an exception. Busy is cleared last, so a retry
        // started by that signal finds the old connection already dropped.
        if (!reply.ok()) {
            const QString message = reply.message && !reply.message->isEmpty() ? *reply.message : kLoginRefused;
            setError(message);
            serverClient.disconnect();
            setBusy(false);
            co_return;
        }

        // value() works only on an object, so a reply with other data is read as an empty one and
        // the fallbacks below apply.
        const json data = reply.data.is_object() ? reply.data : json::object();
        const QString token = jsonText(data.value("token", json()));
        const json usuario = data.value("usuario", json());
        QString nome = usuario.is_object() ? jsonText(usuario.value("nome", json())) : QString();
        if (nome.isEmpty())
            nome = user;
        // Stays 0 when the code is missing or not a number; the test also ensures that the key
        // exists before usuario["cod"] reads it.
        qint64 cod = 0;
        if (usuario.is_object() && usuario.value("cod", json()).is_number())
            cod = client::wire::toInt(usuario["cod"], 0);
        const json empresaObj = data.value("empresa", json());
        const QString empresaServidor = empresaObj.is_object() ? jsonText(empresaObj.value("nome", json())) : QString();
        // The typed name comes first, then the server's, then the session's, and the host as a
        // last resort: with no name anywhere, a login on "localhost" is shown as "localhost".
        QString companyName = m_empresa;
        if (companyName.isEmpty())
            companyName = empresaServidor;
        if (companyName.isEmpty())
            companyName = session.connEmpresa();
        if (companyName.isEmpty())
            companyName = server;

        serverClient.setToken(token);
        // A preset connection is left as it was; only typed parameters that have just worked are
        // stored.
        if (!wasPreset)
            session.setConnectionParams(server, int(*port), *codemp, companyName);
        // The user as typed, without outer blanks, and not the display name from the reply: it
        // fills the user field the next time.
        settings.setValue(kLastLoginKey, user);
        m_lastLogin = user;
        Q_EMIT lastLoginChanged();
        Q_EMIT hintChanged();
        // Comes last, after the token and the parameters are in place, because the session's
        // change can lead to this screen being taken down.
        session.setAuth(token, companyName, nome, cod);
        // Busy stays set: the shell replaces this screen.
        co_return;
    } catch (const client::HostError& e) {
        // The handlers only note the text: the screen may be gone when a call throws, so its
        // members wait for the `self` test below.
        failed = true;
        failure = e.text();
    } catch (const std::exception& e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    }
    if (!self || !failed)
        co_return;
    // An exception without a text still gives the operator a message.
    setError(failure.isEmpty() ? kConnectFailed : failure);
    setBusy(false);
}

} // namespace tarvio::screens

#include "moc_LoginViewModel.cpp"
