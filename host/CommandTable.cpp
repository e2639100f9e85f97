// Argument checks and dispatch of host commands.
#include "host/CommandTable.h"

#include <cmath>
#include <optional>

namespace tarvio::host {

namespace {

// How the value would be named by a JSON reader complaining about it: `invalid type: string "4567"`.
std::string describeValue(const json& value)
{
    // Strings, integers and floats go through dump(), so a text appears quoted and escaped as in
    // JSON, and the number 70000 reads as integer `70000`.
    switch (value.type()) {
    case json::value_t::null:
        return "null";
    case json::value_t::boolean:
        return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
        return "integer `" + value.dump() + "`";
    case json::value_t::number_float:
        return "floating point `" + value.dump() + "`";
    case json::value_t::string:
        return "string " + value.dump();
    case json::value_t::array:
        return "sequence";
    case json::value_t::object:
        return "map";
    default:
        return "value";
    }
}

// A whole number within [0, max], or the description of why not.
std::optional<std::string> checkWhole(const json& value, std::uint64_t max, const char* expected)
{
    // Asked before is_number_integer(), which is also true for unsigned values: 2^63 or more would
    // turn negative if read as int64.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > max)
            return "invalid value: " + describeValue(value) + ", expected " + expected;
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        // The sign is tested before the cast, because -1 as uint64 is 18446744073709551615.
        if (number < 0 || static_cast<std::uint64_t>(number) > max)
            return "invalid value: " + describeValue(value) + ", expected " + expected;
        return std::nullopt;
    }
    if (value.is_number_float()) {
        // A number written with a fraction or exponent is still accepted when it is whole (4567.0).
        const double number = value.get<double>();
        // Infinity equals its own trunc, so isfinite is needed to refuse it as a type fault. With
        // max 65535, 4567.0 passes, 4567.5 is an invalid type and 70000.0 an invalid value.
        if (std::isfinite(number) && std::trunc(number) == number) {
            if (number < 0 || number > static_cast<double>(max))
                return "invalid value: " + describeValue(value) + ", expected " + expected;
            return std::nullopt;
        }
        return "invalid type: " + describeValue(value) + ", expected " + expected;
    }
    return "invalid type: " + describeValue(value) + ", expected " + expected;
}

// Empty when the value fits the type, else the description that checkArgs puts after the key and
// command name.
std::optional<std::string> checkOne(ArgType type, const json& value)
{
    switch (type) {
    case ArgType::Text:
        if (!value.is_string())
            return "invalid type: " + describeValue(value) + ", expected a string";
        return std::nullopt;
    case ArgType::Port:
        return checkWhole(value, 65535, "u16");
    case ArgType::Bytes: {
        if (!value.is_array())
            return "invalid type: " + describeValue(value) + ", expected a sequence";
        for (std::size_t i = 0; i < value.size(); ++i) {
            // Stops at the first bad element: [1, 300] gives "invalid value: integer `300`,
            // expected u8 at index 1". An empty array passes.
            if (auto fault = checkWhole(value[i], 255, "u8"))
                return *fault + " at index " + std::to_string(i);
        }
        return std::nullopt;
    }
    }
    // Reached only by a value outside the three enumerators, which is refused rather than let
    // through.
    return std::string("unsupported argument type");
}

// Only for values checkWhole has accepted: converting a negative or too large double to uint64 is
// undefined.
std::uint64_t wholeValue(const json& value)
{
    if (value.is_number_float())
        return static_cast<std::uint64_t>(value.get<double>());
    return value.get<std::uint64_t>();
}

} // namespace

// Specs are checked in order and the first fault is returned. Keys that no spec names are ignored,
// and a command without specs accepts any args, even null.
std::optional<std::string> checkArgs(const std::string& commandName, const std::vector<ArgSpec>& argSpecs,
                                     const json& args)
{
    for (const ArgSpec& argSpec : argSpecs) {
        std::optional<std::string> fault;
        if (!args.is_object()) {
            fault = "invalid type: " + describeValue(args) + ", expected a map";
        } else if (auto it = args.find(argSpec.key); it == args.end()) {
            // Only an absent key counts as missing; a key holding null goes on to checkOne and
            // fails there as an invalid type.
            fault = "missing field `" + argSpec.key + "`";
        } else {
            fault = checkOne(argSpec.type, *it);
        }
        if (fault)
            return "invalid args `" + argSpec.key + "` for command `" + commandName + "`: " + *fault;
    }
    return std::nullopt;
}

// The reference points into `args`, so it must not outlive that object or a change to it.
const std::string& textArg(const json& args, const std::string& key)
{
    return args.at(key).get_ref<const std::string&>();
}

std::uint16_t portArg(const json& args, const std::string& key)
{
    // The narrowing relies on the Port check: an unchecked 65536 would become 0.
    return static_cast<std::uint16_t>(wholeValue(args.at(key)));
}

std::vector<std::uint8_t> bytesArg(const json& args, const std::string& key)
{
    const json& array = args.at(key);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(array.size());
    for (const json& element : array)
        bytes.push_back(static_cast<std::uint8_t>(wholeValue(element)));
    return bytes;
}

void CommandTable::add(Command command)
{
    // Copied, not moved, because the stored command must keep its own name beside the map key.
    std::string name = command.name;
    m_commands.insert_or_assign(std::move(name), std::move(command));
}

const Command* CommandTable::find(const std::string& name) const
{
    auto it = m_commands.find(name);
    // Map entries stay in place when others are added, so the pointer remains usable; adding the
    // same name again changes the command it points to.
    return it == m_commands.end() ? nullptr : &it->second;
}

// Names come in the map's sorted order, not the order of adding.
std::vector<std::string> CommandTable::names() const
{
    std::vector<std::string> result;
    for (const auto& [name, command] : m_commands)
        result.push_back(name);
    return result;
}

Outcome CommandTable::dispatch(const std::string& name, const json& args) const
{
    const Command* command = find(name);
    if (!command)
        return Outcome::failure("command `" + name + "` not found");
    // Checking first is what lets a command call textArg, portArg and bytesArg on its listed keys
    // without testing them again.
    if (auto fault = checkArgs(name, command->args, args))
        return Outcome::failure(*fault);
    try {
        return command->run(args);
    } catch (const std::exception& e) {
        return Outcome::failure("Erro interno no comando `" + name + "`: " + e.what());
    }
}

} // namespace tarvio::host
