// Reading request parameters: exact money (centavos) and quantities (thousandths), typed refusals.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace movira {

using json = nlohmann::json;

// A refusal reaches the terminal as a not-ok reply whose message is shown to the cashier unchanged.
class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Money travels as JSON decimals in reais; inside the server it is always whole centavos.
json reais(int64_t centavos);
// Quantities travel as JSON decimals; inside the server they are whole thousandths.
json quantity(int64_t milli);

class Params {
public:
    explicit Params(const json &data) : m_data(data) {}

    bool has(const char *key) const;
    // The raw value of a present, non-null key; null pointer otherwise.
    const json *find(const char *key) const;
    int64_t integer(const char *key) const;                         // required
    int64_t integerOr(const char *key, int64_t fallback) const;     // optional
    std::string text(const char *key) const;                        // required
    std::string textOr(const char *key, const std::string &fallback) const;
    // A decimal parameter scaled to whole units of 1/scale, rounded half away from zero.
    int64_t scaled(const char *key, int scale) const;
    std::optional<int64_t> scaledOpt(const char *key, int scale) const;

    static int64_t scaleValue(const json &value, int scale, const char *key);
    static int64_t integerValue(const json &value, const char *key);

private:
    const json &m_data;
};

} // namespace movira
