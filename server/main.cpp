// movirasrv-ref: the reference back office the terminal talks to.
#include "server/Backend.h"
#include "server/DemoData.h"
#include "server/Log.h"
#include "server/PgStore.h"
#include "server/Schema.h"
#include "server/Server.h"
#include "server/Text.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <string>
#include <thread>

using namespace movira;

namespace {

const char *kUsage = R"(Uso: movirasrv-ref [opções]

Servidor de retaguarda de referência para o terminal Tarvio.

  --listen HOST:PORTA     endereço de escuta (padrão 127.0.0.1:4567; porta 0 = qualquer porta livre)
  --data DIR              pasta dos bancos de dados, um arquivo SQLite por banco (padrão ./dados)
  --database URL          usa o PostgreSQL em vez dos arquivos SQLite, p. ex.
                          postgresql://usuario@servidor/banco (ou a variável MOVIRASRV_DATABASE);
                          cada banco da empresa é um esquema desse banco, e as sessões ficam nele
  --db-connections N      conexões ao PostgreSQL por banco de empresa, no máximo (padrão 16)
  --migrate-from ARQUIVO  copia um banco SQLite (p. ex. dados/demo.sqlite) para o PostgreSQL de
                          --database, com o nome do arquivo (ou o de --dbname), e termina
  --demo                  cria o banco de demonstração "demo" quando ele não existe
  --demo-password SENHA   senha do usuário "caixa" do banco de demonstração
                          (padrão: variável MOVIRASRV_DEMO_PASSWORD, senão 1234)
  --session-idle SEGUNDOS sessões sem uso por esse tempo expiram (padrão 3600)
  --idle-timeout SEGUNDOS conexões sem nenhum envio por esse tempo são fechadas
                          (padrão 120; mais que o intervalo de 30 s do terminal)
  --dbname NOME           banco usado por --open-caixa e --close-caixa (padrão demo)
  --open-caixa N          abre um período no caixa N e termina
  --valor-abertura V      valor de abertura do período, em reais (padrão 0)
  --close-caixa N         fecha o período aberto do caixa N e termina
  --help                  mostra esta ajuda

Ao escutar, escreve uma linha "listening on HOST:PORTA" na saída padrão.
)";

// Result of parse(). An optional without a value means the option was not given, so 0 or an empty
// text can still be told apart from absence.
struct Options {
    std::string listen = "127.0.0.1:4567";
    std::filesystem::path data = "dados";
    std::string database; // PostgreSQL setting; empty for SQLite files
    std::optional<std::filesystem::path> migrateFrom;
    // Tells a typed "--dbname demo" from the default of the same name: a migration otherwise names
    // the database after the source file.
    bool dbnameGiven = false;
    long dbConnections = 16;
    bool demo = false;
    std::optional<std::string> demoPassword;
    long sessionIdle = 3600;
    long idleTimeout = 120;
    std::string dbname = "demo";
    std::optional<int64_t> openCaixa, closeCaixa;
    int64_t valorAbertura = 0;
};

// Exit code 2 marks a wrong command line; failures while running end with 1. Being noreturn, it
// lets parseInteger and the option lambda end without a return value.
[[noreturn]] void usageError(const std::string &message)
{
    std::fprintf(stderr, "movirasrv-ref: %s\nUse --help para ver as opções.\n", message.c_str());
    std::exit(2);
}

int64_t parseInteger(const std::string &text, const char *option)
{
    try {
        size_t used = 0;
        long long v = std::stoll(text, &used);
        // stoll stops at the first character that is no digit, so "12x" would pass as 12 without
        // this test. The throw lands in the handler below, together with empty and out-of-range
        // text.
        if (used != text.size())
            throw std::invalid_argument(text);
        return v;
    } catch (const std::exception &) {
        usageError(std::string("valor inválido para ") + option + ": " + text);
    }
}

