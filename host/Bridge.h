// The command bridge: the host's command table, run one command at a time on one worker thread.
#pragma once

#include "host/Spin.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

namespace tarvio::host {

using json = nlohmann::json;

// What a host command answers: its JSON value (null when it returns nothing) or its failure text.
struct Outcome {
    bool ok = true;
    json value;
    std::string error;

    static Outcome success(json v = nullptr) { return {true, std::move(v), {}}; }
    static Outcome failure(std::string text) { return {false, nullptr, std::move(text)}; }
};

class Bridge {
public:
    using Done = std::function<void(Outcome)>;
    // Told why the stored server connection was given up while no command was using it (the server
    // closed or reset it, or sent bytes nobody asked for). A Portuguese sentence, the system's words after it.
    using LinkLost = std::function<void(const std::string& reason)>;

    virtual ~Bridge() = default;

    // Queues one command. Commands run on the bridge's worker thread, one at a time, in the order
    // submitted; `done` is called on that worker thread with the command's outcome, in the same order.
    // Never blocks the caller. An unknown command name or a bad argument fails without running anything.
    virtual void submit(std::string command, json args, Done done) = 0;

    // Submits and waits for the outcome. For tools and tests. Called from the worker thread itself (from
    // inside a `done`) it would wait for ever, so there it fails at once instead.
    Outcome invoke(const std::string& command, const json& args);

    // Registers the one listener (replacing any earlier one; an empty function removes it) for a server
    // connection lost between commands. The bridge has shut that connection down by then (it stays
    // stored), so the next send_command fails as a lost connection. Called on the worker thread, at once:
    // nobody has to wait for the next command or heartbeat to learn that the server went away.
    virtual void setLinkLostListener(LinkLost listener) { (void)listener; }

    // True on the bridge's worker thread.
    [[nodiscard]] virtual bool isWorkerThread() const { return false; }

private:
    AdaptiveSpin m_answerSpin; // how long invoke looks for the outcome before it sleeps
};

} // namespace tarvio::host
