// tarvio-ctl diagnostico: what an installer checks at the station before the first sale. One line per
// item, "ok" or the reason; the exit status is 0 only when the terminal can sell. Secrets (passwords,
// session tokens) are never printed: only the fields named here are shown.
#if __has_include(<QtCore/QCoreApplication>) && __has_include(<qcoro/qcorotask.h>)

#include "tools/tarvio-ctl/SubCommands.h"

#include "client/ConfigStore.h"
#include "client/SettingsStore.h"
#include "host/Host.h"
#include "host/TokenFile.h"
#include "printing/PrintConfig.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <iostream>
#include <optional>
#include <sstream>

namespace tarvio::ctl {

namespace {

using json = nlohmann::json;

// Adapts the settings store to the interface that the two print configuration loaders read from.
// Writes are accepted and dropped, so a loader that calls writeText() gets no error and the store
// keeps its content.
class StoreText final : public printing::ISettingsText {
public:
    explicit StoreText(client::SettingsStore& store) : m_store(store) {}
    [[nodiscard]] std::optional<QString> readText(const QString& key) const override { return m_store.value(key); }
    void writeText(const QString&, const QString&) override {} // a diagnosis never changes the station

private:
    // Held by reference, so the store must outlive this adapter; in diagnose() it is declared
    // earlier and therefore destroyed later.
    client::SettingsStore& m_store;
};

// The same rule as the terminal's start-up: a non-empty text or a number other than zero.
bool isSet(const json& v)
{
    // Only emptiness is tested for a text, so the text "0" counts as set while the number 0 does
    // not.
    if (v.is_string())
        return !v.get<std::string>().empty();
    if (v.is_number())
        return v.get<double>() != 0;
    if (v.is_boolean())
        return v.get<bool>();
    // What is left is null, an object or an array. Null is also what an absent key becomes in the
    // callers, so it means not set; an object or array counts as set even when empty.
    return !v.is_null();
}

// Gives a value as plain text for the report: strings without the quotes that dump() would add,
// numbers in their usual form. Null, booleans, objects and arrays give an empty text.
std::string shown(const json& v)
{
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_number_integer())
        return std::to_string(v.get<long long>());
    if (v.is_number())
        return v.dump();
    return {};
}

// Takes the port as an integer or as a text of digits: 8080 and "8080" both give 8080. A sign, a
// space or a fraction is refused, and so is the number 8080.0, which JSON holds as a float.
std::optional<int> portOf(const json& v)
{
    // Stays -1 for types not handled below, which then fail the range test.
    long long p = -1;
    if (v.is_number_integer())
        p = v.get<long long>();
    else if (v.is_string()) {
        const std::string s = v.get<std::string>();
        // The checks keep std::stoll from throwing: it gets digits only, and at most five of them,
        // so the largest value is 99999, which the range test then refuses.
        if (s.empty() || s.size() > 5 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        p = std::stoll(s);
    }
    if (p < 1 || p > 65535)
        return std::nullopt;
    return int(p);
}

// The server to be tried. The token file may fill it first, then the saved configuration; origin
// is there only to tell the reader which of them was used.
struct Target {
    std::string host;
    int port = 0;
    std::string origin; // "arquivo de token" or "configuração salva"
};

std::string yesNo(bool v) { return v ? "sim" : "não"; }

#ifndef TARVIO_TERMINAL_DIR
// The build may define another folder. It has to be a string literal, because the help text at the
// end joins it to its neighbours by literal concatenation.
#define TARVIO_TERMINAL_DIR "/usr/bin"
#endif

// Where the package installs the terminal.
std::filesystem::path terminalDirectory()
{
    return std::filesystem::path(TARVIO_TERMINAL_DIR);
}

// An absent value means the default: the settings store's own file, and the installed terminal's
// folder for the token file.
struct Options {
    std::optional<std::string> settingsFile;
    std::optional<std::filesystem::path> tokenDir;
};

// Runs each check in turn without stopping at a failure, so one run reports everything. canSell
// starts true and is only ever lowered: by a missing, unreachable or refusing server, or by a
// printer that is needed but not chosen or not listed. A bad token file or saved configuration
// does not lower it directly.
int diagnose(const Options& opts, CtlIo& io)
{
    if (!QCoreApplication::instance()) {
        // Static because Qt goes on referring to argc and argv for as long as the application
        // exists.
        static int argc = 1;
        static char name[] = "tarvio-ctl";
        static char* argv[] = {name, nullptr};
        static QCoreApplication app(argc, argv);
    }
    std::ostream& out = io.out;
    bool canSell = true;

    host::HostOptions hostOptions;
    // An installer waits at the counter: a server that does not answer in 10 s is reported as such.
    hostOptions.receiveTimeout = std::chrono::milliseconds(10000);
    hostOptions.sendTimeout = std::chrono::milliseconds(5000);
    // The token file is left beside the terminal, so that is where it is looked for: the installed
    // terminal's folder, not this tool's (the two differ in a build tree or a copied tool).
    hostOptions.tokenDir = opts.tokenDir ? *opts.tokenDir : terminalDirectory();
    const char* tokenDirOrigin = opts.tokenDir ? "a de --pasta-token" : "a do terminal instalado";
    // Built after the options are filled in, since they are its input. The same bridge serves the
    // whole run: the ping below needs the connection that connect_server opened on it.
    auto bridge = host::makeHost(hostOptions);

    // Token file.
    std::optional<Target> target;
    // No path may come back; the report then shows just the file name.
    const auto tokenPath = host::tokenFilePath(hostOptions.tokenDir);
    const std::string tokenShown = tokenPath ? tokenPath->string() : std::string(host::kTokenFileName);
    {
        const host::Outcome read = bridge->invoke("read_token_file", json::object());
        out << "Arquivo de token (" << tokenShown << "; pasta lida: " << tokenDirOrigin << "): ";
        // The branches go from the least readable to the complete case, and the later ones rely on
        // the earlier: value() may be called only on an object. Only the last branch sets target,
        // so every other result leaves the choice to the saved configuration.
        if (!read.ok) {
            out << "ilegível: " << read.error << "\n";
        } else if (read.value.is_null()) {
            out << "não encontrado; o terminal usa a configuração salva\n";
        } else if (!read.value.is_object()) {
            out << "inválido: não é um objeto JSON\n";
        } else {
            const json& t = read.value;
            std::vector<std::string> missing;
            // An absent key is read as null and so counts as missing. A port given as the number 0
            // is reported here as missing, while 70000 or the text "0" passes and is reported as
            // out of range.
            for (const char* key : {"host", "port", "codemp", "empresa"})
                if (!isSet(t.value(key, json())))
                    missing.push_back(key);
            const auto port = portOf(t.value("port", json()));
            if (!missing.empty()) {
                out << "incompleto, faltam";
                for (std::size_t i = 0; i < missing.size(); ++i)
                    out << (i ? ", " : " ") << missing[i];
                out << "; o terminal usa a configuração salva\n";
            } else if (!port) {
                // Indexing a const json needs an existing key; the test for missing keys
                // guarantees that for port here and for host, codemp and empresa below.
                out << "inválido: porta " << shown(t["port"]) << " fora de 1 a 65535\n";
            } else {
                target = Target{shown(t["host"]), *port, "arquivo de token"};
                out << "ok, servidor " << target->host << ":" << target->port << ", empresa " << shown(t["codemp"])
                    << " (" << shown(t["empresa"]) << ")";
                // The database name is optional: it is shown when set and its absence is not an
                // error.
                if (isSet(t.value("dbname", json())))
                    out << ", banco " << shown(t["dbname"]);
                out << "\n";
            }
        }
    }

    // Stored configuration.
    std::unique_ptr<client::SettingsStore> settings =
        opts.settingsFile ? std::make_unique<client::SettingsStore>(QString::fromStdString(*opts.settingsFile))
                          : std::make_unique<client::SettingsStore>();
    // The store is declared before config and text, which are built on it, so it is destroyed
    // after them.
    const std::string settingsShown = settings->filePath().toStdString();
    client::ConfigStore config(*settings);
    config.load();
    {
        out << "Configuração salva (" << settingsShown << "): ";
        // The first condition that fails is the one reported. As with the token file, a failure
        // here only means that this source gives no server.
        if (!QFileInfo::exists(settings->filePath()))
            out << "arquivo não encontrado";
        else if (!config.hasConfig())
            out << "sem configuração do terminal (a tela de configuração ainda não foi salva)";
        else if (config.servidor().isEmpty())
            out << "sem endereço do servidor";
        else if (config.porta() < 1 || config.porta() > 65535)
            out << "porta " << config.porta() << " fora de 1 a 65535";
        else {
            out << "ok, servidor " << config.servidor().toStdString() << ":" << config.porta() << ", empresa "
                << config.codemp() << " (" << config.empresa().toStdString() << "), layout "
                << config.layoutPDV().toStdString() << ", tema " << config.theme().toStdString();
            // A valid token file wins: with both sources good, this configuration is still printed
            // as ok but the server tried below is the token file's.
            if (!target)
                target = Target{config.servidor().toStdString(), config.porta(), "configuração salva"};
        }
        out << "\n";
    }

    // Server.
    if (!target) {
        // Also reached when a source exists but was rejected; its reason is in the lines above.
        out << "Servidor: sem endereço; nem o arquivo de token nem a configuração salva dizem qual é\n";
        canSell = false;
    } else {
        out << "Servidor " << target->host << ":" << target->port << " (" << target->origin << "): ";
        const host::Outcome connected =
            bridge->invoke("connect_server", json{{"host", target->host}, {"port", target->port}});
        if (!connected.ok) {
            out << "sem conexão: " << connected.error << "\n";
            canSell = false;
        } else {
            // Sent with an empty token, as nobody has logged in. params is the text "{}", not a
            // nested object.
            const host::Outcome ping = bridge->invoke(
                "send_command", json{{"token", ""}, {"command", "pdv.ping"}, {"params", "{}"}});
            const json& reply = ping.value;
            // value() works only on an object, so a reply of another type gets an empty status and
            // is treated as refused. Both "ok" and "success" are accepted as an answer.
            const std::string status = reply.is_object() ? reply.value("status", std::string()) : std::string();
            if (!ping.ok) {
                out << "conectado, mas pdv.ping falhou: " << ping.error << "\n";
                canSell = false;
            } else if (status != "ok" && status != "success") {
                // shown() lets the message be missing or of another type; with an empty text the
                // colon is left out as well.
                std::string message = reply.is_object() ? shown(reply.value("message", json())) : std::string();
                out << "conectado, mas pdv.ping foi recusado" << (message.empty() ? "" : ": ") << message << "\n";
                canSell = false;
            } else {
                out << "ok, responde a pdv.ping\n";
            }
            // Reached whenever the connection was made, also after a failed ping. The outcome is
            // not looked at, since the verdict on the server is already known.
            bridge->invoke("disconnect_server", json::object());
        }
    }

    // Print settings.
    StoreText text(*settings);
    // This section only reports what was loaded and does not change canSell; whether the chosen
    // printer can be used is decided further down.
    const printing::PrintConfig print = printing::carregarPrintConfig(text);
    const printing::ThermalConfig thermal = printing::carregarThermalConfig(text);
    const std::string printerName = thermal.printerName().toStdString();
    out << "Configuração de impressão: ok, modelo " << thermal.model().toStdString() << ", papel "
        << print.largura().toStdString() << ", vale automático " << yesNo(print.autoVale()) << ", cupom automático "
        << yesNo(print.autoCupom());
    if (thermal.isBrowser())
        out << ", pela janela de impressão do sistema";
    else
        out << ", impressora " << (printerName.empty() ? "(nenhuma)" : "\"" + printerName + "\"");
    out << "\n";

    // Spooler and the configured printer.
    const host::Outcome listed = bridge->invoke("list_printers", json::object());
    // Stays empty when the listing fails. A configured printer is then not found below, and the
    // station counts as not ready.
    std::vector<std::string> printers;
    out << "Impressoras do CUPS: ";
    // Without a line break find() gives npos and substr() keeps the whole text.
    if (!listed.ok) {
        // Its first line: CUPS's own detail follows on the next lines.
        out << listed.error.substr(0, listed.error.find('\n')) << "\n";
    } else {
        for (const auto& name : listed.value)
            if (name.is_string())
                printers.push_back(name.get<std::string>());
        out << "ok";
        for (std::size_t i = 0; i < printers.size(); ++i)
            out << (i ? ", " : ": ") << printers[i];
        out << "\n";
    }
    // The browser model is tested first because it needs no CUPS printer, so such a station can be
    // ready even when the listing failed. Otherwise a name must be set and must match a listed one
    // exactly, including upper and lower case.
    out << "Impressora configurada: ";
    if (thermal.isBrowser()) {
        out << "ok, não usada (modelo browser imprime pela janela do sistema)\n";
    } else if (printerName.empty()) {
        out << "nenhuma impressora escolhida para o modelo " << thermal.model().toStdString()
            << "; escolha uma na configuração do terminal\n";
        canSell = false;
    } else if (std::find(printers.begin(), printers.end(), printerName) == printers.end()) {
        out << "a impressora \"" << printerName << "\" não existe no CUPS\n";
        canSell = false;
    } else {
        out << "ok, \"" << printerName << "\" existe no CUPS\n";
    }

    // The last line and the exit status come from the same flag, so a script and a reader get the
    // same verdict.
    out << (canSell ? "Resultado: ok, pronto para vender\n" : "Resultado: o terminal não está pronto para vender\n");
    return canSell ? kExitOk : kExitFailed;
}

// Options come in pairs of name and value, hence the step of two. A repeated option keeps its last
// value.
int diagnostico(const std::vector<std::string>& words, CtlIo& io)
{
    Options opts;
    for (std::size_t i = 0; i < words.size(); i += 2) {
        // The length is tested first so that a name without a value is a usage error: with
        // `--configuracao a.ini --pasta-token`, i is 2 and i + 1 reaches the size of 3.
        if (i + 1 >= words.size() || (words[i] != "--configuracao" && words[i] != "--pasta-token")) {
            io.err << "Uso: tarvio-ctl diagnostico [--configuracao ARQUIVO] [--pasta-token PASTA]\n";
            return kExitUsage;
        }
        if (words[i] == "--configuracao")
            opts.settingsFile = words[i + 1];
        else
            opts.tokenDir = std::filesystem::path(words[i + 1]);
    }
    return diagnose(opts, io);
}

const SubCommandRegistrar diagnosticoRegistrar{
    {"diagnostico", "diagnostico [--configuracao ARQUIVO] [--pasta-token PASTA]",
     "confere o arquivo de token (por padrão na pasta do terminal instalado, " TARVIO_TERMINAL_DIR
     "), a configuração salva, o servidor (pdv.ping), a impressão e as impressoras do "
     "CUPS; uma linha por item, \"ok\" ou o motivo; sai com 0 só quando o terminal pode vender",
     diagnostico}};

} // namespace

} // namespace tarvio::ctl

#endif
