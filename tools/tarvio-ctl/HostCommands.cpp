// tarvio-ctl invoke and session: the host commands, one at a time or as a line-by-line session.
#include "tools/tarvio-ctl/SubCommands.h"

#include "host/Host.h"
#include "host/JsonText.h"

#include <iostream>

namespace tarvio::ctl {

namespace {

using host::json;

// Runs one command on a host of its own, which is gone when the function returns; commands that
// must share a connection belong in session(). Bad arguments give kExitUsage and a command that
// fails gives kExitFailed, both with the text on the error stream.
int invokeCommand(const std::vector<std::string>& words, CtlIo& io)
{
    if (words.empty() || words.size() > 2) {
        io.err << "Uso: tarvio-ctl invoke COMANDO ['JSON']\n";
        return kExitUsage;
    }
    // Used when no JSON is given. When it is given, only its syntax is checked here, and the value
    // goes to the command as parsed.
    json args = json::object();
    if (words.size() == 2) {
        std::string error;
        auto parsed = host::parseJsonText(words[1], error);
        if (!parsed) {
            io.err << "Argumentos inválidos: " << error << "\n";
            return kExitUsage;
        }
        args = std::move(*parsed);
    }
    auto bridge = host::makeHost();
    const host::Outcome outcome = bridge->invoke(words[0], args);
    if (!outcome.ok) {
        io.err << outcome.error << "\n";
        return kExitFailed;
    }
    io.out << outcome.value.dump() << "\n";
    return kExitOk;
}

// One answer line for one request line; every line of the session shares the same host.
json answerLine(host::Bridge& bridge, std::string line)
{
    // getline() already removes the line feed, but input with CRLF line ends leaves a carriage
    // return behind.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    std::string error;
    auto request = host::parseJsonText(line, error);
    if (!request)
        return {{"error", "Linha inválida: " + error}};
    // The order matters: contains() comes before the indexing, because operator[] on a non-const
    // object would insert a missing key as null.
    if (!request->is_object() || !request->contains("command") || !(*request)["command"].is_string())
        return {{"error", "Linha inválida: esperado um objeto {\"command\": NOME, \"args\": {...}}"}};
    json args = json::object();
    // Leaving out args means {}, but an explicit null is refused like any other value that is not
    // an object.
    if (auto it = request->find("args"); it != request->end()) {
        if (!it->is_object())
            return {{"error", "Linha inválida: \"args\" deve ser um objeto"}};
        args = *it;
    }
    // A failed command becomes an error answer and does not end the session.
    const host::Outcome outcome = bridge.invoke((*request)["command"].get<std::string>(), args);
    if (!outcome.ok)
        return {{"error", outcome.error}};
    return {{"ok", outcome.value}};
}

// Runs until the input ends and then returns kExitOk, even when some answers were errors; the
// caller has to read each answer.
int session(const std::vector<std::string>& words, CtlIo& io)
{
    if (!words.empty()) {
        io.err << "Uso: tarvio-ctl session\n";
        return kExitUsage;
    }
    auto bridge = host::makeHost();
    std::string line;
    // Blank lines are not skipped, so answers pair up with request lines by order. std::endl
    // flushes each one, which a program waiting at the other end of a pipe depends on.
    while (std::getline(io.in, line)) {
        // Non-UTF-8 text inside an answer (an error that quotes the line) is replaced, never dropped.
        io.out << answerLine(*bridge, line).dump(-1, ' ', false, json::error_handler_t::replace) << std::endl;
    }
    return kExitOk;
}

const SubCommandRegistrar invokeRegistrar{{"invoke", "invoke COMANDO ['JSON']",
                                           "executa um comando do host com os argumentos JSON (objeto; padrão {}); "
                                           "imprime o resultado JSON, ou o texto da falha na saída de erro",
                                           invokeCommand}};

const SubCommandRegistrar sessionRegistrar{
    {"session", "session",
     "lê da entrada um objeto JSON por linha, {\"command\": NOME, \"args\": {...}}, e responde cada um com uma "
     "linha {\"ok\": VALOR} ou {\"error\": \"TEXTO\"}; todas as linhas usam a mesma conexão",
     session}};

} // namespace

} // namespace tarvio::ctl
