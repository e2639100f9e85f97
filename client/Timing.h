// Time as the client core sees it: waits and repeating ticks, replaceable so tests drive them.
#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

namespace tarvio::client {

// A running repeating timer; destroying it stops it.
class RepeatingTimer {
public:
    virtual ~RepeatingTimer() = default;
};

class Timing {
public:
    virtual ~Timing() = default;

    // Completes after `delay` on the UI event loop.
    virtual QCoro::Task<> sleep(std::chrono::milliseconds delay) = 0;

    // Calls `tick` every `period` (first call one period from now) until the result is destroyed.
    [[nodiscard]] virtual std::unique_ptr<RepeatingTimer> repeat(std::chrono::milliseconds period,
                                                                 std::function<void()> tick) = 0;
};

// Real time through QTimer on the calling thread's event loop.
class QtTiming final : public Timing {
public:
    QCoro::Task<> sleep(std::chrono::milliseconds delay) override;
    [[nodiscard]] std::unique_ptr<RepeatingTimer> repeat(std::chrono::milliseconds period,
                                                         std::function<void()> tick) override;
};

} // namespace tarvio::client
