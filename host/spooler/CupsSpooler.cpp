// list_printers and print_raw on libcups.
#include "host/spooler/Spooler.h"

#include <cups/cups.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace tarvio::host {

namespace {

const char* kDocumentName = "Tarvio-Vale";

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
    std::snprintf(status, sizeof status, "0x%04x", static_cast<unsigned>(cupsLastError()));
    const char* msg = cupsLastErrorString();
    return std::string(msg && *msg ? msg : ippErrorString(cupsLastError())) + ", IPP status " + status;
}

// Why the scheduler cannot be reached: libcups's own connect leaves errno unreliable, so the addresses
// are tried once more here for the system's error.
std::string connectFailure(const std::string& server)
{
    const std::string port = std::to_string(ippPort());
    http_addrlist_t* list = httpAddrGetList(server.c_str(), AF_UNSPEC, port.c_str());
    if (!list)
        return cupsError();
    int code = 0;
    for (http_addrlist_t* a = list; a; a = a->next) {
        const int fd = ::socket(httpAddrFamily(&a->addr), SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            code = errno;
            continue;
        }
        const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&a->addr), httpAddrLength(&a->addr));
        code = rc == 0 ? 0 : errno;
        ::close(fd);
        if (rc == 0)
            break;
    }
    httpAddrFreeList(list);
    return code ? osError(code) : cupsError();
}

struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpClose>;

// A connection of our own for each command, so nothing is left between jobs and the scheduler chosen
// by the options is used whatever the thread's defaults are.
Http connect(const SpoolerOptions& options, std::string& error)
{
    if (options.server.empty())
        cupsSetServer(nullptr); // read CUPS_SERVER and client.conf afresh, not a value cached by this thread
    const std::string server = options.server.empty() ? std::string(cupsServer()) : options.server;
    http_t* http = httpConnect2(server.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
    if (!http)
        error = "Erro ao conectar ao CUPS: " + connectFailure(server);
    return Http(http);
}

struct DestsFree {
    int count = 0;
    cups_dest_t* dests = nullptr;
    ~DestsFree() { cupsFreeDests(count, dests); }
};

} // namespace

Outcome listPrinters(const SpoolerOptions& options)
{
    std::string error;
    Http http = connect(options, error);
    if (!http)
        return Outcome::failure(error);
    DestsFree d;
    d.count = cupsGetDests2(http.get(), &d.dests);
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
        const ipp_status_t status = cupsLastError();
        const bool failed = status > IPP_STATUS_OK_EVENTS_COMPLETE && status != IPP_STATUS_ERROR_NOT_FOUND;
        const std::string stderrText = failed ? cupsError() : "";
        return Outcome::failure("Nenhuma impressora encontrada no CUPS.\nstdout: \nstderr: " + stderrText);
    }
    return Outcome::success(std::move(names));
}

Outcome printRaw(const std::string& printerName, const std::vector<std::uint8_t>& data, const SpoolerOptions& options)
{
    const std::string prefix = "Falha ao enviar para impressora '" + printerName + "': ";
    std::string error;
    Http http = connect(options, error);
    if (!http)
        return Outcome::failure(error);

    // An unknown queue (or a name CUPS refuses) fails here, before any job exists. No separate look-up
    // first: every IPP round trip counts when a sale sends one job per voucher.
    const int jobId = printerName.empty() ? 0 : cupsCreateJob(http.get(), printerName.c_str(), kDocumentName, 0, nullptr);
    if (jobId <= 0)
        return Outcome::failure(prefix + "cupsCreateJob falhou para '" + printerName + "' (jobId=" + std::to_string(jobId)
                                + ", " + (printerName.empty() ? std::string("nome vazio") : cupsError()) + ")");

    if (cupsStartDocument(http.get(), printerName.c_str(), jobId, kDocumentName, CUPS_FORMAT_RAW, 1)
        != HTTP_STATUS_CONTINUE) {
        const std::string cause = cupsError();
        cupsCancelJob2(http.get(), printerName.c_str(), jobId, 0);
        return Outcome::failure(prefix + "cupsStartDocument falhou (jobId=" + std::to_string(jobId) + ", " + cause + ")");
    }
    std::size_t written = 0;
    constexpr std::size_t kChunk = 64 * 1024;
    while (written < data.size()) {
        const std::size_t n = std::min(kChunk, data.size() - written);
        if (cupsWriteRequestData(http.get(), reinterpret_cast<const char*>(data.data() + written), n)
            != HTTP_STATUS_CONTINUE) {
            const std::string cause = cupsError();
            cupsFinishDocument(http.get(), printerName.c_str());
            cupsCancelJob2(http.get(), printerName.c_str(), jobId, 0);
            return Outcome::failure(prefix + "cupsWriteRequestData falhou (" + std::to_string(written) + " de "
                                    + std::to_string(data.size()) + " bytes, " + cause + ")");
        }
        written += n;
    }
    const ipp_status_t finished = cupsFinishDocument(http.get(), printerName.c_str());
    if (finished > IPP_STATUS_OK_EVENTS_COMPLETE) {
        const std::string cause = cupsError();
        cupsCancelJob2(http.get(), printerName.c_str(), jobId, 0);
        return Outcome::failure(prefix + "cupsFinishDocument falhou (jobId=" + std::to_string(jobId) + ", " + cause + ")");
    }
    return Outcome::success(nullptr);
}

} // namespace tarvio::host
