// Test helpers: start a client task and wait (by condition, not by time) for its result or error.
#pragma once

#include "client/HostBridge.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <memory>
#include <optional>

namespace tarvio::client::testing {

template <class T>
struct TaskResult {
    bool done = false;
    std::optional<T> value;
    std::optional<QString> error; // the HostError's text
};

template <>
struct TaskResult<void> {
    bool done = false;
    bool value = false; // completed without error
    std::optional<QString> error;
};

namespace detail {
template <class T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<TaskResult<T>> out)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            out->value = true;
        } else {
            out->value = co_await task;
        }
    } catch (const HostError& e) {
        out->error = e.text();
    }
    out->done = true;
}
} // namespace detail

// Starts awaiting `task`; the result fills in as the event loop runs.
template <class T>
std::shared_ptr<TaskResult<T>> start(QCoro::Task<T>&& task)
{
    auto out = std::make_shared<TaskResult<T>>();
    auto driver = detail::drive<T>(std::move(task), out);
    Q_UNUSED(driver);
    return out;
}

// Runs the event loop until `condition` holds or the generous limit passes; true when it held.
template <class F>
bool waitUntil(F condition, int limitMs = 20000)
{
    QDeadlineTimer deadline(limitMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// Starts `task` and waits for it to finish.
template <class T>
std::shared_ptr<TaskResult<T>> finish(QCoro::Task<T>&& task, int limitMs = 20000)
{
    auto r = start(std::move(task));
    waitUntil([&] { return r->done; }, limitMs);
    return r;
}

// Runs every coroutine still waiting on the fakes to its end while the objects it works on still exist:
// answers already given are delivered, held calls fail as a stopping bridge fails them, pending waits end.
// A test's cleanup calls it before taking the client apart; otherwise the suspended coroutines' frames
// would stay behind (LeakSanitizer reports each).
template <class Bridge, class Clock>
void finishWaiting(Bridge& bridge, Clock& clock)
{
    for (int round = 0; round < 1000; ++round) {
        QCoreApplication::processEvents();
        if (!bridge.failWaiting() && !clock.endSleeps())
            return;
    }
}

} // namespace tarvio::client::testing
