// The terminal's own record: what only this terminal knows (sales it finished in this period, contingency
// sales it still owes the back office, which slip lines went to which production printer). One SQLite file
// in the application's data folder, WAL with full synchronous commits, so a row written before printing or
// showing something as done survives a crash, a kill or a power cut. The back office stays the truth for
// everything it holds.
//
// Not thread-safe: one record per thread (the UI thread in the terminal, the caller in the support tool).
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace tarvio::client {

class TerminalRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TerminalRecord {
public:
    // A prepared statement with bound parameters only: nothing from outside is ever spliced into SQL.
    class Consulta {
    public:
        Consulta(Consulta&& outra) noexcept;
        Consulta(const Consulta&) = delete;
        Consulta& operator=(const Consulta&) = delete;
        Consulta& operator=(Consulta&&) = delete;
        ~Consulta();

        // 1-based position. Null QVariant → NULL; integers (int, qint64, bool) → INTEGER; QByteArray → BLOB;
        // anything else → TEXT (UTF-8).
        Consulta& bind(int posicao, const QVariant& valor);

        bool proxima(); // true while a row is available
        void executar(); // runs to completion, for statements without rows

        [[nodiscard]] qint64 inteiro(int coluna) const;
        [[nodiscard]] QString texto(int coluna) const;
        [[nodiscard]] QByteArray bytes(int coluna) const;
        [[nodiscard]] bool nulo(int coluna) const;

    private:
        friend class TerminalRecord;
        Consulta(sqlite3* db, const char* sql);
        sqlite3* m_db = nullptr;
        sqlite3_stmt* m_stmt = nullptr;
    };

    // A write transaction (BEGIN IMMEDIATE) that rolls back unless confirmed.
    class Transacao {
    public:
        explicit Transacao(TerminalRecord& registro);
        ~Transacao();
        Transacao(const Transacao&) = delete;
        Transacao& operator=(const Transacao&) = delete;
        void confirmar();

    private:
        TerminalRecord& m_registro;
        bool m_feita = false;
    };

    // Opens the file, creating it and its folder when missing, and brings its schema to this version.
    // Throws TerminalRecordError with a Portuguese sentence when the file cannot be opened, is not a
    // record of this terminal, or was written by a newer version (it is then left untouched).
    explicit TerminalRecord(const QString& arquivo);
    ~TerminalRecord();
    TerminalRecord(const TerminalRecord&) = delete;
    TerminalRecord& operator=(const TerminalRecord&) = delete;

    // `terminal.sqlite` in the application's data folder (TARVIO_RECORD_FILE overrides it, for tests and
    // for running two terminals from one account).
    [[nodiscard]] static QString arquivoPadrao();

    [[nodiscard]] QString arquivo() const { return m_arquivo; }
    [[nodiscard]] int versaoEsquema() const;
    [[nodiscard]] static int versaoAtual();

    [[nodiscard]] Consulta consulta(const char* sql);
    void executar(const char* sql); // fixed SQL only
    [[nodiscard]] qint64 ultimoId() const;
    [[nodiscard]] int alteradas() const;

private:
    void migrar();

    QString m_arquivo;
    sqlite3* m_db = nullptr;
};

} // namespace tarvio::client
