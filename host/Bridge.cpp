// The blocking form of Bridge::submit.
#include "host/Bridge.h"

#include "host/Spin.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace tarvio::host {

namespace {

// Where the worker leaves one outcome for a caller that waits for it: the caller looks for it briefly
// before it sleeps, so a quick answer costs neither thread a wake-up.
struct Handover {
    std::atomic<bool> ready{false};
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<Outcome> outcome;
};

} // namespace

Outcome Bridge::invoke(const std::string& command, const json& args)
{
    if (isWorkerThread())
        return Outcome::failure("Comando `" + command + "` chamado de dentro da thread do host; use submit");
    auto handover = std::make_shared<Handover>();
    submit(command, args, [handover](Outcome outcome) {
        {
            std::lock_guard lock(handover->mutex);
            handover->outcome = std::move(outcome);
            handover->ready.store(true, std::memory_order_release);
        }
        handover->arrived.notify_one(); // no system call unless the caller is asleep
    });
    const AdaptiveSpin::Wait wait = m_answerSpin.start();
    if (!AdaptiveSpin::spinUntil(wait, [&] { return handover->ready.load(std::memory_order_acquire); })) {
        std::unique_lock lock(handover->mutex);
        handover->arrived.wait(lock, [&] { return handover->ready.load(std::memory_order_relaxed); });
    }
    m_answerSpin.finish(wait);
    std::lock_guard lock(handover->mutex);
    return std::move(*handover->outcome);
}

} // namespace tarvio::host
