// Whole-file reads and deletes on POSIX descriptors.
#include "host/platform/File.h"

#include "host/platform/OsError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvio::host::platform {

// Wraps the POSIX calls so that callers get a flag or an error text instead of errno. Reading
// appends blocks of up to 8192 bytes until read reports the end, and closes the descriptor on
// success and failure alike.
bool fileAttributesReadable(const std::filesystem::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool readWholeFile(const std::filesystem::path& path, std::string& content, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = lastOsErrorText();
        return false;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            // A signal interrupted the call before it read anything, so asking again loses no
            // bytes.
            if (errno == EINTR)
                continue;
            // Taken before close, which may change errno.
            error = lastOsErrorText();
            ::close(fd);
            return false;
        }
        if (count == 0)
            break;
        // Blocks read before a later error stay in content.
        content.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return true;
}

std::optional<std::string> removeFile(const std::filesystem::path& path)
{
    if (::unlink(path.c_str()) != 0)
        return lastOsErrorText();
    return std::nullopt;
}

} // namespace tarvio::host::platform
