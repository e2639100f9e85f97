// The test platform seam on Windows: Winsock and Win32 codes rendered by the host's own error texts (the
// message language is the system's), CreateProcessW for child processes.
#include "tests/host/TestPlatform.h"

#include "host/platform/OsError.h"
#include "host/platform/WinText.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <random>
#include <thread>

namespace tarvio::test {

using host::platform::osErrorText;

// The expected texts come from the host's own function, so on Windows a comparison checks which
// code was reported and not how it is worded.
std::string osText(OsCondition condition)
{
    switch (condition) {
    case OsCondition::TimedOut:
        return osErrorText(WSAETIMEDOUT);
    case OsCondition::ConnectionReset:
        return osErrorText(WSAECONNRESET);
    case OsCondition::WriteAfterShutdown:
        return osErrorText(WSAESHUTDOWN);
    case OsCondition::ConnectionRefused:
        return osErrorText(WSAECONNREFUSED);
    case OsCondition::Cancelled:
        return osErrorText(ERROR_CANCELLED);
    case OsCondition::FileIsDirectory:
        return osErrorText(ERROR_ACCESS_DENIED); // Windows opens no folder as a file and says so this way
    case OsCondition::TooManyHandles:
        return osErrorText(WSAEMFILE);
    }
    return {};
}

std::vector<std::string> lostOnWriteTexts()
{
    // Windows has a third outcome here: WSAECONNABORTED, when the local side has given the
    // connection up.
    return {osText(OsCondition::WriteAfterShutdown), osText(OsCondition::ConnectionReset),
            osErrorText(WSAECONNABORTED)};
}

std::filesystem::path makeTempDir(const std::string& prefix)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto dir = std::filesystem::temp_directory_path() / (prefix + "-" + std::to_string(random()));
        std::error_code error;
        // create_directory returns false for a name that exists already, so a folder left by
        // someone else is never taken over and another number is tried. The limit on attempts ends
        // the loop when the parent folder cannot be written to at all.
        if (std::filesystem::create_directory(dir, error))
            return dir;
    }
    return {};
}

namespace {

// One argument as CommandLineToArgvW and the C runtime read it back: quoted when needed, backslashes
// doubled only before a quotation mark.
std::wstring quoted(const std::wstring& arg)
{
    // An empty argument has to be quoted or it would vanish from the command line. Backslashes
    // alone need no quotes, so a path without spaces passes unchanged.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos)
        return arg;
    std::wstring out = L"\"";
    for (auto it = arg.begin();; ++it) {
        // Each pass counts a run of backslashes, then decides by what follows it.
        std::size_t backslashes = 0;
        while (it != arg.end() && *it == L'\\') {
            ++it;
            ++backslashes;
        }
        if (it == arg.end()) {
            out.append(backslashes * 2, L'\\');
            break;
        }
        if (*it == L'"') {
            // Doubling keeps the run and one more backslash escapes the mark: a single backslash
            // before a quotation mark becomes three.
            out.append(backslashes * 2 + 1, L'\\');
            out.push_back(L'"');
        } else {
            // Before any other character backslashes stand for themselves, so C:\my dir keeps its
            // single one.
            out.append(backslashes, L'\\');
            out.push_back(*it);
        }
    }
    out.push_back(L'"');
    return out;
}

// Takes over the handle and closes it at the end. ReadFile fails once the last write end is
// closed, which is how the loop normally stops; runProcess must therefore close its own copies
// first.
std::string drain(HANDLE pipe)
{
    std::string text;
    char buffer[4096];
    DWORD count = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &count, nullptr) && count > 0)
        text.append(buffer, count);
    CloseHandle(pipe);
    return text;
}

} // namespace