// Reads options from left to right, so a repeated one replaces the earlier value. Checks that
// depend on several options, or on the environment, wait until the loop has ended.
Options parse(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument and moves the loop's own index past it, so it is not read again
        // as an option. Whatever follows is taken as the value, even when it begins with "--".
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usageError("falta o valor de " + arg);
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (arg == "--listen") {
            o.listen = value();
        } else if (arg == "--data") {
            o.data = value();
        } else if (arg == "--database") {
            o.database = value();
        } else if (arg == "--db-connections") {
            o.dbConnections = static_cast<long>(parseInteger(value(), "--db-connections"));
            // Zero and negatives are refused here because main converts the number to the unsigned
            // size_t.
            if (o.dbConnections <= 0 || o.dbConnections > 1000)
                usageError("--db-connections deve estar entre 1 e 1000");
        } else if (arg == "--migrate-from") {
            o.migrateFrom = value();
        } else if (arg == "--demo") {
            o.demo = true;
        } else if (arg == "--demo-password") {
            o.demoPassword = value();
        } else if (arg == "--session-idle") {
            o.sessionIdle = static_cast<long>(parseInteger(value(), "--session-idle"));
            if (o.sessionIdle <= 0)
                usageError("--session-idle deve ser maior que zero");
        } else if (arg == "--idle-timeout") {
            o.idleTimeout = static_cast<long>(parseInteger(value(), "--idle-timeout"));
            // The upper limit is one day in seconds.
            if (o.idleTimeout <= 0 || o.idleTimeout > 86400)
                usageError("--idle-timeout deve estar entre 1 e 86400");
        } else if (arg == "--dbname") {
            o.dbname = value();
            o.dbnameGiven = true;
            // Tested at once, as the name later becomes part of a file path or names a company in
            // PostgreSQL.
            if (!isValidDbName(o.dbname))
                usageError("nome de banco inválido (use letras, dígitos e _, até 63): " + o.dbname);
        } else if (arg == "--open-caixa") {
            o.openCaixa = parseInteger(value(), "--open-caixa");
        } else if (arg == "--close-caixa") {
            o.closeCaixa = parseInteger(value(), "--close-caixa");
        } else if (arg == "--valor-abertura") {
            // With exceptions off, malformed text gives a discarded value, which is_number()
            // refuses as well. The amount follows JSON syntax, so the decimal mark is a point:
            // "10.50" is read, "10,50" is refused.
            json v = json::parse(value(), nullptr, false);
            if (!v.is_number())
                usageError("valor inválido para --valor-abertura");
            // The option is in reais, while the period's opening value is kept as an integer; the
            // factor 100 carries the two decimal places.
            o.valorAbertura = Params::scaleValue(v, 100, "--valor-abertura");
            if (o.valorAbertura < 0)
                usageError("--valor-abertura não pode ser negativo");
        } else {
            usageError("opção desconhecida: " + arg);
        }
    }
    // The command line wins over the environment. An empty variable counts as unset, and the
    // SQLite files are then used.
    if (o.database.empty()) {
        const char *env = std::getenv("MOVIRASRV_DATABASE");
        if (env && *env)
            o.database = env;
    }
    if (!o.database.empty() && !isPostgresSetting(o.database))
        usageError("--database deve ser uma URL postgresql://… (ou parâmetros do libpq, como \"host=… dbname=…\")");
    // Comes after the environment was read, so that MOVIRASRV_DATABASE alone is enough for a
    // migration.
    if (o.migrateFrom && o.database.empty())
        usageError("--migrate-from precisa de --database (ou MOVIRASRV_DATABASE)");
    return o;
}

// The password comes from the option, then from the environment, then from the default in
// DemoSettings. An empty --demo-password still counts as given, while an empty variable is
// ignored.
void ensureDemo(const Options &o)
{
    DemoSettings settings;
    const char *env = std::getenv("MOVIRASRV_DEMO_PASSWORD");
    bool fromSetting = false;
    if (o.demoPassword) {
        settings.password = *o.demoPassword;
        fromSetting = true;
    } else if (env && *env) {
        settings.password = env;
        fromSetting = true;
    }
    bool created = o.database.empty() ? createDemoDatabaseFile(o.data / "demo.sqlite", settings)
                                      : createDemoDatabasePostgres(o.database, settings);
    // Nothing was created, so the message about the password in force would not apply.
    if (!created)
        return;
    // No password ever reaches the log, not even the well-known default: logs are collected and shared
    // (journald, support tickets), and a log that shows the default teaches people to trust that it is safe
    // to show. The installer finds the default in the documentation the package installs.
    logLine(std::string("banco de demonstração criado: empresa 1, usuário caixa; senha: ")
            + (fromSetting ? "a definida em --demo-password ou MOVIRASRV_DEMO_PASSWORD"
                           : "a padrão, descrita em /usr/share/doc/movirasrv-ref/README.md (server/README.md)"));
}

// Opens or closes one cash period directly in the database, without starting the server. Returns
// the exit code of the process: 0 when done, 1 when the database is not there or the operation
// throws.
int adminCommand(const Options &o)
{
    std::filesystem::path path = o.data / (o.dbname + ".sqlite");
    // Tested before opening, so that a mistyped --dbname is reported with the path that was tried.
    // With PostgreSQL there is no file to look for.
    if (o.database.empty() && !std::filesystem::exists(path)) {
        std::fprintf(stderr, "movirasrv-ref: banco não encontrado: %s\n", path.c_str());
        return 1;
    }
    try {
        std::unique_ptr<Db> owned = o.database.empty() ? std::make_unique<Db>(path.string(), false)
                                                       : Db::connectPostgres(o.database, o.dbname);
        Db &db = *owned;
        // A company is a schema inside the PostgreSQL database, so its existence can only be asked
        // once the connection is open.
        if (db.isPostgres() && !postgresCompanyExists(db, o.dbname)) {
            std::fprintf(stderr, "movirasrv-ref: banco não encontrado: %s\n", o.dbname.c_str());
            return 1;
        }
        // main calls this only when one of the two numbers is set and refuses both together, so
        // the else branch can read closeCaixa without testing it.
        if (o.openCaixa) {
            int64_t cod = openCashPeriod(db, *o.openCaixa, o.valorAbertura);
            std::printf("caixa %lld aberto: controle %lld\n", static_cast<long long>(*o.openCaixa),
                        static_cast<long long>(cod));
        } else {
            int64_t cod = closeCashPeriod(db, *o.closeCaixa);
            std::printf("caixa %lld fechado: controle %lld\n", static_cast<long long>(*o.closeCaixa),
                        static_cast<long long>(cod));
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "movirasrv-ref: %s\n", e.what());
        return 1;
    }
    return 0;
}

} // namespace

