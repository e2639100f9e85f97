// list_printers and print_raw on the Windows print spooler, called directly: no shell, no helper process,
// no temporary file. Names cross the API as UTF-16, so accented queue names work whatever the ANSI code
// page of the system is.
#include "host/spooler/Spooler.h"

#include "host/platform/OsError.h"
#include "host/platform/WinText.h"

#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace tarvio::host {

namespace {

using platform::toUtf8;
using platform::toWide;

// The failure text the spooler functions report as "(Win32 error N)", followed by the system's words so
// that support does not need to look the code up.
std::string win32Error(DWORD code)
{
    const std::string text = platform::osErrorText(static_cast<int>(code));
    const std::string tail = " (os error " + std::to_string(code) + ")";
    const std::string message = text.size() > tail.size() ? text.substr(0, text.size() - tail.size()) : std::string();
    return "Win32 error " + std::to_string(code) + ")" + (message.empty() ? std::string() : " - " + message);
}

struct PrinterHandle {
    HANDLE handle = nullptr;
    PrinterHandle() = default;
    PrinterHandle(const PrinterHandle&) = delete;
    PrinterHandle& operator=(const PrinterHandle&) = delete;
    // Closed in every case, also after a failed step; its result changes nothing for the caller.
    ~PrinterHandle()
    {
        if (handle)
            ClosePrinter(handle);
    }
};

} // namespace

Outcome listPrinters(const SpoolerOptions&)
{
    // The local queues and the per-user connections to shared printers: every queue a job can be sent to
    // by name. Level 4 reads names from the registry without asking remote servers.
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    std::vector<BYTE> buffer;
    DWORD needed = 0;
    DWORD returned = 0;
    // Queues added or removed by another program while we ask change what the spooler has to report
    // between the sizing call and the filling one: it then asks for a bigger buffer, and Wine's spooler
    // may even fail the call without a reason when a queue vanished under it. Either way the answer is to
    // ask again with more room, a bounded number of times, so a settings screen opened while an installer
    // adds printers still gets its list; a spooler that keeps failing gets its last error reported.
    constexpr int kAttempts = 8;
    for (int attempt = 1;; ++attempt) {
        SetLastError(ERROR_SUCCESS);
        if (EnumPrintersW(flags, nullptr, 4, buffer.empty() ? nullptr : buffer.data(), static_cast<DWORD>(buffer.size()),
                          &needed, &returned))
            break;
        const DWORD code = GetLastError();
        if (attempt == kAttempts)
            return Outcome::failure("Erro ao executar EnumPrinters: " + platform::osErrorText(static_cast<int>(code)));
        if (code == ERROR_INSUFFICIENT_BUFFER)
            buffer.resize(std::max<std::size_t>({needed, buffer.size() * 2, 1024}));
    }
    json names = json::array();
    const auto* printers = reinterpret_cast<const PRINTER_INFO_4W*>(buffer.data());
    for (DWORD i = 0; i < returned; ++i) {
        if (printers[i].pPrinterName && *printers[i].pPrinterName)
            names.push_back(toUtf8(printers[i].pPrinterName));
    }
    if (names.empty())
        return Outcome::failure("Nenhuma impressora encontrada no spooler.\nstdout: \nstderr: ");
    return Outcome::success(std::move(names));
}

Outcome printRaw(const std::string& printerName, const std::vector<std::uint8_t>& data, const SpoolerOptions&)
{
    const std::string prefix = "Falha ao enviar para impressora '" + printerName + "': ";

    // An empty name would open the print server itself, and a NUL would cut the name short and reach
    // another queue than the one asked for: neither names a printer.
    PrinterHandle printer;
    const std::wstring name = toWide(printerName);
    if (printerName.empty() || printerName.find('\0') != std::string::npos) {
        return Outcome::failure(prefix + "OpenPrinter falhou para '" + printerName + "' ("
                                + win32Error(ERROR_INVALID_PRINTER_NAME));
    }
    if (!OpenPrinterW(const_cast<wchar_t*>(name.c_str()), &printer.handle, nullptr)) {
        printer.handle = nullptr;
        const DWORD code = GetLastError();
        return Outcome::failure(prefix + "OpenPrinter falhou para '" + printerName + "' (" + win32Error(code));
    }

    wchar_t documentName[] = L"Tarvio-Vale";
    wchar_t dataType[] = L"RAW";
    DOC_INFO_1W document{documentName, nullptr, dataType};
    const DWORD jobId = StartDocPrinterW(printer.handle, 1, reinterpret_cast<BYTE*>(&document));
    if (static_cast<int>(jobId) <= 0) {
        const DWORD code = GetLastError();
        return Outcome::failure(prefix + "StartDocPrinter falhou (jobId=" + std::to_string(static_cast<int>(jobId)) + ", "
                                + win32Error(code));
    }

    StartPagePrinter(printer.handle); // its result changes nothing: a page that did not start fails the write

    // A write may take fewer bytes than given: the rest follows until the whole job is handed over. A
    // write that fails (or makes no progress) removes the job, so that half a voucher is never printed.
    std::size_t written = 0;
    while (written < data.size()) {
        const std::size_t rest = data.size() - written;
        const DWORD chunk = rest > static_cast<std::size_t>(INT_MAX) ? static_cast<DWORD>(INT_MAX) : static_cast<DWORD>(rest);
        DWORD done = 0;
        const BOOL ok = WritePrinter(printer.handle, const_cast<std::uint8_t*>(data.data() + written), chunk, &done);
        const DWORD code = ok ? (done == 0 ? static_cast<DWORD>(ERROR_WRITE_FAULT) : 0) : GetLastError();
        if (ok)
            written += done;
        if (!ok || done == 0) {
            AbortPrinter(printer.handle);
            return Outcome::failure(prefix + "WritePrinter falhou (" + std::to_string(written) + " de "
                                    + std::to_string(data.size()) + " bytes, " + win32Error(code));
        }
    }

    EndPagePrinter(printer.handle);
    // Only a job that the spooler closed is a job it will print.
    if (!EndDocPrinter(printer.handle)) {
        const DWORD code = GetLastError();
        return Outcome::failure(prefix + "EndDocPrinter falhou (jobId=" + std::to_string(jobId) + ", "
                                + win32Error(code));
    }
    return Outcome::success(nullptr);
}

} // namespace tarvio::host
