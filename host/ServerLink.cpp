// connect_server, disconnect_server and send_command over POSIX sockets.
#include "host/ServerLink.h"

#include "host/CommandTable.h"
#include "host/JsonText.h"
#include "host/ReplyReader.h"

namespace tarvio::host {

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
    // Bytes waiting before anything was asked are no reply to this request (a late reply, or a server out
    // of step): read as its reply they would hand the caller another request's answer, so the connection
    // is given up the same way.
    if (stream.idleState() != platform::Socket::Idle::Quiet)
        stream.shutdownBoth();
    if (auto fault = stream.writeAll(request)) {
        // Part of a request may be on the wire: nothing sent later could be read back reliably.
        stream.shutdownBoth();
        return Outcome::failure("Erro ao enviar comando: " + *fault);
    }

    // The reply is read through the same handle, parsed as it arrives. The whole wait for it is bounded
    // by the receive time-out from the moment the request went out: a server that answers a byte now
    // and then, or a wait interrupted by a signal, never stretches it.
    const auto deadline = std::chrono::steady_clock::now() + settings.receiveTimeout;
    const ReadSome source = [&stream, &settings, deadline](char* buffer, std::size_t capacity, std::string& error) {
        return stream.readSome(buffer, capacity, deadline, settings.cancel, error);
    };
    ReplyEnd end;
    Outcome outcome = readReply(source, end);
    // A reply that arrives late must never be taken as the reply of the next request, and a server that
    // has gone must make later exchanges fail at once as a lost connection, never wait on it: either way
    // the connection is shut down (it stays stored). A whole line read leaves it in step and usable.
    if (end.readFailed || end.closed)
        stream.shutdownBoth();
    return outcome;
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
