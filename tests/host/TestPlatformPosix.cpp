// The test platform seam on Linux: the exact texts of glibc, fork/exec for child processes.
#include "tests/host/TestPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tarvio::test {

// The texts are literals, not built through strerror, so a comparison with them checks both the
// wording and the number that the host puts together. The numbers are Linux errno values:
// ETIMEDOUT is 110 here.
std::string osText(OsCondition condition)
{
    switch (condition) {
    case OsCondition::TimedOut:
        return "Connection timed out (os error 110)";
    case OsCondition::ConnectionReset:
        return "Connection reset by peer (os error 104)";
    case OsCondition::WriteAfterShutdown:
        return "Broken pipe (os error 32)";
    case OsCondition::ConnectionRefused:
        return "Connection refused (os error 111)";
    case OsCondition::Cancelled:
        return "Operation canceled (os error 125)";
    case OsCondition::FileIsDirectory:
        return "Is a directory (os error 21)";
    case OsCondition::TooManyHandles:
        return "Too many open files (os error 24)";
    }
    // Reached only with a value outside the enumeration, since each enumerator returns above.
    return {};
}

std::vector<std::string> lostOnWriteTexts()
{
    return {osText(OsCondition::WriteAfterShutdown), osText(OsCondition::ConnectionReset)};
}

std::filesystem::path makeTempDir(const std::string& prefix)
{
    // mkdtemp overwrites the six X's in place, so they must come last and the string must be
    // writable; afterwards the same string holds the name of the folder it made.
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // Failure gives an empty path instead of an exception, so callers have to test for it.
    if (!::mkdtemp(pattern.data()))
        return {};
    return pattern;
}

namespace {

// Takes over the descriptor: reads to the end of the stream, then closes it. The end comes only
// when no process holds the pipe's write end any more, so runProcess closes its own copies first.
std::string drain(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t count;
    while ((count = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(count));
    ::close(fd);
    return text;
}

} // namespace

ProcessResult runProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         const std::string& input, const std::filesystem::path& cwd)
{
    int in[2], out[2], err[2];
    // Close-on-exec keeps the six pipe ends out of the new program, while the copies dup2 makes on
    // 0, 1 and 2 lack the flag and survive. Without it the child would hold the write end of its
    // own input and never see that input end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        return {};
    const std::string path = program.string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // The folder changes before execv, so a relative program path is looked up from `cwd`.
        // Exit status 127 reports that the folder or the program could not be used.
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(127);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        // execv finds the end of the arguments by this null pointer; the first entry is the
        // program's own path.
        argv.push_back(nullptr);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // Input is written on its own thread because a pipe holds a limited amount. If all of it were
    // written before any reading, a child blocked on a full output pipe would stop reading and
    // both sides would wait forever.
    std::thread writer([&] {
        std::string_view rest = input;
        while (!rest.empty()) {
            const ssize_t written = ::write(in[1], rest.data(), rest.size());
            if (written <= 0)
                break;
            rest.remove_prefix(static_cast<std::size_t>(written));
        }
        ::close(in[1]);
    });
    ProcessResult result;
    // Both outputs are read at the same time for the same reason. The threads fill different
    // members of `result` and are joined before it is returned, so no lock is needed.
    std::thread errReader([&] { result.err = drain(err[0]); });
    result.out = drain(out[0]);
    errReader.join();
    writer.join();
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and gives -1, the same value as when the pipes
    // could not be made.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::optional<std::string> runOutOfHandlesWhile(const std::function<void()>& action)
{
    // Allow no descriptor beyond those open now, and take every free number below that limit.
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        highest = std::max(highest, std::stoi(entry.path().filename().string()));
    rlimit saved{};
    EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    // The limit is one above the greatest number allowed: with 7 as the highest, a limit of 8
    // leaves 0 to 7. Only the soft limit moves, so it can be raised again without privileges.
    tight.rlim_cur = static_cast<rlim_t>(highest) + 1;
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<int> fillers;
    // open takes the lowest free number, so the loop fills each gap below the limit and stops at
    // the first failure.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        fillers.push_back(fd);
    action();
    for (int fd : fillers)
        ::close(fd);
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    return std::nullopt;
}

std::optional<ProcessSockets> socketsOfThisProcess()
{
    ProcessSockets sockets;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        // A socket's link reads like "socket:[12345]"; searching from position 0 backwards accepts
        // the word only at the start.
        if (error || target.string().rfind("socket:", 0) != 0)
            continue;
        const int fd = std::stoi(entry.path().filename().string());
        // A descriptor without FD_CLOEXEC stays open across exec, which is what counts as
        // inherited.
        sockets.handles.emplace_back("fd " + std::to_string(fd), !(::fcntl(fd, F_GETFD) & FD_CLOEXEC));
    }
    return sockets;
}

bool clientSawEndOfStream(std::uint16_t serverPort)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line); // header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        // A remote field such as "0100007F:1F90" ends in the port in hexadecimal, here 8080. Only
        // the remote column is compared, so the server's own end, which has that port as its local
        // one, does not count. A connection with no row left counts as ended.
        fields >> slot >> local >> remote >> state;
        const auto colon = remote.find(':');
        if (colon != std::string::npos && std::stoul(remote.substr(colon + 1), nullptr, 16) == serverPort
            && state == "01") // ESTABLISHED
            return false;
    }
    return true;
}

bool runningUnderWine()
{
    return false;
}

std::optional<std::string> whyReadAccessCannotBeRevoked()
{
    // Root passes over the permission bits, so a file with none of them set would still open.
    if (::geteuid() == 0)
        return "root reads any file";
    return std::nullopt;
}

} // namespace tarvio::test
