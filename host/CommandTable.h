// The host's command table: each command's name, the arguments it reads, and the function that runs it.
#pragma once

#include "host/Bridge.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tarvio::host {

// The JSON type an argument must have. Nothing is converted: a text never becomes a number.
enum class ArgType {
    Text,  // a JSON string
    Port,  // a whole number 0-65535
    Bytes, // an array of whole numbers 0-255
};

struct ArgSpec {
    std::string key;
    ArgType type;
};

struct Command {
    std::string name;
    std::vector<ArgSpec> args;
    // Runs on the worker thread with arguments already checked against `args`.
    std::function<Outcome(const json& args)> run;
};

class CommandTable {
public:
    // Adds a command; a second command with the same name replaces the first.
    void add(Command command);

    [[nodiscard]] const Command* find(const std::string& name) const;
    [[nodiscard]] std::vector<std::string> names() const;

    // Checks the arguments and runs the command; an unknown name or a bad argument fails without running
    // anything. Exceptions escaping a command become its failure text.
    [[nodiscard]] Outcome dispatch(const std::string& name, const json& args) const;

private:
    std::map<std::string, Command> m_commands;
};

// The argument check alone: empty when `args` satisfies `argSpecs`, else the full failure text
// "invalid args `key` for command `name`: description".
std::optional<std::string> checkArgs(const std::string& commandName, const std::vector<ArgSpec>& argSpecs,
                                     const json& args);

// Typed reads of arguments that passed the check.
const std::string& textArg(const json& args, const std::string& key);
std::uint16_t portArg(const json& args, const std::string& key);
std::vector<std::uint8_t> bytesArg(const json& args, const std::string& key);

} // namespace tarvio::host
