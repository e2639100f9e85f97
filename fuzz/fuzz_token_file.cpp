// The token file left beside the executable: any bytes at all, read by read_token_file.
#include "host/TokenFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace tarvio;

namespace {

// One folder for the whole run, in memory when the system has one.
const std::filesystem::path& folder()
{
    static const std::filesystem::path dir = [] {
        std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
        std::string pattern = base + "/tarvio-fuzz-token-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        std::atexit([] { std::filesystem::remove_all(folder()); });
        return std::filesystem::path(pattern);
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const auto path = host::tokenFilePath(folder());
    const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        std::abort();
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, bytes + written, size - written);
        if (n <= 0)
            std::abort();
        written += size_t(n);
    }
    ::close(fd);

    const host::Outcome outcome = host::readTokenFile(path);
    // The value goes back to the interface as JSON text.
    if (outcome.ok)
        (void)outcome.value.dump();
    return 0;
}
