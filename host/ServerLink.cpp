// connect_server, disconnect_server and send_command over POSIX sockets.
#include "host/ServerLink.h"

#include "host/CommandTable.h"
#include "host/JsonText.h"
#include "host/Utf8.h"

#include <cstring>

namespace tarvio::host {

namespace {

constexpr std::size_t kReadBufferSize = 8192;

// What the server link adds to a reader's fault description when the line was cut short because the
// server closed the connection: the exchange failed because the connection is gone, not because the
// server answered badly.
constexpr const char* kClosedMidReply = " (connection closed by the server)";

// Reads up to and including the first line feed, or to the end of the stream (`closed` then set). Bytes
// after the line feed that arrived in the same read are dropped with the buffer. Fails only on an I/O
// error or time-out.
bool readReplyLine(platform::Socket& socket, const LinkSettings& settings, std::string& line, bool& closed,
                   std::string& error)
{
    std::unique_ptr<char[]> buffer(new char[kReadBufferSize]);
    for (;;) {
        const long count = socket.readSome(buffer.get(), kReadBufferSize, settings.receiveTimeout, settings.cancel, error);
        if (count < 0)
            return false;
        if (count == 0) {
            closed = true; // the server closed the connection: the end of the data
            break;
        }
        const auto* end = static_cast<const char*>(std::memchr(buffer.get(), '\n', static_cast<std::size_t>(count)));
        if (end) {
            line.append(buffer.get(), static_cast<std::size_t>(end - buffer.get()) + 1);
            break;
        }
        line.append(buffer.get(), static_cast<std::size_t>(count));
    }
    return true;
}

} // namespace

std::string buildRequestLine(const std::string& command, const std::string& params, const std::string& token)
{
    // Params that are not JSON (the empty text included) travel as an empty object.
    std::string ignored;
    std::optional<json> data = parseJsonText(params, ignored);
    json request = json::object();
    // The members are written in key order, which is exactly command, data, token.
    request["command"] = command;
    request["data"] = data ? std::move(*data) : json::object();
    request["token"] = token;
    std::string line = request.dump();
    line.push_back('\n');
    return line;
}

Outcome connectServer(TcpState& state, const LinkSettings& settings, const std::string& host, std::uint16_t port)
{
    const std::string address = host + ":" + std::to_string(port);
    std::string error;
    platform::Socket socket = platform::Socket::connectTo(host, port, settings.cancel, error);
    if (!socket.valid())
        return Outcome::failure("Erro ao conectar em " + address + ": " + error);
    if (auto fault = socket.setTimeouts(settings.receiveTimeout, settings.sendTimeout))
        return Outcome::failure(*fault); // the new socket closes here; the stored one stays
    std::lock_guard lock(state.mutex);
    state.stream = std::move(socket); // the old connection, if any, is closed by the assignment
    return Outcome::success();
}

Outcome disconnectServer(TcpState& state)
{
    std::lock_guard lock(state.mutex);
    state.stream.reset();
    return Outcome::success();
}

Outcome sendCommand(TcpState& state, const LinkSettings& settings, const std::string& token,
                    const std::string& command, const std::string& params)
{
    // Held for the whole exchange, so request and reply lines are never interleaved.
    std::lock_guard lock(state.mutex);
    if (!state.stream)
        return Outcome::failure("Não conectado ao servidor");
    platform::Socket& stream = *state.stream;

    std::string request;
    try {
        request = buildRequestLine(command, params, token);
    } catch (const json::exception& e) {
        return Outcome::failure("Erro ao enviar comando: " + readerMessage(e));
    }

    // A server that went away since the last exchange has closed its end already: the request must not
    // go out (nobody would execute it), and the write below then fails as a lost connection at once.
    if (stream.peerClosed())
        stream.shutdownBoth();
    if (auto fault = stream.writeAll(request)) {
        // Part of a request may be on the wire: nothing sent later could be read back reliably.
        stream.shutdownBoth();
        return Outcome::failure("Erro ao enviar comando: " + *fault);
    }

    std::string error;
    platform::Socket reader = stream.duplicate(error);
    if (!reader.valid()) {
        // The request is already out: its reply would otherwise be read as the next request's.
        stream.shutdownBoth();
        return Outcome::failure("Erro ao clonar stream: " + error);
    }

    std::string line;
    bool closed = false;
    if (!readReplyLine(reader, settings, line, closed, error)) {
        // A reply that arrives late must never be taken as the reply of the next request: the connection
        // is shut down (it stays stored), so the next exchange fails as a lost connection.
        stream.shutdownBoth();
        return Outcome::failure("Erro ao ler resposta: " + error);
    }
    // The server has gone: later exchanges must fail at once as a lost connection, never wait on it.
    if (closed)
        stream.shutdownBoth();
    // Otherwise the whole line was read, so the connection is still in step and stays usable.
    if (!isValidUtf8(line))
        return Outcome::failure("Erro ao ler resposta: " + std::string(kInvalidUtf8));

    std::size_t end = line.size();
    while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r'))
        --end;
    line.resize(end);
    if (line.empty())
        return Outcome::failure("Resposta vazia do servidor");

    std::optional<json> reply = parseJsonText(line, error);
    if (!reply) {
        if (closed)
            error += kClosedMidReply;
        return Outcome::failure("Erro ao parsear resposta JSON: " + error + " — conteúdo: " + line);
    }
    return Outcome::success(std::move(*reply));
}

void registerServerLinkCommands(CommandTable& table, TcpState& state, LinkSettings settings)
{
    table.add({"connect_server",
               {{"host", ArgType::Text}, {"port", ArgType::Port}},
               [&state, settings](const json& args) {
                   return connectServer(state, settings, textArg(args, "host"), portArg(args, "port"));
               }});
    table.add({"disconnect_server", {}, [&state](const json&) { return disconnectServer(state); }});
    table.add({"send_command",
               {{"token", ArgType::Text}, {"command", ArgType::Text}, {"params", ArgType::Text}},
               [&state, settings](const json& args) {
                   return sendCommand(state, settings, textArg(args, "token"), textArg(args, "command"),
                                      textArg(args, "params"));
               }});
}

} // namespace tarvio::host
