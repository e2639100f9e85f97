#include "client/TerminalRecord.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sqlite3.h>

#include <array>

namespace tarvio::client {

namespace {

// Marks the file as this terminal's record, so a stray SQLite file (say, a back office's database
// chosen by mistake) is refused instead of being migrated.
constexpr int kApplicationId = 0x54415256; // "TARV"

// Each step brings the schema from its index to index + 1, in one transaction. Steps are only ever
// appended: a released step never changes, since files out in the shops were built by it.
constexpr std::array<const char*, 4> kMigracoes = {
    // 0 → 1: facts about this record itself.
    "CREATE TABLE registro_info (chave TEXT PRIMARY KEY, valor TEXT NOT NULL);",
    // 1 → 2: the sales this terminal finished (second copies, the register report). Amounts in cents;
    // `dados` holds the sale as read back and its payments (JSON) to print the receipt again.
    "CREATE TABLE vendas_finalizadas ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " cod INTEGER NOT NULL,"
    " caixa INTEGER NOT NULL,"
    " codctrlcx INTEGER,"
    " quando TEXT NOT NULL,"
    " operador TEXT NOT NULL,"
    " total_centavos INTEGER NOT NULL,"
    " pago_centavos INTEGER NOT NULL,"
    " troco_centavos INTEGER NOT NULL,"
    " dados TEXT NOT NULL,"
    " UNIQUE (caixa, cod));"
    "CREATE INDEX vendas_finalizadas_periodo ON vendas_finalizadas (caixa, codctrlcx);"
    "CREATE TABLE pagamentos_finalizados ("
    " venda INTEGER NOT NULL REFERENCES vendas_finalizadas (id) ON DELETE CASCADE,"
    " ordem INTEGER NOT NULL,"
    " idforma INTEGER NOT NULL,"
    " nomeforma TEXT NOT NULL,"
    " valor_centavos INTEGER NOT NULL,"
    " PRIMARY KEY (venda, ordem));",
    // 2 → 3: contingency sales, their lines and payments, and how far sending each has come.
    "CREATE TABLE contingencia_venda ("
    " id INTEGER PRIMARY KEY, numero TEXT NOT NULL UNIQUE,"
    " codcx INTEGER NOT NULL, terminal INTEGER NOT NULL, sequencia INTEGER NOT NULL,"
    " codctrlcx INTEGER NOT NULL, codcli INTEGER NOT NULL, codfun INTEGER NOT NULL,"
    " codlcstq INTEGER NOT NULL DEFAULT 0, total_centavos INTEGER NOT NULL CHECK (total_centavos > 0),"
    " observacao TEXT NOT NULL, criada TEXT NOT NULL, atualizada TEXT NOT NULL,"
    " estado TEXT NOT NULL CHECK (estado IN ('aguardando', 'enviando', 'enviada', 'atencao')),"
    " passo INTEGER NOT NULL DEFAULT 0, itens_enviados INTEGER NOT NULL DEFAULT 0,"
    " incerto INTEGER, abertas_antes TEXT, codvnd INTEGER, motivo TEXT,"
    " cancelar_codvnd INTEGER, anterior_cancelada INTEGER NOT NULL DEFAULT 0,"
    " UNIQUE (terminal, sequencia));"
    "CREATE INDEX contingencia_venda_estado ON contingencia_venda (estado, id);"
    "CREATE TABLE contingencia_item ("
    " venda INTEGER NOT NULL REFERENCES contingencia_venda (id) ON DELETE CASCADE, ordem INTEGER NOT NULL,"
    " codprod INTEGER NOT NULL, nome TEXT NOT NULL,"
    " qtde_milesimos INTEGER NOT NULL CHECK (qtde_milesimos > 0),"
    " vlrunit_centavos INTEGER NOT NULL CHECK (vlrunit_centavos > 0),"
    " PRIMARY KEY (venda, ordem));"
    "CREATE TABLE contingencia_pgto ("
    " venda INTEGER NOT NULL REFERENCES contingencia_venda (id) ON DELETE CASCADE, ordem INTEGER NOT NULL,"
    " idforma INTEGER NOT NULL, nomeforma TEXT NOT NULL,"
    " valor_centavos INTEGER NOT NULL CHECK (valor_centavos > 0), idprazo INTEGER, dtavnc TEXT,"
    " PRIMARY KEY (venda, ordem));",
    // 3 → 4: order tickets. Per slip line (the back office's line code), the quantity this terminal's own
    // actions put on it and how much of that its tickets already told the production printers; and the
    // tickets of each sending, to print the last one again.
    "CREATE TABLE pedido_linha ("
    " codvnd INTEGER NOT NULL, coditm INTEGER NOT NULL, codprod INTEGER NOT NULL, nome TEXT NOT NULL,"
    " qtde_milesimos INTEGER NOT NULL DEFAULT 0, enviada_milesimos INTEGER NOT NULL DEFAULT 0,"
    " PRIMARY KEY (codvnd, coditm));"
    "CREATE TABLE pedido_ticket ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, envio INTEGER NOT NULL, codvnd INTEGER NOT NULL,"
    " fila TEXT NOT NULL, largura TEXT NOT NULL, dados TEXT NOT NULL);"
    "CREATE INDEX pedido_ticket_ficha ON pedido_ticket (codvnd, envio);",
};

// Call it straight after the failing SQLite call: sqlite3_errmsg describes the connection's most
// recent call, so another one in between would replace the detail.
[[noreturn]] void falhar(sqlite3* db, const QString& oQue)
{
    const char* detalhe = db ? sqlite3_errmsg(db) : "sem memória";
    throw TerminalRecordError(
        QStringLiteral("%1: %2").arg(oQue, QString::fromUtf8(detalhe)).toStdString());
}

} // namespace

// Only the first statement in `sql` is compiled and anything after it is ignored; scripts of
// several statements go through TerminalRecord::executar. When preparing fails, SQLite leaves the
// statement null, so the throw leaks nothing although the destructor will not run.
TerminalRecord::Consulta::Consulta(sqlite3* db, const char* sql) : m_db(db)
{
    if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
        falhar(db, QStringLiteral("Registro do terminal: consulta inválida"));
}

TerminalRecord::Consulta::Consulta(Consulta&& outra) noexcept : m_db(outra.m_db), m_stmt(outra.m_stmt)
{
    // Leaves one owner, so that the statement is not finalised twice.
    outra.m_stmt = nullptr;
}

TerminalRecord::Consulta::~Consulta()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

// Positions count from 1. Bind everything before the first proxima(), because SQLite refuses to
// bind to a statement that has been stepped and not reset. Returns the statement itself so that
// calls can be chained.
TerminalRecord::Consulta& TerminalRecord::Consulta::bind(int posicao, const QVariant& valor)
{
    int rc = SQLITE_OK;
    // An empty QVariant becomes SQL NULL. In Qt 6 a variant holding a null QString does not count
    // as null here; it goes to the default case and is stored as empty text, which a NOT NULL
    // column accepts.
    if (valor.isNull()) {
        rc = sqlite3_bind_null(m_stmt, posicao);
    } else {
        switch (valor.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            rc = sqlite3_bind_int64(m_stmt, posicao, valor.toLongLong());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = valor.toByteArray();
            // SQLITE_TRANSIENT makes SQLite take its own copy, needed because the byte array dies
            // at the end of this block, before the statement is stepped.
            rc = sqlite3_bind_blob(m_stmt, posicao, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        // Every other type is bound as its text form, doubles included, so pass amounts as
        // integers (cents, thousandths) to reach the integer case.
        default: {
            const QByteArray t = valor.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, posicao, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        falhar(m_db, QStringLiteral("Registro do terminal: parâmetro inválido"));
    return *this;
}

// True while there is a row to read. Do not call it again after false: sqlite3_step would start
// the finished statement over, and an INSERT would run twice.
bool TerminalRecord::Consulta::proxima()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    falhar(m_db, QStringLiteral("Registro do terminal: falha ao gravar ou ler"));
}

void TerminalRecord::Consulta::executar()
{
    // Steps to the end and drops any rows, since a statement that returns rows is not finished
    // after its first step.
    while (proxima()) {
    }
}

// NULL reads as 0; ask nulo() where the difference matters.
qint64 TerminalRecord::Consulta::inteiro(int coluna) const
{
    return sqlite3_column_int64(m_stmt, coluna);
}

QString TerminalRecord::Consulta::texto(int coluna) const
{
    // The text is fetched before its length, because fetching may convert the value and so change
    // the byte count. NULL gives a null QString.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, coluna));
    return p ? QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, coluna)) : QString();
}

QByteArray TerminalRecord::Consulta::bytes(int coluna) const
{
    // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both come back
    // as an empty array.
    const void* p = sqlite3_column_blob(m_stmt, coluna);
    return p ? QByteArray(static_cast<const char*>(p), sqlite3_column_bytes(m_stmt, coluna)) : QByteArray();
}

// Ask this before reading the column with another getter: once a read has converted the value,
// SQLite no longer defines the type it reports.
bool TerminalRecord::Consulta::nulo(int coluna) const
{
    return sqlite3_column_type(m_stmt, coluna) == SQLITE_NULL;
}

TerminalRecord::Transacao::Transacao(TerminalRecord& registro) : m_registro(registro)
{
    // IMMEDIATE takes the write lock at once, so waiting for another writer happens here rather
    // than halfway through the work. SQLite does not nest transactions: a second Transacao on the
    // same record throws here, and since its destructor then never runs, the outer one is not
    // rolled back by it.
    m_registro.executar("BEGIN IMMEDIATE");
}

TerminalRecord::Transacao::~Transacao()
{
    // The result is ignored because a destructor running during another exception must not throw.
    if (!m_feita)
        sqlite3_exec(m_registro.m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void TerminalRecord::Transacao::confirmar()
{
    m_registro.executar("COMMIT");
    // Set only after COMMIT succeeded; if it throws, the destructor still rolls back.
    m_feita = true;
}

TerminalRecord::TerminalRecord(const QString& arquivo) : m_arquivo(arquivo)
{
    const QFileInfo info(arquivo);
    // SQLite creates a missing file but not a missing folder.
    if (!QDir().mkpath(info.absolutePath()))
        throw TerminalRecordError(
            QStringLiteral("Registro do terminal: não foi possível criar a pasta %1.")
                .arg(QDir::toNativeSeparators(info.absolutePath()))
                .toStdString());
    const QByteArray nome = QFile::encodeName(arquivo);
    if (sqlite3_open_v2(nome.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        const QString detalhe = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "sem memória");
        // A failed open usually still hands back a handle, which has to be closed; closing a null
        // one does nothing. The message is copied out first because it belongs to that handle.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw TerminalRecordError(QStringLiteral("Registro do terminal: não foi possível abrir %1: %2")
                                      .arg(QDir::toNativeSeparators(arquivo), detalhe)
                                      .toStdString());
    }
    try {
        // Another part of the terminal (or the support tool) may hold the write lock for a moment.
        sqlite3_busy_timeout(m_db, 5000);
        executar("PRAGMA journal_mode=WAL");
        executar("PRAGMA synchronous=FULL");
        // Off by default and set per connection; without it the ON DELETE CASCADE clauses would do
        // nothing.
        executar("PRAGMA foreign_keys=ON");
        migrar();
    } catch (...) {
        // The destructor does not run when a constructor throws, so the connection is closed here.
        // By now unwinding has finalised migrar()'s statements and rolled back its transaction.
        sqlite3_close(m_db);
        m_db = nullptr;
        throw;
    }
}

TerminalRecord::~TerminalRecord()
{
    if (m_db)
        sqlite3_close(m_db);
}

QString TerminalRecord::arquivoPadrao()
{
    // A non-empty TARVIO_RECORD_FILE wins over the default place. That default is built from the
    // application's names, so those must be set before this is called.
    const QString forcado = qEnvironmentVariable("TARVIO_RECORD_FILE");
    if (!forcado.isEmpty())
        return forcado;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("terminal.sqlite"));
}

int TerminalRecord::versaoAtual()
{
    // The newest schema is the number of steps: four entries lead from 0 to 4, so appending a step
    // raises it by itself.
    return int(kMigracoes.size());
}

int TerminalRecord::versaoEsquema() const
{
    Consulta c(m_db, "PRAGMA user_version");
    return c.proxima() ? int(c.inteiro(0)) : 0;
}

TerminalRecord::Consulta TerminalRecord::consulta(const char* sql)
{
    return Consulta(m_db, sql);
}

void TerminalRecord::executar(const char* sql)
{
    char* erro = nullptr;
    // Runs all statements in `sql` in turn and stops at the first failure. The earlier ones stay
    // in effect unless a surrounding transaction is rolled back.
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &erro) != SQLITE_OK) {
        const QString detalhe = QString::fromUtf8(erro ? erro : sqlite3_errmsg(m_db));
        sqlite3_free(erro);
        throw TerminalRecordError(
            QStringLiteral("Registro do terminal: falha ao gravar ou ler: %1").arg(detalhe).toStdString());
    }
}

