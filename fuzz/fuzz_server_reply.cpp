// One server reply line, as the terminal meets it: read from the connection by the host's send_command
// (line cut, UTF-8 check, JSON reading with its nesting limit), then taken apart by the client's reply
// envelope and every record reader, normalizarVenda included.
#include "client/Records.h"
#include "host/ServerLink.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>

using namespace tarvio;
using client::json;

namespace {

template <class T>
void readList(const json& data, const char* key)
{
    for (const T& record : client::listFrom<T>(data, key))
        (void)record.toJson();
}

template <class T>
void takeList(json data, const char* key)
{
    for (const T& record : client::takeListFrom<T>(data, key))
        (void)record.toJson();
}

// Everything a screen or loader reads out of a reply's data.
void readRecords(const json& reply)
{
    const client::CommandResponse response = client::CommandResponse::fromJson(reply);
    (void)response.ok();
    (void)response.messageOr(QStringLiteral("falhou"));
    const json& data = response.data;

    if (auto venda = client::normalizarVenda(data)) {
        (void)venda->toJson();
        (void)venda->itensVariant();
    }
    takeList<client::Grupo>(data, "grupos");
    takeList<client::Produto>(data, "produtos");
    readList<client::Produto>(data, "produtos");
    readList<client::PrecoTabela>(data, "items");
    readList<client::FormaPgto>(data, "formas");
    readList<client::PrazoPgto>(data, "prazos");
    readList<client::Cliente>(data, "clientes");
    readList<client::Funcionario>(data, "funcionarios");
    readList<client::Ficha>(data, "fichas");
    for (const client::Caixa& caixa : client::listFrom<client::Caixa>(data, "items")) {
        (void)caixa.toJson();
        (void)client::CaixaSelecionado::fromCaixa(caixa).codctrlcxVariant();
    }
    for (const client::FormaPgto& forma : client::listFrom<client::FormaPgto>(data, "formas"))
        (void)forma.corOuPadrao();
    if (data.is_object()) {
        (void)client::Pagamento::fromJson(data).toWire();
        (void)client::SaldoCaixa::fromJson(data).movimentosVariant();
        if (auto it = data.find("parametros"); it != data.end()) {
            client::Parametros parametros{*it};
            (void)parametros.idclientepadrao();
            (void)parametros.nomeclipadrao();
            (void)parametros.trvcarteira();
            (void)parametros.trvboleto();
            (void)parametros.idlcstq();
            (void)parametros.toVariantMap();
        }
        (void)client::wire::readOptInt(data, "codvnd");
        (void)client::wire::readOptBool(data, "valid");
        (void)client::wire::readText(data, "token");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    // The server's end of a connection holds the reply (and then its end of stream, so a reply without
    // a line feed ends instead of waiting for the receive time-out).
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return 0;
    const int big = 1 << 22;
    ::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    ::setsockopt(ends[0], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::send(ends[1], bytes + written, size - written, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n <= 0)
            break; // more than the socket holds: the rest is not part of this reply
        written += size_t(n);
    }
    ::shutdown(ends[1], SHUT_WR);

    host::TcpState state;
    state.stream.emplace(ends[0]);
    host::LinkSettings settings;
    settings.receiveTimeout = std::chrono::milliseconds(1000);
    const host::Outcome outcome =
        host::sendCommand(state, settings, "0123456789abcdef", "pdv.obterVenda", R"({"codvnd":1})");
    ::close(ends[1]);
    if (outcome.ok)
        readRecords(outcome.value);
    else
        (void)QString::fromStdString(outcome.error);
    return 0;
}