// The order of steps matters: options are checked before anything is written, signals are blocked
// before threads start, and a migration or cash command ends the process before a Backend is made.
int main(int argc, char **argv)
{
    Options o = parse(argc, argv);
    std::string host;
    uint16_t port = 0;
    // Checked for each run, even one that ends before listening, so a bad address stops the
    // process before any database is touched.
    if (!parseListenAddress(o.listen, host, port))
        usageError("endereço de escuta inválido: " + o.listen);
    if (o.openCaixa && o.closeCaixa)
        usageError("use --open-caixa ou --close-caixa, não os dois");

    // Termination signals are taken by one waiting thread; every other thread blocks them.
    sigset_t signals;
    // New threads inherit the signal mask, so blocking here, before any is started, covers them
    // all. sigwait also needs its signals blocked; otherwise SIGTERM could end the process at once
    // instead of reaching the waiter.
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a terminal that has hung up would otherwise kill the whole process. With the
    // signal ignored, the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);

    // A migration ends the process here, so --demo and the cash options have no effect beside it.
    // The stem drops folder and extension: dados/demo.sqlite is copied as "demo".
    if (o.migrateFrom) {
        // The company database takes the file's name unless --dbname names another.
        std::string dbname = o.dbnameGiven ? o.dbname : o.migrateFrom->stem().string();
        try {
            int64_t rows = migrateFromSqlite(*o.migrateFrom, o.database, dbname);
            std::printf("banco %s copiado para o PostgreSQL: %lld linhas\n", dbname.c_str(), static_cast<long long>(rows));
            return 0;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "movirasrv-ref: %s\n", e.what());
            return 1;
        }
    }
    try {
        // The folder for SQLite files must exist before the demo file is created in it. With
        // PostgreSQL it is not created.
        if (o.database.empty())
            std::filesystem::create_directories(o.data);
        // Runs before the cash commands, so "--demo --open-caixa 1" can create the database and
        // open its period in one call.
        if (o.demo)
            ensureDemo(o);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "movirasrv-ref: %s\n", e.what());
        return 1;
    }
    if (o.openCaixa || o.closeCaixa)
        return adminCommand(o);

    BackendConfig config;
    config.dataDir = o.data;
    config.database = o.database;
    config.postgresConnections = static_cast<size_t>(o.dbConnections);
    config.sessionIdle = std::chrono::seconds(o.sessionIdle);
    try {
        // Declared before the server, which holds a reference to it, and so destroyed after it.
        Backend backend(config);
        ServerOptions so;
        so.host = host;
        so.port = port;
        so.idleTimeout = std::chrono::seconds(o.idleTimeout);
        Server server(backend, so);
        // Binding comes before the address is printed, because with port 0 the real port is known
        // only afterwards.
        server.listen();
        std::string line = "listening on " + server.boundAddress() + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        // Output to a pipe is held in a buffer, so without the flush a program that started this
        // one would wait for the line in vain.
        std::fflush(stdout);
        // The connection setting can contain a password, so it passes through redactConninfo
        // before it is logged.
        logLine("movirasrv-ref escutando em " + server.boundAddress() + ", dados em " +
                (o.database.empty() ? o.data.string() : redactConninfo(o.database)));

        // Captures the signal set and the server by reference. Both stay alive long enough because
        // the thread is joined before this block ends.
        std::thread waiter([&] {
            int sig = 0;
            sigwait(&signals, &sig);
            logLine(sig == SIGTERM ? "SIGTERM recebido, encerrando" : "SIGINT recebido, encerrando");
            server.stop();
        });
        // Blocks the main thread for the server's whole life; the waiter's call to stop() is what
        // ends it.
        server.run();
        // run() only returns after stop(); make sure the waiter is not left waiting.
        pthread_kill(waiter.native_handle(), SIGTERM);
        // Must happen before the waiter leaves scope: destroying a thread that was not joined ends
        // the process.
        waiter.join();
        logLine("movirasrv-ref encerrado");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "movirasrv-ref: %s\n", e.what());
        return 1;
    }
    return 0;
}
