// What the host tests need from the operating system itself: the system's error texts as the host renders
// them, private folders, child processes, and a few checks that only some systems can make.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvio::test {

// The situations whose system text the tests compare with, each as the host renders it
// ("<system message> (os error <code>)").
enum class OsCondition {
    TimedOut,          // a receive or send time-out
    ConnectionReset,   // the server reset the connection
    WriteAfterShutdown, // writing to a connection that was shut down
    ConnectionRefused,
    Cancelled,         // a wait ended because the host was shutting down
    FileIsDirectory,   // reading or deleting a folder as if it were a file
    TooManyHandles,    // the process may open no further handle
};
std::string osText(OsCondition condition);

// Every text a write may fail with once the connection is gone (which one depends on what reached the
// socket first).
std::vector<std::string> lostOnWriteTexts();

// A new empty folder under the system's temporary folder; the caller removes it.
std::filesystem::path makeTempDir(const std::string& prefix);

struct ProcessResult {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs `program` with `args` (UTF-8) from `cwd`, feeding `input` on standard input; waits for its end.
ProcessResult runProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::string& input, const std::filesystem::path& cwd);

// Runs `action` while the process can open no further socket or file handle. Nothing when it ran so;
// otherwise why this system cannot be brought there (`action` has not run).
std::optional<std::string> runOutOfHandlesWhile(const std::function<void()>& action);

// The sockets this process holds, each with whether a child process would inherit it; nothing when the
// system cannot list them.
struct ProcessSockets {
    std::vector<std::pair<std::string, bool>> handles; // a name for messages, inherited
};
std::optional<ProcessSockets> socketsOfThisProcess();

// Whether the client end of an established loopback connection to `serverPort` has received the server's
// end of stream: it is no longer ESTABLISHED (CLOSE_WAIT, or further on once the host, which watches an
// idle connection, has noticed the end and shut its own side down too).
bool clientSawEndOfStream(std::uint16_t serverPort);

// True inside Wine, which shows some things of Windows differently (said where a test skips for it).
bool runningUnderWine();

// Why a test cannot take read access to a file away from this process here, or nothing when it can.
std::optional<std::string> whyReadAccessCannotBeRevoked();

} // namespace tarvio::test
