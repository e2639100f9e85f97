// Finding, reading and deleting the token file.
#include "host/TokenFile.h"

#include "host/CommandTable.h"
#include "host/JsonText.h"
#include "host/Utf8.h"
#include "host/platform/OsError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvio::host {

namespace {

// The whole file, or the system's error text.
bool readWholeFile(const std::filesystem::path& path, std::string& content, std::string& error)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = platform::lastOsErrorText();
        return false;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            error = platform::lastOsErrorText();
            ::close(fd);
            return false;
        }
        if (count == 0)
            break;
        content.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return true;
}

bool attributesReadable(const std::filesystem::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

std::optional<std::filesystem::path> tokenFilePath(const std::optional<std::filesystem::path>& directory)
{
    if (!directory || directory->empty())
        return std::nullopt;
    return *directory / kTokenFileName;
}

Outcome readTokenFile(const std::optional<std::filesystem::path>& path)
{
    // A file whose attributes cannot be read (absent, no access to its folder) counts as absent.
    if (!path || !attributesReadable(*path))
        return Outcome::success();
    std::string content;
    std::string error;
    if (!readWholeFile(*path, content, error))
        return Outcome::failure("Erro ao ler arquivo token: " + error);
    if (!isValidUtf8(content))
        return Outcome::failure("Erro ao ler arquivo token: " + std::string(kInvalidUtf8));
    std::optional<json> value = parseJsonText(trimUnicodeWhitespace(content), error);
    if (!value)
        return Outcome::failure("Erro ao parsear token JSON: " + error);
    return Outcome::success(std::move(*value));
}

Outcome deleteTokenFile(const std::optional<std::filesystem::path>& path)
{
    if (!path || !attributesReadable(*path))
        return Outcome::success();
    if (::unlink(path->c_str()) != 0)
        return Outcome::failure("Erro ao apagar arquivo token: " + platform::lastOsErrorText());
    return Outcome::success();
}

void registerTokenFileCommands(CommandTable& table, std::optional<std::filesystem::path> directory)
{
    const auto path = tokenFilePath(directory);
    table.add({"read_token_file", {}, [path](const json&) { return readTokenFile(path); }});
    table.add({"delete_token_file", {}, [path](const json&) { return deleteTokenFile(path); }});
}

} // namespace tarvio::host
