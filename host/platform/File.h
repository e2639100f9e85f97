// Whole-file reads and deletes with the system's own error texts (one seam per platform).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tarvio::host::platform {

// Whether the system can tell the file's attributes (false when it is absent or its folder is closed).
bool fileAttributesReadable(const std::filesystem::path& path);

// The whole file as bytes, or false with `error` set to "<system message> (os error <code>)".
bool readWholeFile(const std::filesystem::path& path, std::string& content, std::string& error);

// Deletes the file; the system's error text when it cannot.
std::optional<std::string> removeFile(const std::filesystem::path& path);

} // namespace tarvio::host::platform
