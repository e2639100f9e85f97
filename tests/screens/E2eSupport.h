// End-to-end screen tests: running a client task to its end on the event loop.
#pragma once

#include <QTest>

#include <qcoro/qcorotask.h>

#include <optional>

namespace tarvio::testing {

// The task's value; a default value when it failed or did not end within 30 s (the caller's checks
// then fail on it).
template <class T>
T run(QCoro::Task<T> task)
{
    std::optional<T> out;
    bool failed = false;
    [](QCoro::Task<T> t, std::optional<T>& o, bool& f) -> QCoro::Task<> {
        try {
            o = co_await t;
        } catch (...) {
            f = true;
        }
    }(std::move(task), out, failed);
    if (!QTest::qWaitFor([&] { return out.has_value() || failed; }, 30000) || failed)
        return T{};
    return *out;
}

} // namespace tarvio::testing
