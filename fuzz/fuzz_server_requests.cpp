// Request lines as a terminal sends them to the reference back office, with a live session: the input's
// lines go one by one through the server's line handling (the same as over TCP, without the socket) on a
// demo database in a temporary folder. A line that is a JSON object without a token gets the session's;
// a data member whose text is "$venda" becomes the sale code of the last reply that named one, and
// "$item" the sale line of the last reply that named one, "$ctrl" the open cash period, so sales are opened, filled and paid, not only refused.
#include "server/Backend.h"
#include "server/DemoData.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unistd.h>

using json = nlohmann::json;

namespace {

constexpr std::size_t kMaxLines = 48;

struct Live {
    std::filesystem::path dir;
    std::unique_ptr<movira::Backend> backend;
    std::string token;
    json ctrl = 0;
    json venda = 0;
    json item = 0;

    void login()
    {
        const json request = {{"command", "auth.login"},
                              {"data", {{"login", "caixa"}, {"senha", "1234"}, {"empresa_cod", 1}, {"dbuser", ""}, {"dbname", ""}}}};
        const json reply = json::parse(backend->handleLine(request.dump()));
        if (reply.value("status", "") != "ok")
            std::abort();
        token = reply["data"]["token"].get<std::string>();
    }
};

Live& live()
{
    static Live* l = [] {
        auto* l = new Live;
        std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
        std::string pattern = base + "/tarvio-fuzz-server-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        l->dir = pattern;
        std::atexit([] { std::filesystem::remove_all(live().dir); });
        movira::DemoSettings demo;
        demo.password = "1234";
        demo.fastHash = true;
        movira::createDemoDatabaseFile(l->dir / "demo.sqlite", demo);
        movira::BackendConfig config;
        config.dataDir = l->dir;
        l->backend = std::make_unique<movira::Backend>(config);
        l->login();
        // An open cash period, so sales can be opened on it.
        const json request = {{"command", "caixa.listar"}, {"data", json::object()}, {"token", l->token}};
        const json reply = json::parse(l->backend->handleLine(request.dump()));
        for (const json& caixa : reply["data"]["items"])
            if (caixa["codctrlcx_aberto"].is_number_integer())
                l->ctrl = caixa["codctrlcx_aberto"];
        return l;
    }();
    return *l;
}

// Fills the placeholders; true when the request changed.
bool fill(json& request, Live& l, bool& tokenFilled)
{
    bool changed = false;
    if (!request.contains("token")) {
        request["token"] = l.token;
        tokenFilled = changed = true;
    }
    auto data = request.find("data");
    if (data == request.end() || !data->is_object())
        return changed;
    for (auto& [key, value] : data->items()) {
        if (!value.is_string())
            continue;
        const auto& text = value.get_ref<const std::string&>();
        if (text == "$venda") {
            value = l.venda;
            changed = true;
        } else if (text == "$item") {
            value = l.item;
            changed = true;
        } else if (text == "$ctrl") {
            value = l.ctrl;
            changed = true;
        }
    }
    return changed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    Live& l = live();
    std::string_view input(reinterpret_cast<const char*>(bytes), size);
    for (std::size_t n = 0; n < kMaxLines && !input.empty(); ++n) {
        const std::size_t end = input.find('\n');
        std::string line(input.substr(0, end));
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);

        // Deep lines go to the server as they are: filling them in would mean walking them here.
        std::size_t brackets = 0;
        for (char c : line)
            brackets += c == '[' || c == '{';
        json request = brackets > 64 ? json() : json::parse(line, nullptr, false);
        bool ours = false;
        if (request.is_object() && fill(request, l, ours))
            line = request.dump(-1, ' ', false, json::error_handler_t::replace);
        const std::string replyLine = l.backend->handleLine(line);

        // Whatever came in, the answer is one line of JSON: an object with a status.
        if (replyLine.find('\n') != std::string::npos)
            std::abort();
        const json reply = json::parse(replyLine, nullptr, false);
        if (!reply.is_object() || !reply.contains("status") || !reply["status"].is_string())
            std::abort();
        if (const auto data = reply.find("data"); data != reply.end() && data->is_object()) {
            if (auto cod = data->find("codvnd"); cod != data->end() && cod->is_number_integer())
                l.venda = *cod;
            if (auto cod = data->find("coditm"); cod != data->end() && cod->is_number_integer())
                l.item = *cod;
        }
        // A session this harness filled in must stay usable for the next inputs.
        if (ours && reply.value("message", "").rfind("Sessão inválida", 0) == 0)
            l.login();
    }
    return 0;
}