ProcessResult runProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::string& input, const std::filesystem::path& cwd)
{
    // The handles named in STARTUPINFOW must be inheritable to reach the child, so both ends of
    // each pipe start that way.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE inRead, inWrite, outRead, outWrite, errRead, errWrite;
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0) || !CreatePipe(&outRead, &outWrite, &inherit, 0)
        || !CreatePipe(&errRead, &errWrite, &inherit, 0))
        return {};
    // Only the child's ends are inherited.
    for (HANDLE own : {inWrite, outRead, errRead})
        SetHandleInformation(own, HANDLE_FLAG_INHERIT, 0);

    // The first word of the command line becomes the child's argv[0]. The string must be writable,
    // as CreateProcessW may change it in place.
    std::wstring commandLine = quoted(program.wstring());
    for (const std::string& arg : args)
        commandLine += L" " + quoted(host::platform::toWide(arg));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, cwd.c_str(), &startup, &process);
    // These are closed whether or not the child started. While this process held outWrite or
    // errWrite, drain would never see the end of the stream.
    CloseHandle(inRead);
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (!started) {
        CloseHandle(inWrite);
        CloseHandle(outRead);
        CloseHandle(errRead);
        return {};
    }
    // Writing and both readings run side by side, so neither process can wait forever on a full
    // pipe. If the child closes its input early, WriteFile fails and the rest is dropped.
    std::thread writer([&] {
        std::string_view rest = input;
        while (!rest.empty()) {
            DWORD written = 0;
            if (!WriteFile(inWrite, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) || written == 0)
                break;
            rest.remove_prefix(written);
        }
        CloseHandle(inWrite);
    });
    ProcessResult result;
    std::thread errReader([&] { result.err = drain(errRead); });
    result.out = drain(outRead);
    errReader.join();
    writer.join();
    // Before the process has ended, GetExitCodeProcess would give STILL_ACTIVE (259) instead of
    // its real status.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    // Codes above the int range turn negative: an access violation, 0xC0000005, is seen as
    // -1073741819.
    result.status = static_cast<int>(status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

// The action is never called here; the returned reason tells the caller so.
std::optional<std::string> runOutOfHandlesWhile(const std::function<void()>&)
{
    return "Windows has no per-process handle limit that a test can lower, so a socket duplicate cannot be "
           "made to fail";
}

std::optional<ProcessSockets> socketsOfThisProcess()
{
    // Socket handles are small multiples of 4; whichever of them answers SO_TYPE is a socket.
    ProcessSockets sockets;
    // Tries the values 4 to 0xFFFC; those that are not open sockets fail in getsockopt and are
    // passed over.
    for (std::uintptr_t value = 4; value < 0x10000; value += 4) {
        const auto s = static_cast<SOCKET>(value);
        int type = 0;
        int length = sizeof type;
        if (getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length) != 0)
            continue;
        DWORD flags = 0;
        if (!GetHandleInformation(reinterpret_cast<HANDLE>(s), &flags))
            continue;
        sockets.handles.emplace_back("socket " + std::to_string(value), (flags & HANDLE_FLAG_INHERIT) != 0);
    }
    return sockets;
}

bool clientSawEndOfStream(std::uint16_t serverPort)
{
    ULONG size = 0;
    GetTcpTable(nullptr, &size, FALSE);
    // The first call only asks for the size. Room for 16 more rows covers connections that appear
    // before the second call.
    std::vector<char> buffer(size + 16 * sizeof(MIB_TCPROW));
    size = static_cast<ULONG>(buffer.size());
    auto* table = reinterpret_cast<MIB_TCPTABLE*>(buffer.data());
    // Without a table nothing is known, so the answer is that the end has not been seen.
    if (GetTcpTable(table, &size, FALSE) != NO_ERROR)
        return false;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW& row = table->table[i];
        // The port is stored in network byte order: 8080 (0x1F90) reads as 0x901F until ntohs
        // swaps it. As only the remote port is compared, the server's own row does not match.
        if (ntohs(static_cast<u_short>(row.dwRemotePort)) == serverPort && row.dwState == MIB_TCP_STATE_ESTAB)
            return false;
    }
    return true;
}

bool runningUnderWine()
{
    // Wine's ntdll exports its version; Windows' does not.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::optional<std::string> whyReadAccessCannotBeRevoked()
{
    return "on Windows file access is an access list; std::filesystem::permissions only sets the read-only "
           "attribute, which never stops reading";
}

} // namespace tarvio::test
