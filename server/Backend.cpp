// Request envelope, sessions, login and dispatch to the command table.
#include "server/Backend.h"

#include "server/Log.h"
#include "server/PgStore.h"
#include "server/Search.h"
#include "server/Text.h"

#include <sodium.h>

#include <system_error>

namespace movira {

namespace {

// Turns one JSON request line into one JSON reply line. handleLine parses it, handle checks the
// envelope and finds the command, touchSession turns the token into a session, and database gives
// the company store whose read or write runs the handler. Sessions are held in a map for quick
// lookup and in SessionFile so they outlive the process. On SQLite, writes from concurrent threads
// are gathered into batches sharing one commit, while reads borrow pooled connections. A Refusal
// thrown by a command reaches the client with its own text; other exceptions are logged and
// answered with a general message.
constexpr const char *kSessaoInvalida = "Sessão inválida ou expirada. Faça login novamente.";
constexpr const char *kLoginInvalido = "Usuário ou senha inválidos";

// Gives 32 hex digits for 16 random bytes: a byte 0xA7 adds "a7", high half first. libsodium must
// be initialised by then, which the Backend constructor sees to.
std::string newToken()
{
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    static const char *hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// Verified against when the login is unknown, so a wrong user costs as long as a wrong password.
const std::string &dummyHash()
{
    // Built on first use and then kept. C++ lets only one thread initialise a local static, and if
    // the lambda throws, the next call tries again.
    static const std::string hash = [] {
        char out[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str_alg(out, "x", 1, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN,
                                  crypto_pwhash_ALG_ARGON2ID13) != 0)
            throw std::runtime_error("Memória insuficiente para gerar o hash da senha");
        return std::string(out);
    }();
    return hash;
}

} // namespace

Backend::Backend(BackendConfig config) : m_config(std::move(config))
{
    // sodium_init returns 1 when the library was already initialised, so only a negative result is
    // a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium não pôde ser iniciada");
    if (m_config.database.empty())
        m_sessionFile = std::make_unique<SessionFile>(m_config.dataDir / "sessoes.db");
    else
        m_sessionFile = std::make_unique<SessionFile>(m_config.database);
    // Drops the rows that ran out while no server was running. An exception here stops
    // construction, whereas the same cleanup in login is only logged.
    m_sessionFile->removeExpired(m_config.wallNow());
}

SessionFile::SessionFile(const std::string &conninfo) : m_conninfo(conninfo), m_db(Db::connectPostgres(conninfo, ""))
{
    // Several servers may start at once on one database: one creates the table, the others find it.
    Transaction tx(*m_db);
    // The lock belongs to the transaction and goes with its commit or rollback. IF NOT EXISTS
    // alone is not enough: two PostgreSQL sessions creating the same name at once can still
    // collide.
    m_db->exec("SELECT pg_advisory_xact_lock(7415002)");
    m_db->exec(R"SQL(
CREATE SCHEMA IF NOT EXISTS movirasrv_sessoes;
CREATE TABLE IF NOT EXISTS movirasrv_sessoes.sessao (
  token_hash TEXT COLLATE "C" PRIMARY KEY, dbname TEXT COLLATE "C" NOT NULL, codusu BIGINT NOT NULL,
  nome TEXT COLLATE "C" NOT NULL, expira_ms BIGINT NOT NULL);
)SQL");
    tx.commit();
    // The statements in save, load and the removals name the table without a schema so that one
    // text serves both engines; on PostgreSQL this setting is what finds it.
    m_db->exec("SET search_path TO movirasrv_sessoes");
}

// Checks the connection before handing it out, so one found lost between two calls is replaced.
// Replacing m_db destroys the old connection: no statement prepared on it may still be alive when
// this is called.
Db &SessionFile::db()
{
    if (!m_conninfo.empty() && !m_db->usable())
        m_db = Db::connectPostgres(m_conninfo, kSessionSchema);
    return *m_db;
}

SessionFile::SessionFile(const std::filesystem::path &path) : m_db(std::make_unique<Db>(path.string(), true))
{
    // A session lost with the last moments before a power cut only costs a new login; a process that
    // is killed loses nothing (the journal is written before the commit returns).
    m_db->exec("PRAGMA synchronous=NORMAL");
    m_db->exec(R"SQL(
CREATE TABLE IF NOT EXISTS sessao (
  token_hash TEXT PRIMARY KEY, dbname TEXT NOT NULL, codusu INTEGER NOT NULL, nome TEXT NOT NULL,
  expira_ms INTEGER NOT NULL);
)SQL");
}

std::string SessionFile::tokenHash(const std::string &token)
{
    // Tokens are 128 random bits: a plain hash is enough to keep the stored ones useless to a reader.
    unsigned char digest[crypto_hash_sha256_BYTES];
    // There is no salt, so the same token gives the same 64 hex digits each time, which is what
    // lets load find the row by equality.
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(token.data()), token.size());
    static const char *hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

namespace {
// Expiries use the wall clock because steady-clock readings mean nothing to another machine or
// after a reboot. Fractions are cut: 1.0009 s after the epoch gives 1000.
int64_t epochMs(std::chrono::system_clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}
} // namespace

void SessionFile::save(const std::string &token, const Session &session, std::chrono::system_clock::time_point expiry)
{
    std::lock_guard lock(m_mutex);
    // The first save of a token inserts the whole row; later ones move only the expiry, so dbname,
    // codusu and nome stay as they were at login.
    auto st = db().prepare("INSERT INTO sessao (token_hash, dbname, codusu, nome, expira_ms) VALUES (?, ?, ?, ?, ?) "
                           "ON CONFLICT(token_hash) DO UPDATE SET expira_ms = excluded.expira_ms");
    st.bind(1, tokenHash(token)).bind(2, session.dbname).bind(3, session.codusu).bind(4, session.nome);
    st.bind(5, epochMs(expiry));
    st.run();
}

std::optional<Session> SessionFile::load(const std::string &token, std::chrono::system_clock::time_point now)
{
    const std::string hash = tokenHash(token);
    std::lock_guard lock(m_mutex);
    auto st = db().prepare("SELECT dbname, codusu, nome, expira_ms FROM sessao WHERE token_hash = ?");
    if (!st.bind(1, hash).step())
        return std::nullopt;
    // A session ends at the very millisecond of its expiry, as in removeExpired: with 5000 stored,
    // it loads at 4999 and is gone at 5000.
    if (st.getInt(3) <= epochMs(now)) {
        // Ends the SELECT, still standing on its row, before the same connection deletes that row.
        st.reset();
        db().prepare("DELETE FROM sessao WHERE token_hash = ?").bind(1, hash).run();
        return std::nullopt;
    }
    Session session;
    session.dbname = st.getText(0);
    session.codusu = st.getInt(1);
    session.nome = st.getText(2);
    return session;
}

void SessionFile::remove(const std::string &token)
{
    std::lock_guard lock(m_mutex);
    auto st = db().prepare("DELETE FROM sessao WHERE token_hash = ?");
    st.bind(1, tokenHash(token)).run();
}

void SessionFile::removeExpired(std::chrono::system_clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    auto st = db().prepare("DELETE FROM sessao WHERE expira_ms <= ?");
    st.bind(1, epochMs(now)).run();
}

bool Backend::storeDue(const Session &session, std::chrono::steady_clock::time_point now) const
{
    // The default idle time of 3600 s gives min(60 s, 360 s) = 60 s; an idle time of 300 s gives
    // 30 s. While writes succeed, a restart therefore shortens a session by no more than about
    // this slack.
    const auto slack = std::min<std::chrono::steady_clock::duration>(std::chrono::seconds(60), m_config.sessionIdle / 10);
    return now - session.storedAt >= slack;
}

void Backend::writeSession(const std::string &token, const Session &session)
{
    try {
        m_sessionFile->save(token, session, m_config.wallNow() + m_config.sessionIdle);
    } catch (const std::exception &e) {
        logLine(std::string("erro ao gravar sessão: ") + logSafe(e.what(), 200));
    }
}

// Both envelopes carry the same three keys, so a client can read them without testing for
// presence: message is empty on success, data is null on refusal.
json okReply(json data) { return json{{"status", "ok"}, {"message", ""}, {"data", std::move(data)}}; }

json refusedReply(const std::string &message)
{
    return json{{"status", "error"}, {"message", message}, {"data", nullptr}};
}

json Backend::ok(json data) { return okReply(std::move(data)); }
json Backend::refused(const std::string &message) { return refusedReply(message); }

std::string Backend::handleLine(std::string_view line)
{
    json reply;
    // With exceptions turned off, bad JSON comes back as a discarded value, which is tested next.
    json request = json::parse(line.begin(), line.end(), nullptr, false);
    if (request.is_discarded())
        reply = refused("Requisição inválida: o texto recebido não é JSON");
    else
        reply = handle(request);
    // Invalid UTF-8 in a text is replaced instead of making dump throw. Without indentation, and
    // with line feeds inside strings escaped, the reply stays on one line.
    return reply.dump(-1, ' ', false, json::error_handler_t::replace);
}

json Backend::handle(const json &request)
{
    if (!request.is_object())
        return refused("Requisição inválida: esperado um objeto JSON");
    auto cmdIt = request.find("command");
    if (cmdIt == request.end() || !cmdIt->is_string())
        return refused("Requisição inválida: campo \"command\" ausente ou não é texto");
    const std::string command = cmdIt->get<std::string>();
    // A missing or null "data" is treated as an empty object. It is static so that the pointer
    // below has something lasting to point to.
    static const json emptyObject = json::object();
    const json *data = &emptyObject;
    if (auto it = request.find("data"); it != request.end() && !it->is_null()) {
        if (!it->is_object())
            return refused("Requisição inválida: campo \"data\" deve ser um objeto");
        data = &*it;
    }
    std::string token;
    if (auto it = request.find("token"); it != request.end() && !it->is_null()) {
        if (!it->is_string())
            return refused("Requisição inválida: campo \"token\" deve ser texto");
        token = it->get<std::string>();
    }

    try {
        Params params(*data);
        // These two come before the session check: a login has no token yet, and a ping answers a
        // dead token with valid = false instead of an error.
        if (command == "auth.login")
            return login(params);
        if (command == "pdv.ping")
            return ping(token);
        const auto &table = commandTable();
        auto handler = table.find(command);
        if (handler == table.end())
            return refused("Comando desconhecido: " + logSafe(command, 80));
        // Done after the command lookup, so an unknown command does not prolong the session.
        std::optional<Session> session = touchSession(token);
        if (!session)
            return refused(kSessaoInvalida);
        std::shared_ptr<CompanyStore> company = database(session->dbname);
        if (handler->second.readOnly) {
            auto run = handler->second.handler;
            return ok(company->read([&](Db &db) {
                CommandContext ctx{*session, db};
                return run(ctx, params);
            }));
        }
        // A writing command checks and writes in its own savepoint; its reply waits for the commit.
        auto run = handler->second.handler;
        // In CompanyDb the lambda may run on another thread, the one leading the batch. Its
        // references into this stack frame hold because write waits until the command is done. The
        // envelope comes back ready made, since only write knows whether the commit succeeded.
        return company->write([&](Db &db) {
            CommandContext ctx{*session, db};
            return run(ctx, params);
        });
    } catch (const Refusal &r) {
        return refused(r.what());
    } catch (const std::exception &e) {
        logLine("erro no comando " + logSafe(command) + ": " + logSafe(e.what(), 200));
        return refused("Erro interno do servidor");
    }
}

// m_writer is opened from m_path, so m_path must stay declared before it: members are initialised
// in declaration order.
CompanyDb::CompanyDb(std::string path) : m_path(std::move(path)), m_writer(m_path, false)
{
    updateSearchIndexes(m_writer);
}

json CompanyDb::write(std::function<json(Db &)> command)
{
    auto mine = std::make_shared<Pending>();
    mine->command = std::move(command);
    std::unique_lock lock(m_queueMutex);
    m_queue.push_back(mine);
    // A thread wakes either with its reply ready or to lead the next batch. Say A leads alone
    // while B and C queue up: when A finishes, B takes over and commits both, and C finds its
    // reply done.
    m_queueChanged.wait(lock, [&] { return mine->done || !m_batchRunning; });
    if (mine->done)
        return mine->reply;
    // No batch is running: this thread runs every waiting command, its own among them.
    m_batchRunning = true;
    while (!mine->done) {
        std::vector<std::shared_ptr<Pending>> batch;
        batch.swap(m_queue);
        // The mutex is free while the batch runs, so other threads can queue commands for the next
        // one.
        lock.unlock();
        runBatch(batch);
        lock.lock();
        for (auto &p : batch)
            p->done = true;
        m_queueChanged.notify_all();
    }
    // The leader leaves once its own command is done instead of serving later arrivals; one of the
    // threads still waiting takes over.
    m_batchRunning = false;
    m_queueChanged.notify_all();
    return mine->reply;
}

// Runs without m_queueMutex. m_batchRunning keeps m_writer to one thread at a time, and waiting
// threads read their reply only after done is set under the mutex.
void CompanyDb::runBatch(std::vector<std::shared_ptr<Pending>> &batch)
{
    try {
        // IMMEDIATE takes SQLite's write lock at the start, so the batch cannot fail halfway while
        // turning a read lock into a write lock.
        m_writer.exec("BEGIN IMMEDIATE");
        for (auto &p : batch) {
            m_writer.exec("SAVEPOINT comando");
            try {
                p->reply = okReply(p->command(m_writer));
                m_writer.exec("RELEASE comando");
            } catch (const std::exception &e) {
                // ROLLBACK TO undoes the changes but leaves the savepoint open; without the
                // RELEASE the next command would nest inside it.
                m_writer.exec("ROLLBACK TO comando");
                m_writer.exec("RELEASE comando");
                if (dynamic_cast<const Refusal *>(&e)) {
                    p->reply = refusedReply(e.what());
                } else {
                    logLine(std::string("erro ao gravar: ") + logSafe(e.what(), 200));
                    p->reply = refusedReply("Erro interno do servidor");
                }
            }
        }
        m_writer.exec("COMMIT");
    } catch (const std::exception &e) {
        // Nothing of this batch reached the disk: no command of it may be reported as done.
        try {
            // This can fail too, for instance when BEGIN never succeeded. The failure is ignored
            // so that the replies below, including those already set to ok, are still replaced.
            m_writer.exec("ROLLBACK");
        } catch (...) {
        }
        logLine(std::string("erro ao gravar lote: ") + logSafe(e.what(), 200));
        for (auto &p : batch)
            p->reply = refusedReply("Erro interno do servidor");
    }
}

json CompanyDb::read(const std::function<json(Db &)> &query)
{
    Reader reader = borrowReader();
    // Declared after the reader so that it is destroyed first, also when the query throws: the
    // transaction object is gone before the connection returns to the pool.
    Transaction snapshot(reader.db(), Transaction::Mode::Read);
    json data = query(reader.db());
    snapshot.commit();
    return data;
}

CompanyDb::Reader CompanyDb::borrowReader()
{
    std::unique_ptr<Db> db;
    {
        std::lock_guard lock(m_poolMutex);
        if (!m_readers.empty()) {
            db = std::move(m_readers.back());
            m_readers.pop_back();
        }
    }
    // Opened outside the pool lock, so a slow open does not hold up other readers. The number of
    // loans has no limit; only the number of idle connections kept has one.
    if (!db) {
        db = std::make_unique<Db>(m_path, false);
        // A reading command can never write, whatever a mistake in it would try.
        db->exec("PRAGMA query_only=1");
        // Pages are read straight from the operating system's cache, shared by every reader, instead of
        // being copied into each connection's own small cache (searches touch many pages).
        db->exec("PRAGMA mmap_size=268435456");
    }
    // Reader can be neither copied nor moved. C++17 builds it directly in the caller's variable,
    // so its destructor gives the connection back once.
    return Reader(*this, std::move(db));
}

void CompanyDb::giveBack(std::unique_ptr<Db> db)
{
    if (!db)
        return;
    std::lock_guard lock(m_poolMutex);
    // Keep enough for the usual load; extra connections made at a peak are closed.
    if (m_readers.size() < 16)
        m_readers.push_back(std::move(db));
}

std::shared_ptr<CompanyStore> Backend::database(const std::string &dbname)
{
    // The name is checked before it ever becomes part of a path or a schema name.
    if (!isValidDbName(dbname))
        throw Refusal("Nome de banco de dados inválido");
    // Held while a store is opened, so two first requests for one company cannot create two
    // stores, each with its own writer. If opening throws, nothing is kept and the next request
    // tries again.
    std::lock_guard lock(m_dbMutex);
    auto it = m_databases.find(dbname);
    if (it != m_databases.end())
        return it->second;
    if (!m_config.database.empty()) {
        auto company = std::make_shared<PgCompanyDb>(m_config.database, dbname, m_config.postgresConnections);
        m_databases.emplace(dbname, company);
        return company;
    }
    std::filesystem::path path = m_config.dataDir / (dbname + ".sqlite");
    // With an error code, a file system failure counts as "not found" instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        throw Refusal("Banco de dados não encontrado: " + dbname);
    auto company = std::make_shared<CompanyDb>(path.string());
    m_databases.emplace(dbname, company);
    return company;
}

json Backend::login(const Params &p)
{
    const std::string loginName = p.text("login");
    const std::string senha = p.text("senha");
    const int64_t empresaCod = p.integer("empresa_cod");
    std::string dbuser = p.textOr("dbuser", "");
    std::string dbname = p.textOr("dbname", "");
    // The pair is taken whole or not at all: a request with dbname but no dbuser gets both
    // defaults, and its dbname is ignored.
    if (dbuser.empty() || dbname.empty()) {
        dbuser = m_config.defaultDbUser;
        dbname = m_config.defaultDbName;
    }
    std::shared_ptr<CompanyStore> company = database(dbname);

    Session session;
    session.dbname = dbname;
    std::string hash;
    std::string empresaNome;
    company->read([&](Db &db) -> json {
        auto meta = db.prepare("SELECT valor FROM meta WHERE chave = 'dbuser'");
        if (!meta.step() || meta.getText(0) != dbuser)
            throw Refusal("Usuário do banco de dados inválido para " + dbname);
        auto emp = db.prepare("SELECT nome FROM empresa WHERE cod = ?");
        if (!emp.bind(1, empresaCod).step())
            throw Refusal("Empresa " + std::to_string(empresaCod) + " não encontrada");
        empresaNome = emp.getText(0);
        // Logins are compared without regard to ASCII case (SQLite's NOCASE; lower() in collation "C").
        auto user = db.prepare(db.isPostgres() ? "SELECT cod, nome, senha_hash FROM usuario WHERE lower(login) = lower(?)"
                                               : "SELECT cod, nome, senha_hash FROM usuario WHERE login = ?");
        // An unknown login is not refused here: hash stays empty and the request goes through the
        // same password check as a known one.
        if (user.bind(1, loginName).step()) {
            session.codusu = user.getInt(0);
            session.nome = user.getText(1);
            hash = user.getText(2);
        }
        return nullptr;
    });
    // Hash checked outside the database lock: it is the slow part of a login.
    bool known = !hash.empty();
    const std::string &against = known ? hash : dummyHash();
    bool match = crypto_pwhash_str_verify(against.c_str(), senha.data(), senha.size()) == 0;
    // Testing only match would not do: the dummy hash belongs to the password "x", which would
    // then open any unknown login. A user whose stored hash is empty is refused as well.
    if (!known || !match) {
        logLine("login recusado para \"" + logSafe(loginName) + "\" no banco " + dbname);
        throw Refusal(kLoginInvalido);
    }

    std::string token = newToken();
    session.lastUsed = m_config.now();
    session.storedAt = session.lastUsed;
    {
        std::lock_guard lock(m_sessionsMutex);
        // Forget sessions that are idle too long, so the table does not grow without bound.
        for (auto it = m_sessions.begin(); it != m_sessions.end();) {
            if (session.lastUsed - it->second.lastUsed > m_config.sessionIdle)
                it = m_sessions.erase(it);
            else
                ++it;
        }
        m_sessions[token] = session;
    }
    try {
        m_sessionFile->removeExpired(m_config.wallNow());
    } catch (const std::exception &e) {
        logLine(std::string("erro ao limpar sessões: ") + logSafe(e.what(), 200));
    }
    writeSession(token, session);
    logLine("login de \"" + logSafe(loginName) + "\" no banco " + dbname);
    return ok(json{{"token", token},
                   {"usuario", {{"cod", session.codusu}, {"nome", session.nome}}},
                   {"empresa", {{"cod", empresaCod}, {"nome", empresaNome}}}});
}

// A ping counts as use: it goes through touchSession and so renews the idle time of a live
// session.
json Backend::ping(const std::string &token)
{
    return ok(json{{"valid", touchSession(token).has_value()}});
}

std::optional<Session> Backend::touchSession(const std::string &token)
{
    if (token.empty())
        return std::nullopt;
    const auto now = m_config.now();
    {
        std::unique_lock lock(m_sessionsMutex);
        auto it = m_sessions.find(token);
        if (it != m_sessions.end()) {
            // Exactly sessionIdle without use is still alive; login's cleanup uses the opposite
            // test, so both agree on the limit.
            if (now - it->second.lastUsed <= m_config.sessionIdle) {
                it->second.lastUsed = now;
                const bool due = storeDue(it->second, now);
                if (due)
                    it->second.storedAt = now; // this command writes it; the next ones need not
                // Copied under the lock, because once it is released another thread may change or
                // erase the entry.
                Session session = it->second;
                lock.unlock();
                if (due)
                    writeSession(token, session);
                return session;
            }
            m_sessions.erase(it);
        }
    }
    // Unknown here (a session of an earlier run of the server, or made by another server on the same
    // database) or idle here (another server may have kept it in use): the stored expiry decides, and
    // an expired one is removed there.
    std::optional<Session> stored;
    try {
        stored = m_sessionFile->load(token, m_config.wallNow());
    } catch (const std::exception &e) {
        logLine(std::string("erro ao ler sessão: ") + logSafe(e.what(), 200));
    }
    // A failed read ends here too, so the client is told to log in again.
    if (!stored)
        return std::nullopt;
    // Steady-clock times are not stored, so a reloaded session starts a full idle period from now,
    // and the write below extends its stored expiry to match.
    stored->lastUsed = now;
    stored->storedAt = now;
    {
        std::lock_guard lock(m_sessionsMutex);
        m_sessions[token] = *stored;
    }
    writeSession(token, *stored);
    return stored;
}

// Counts the sessions in memory, including idle ones not yet cleared, but not those present only
// in the session store.
size_t Backend::sessionCount() const
{
    std::lock_guard lock(m_sessionsMutex);
    return m_sessions.size();
}

} // namespace movira
