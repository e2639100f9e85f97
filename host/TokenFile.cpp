// Finding, reading and deleting the token file.
#include "host/TokenFile.h"

#include "host/CommandTable.h"
#include "host/JsonText.h"
#include "host/Utf8.h"
#include "host/platform/File.h"

namespace tarvio::host {

// Registration works out the path once, and the read and delete commands each hold a copy of it. A
// missing path or file is a success without a value; a failed read, invalid UTF-8, bad JSON or a
// failed delete comes back as a failure naming the cause.
std::optional<std::filesystem::path> tokenFilePath(const std::optional<std::filesystem::path>& directory)
{
    // Joining an empty directory would give the bare file name, which resolves against the working
    // directory.
    if (!directory || directory->empty())
        return std::nullopt;
    return *directory / kTokenFileName;
}

Outcome readTokenFile(const std::optional<std::filesystem::path>& path)
{
    // A file whose attributes cannot be read (absent, no access to its folder) counts as absent.
    if (!path || !platform::fileAttributesReadable(*path))
        return Outcome::success();
    std::string content;
    std::string error;
    if (!platform::readWholeFile(*path, content, error))
        return Outcome::failure("Erro ao ler arquivo token: " + error);
    // Must come before trimming, which decodes code points without checking their bytes.
    if (!isValidUtf8(content))
        return Outcome::failure("Erro ao ler arquivo token: " + std::string(kInvalidUtf8));
    // Trimming also takes off white space that JSON does not allow, such as U+00A0. A file of
    // white space alone ends up empty and fails to parse.
    std::optional<json> value = parseJsonText(trimUnicodeWhitespace(content), error);
    if (!value)
        return Outcome::failure("Erro ao parsear token JSON: " + error);
    return Outcome::success(std::move(*value));
}

Outcome deleteTokenFile(const std::optional<std::filesystem::path>& path)
{
    if (!path || !platform::fileAttributesReadable(*path))
        return Outcome::success();
    if (auto error = platform::removeFile(*path))
        return Outcome::failure("Erro ao apagar arquivo token: " + *error);
    return Outcome::success();
}

void registerTokenFileCommands(CommandTable& table, std::optional<std::filesystem::path> directory)
{
    const auto path = tokenFilePath(directory);
    table.add({"read_token_file", {}, [path](const json&) { return readTokenFile(path); }});
    table.add({"delete_token_file", {}, [path](const json&) { return deleteTokenFile(path); }});
}

} // namespace tarvio::host
