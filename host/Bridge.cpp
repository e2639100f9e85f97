// The blocking form of Bridge::submit.
#include "host/Bridge.h"

#include <future>

namespace tarvio::host {

Outcome Bridge::invoke(const std::string& command, const json& args)
{
    if (isWorkerThread())
        return Outcome::failure("Comando `" + command + "` chamado de dentro da thread do host; use submit");
    auto promise = std::make_shared<std::promise<Outcome>>();
    std::future<Outcome> result = promise->get_future();
    submit(command, args, [promise](Outcome outcome) { promise->set_value(std::move(outcome)); });
    return result.get();
}

} // namespace tarvio::host
