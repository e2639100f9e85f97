// Cash register selection: list, order, choice.
#include "screens/registers/CashRegisterViewModel.h"

#include "screens/login/LoginViewModel.h"
#include "screens/shell/AppContext.h"

namespace tarvio::screens {

// Loads the company's cash registers, puts the last used one first and makes the chosen one the
// session's. setContext hands the services to attach, which reads the remembered code; load needs
// both, so the context must be set before it runs. escolher looks only in the list that load has
// filled, then writes the session and the settings entry that a later attach reads back.
CashRegisterViewModel::CashRegisterViewModel(QObject* parent) : QObject(parent) {}

void CashRegisterViewModel::setContext(AppContext* context)
{
    if (context == m_context)
        return;
    m_context = context;
    if (context)
        attach(context->server(), context->session(), context->settings());
    Q_EMIT contextChanged();
}

void CashRegisterViewModel::attach(client::ServerClient& server, client::SessionStore& session,
                                   client::SettingsStore& settings)
{
    // Without this, a change in the earlier session would still raise sessionChanged here.
    if (m_session)
        disconnect(m_session, nullptr, this, nullptr);
    m_server = &server;
    m_session = &session;
    m_settings = &settings;
    // Stored as plain decimal text; a missing or unreadable value counts as 0 (no register marked).
    const auto stored = LoginViewModel::leadingNumber(settings.value(kLastCodKey).value_or(QString()));
    m_lastCod = stored.value_or(0);
    connect(m_session, &client::SessionStore::changed, this, &CashRegisterViewModel::sessionChanged);
    // empresa and usuario now read another session, so their bindings must refresh even though
    // that session itself has not changed.
    Q_EMIT sessionChanged();
}

QString CashRegisterViewModel::empresa() const
{
    if (!m_session)
        return {};
    return m_session->empresa().isEmpty() ? m_session->connEmpresa() : m_session->empresa();
}

QString CashRegisterViewModel::usuario() const { return m_session ? m_session->usuario() : QString(); }

QList<client::Caixa> CashRegisterViewModel::ordered(QList<client::Caixa> caixas, qint64 lastCod)
{
    // 0 stands for no remembered register, so the server's order stays as it is.
    if (lastCod == 0)
        return caixas;
    // Stable, so the others keep their order: codes 3, 7, 5 with lastCod 7 become 7, 3, 5.
    std::stable_partition(caixas.begin(), caixas.end(), [lastCod](const client::Caixa& c) { return c.cod == lastCod; });
    return caixas;
}

QVariantList CashRegisterViewModel::caixasVariant() const
{
    QVariantList list;
    for (const client::Caixa& c : m_caixas) {
        QVariantMap m;
        m.insert(QStringLiteral("cod"), c.cod);
        m.insert(QStringLiteral("nome"), c.nome);
        m.insert(QStringLiteral("aberto"), c.aberto());
        m.insert(QStringLiteral("ultimo"), m_lastCod != 0 && c.cod == m_lastCod);
        list.append(m);
    }
    return list;
}

void CashRegisterViewModel::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void CashRegisterViewModel::setError(const QString& error)
{
    if (error == m_error)
        return;
    m_error = error;
    Q_EMIT errorChanged();
}

void CashRegisterViewModel::setChoosing(qint64 cod)
{
    if (cod == m_choosing)
        return;
    m_choosing = cod;
    Q_EMIT choosingChanged();
}

void CashRegisterViewModel::carregar() { load(); }

QCoro::Task<> CashRegisterViewModel::load()
{
    if (!m_server)
        co_return;
    setLoading(true);
    setError({});
    // The view model can be destroyed during the wait, and no member may be touched after that.
    QPointer<CashRegisterViewModel> self(this);
    QString failure;
    bool failed = false;
    try {
        auto listTask = m_server->listarCaixas();
        const client::CommandResponse reply = co_await std::move(listTask);
        if (!self)
            co_return;
        if (reply.ok()) {
            m_caixas = ordered(client::listFrom<client::Caixa>(reply.data, "items"), m_lastCod);
            Q_EMIT caixasChanged();
            if (m_caixas.isEmpty())
                setError(kNoRegisters);
        } else {
            setError(reply.messageOr(kLoadFailed));
        }
    } catch (const client::HostError& e) {
        // The catch blocks write only locals, since the exception may arrive after the view model
        // is gone; the text is shown once the check below has passed.
        failed = true;
        failure = e.text();
    } catch (const std::exception& e) {
        failed = true;
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (failed)
        setError(failure.isEmpty() ? kLoadFailed : failure);
    setLoading(false);
}

bool CashRegisterViewModel::escolher(qint64 cod)
{
    // -1 means no choice is under way. A handler of the signals raised below that calls escolher
    // again is refused here.
    if (!m_session || m_choosing >= 0)
        return false;
    const auto it = std::find_if(m_caixas.cbegin(), m_caixas.cend(), [cod](const client::Caixa& c) { return c.cod == cod; });
    if (it == m_caixas.cend())
        return false;
    // A copy, so it stays valid if a handler of those signals replaces m_caixas.
    const client::Caixa caixa = *it;
    setChoosing(caixa.cod);
    m_session->setCaixa(client::CaixaSelecionado::fromCaixa(caixa));
    if (m_settings) {
        m_settings->setValue(kLastCodKey, QString::number(caixa.cod));
        m_settings->setValue(kLastNomeKey, caixa.nome);
    }
    setChoosing(-1);
    return true;
}

} // namespace tarvio::screens

#include "moc_CashRegisterViewModel.cpp"
