// list_printers and print_raw on libcups. The library is loaded on the first printer command, not
// when the terminal starts: it brings its TLS and Kerberos stack along, which the login form never needs.
#include "host/spooler/Spooler.h"

#include <cups/cups.h>

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace tarvio::host {

namespace {

const char* kDocumentName = "Tarvio-Vale";

#define TARVIO_CUPS_CALLS(X)                                                                                   \
    X(cupsLastError) X(cupsLastErrorString) X(ippErrorString) X(ippPort) X(httpAddrGetList) X(httpAddrFamily)  \
    X(httpAddrLength) X(httpAddrFreeList) X(httpClose) X(cupsSetServer) X(cupsServer) X(httpConnect2)          \
    X(cupsEncryption) X(cupsFreeDests) X(cupsGetDests2) X(httpAssembleURIf) X(httpSeparateURI)                \
    X(ippNewRequest) X(ippAddString) X(cupsUser) X(cupsSendRequest) X(cupsWriteRequestData)                   \
    X(cupsGetResponse) X(ippDelete) X(ippGetInteger) X(ippFindAttribute) X(cupsCancelJob2)

// The libcups calls this file makes, resolved once; `missing` says why they could not be.
struct CupsCalls {
#define TARVIO_CUPS_POINTER(name) decltype(&::name) name = nullptr;
    TARVIO_CUPS_CALLS(TARVIO_CUPS_POINTER)
#undef TARVIO_CUPS_POINTER
    std::string missing;
};

const CupsCalls& cups()
{
    static const CupsCalls calls = [] {
        CupsCalls c;
        void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            const char* why = dlerror();
            c.missing = why ? why : "libcups.so.2";
            return c;
        }
#define TARVIO_CUPS_RESOLVE(name)                                                                                  \
    c.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                                          \
    if (!c.name && c.missing.empty())                                                                              \
        c.missing = std::string("libcups.so.2 não tem ") + #name;
        TARVIO_CUPS_CALLS(TARVIO_CUPS_RESOLVE)
#undef TARVIO_CUPS_RESOLVE
        return c; // never unloaded: its calls keep per-thread state for the life of the process
    }();
    return calls;
}

// Said when the library is not there: printing needs CUPS's client library installed.
std::string missingLibrary()
{
    return "a biblioteca do CUPS não pôde ser carregada (" + cups().missing + ")";
}

std::string osError(int code)
{
    char buf[256];
    // GNU strerror_r returns the message, which may not be `buf`.
    const char* msg = strerror_r(code, buf, sizeof buf);
    return std::string(msg) + " (os error " + std::to_string(code) + ")";
}

// CUPS's last error for this thread: its message and the IPP status.
std::string cupsError()
{
    char status[32];
    std::snprintf(status, sizeof status, "0x%04x", static_cast<unsigned>(cups().cupsLastError()));
    const char* msg = cups().cupsLastErrorString();
    return std::string(msg && *msg ? msg : cups().ippErrorString(cups().cupsLastError())) + ", IPP status " + status;
}

// Why a job was refused, said in Portuguese; the scheduler's own words follow it so that support still
// sees exactly what CUPS answered. The failures a cashier meets every week have their own words; any other
// refusal still gets a Portuguese reason first, never the scheduler's English alone.
std::string plainCause(ipp_status_t status)
{
    switch (status) {
    case IPP_STATUS_ERROR_NOT_FOUND:
        return "a impressora não existe no sistema (nenhuma fila com este nome)";
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS:
        return "a impressora está parada e não aceita trabalhos";
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        return "o serviço de impressão (CUPS) está indisponível";
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
        return "o serviço de impressão não permite que este usuário imprima nesta impressora";
    default:
        return status >= IPP_STATUS_ERROR_INTERNAL ? "o serviço de impressão falhou ao receber o trabalho"
                                                   : "o serviço de impressão recusou o trabalho";
    }
}

// Why the scheduler cannot be reached: libcups's own connect leaves errno unreliable, so the addresses
// are tried once more here for the system's error.
std::string connectFailure(const std::string& server)
{
    const std::string port = std::to_string(cups().ippPort());
    http_addrlist_t* list = cups().httpAddrGetList(server.c_str(), AF_UNSPEC, port.c_str());
    if (!list)
        return cupsError();
    int code = 0;
    for (http_addrlist_t* a = list; a; a = a->next) {
        const int fd = ::socket(cups().httpAddrFamily(&a->addr), SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            code = errno;
            continue;
        }
        const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&a->addr), cups().httpAddrLength(&a->addr));
        code = rc == 0 ? 0 : errno;
        ::close(fd);
        if (rc == 0)
            break;
    }
    cups().httpAddrFreeList(list);
    return code ? osError(code) : cupsError();
}

