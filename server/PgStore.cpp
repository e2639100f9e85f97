// PostgreSQL company databases: connection pools, transactions with retries, demo and migration.
#include "server/PgStore.h"

#include "server/Log.h"
#include "server/Schema.h"
#include "server/Search.h"
#include "server/Text.h"

#include <chrono>
#include <optional>
#include <random>
#include <thread>

namespace movira {

namespace {

// Serves each company from its own PostgreSQL schema and creates such schemas. PgPool lends
// connections up to a maximum; write() and read() of PgCompanyDb borrow one for each attempt, run
// the caller's function inside a transaction and commit it. write() turns refusals and database
// errors into replies, while read() lets them reach its caller. The demo and the SQLite migration
// both go through buildCompany, which fills a temporary schema under a lock and renames it last,
// so the company's name appears only once its contents are complete.
constexpr const char *kIndisponivel = "Banco de dados indisponível no momento. Tente novamente em instantes.";
constexpr const char *kOcupado =
    "Banco de dados ocupado com outras operações: nada foi gravado. Tente novamente.";
// Serialises the creation of company databases among every server on the same PostgreSQL database.
constexpr const char *kCreationLock = "SELECT pg_advisory_lock(7415001)";
constexpr const char *kCreationUnlock = "SELECT pg_advisory_unlock(7415001)";

// Holds the advisory lock for the object's lifetime. The lock belongs to the database session, not
// to a transaction, so it spans the several transactions of a build.
class CreationLock {
public:
    explicit CreationLock(Db &db) : m_db(db) { m_db.exec(kCreationLock); }
    ~CreationLock()
    {
        // A destructor must not throw. If the unlock fails, the lock still ends when the
        // connection closes.
        try {
            m_db.exec(kCreationUnlock);
        } catch (...) {
        }
    }

private:
    Db &m_db;
};

} // namespace

bool isPostgresUrl(std::string_view setting)
{
    return setting.rfind("postgresql://", 0) == 0 || setting.rfind("postgres://", 0) == 0;
}

bool isPostgresSetting(std::string_view setting)
{
    // Besides the URL forms, a setting with an equals sign anywhere is taken as libpq's
    // keyword=value form.
    return isPostgresUrl(setting) || setting.find('=') != std::string_view::npos;
}

std::string redactConninfo(std::string_view setting)
{
    std::string out(setting);
    if (isPostgresUrl(setting)) {
        size_t start = out.find("://") + 3;
        size_t at = out.find('@', start);
        size_t slash = out.find('/', start);
        // An '@' counts as the end of the user part only when it comes before the first slash
        // after the scheme; a later one belongs to the path or the query.
        if (at != std::string::npos && (slash == std::string::npos || at < slash)) {
            size_t colon = out.find(':', start);
            if (colon != std::string::npos && colon < at)
                out.replace(colon + 1, at - colon - 1, "***");
        }
        size_t q = out.find("password=");
        if (q != std::string::npos) {
            size_t end = out.find('&', q);
            out.replace(q + 9, (end == std::string::npos ? out.size() : end) - q - 9, "***");
        }
        return out;
    }
    size_t q = out.find("password");
    while (q != std::string::npos) {
        size_t eq = out.find('=', q);
        if (eq == std::string::npos)
            break;
        size_t b = eq + 1;
        while (b < out.size() && out[b] == ' ')
            ++b;
        size_t e = out.find(' ', b);
        out.replace(b, (e == std::string::npos ? out.size() : e) - b, "***");
        // Resume after the three asterisks just written, so the same entry is not found again.
        q = out.find("password", b + 3);
    }
    return out;
}

// ---- pool ------------------------------------------------------------------------------------

PgPool::PgPool(std::string conninfo, std::string schema, size_t maxConnections)
    : m_conninfo(std::move(conninfo)), m_schema(std::move(schema)), m_max(std::max<size_t>(1, maxConnections))
{
}

PgPool::~PgPool() = default;

PgPool::Lease PgPool::acquire()
{
    {
        std::unique_lock lock(m_mutex);
        // m_open counts lent and idle connections together, so a caller waits only when none is
        // idle and the maximum is reached.
        m_available.wait(lock, [&] { return !m_idle.empty() || m_open < m_max; });
        if (!m_idle.empty()) {
            std::unique_ptr<Db> db = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(*this, std::move(db));
        }
        // The place is reserved under the lock, but connecting happens outside it, so a slow
        // connection does not block other callers and the maximum still holds.
        ++m_open;
    }
    try {
        return Lease(*this, Db::connectPostgres(m_conninfo, m_schema));
    } catch (const std::exception &e) {
        {
            std::lock_guard lock(m_mutex);
            --m_open;
        }
        // The failed attempt freed its place, so one waiting caller can now try to connect.
        m_available.notify_one();
        logLine(std::string("erro ao conectar ao banco: ") + logSafe(e.what(), 200));
        throw Refusal(kIndisponivel);
    }
}

void PgPool::giveBack(std::unique_ptr<Db> db)
{
    if (!db)
        return;
    // Declared before the lock so that it is destroyed after it: the connections close once the
    // mutex is free.
    std::vector<std::unique_ptr<Db>> dropped;
    {
        std::lock_guard lock(m_mutex);
        if (db->usable()) {
            m_idle.push_back(std::move(db));
        } else {
            // The database went away (a restart): the idle connections are as dead as this one. They
            // are closed (outside the lock) and new ones made as needed.
            dropped.swap(m_idle);
            // Counts the idle connections plus the returned one, before that one joins the list.
            // With 5 open, 3 of them idle, a dead return leaves m_open at 1.
            m_open -= dropped.size() + 1;
            dropped.push_back(std::move(db));
        }
    }
    // Several places may have been freed at once, so all waiters check again.
    m_available.notify_all();
}

// ---- company database ------------------------------------------------------------------------

bool postgresCompanyExists(Db &db, const std::string &dbname)
{
    // A schema counts as a company only when it has a meta table.
    auto st = db.prepare("SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = ? AND tablename = 'meta'");
    return st.bind(1, dbname).step();
}

PgCompanyDb::PgCompanyDb(const std::string &conninfo, const std::string &dbname, size_t maxConnections)
    : m_pool(conninfo, dbname, maxConnections)
{
    if (dbname == SessionFile::kSessionSchema)
        throw Refusal("Banco de dados não encontrado: " + dbname);
    PgPool::Lease lease = m_pool.acquire();
    // PostgreSQL accepts a search path naming a schema that does not exist, so a successful
    // connection alone does not prove that the company is there.
    if (!postgresCompanyExists(lease.db(), dbname))
        throw Refusal("Banco de dados não encontrado: " + dbname);
    updateSearchIndexes(lease.db());
}

json PgCompanyDb::write(std::function<json(Db &)> command)
{
    thread_local std::minstd_rand jitter(std::random_device{}());
    for (int attempt = 1;; ++attempt) {
        try {
            PgPool::Lease lease = m_pool.acquire();
            // Declared after the lease, so the transaction is destroyed before the connection
            // returns to the pool. It is optional because it starts inside its own try block.
            std::optional<Transaction> tx;
            try {
                tx.emplace(lease.db(), Transaction::Mode::Write);
            } catch (const DbError &) {
                // Dropped before anything was written: safe to begin again on a new connection, once.
                if (lease.db().usable() || attempt > 1)
                    throw;
                continue;
            }
            // The command can run several times for one request, since a conflict here or in the
            // commit starts the loop again. It should have no effects outside the database.
            json data = command(lease.db());
            tx->commit();
            return okReply(std::move(data));
        } catch (const Refusal &r) {
            // Reached without a commit when the command refuses. A refusal from acquire(), when no
            // connection can be made, also becomes a reply here.
            return refusedReply(r.what());
        } catch (const DbError &e) {
            if (e.isConflict() && attempt < kAttempts) {
                // Both sides of a conflict retry: a random pause keeps them from meeting again.
                std::uniform_int_distribution<int> pause(1, 5 * attempt);
                // The lease was released before this handler began, so no connection is held
                // during the pause. It lasts 1 to 5 ms after the first attempt and 1 to 15 ms
                // after the third.
                std::this_thread::sleep_for(std::chrono::milliseconds(pause(jitter)));
                continue;
            }
            // The database's own message goes to the log only; the terminal receives a general
            // text.
            logLine(std::string("erro ao gravar: ") + logSafe(e.what(), 200));
            return refusedReply(e.isConflict() ? kOcupado : "Erro interno do servidor");
        }
    }
}

json PgCompanyDb::read(const std::function<json(Db &)> &query)
{
    for (int attempt = 1;; ++attempt) {
        // Taken outside the try block so that the handler can still ask whether the connection
        // works. When it does not, leaving this pass returns it to the pool, which also drops the
        // idle ones.
        PgPool::Lease lease = m_pool.acquire();
        try {
            Transaction snapshot(lease.db(), Transaction::Mode::Read);
            json data = query(lease.db());
            snapshot.commit();
            return data;
        } catch (const DbError &) {
            // A pooled connection the database dropped (it was restarted) fails at its first use; a
            // read is safe to ask again, once, on a new one.
            if (lease.db().usable() || attempt > 1)
                throw;
        }
    }
}

// ---- demo and migration ----------------------------------------------------------------------

namespace {

// Builds company database `dbname` under a temporary name no company can have (a dot is outside the
// names accepted), fills it with `fill`, and gives it its name only when complete.
template <typename Fill>
bool buildCompany(const std::string &conninfo, const std::string &dbname, Fill fill)
{
    std::unique_ptr<Db> db = Db::connectPostgres(conninfo, "");
    CreationLock lock(*db);
    // Checked while holding the lock: a server that waited for another's build finds the finished
    // company here and stops.
    if (postgresCompanyExists(*db, dbname))
        return false;
    // Quoting makes the whole text one identifier; unquoted, "demo.criando" would be read as an
    // object inside schema demo.
    const std::string temp = quoteIdent(dbname + ".criando");
    // An interrupted build leaves its temporary schema behind, and the next attempt starts by
    // removing it.
    db->exec(("DROP SCHEMA IF EXISTS " + temp + " CASCADE").c_str());
    db->exec(("CREATE SCHEMA " + temp).c_str());
    // createSchema and fill use unqualified table names, and this sends them to the temporary
    // schema.
    db->exec(("SET search_path TO " + temp).c_str());
    {
        Transaction tx(*db);
        createSchema(*db);
        tx.commit();
    }
    fill(*db);
    // Tables and sequences stay in the schema when its name changes, so this single statement
    // publishes the whole company.
    db->exec(("ALTER SCHEMA " + temp + " RENAME TO " + quoteIdent(dbname)).c_str());
    return true;
}

// One table of the migration. The length of `types` gives the number of columns to copy, so it
// must match the list in `columns` letter for name.
struct TableCopy {
    const char *name;
    const char *columns; // in order; the types follow in `types`: i integer, t text
    const char *types;
    bool identity;       // codes assigned by the database: its sequence continues after the copy
};

// Copied in this order: a table comes after those whose codes it holds, such as venda_item after
// venda and produto. The identity entries all have a column cod, which the sequence step relies
// on.
constexpr TableCopy kTables[] = {
    {"empresa", "cod, nome", "it", false},
    {"usuario", "cod, login, nome, senha_hash", "ittt", false},
    {"caixa", "cod, nome", "it", false},
    {"ctrlcx", "cod, codcx, dtabrt, dtafch, vlrabrt", "iitti", true},
    {"grupo", "cod, nome, img", "itt", false},
    {"produto", "cod, codgrupo, nome, nome_busca, vlrvnd, codund, codbrras, img, ativo", "iittittti", false},
    {"tabela_preco", "cod, nome", "it", false},
    {"preco", "cod, codprd, codtbprc, vlrprc", "iiii", true},
    {"regra_desconto", "cod, codgrupo, qtdemin, percentual_bp, descricao", "iiiit", false},
    {"forma_pgto", "id, nome, abv, tipolnc, cor, ordem", "ittiti", false},
    {"prazo_pgto", "cod, nome, dias", "itt", false},
    {"cliente", "cod, nome, nome_busca, doc, doc_digitos, fone, fone_digitos, trvcarteira, trvboleto", "ittttttii",
     false},
    {"funcionario", "cod, nome, nome_busca, cpf, cpf_digitos", "itttt", false},
    {"parametros", "id, idclientepadrao, idlcstq", "iii", false},
    {"venda",
     "cod, codcx, codctrlcx, codcli, codfun, codusu, stavnd, obs, dthrlnc, dthrfin, codlcstq, codentsdavenda, vlrtroco",
     "iiiiiiitttiii", true},
    {"venda_item", "cod, codvnd, codprod, qtde, vlrunit, vlrdsc, vlrtot", "iiiiiii", true},
    {"venda_pgto", "cod, codvnd, idforma, valor, idprazo, dtavnc", "iiiiit", true},
    {"movcx", "cod, codctrlcx, tipo, hist, dthr, valor, codvnd, codusu", "iitttiii", true},
    {"meta", "chave, valor", "tt", false},
};

} // namespace

bool createDemoDatabasePostgres(const std::string &conninfo, const DemoSettings &settings)
{
    // Returns false without calling the fill function when the company already exists.
    return buildCompany(conninfo, "demo", [&](Db &db) { fillDemoDatabase(db, settings); });
}

int64_t migrateFromSqlite(const std::filesystem::path &file, const std::string &conninfo, const std::string &dbname)
{
    if (!isValidDbName(dbname))
        throw Refusal("Nome de banco de dados inválido: " + dbname);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        throw Refusal("Arquivo não encontrado: " + file.string());
    Db source(file.string(), false);
    // SQLite then refuses any change to the source through this connection.
    source.exec("PRAGMA query_only=1");
    int64_t rows = 0;
    bool created = buildCompany(conninfo, dbname, [&](Db &db) {
        // One read transaction covers all the tables, so the rows copied agree with each other
        // even if the file is in use.
        Transaction read(source, Transaction::Mode::Read);
        Transaction tx(db);
        db.exec("DELETE FROM meta"); // the source's own rows replace what the new schema wrote
        for (const TableCopy &t : kTables) {
            const std::string cols = t.columns;
            const size_t n = std::string_view(t.types).size();
            std::string marks;
            for (size_t i = 0; i < n; ++i)
                marks += i ? ", ?" : "?";
            // Both statements use the same column list, so position i means the same column on
            // each side whatever the physical order of the tables.
            auto from = source.prepare("SELECT " + cols + " FROM " + t.name);
            auto to = db.prepare("INSERT INTO " + std::string(t.name) + " (" + cols + ") VALUES (" + marks + ")");
            while (from.step()) {
                // Without the reset, a statement that has already run would not execute again for
                // the new row.
                to.reset();
                for (size_t i = 0; i < n; ++i) {
                    const int col = static_cast<int>(i);
                    // NULL is tested first because the typed getters would lose it. Columns are
                    // read from 0 and parameters bound from 1, hence the col + 1.
                    if (from.isNull(col))
                        to.bindNull(col + 1);
                    else if (t.types[i] == 'i')
                        to.bind(col + 1, from.getInt(col));
                    else
                        to.bind(col + 1, from.getText(col));
                }
                to.run();
                ++rows;
            }
            if (t.identity) {
                // Codes never come back: the next one follows the highest the source ever gave.
                int64_t next = 1;
                auto highest = source.prepare("SELECT MAX(cod) FROM " + std::string(t.name));
                if (highest.step())
                    next = std::max(next, highest.getInt(0) + 1);
                // SQLite keeps here the highest code given, even after its row is deleted. With
                // MAX(cod) at 40 and 42 recorded, next becomes 43; an empty table with no record
                // stays at 1.
                auto seq = source.prepare("SELECT seq FROM sqlite_sequence WHERE name = ?");
                if (seq.bind(1, t.name).step())
                    next = std::max(next, seq.getInt(0) + 1);
                // The false argument makes the sequence hand out `next` itself on its first use,
                // not the number after it.
                db.prepare("SELECT setval(pg_get_serial_sequence(?, 'cod'), ?, false)")
                    .bind(1, t.name)
                    .bind(2, next)
                    .step();
            }
        }
        // The copied keys are folded again and indexed when the server first opens the database.
        db.exec("DELETE FROM meta WHERE chave = 'busca'");
        tx.commit();
        read.commit();
    });
    // False means that the company was found before the copy began, so the function above never
    // ran.
    if (!created)
        throw Refusal("O banco de dados " + dbname + " já existe no PostgreSQL: nada foi copiado");
    // Includes the rows copied into meta.
    return rows;
}

} // namespace movira
