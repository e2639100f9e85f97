// The loaders of the sale screens.
#include "client/DataLoaders.h"

#include "client/Notifications.h"
#include "client/ServerClient.h"
#include "client/SessionStore.h"

#include <QPointer>

#include <optional>

namespace tarvio::client {

namespace {

// The failure's own text, or `fallback` when it carries none.
QString textOr(const std::exception& e, const QString& fallback)
{
    // A HostError already holds its text as a QString, so that is used directly; other exceptions
    // offer only what(), read here as UTF-8. An empty text of either kind gives way to the
    // fallback, so the operator never sees a blank message.
    if (auto* host = dynamic_cast<const HostError*>(&e))
        return host->text().isEmpty() ? fallback : host->text();
    const QString what = QString::fromUtf8(e.what());
    return what.isEmpty() ? fallback : what;
}

} // namespace

DataLoaders::DataLoaders(ServerClient& client, SessionStore& session, Notifications& notifications, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_session(session)
    , m_notifications(notifications)
{
}

QCoro::Task<> DataLoaders::carregarGrupos()
{
    const QString fallback = QStringLiteral("Erro ao carregar grupos");
    // Taken before the wait, because afterwards `this` may already be destroyed. The QPointer
    // lives in the coroutine frame and turns null with the object, so it can still be tested when
    // no member may be touched.
    QPointer<DataLoaders> self(this);
    std::optional<CommandResponse> r;
    QString failure;
    try {
        r = co_await m_client.listarGrupos();
    } catch (const std::exception& e) {
        failure = textOr(e, fallback);
    }
    // A terminal that is closing fails the commands still waiting after the loaders (and the session and
    // notifications they fill) are gone: nothing is left to fill.
    if (!self)
        co_return;
    // An empty `r` means the command threw, and `failure` says why. A reply that is ok but has no
    // data counts as a failure too, so the groups already in the session stay as they were.
    if (!r)
        m_notifications.error(failure);
    else if (r->ok() && r->hasData())
        m_session.setGrupos(takeListFrom<Grupo>(r->data, "grupos"));
    else
        m_notifications.error(r->messageOr(fallback));
}

QCoro::Task<> DataLoaders::carregarProdutos(std::optional<qint64> grupo)
{
    const QString fallback = QStringLiteral("Erro ao carregar produtos");
    QPointer<DataLoaders> self(this);
    // The old list is cleared and the second argument raised before the wait. Both outcomes below
    // pass false again, so a failed load does not leave it raised.
    m_session.setProdutos({}, true);
    std::optional<CommandResponse> r;
    try {
        r = co_await m_client.produtosPorGrupo(grupo.value_or(0));
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    if (r && r->ok() && r->hasData()) {
        m_session.setProdutos(takeListFrom<Produto>(r->data, "produtos"), false);
    } else {
        m_session.setProdutos({}, false);
        // When the command threw, only the fixed text is shown, since the exception's own text was
        // not kept; a reply that arrived gets to speak with its own message.
        m_notifications.error(r ? r->messageOr(fallback) : fallback);
    }
}

QCoro::Task<QList<Produto>> DataLoaders::buscarProdutos(QString texto)
{
    // No QPointer is needed here: after the wait only `r`, `fallback` and the parameter are used,
    // and all of them live in the coroutine frame. `texto` is taken by value for that reason; a
    // reference could dangle once the caller moves on.
    const QString fallback = QStringLiteral("Erro ao buscar produtos");
    CommandResponse r;
    try {
        r = co_await m_client.buscarProdutos2(texto, 50);
    } catch (const std::exception& e) {
        throw HostError(textOr(e, fallback));
    }
    if (!r.ok())
        throw HostError(r.messageOr(fallback));
    co_return takeListFrom<Produto>(r.data, "produtos");
}

QCoro::Task<> DataLoaders::carregarPagamentos()
{
    QPointer<DataLoaders> self(this);
    // Both requests are in flight together.
    auto formasTask = m_client.listarFormasPgto();
    // QCoro tasks start running when called, not when awaited, so this request is made before the
    // first answer is waited for. Calling it after the first co_await would make the two waits add
    // up.
    auto prazosTask = m_client.listarPrazosPgto();
    std::optional<CommandResponse> formas;
    std::optional<CommandResponse> prazos;
    try {
        formas = co_await formasTask;
    } catch (const std::exception&) {
    }
    // Each wait has its own try, so a failure of the first does not skip the second, and both have
    // ended before the results are judged.
    try {
        prazos = co_await prazosTask;
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    // If either command threw, neither list is replaced and one notification covers both.
    if (!formas || !prazos) {
        m_notifications.error(QStringLiteral("Erro ao carregar formas de pagamento"));
        co_return;
    }
    // The two replies are judged separately: one that is refused or has no data leaves its list
    // unchanged while the other is still stored.
    if (formas->ok() && formas->hasData())
        m_session.setFormasPgto(listFrom<FormaPgto>(formas->data, "formas"));
    if (prazos->ok() && prazos->hasData())
        m_session.setPrazosPgto(listFrom<PrazoPgto>(prazos->data, "prazos"));
}

QCoro::Task<> DataLoaders::carregarParametros()
{
    // The logged-in user becomes the seller before the wait, so this holds even when the
    // parameters cannot be loaded. A code of 0 or less sets no seller.
    const qint64 usuarioCod = m_session.usuarioCod();
    if (usuarioCod > 0 && !m_session.codVendaAtual())
        m_session.setVendedor(usuarioCod, m_session.usuario());
    QPointer<DataLoaders> self(this);
    std::optional<CommandResponse> reply;
    QString failure;
    try {
        reply = co_await m_client.carregarParametros();
    } catch (const std::exception& e) {
        failure = textOr(e, QStringLiteral("desconhecido"));
    }
    if (!self)
        co_return;
    if (!reply) {
        m_notifications.error(QStringLiteral("Erro ao carregar parâmetros: ") + failure);
        co_return;
    }
    CommandResponse& r = *reply;
    // Exceptions raised while the reply is taken apart are caught as well, so they end as a
    // notification instead of leaving through the task.
    try {
        if (!r.ok()) {
            m_notifications.error(QStringLiteral("Parâmetros PDV: ") + r.messageOr(QStringLiteral("Erro desconhecido")));
            co_return;
        }
        json params = json::object();
        // Two shapes are accepted: {"parametros": {"a": 1}} gives {"a": 1}, and a plain {"a": 1}
        // is taken whole. A null "parametros" also selects the whole object. The chosen part is
        // moved out, so `r.data` must not be read afterwards.
        if (r.data.is_object()) {
            auto nested = r.data.find("parametros");
            params = (nested != r.data.end() && !nested->is_null()) ? std::move(*nested) : std::move(r.data);
        }
        if (!params.is_object() || params.empty()) {
            m_notifications.error(QStringLiteral("Parâmetros PDV vazios — configure em Comercial → Parâmetros."));
            co_return;
        }
        Parametros parametros{std::move(params)};
        // Both defaults are read before `parametros` is moved into the session; after the move it
        // could no longer be relied on to hold them.
        const qint64 idcliente = parametros.idclientepadrao();
        QString nome = parametros.nomeclipadrao();
        m_session.setParametros(std::move(parametros));
        // Checked now, after the wait: a sale may have been opened meanwhile.
        if (idcliente > 0 && !m_session.codVendaAtual()) {
            Cliente padrao;
            padrao.cod = idcliente;
            padrao.nome = nome.isEmpty() ? QStringLiteral("Consumidor Final") : nome;
            padrao.doc = QString();
            m_session.setCliente(std::move(padrao));
        }
    } catch (const std::exception& e) {
        m_notifications.error(QStringLiteral("Erro ao carregar parâmetros: ") + textOr(e, QStringLiteral("desconhecido")));
    }
}

QCoro::Task<QList<Cliente>> DataLoaders::buscarCliente(QString texto)
{
    // Works like buscarProdutos: only values in the coroutine frame are used after the wait, and a
    // thrown failure is turned into HostError so callers have one type to handle.
    const QString fallback = QStringLiteral("Erro ao buscar clientes");
    CommandResponse r;
    try {
        r = co_await m_client.buscarCliente(texto);
    } catch (const std::exception& e) {
        throw HostError(textOr(e, fallback));
    }
    if (!r.ok())
        throw HostError(r.messageOr(fallback));
    co_return listFrom<Cliente>(r.data, "clientes");
}

} // namespace tarvio::client

#include "moc_DataLoaders.cpp"