struct HttpClose {
    void operator()(http_t* http) const { cups().httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpClose>;

// A connection of our own for each command, so nothing is left between jobs and the scheduler chosen
// by the options is used whatever the thread's defaults are.
Http connect(const SpoolerOptions& options, std::string& error)
{
    if (options.server.empty())
        cups().cupsSetServer(nullptr); // read CUPS_SERVER and client.conf afresh, not a value cached by this thread
    const std::string server = options.server.empty() ? std::string(cups().cupsServer()) : options.server;
    http_t* http = cups().httpConnect2(server.c_str(), cups().ippPort(), nullptr, AF_UNSPEC, cups().cupsEncryption(), 1, 30000, nullptr);
    if (!http)
        error = "Erro ao conectar ao CUPS: " + connectFailure(server);
    return Http(http);
}

struct DestsFree {
    int count = 0;
    cups_dest_t* dests = nullptr;
    ~DestsFree() { cups().cupsFreeDests(count, dests); }
};

} // namespace

Outcome listPrinters(const SpoolerOptions& options)
{
    if (!cups().missing.empty())
        return Outcome::failure("Erro ao conectar ao CUPS: " + missingLibrary());
    std::string error;
    Http http = connect(options, error);
    if (!http)
        return Outcome::failure(error);
    DestsFree d;
    d.count = cups().cupsGetDests2(http.get(), &d.dests);
    json names = json::array();
    for (int i = 0; i < d.count; ++i) {
        // Instances are saved option sets of a queue, not queues: a raw job goes to the queue itself,
        // so only names that print_raw accepts are listed.
        if (d.dests[i].instance || !d.dests[i].name || !*d.dests[i].name)
            continue;
        names.push_back(std::string(d.dests[i].name));
    }
    if (names.empty()) {
        // "not found" is how CUPS says there is no destination; anything else is a real failure to report.
        const ipp_status_t status = cups().cupsLastError();
        const bool failed = status > IPP_STATUS_OK_EVENTS_COMPLETE && status != IPP_STATUS_ERROR_NOT_FOUND;
        const std::string stderrText = failed ? cupsError() : "";
        return Outcome::failure("Nenhuma impressora encontrada no CUPS.\nstdout: \nstderr: " + stderrText);
    }
    return Outcome::success(std::move(names));
}

Outcome printRaw(const std::string& printerName, const std::vector<std::uint8_t>& data, const SpoolerOptions& options)
{
    const std::string prefix = "Falha ao enviar para impressora '" + printerName + "': ";
    if (!cups().missing.empty())
        return Outcome::failure(prefix + "o serviço de impressão (CUPS) não está instalado: " + missingLibrary());
    std::string error;
    Http http = connect(options, error);
    if (!http)
        return Outcome::failure(prefix + "o serviço de impressão (CUPS) não está em execução (" + error + ")");

    if (printerName.empty())
        return Outcome::failure(prefix + "nenhuma impressora foi informada - Print-Job falhou para '' (nome vazio)");

    // One Print-Job request carrying the whole document: a separate Create-Job and Send-Document cost
    // the scheduler several times more per job, and a sale sends one job per voucher. The name travels
    // percent-encoded inside the printer URI; CUPS finds queues and classes alike by it. An empty
    // document is refused by CUPS ("No file in print request"): the failure then carries its reason
    // and no job is left behind.
    char uri[HTTP_MAX_URI];
    if (cups().httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", cups().ippPort(), "/printers/%s",
                         printerName.c_str())
        != HTTP_URI_STATUS_OK)
        return Outcome::failure(prefix + "o nome da impressora não pode ser usado - Print-Job falhou para '" + printerName
                                + "' (nome inválido)");
    char scheme[32], user[256], host[256], resource[HTTP_MAX_URI];
    int port = 0;
    cups().httpSeparateURI(HTTP_URI_CODING_NONE, uri, scheme, sizeof scheme, user, sizeof user, host, sizeof host, &port,
                    resource, sizeof resource);

    ipp_t* request = cups().ippNewRequest(IPP_OP_PRINT_JOB);
    cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups().cupsUser());
    cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, kDocumentName);
    cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr, kDocumentName);
    cups().ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, CUPS_FORMAT_RAW);

    http_status_t sent = cups().cupsSendRequest(http.get(), request, resource, CUPS_LENGTH_VARIABLE);
    std::size_t written = 0;
    constexpr std::size_t kChunk = 64 * 1024;
    while (sent == HTTP_STATUS_CONTINUE && written < data.size()) {
        const std::size_t n = std::min(kChunk, data.size() - written);
        sent = cups().cupsWriteRequestData(http.get(), reinterpret_cast<const char*>(data.data() + written), n);
        if (sent == HTTP_STATUS_CONTINUE)
            written += n;
    }
    // The scheduler's answer decides, also after a refused send: it carries the reason (an unknown
    // queue, a stopped one).
    ipp_t* response = cups().cupsGetResponse(http.get(), resource);
    cups().ippDelete(request);
    const ipp_status_t status = cups().cupsLastError();
    const bool answered = response != nullptr;
    const int jobId = answered ? cups().ippGetInteger(cups().ippFindAttribute(response, "job-id", IPP_TAG_INTEGER), 0) : 0;
    cups().ippDelete(response);
    if (status > IPP_STATUS_OK_EVENTS_COMPLETE || !answered) {
        const std::string cause = answered ? plainCause(status) : "o serviço de impressão não respondeu";
        return Outcome::failure(prefix + cause + " - Print-Job falhou para '" + printerName + "' (" + cupsError() + ")");
    }
    if (written < data.size() || jobId <= 0) {
        if (jobId > 0)
            cups().cupsCancelJob2(http.get(), printerName.c_str(), jobId, 0);
        return Outcome::failure(prefix + "o trabalho não foi aceito por inteiro e foi cancelado - Print-Job falhou (jobId="
                                + std::to_string(jobId) + ", "
                                + std::to_string(written) + " de " + std::to_string(data.size()) + " bytes, "
                                + cupsError() + ")");
    }
    return Outcome::success(nullptr);
}

} // namespace tarvio::host
