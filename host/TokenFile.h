// The token file Tarvio.token beside the executable, left there by the program that launches the terminal.
#pragma once

#include "host/Bridge.h"

#include <filesystem>
#include <optional>

namespace tarvio::host {

class CommandTable;

inline constexpr const char* kTokenFileName = "Tarvio.token";

// Where the token file is: `directory` (the executable's directory) joined with the file name, or nothing
// when there is no directory.
std::optional<std::filesystem::path> tokenFilePath(const std::optional<std::filesystem::path>& directory);

// read_token_file: the file's JSON value, or null when there is no file.
Outcome readTokenFile(const std::optional<std::filesystem::path>& path);

// delete_token_file: removes the file; null also when there is none.
Outcome deleteTokenFile(const std::optional<std::filesystem::path>& path);

// Adds read_token_file and delete_token_file for the file in `directory`.
void registerTokenFileCommands(CommandTable& table, std::optional<std::filesystem::path> directory);

} // namespace tarvio::host