qint64 TerminalRecord::ultimoId() const
{
    // Belongs to the connection, not to a statement, so read it right after the INSERT and before
    // any other.
    return sqlite3_last_insert_rowid(m_db);
}

int TerminalRecord::alteradas() const
{
    // Counts the rows the latest INSERT, UPDATE or DELETE touched directly. Deleting one sale that
    // has three lines gives 1, as cascaded deletions are not counted.
    return sqlite3_changes(m_db);
}

void TerminalRecord::migrar()
{
    // The checks run inside the transaction too: if two processes open a new file together, the
    // second waits for the first and then reads the finished version instead of creating the
    // tables again.
    Transacao t(*this);
    int id = 0;
    {
        Consulta c(m_db, "PRAGMA application_id");
        if (c.proxima())
            id = int(c.inteiro(0));
    }
    const int versao = versaoEsquema();
    if (id == 0 && versao == 0) {
        // A new file, or an empty one: anything else in it means it belongs to someone else.
        Consulta c(m_db, "SELECT count(*) FROM sqlite_master");
        if (c.proxima() && c.inteiro(0) != 0)
            throw TerminalRecordError(
                QStringLiteral("Registro do terminal: %1 não é um registro deste terminal.")
                    .arg(QDir::toNativeSeparators(m_arquivo))
                    .toStdString());
        executar("PRAGMA application_id=1413567062"); // kApplicationId
    } else if (id != kApplicationId) {
        throw TerminalRecordError(QStringLiteral("Registro do terminal: %1 não é um registro deste terminal.")
                                      .arg(QDir::toNativeSeparators(m_arquivo))
                                      .toStdString());
    }
    // A higher version means tables this program does not know, so the file is refused rather than
    // written to.
    if (versao > versaoAtual())
        throw TerminalRecordError(
            QStringLiteral("Registro do terminal: %1 foi gravado por uma versão mais nova do Tarvio (esquema %2; "
                           "esta versão conhece até %3).")
                .arg(QDir::toNativeSeparators(m_arquivo))
                .arg(versao)
                .arg(versaoAtual())
                .toStdString());
    // Entry v leads from v to v + 1: a file at version 2 runs entries 2 and 3, and one already at
    // 4 runs none. All pending steps share this transaction, so a failure leaves the file at its
    // old version.
    for (int v = versao; v < versaoAtual(); ++v)
        executar(kMigracoes[size_t(v)]);
    if (versao != versaoAtual()) {
        const QByteArray pragma = "PRAGMA user_version=" + QByteArray::number(versaoAtual());
        executar(pragma.constData());
    }
    t.confirmar();
}

} // namespace tarvio::client
