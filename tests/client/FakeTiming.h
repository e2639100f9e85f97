// Virtual time for the client core: waits and repeating ticks that fire only when a test advances.
#pragma once

#include "client/Timing.h"

#include <QtGlobal>

#include <algorithm>
#include <coroutine>
#include <functional>
#include <list>
#include <memory>

namespace tarvio::client::testing {

// Keeps a virtual clock that starts at zero and moves only in advance(). sleep() parks the
// awaiting coroutine in m_sleeps with an absolute due time, and repeat() adds a shared timer state
// to m_timers. advance() steps from one due moment to the next, resuming and ticking on the
// caller's stack, while endSleeps() resumes the parked coroutines without moving the clock.
class FakeTiming final : public Timing {
public:
    [[nodiscard]] qint64 now() const { return m_now; }
    [[nodiscard]] int pendingSleeps() const { return int(m_sleeps.size()); }
    [[nodiscard]] int activeTimers() const
    {
        return int(std::count_if(m_timers.begin(), m_timers.end(), [](const auto& t) { return t->active; }));
    }

    // Ends every pending wait now, as real timers would later; true when there was one.
    bool endSleeps()
    {
        std::list<Sleep> due;
        // Swapped out first: a coroutine that sleeps again while resumed lands in the emptied
        // m_sleeps and waits for the next call.
        due.swap(m_sleeps);
        for (const auto& s : due)
            s.handle.resume();
        return !due.empty();
    }

    QCoro::Task<> sleep(std::chrono::milliseconds delay) override
    {
        co_await SleepAwaiter{this, m_now + delay.count()};
    }

    std::unique_ptr<RepeatingTimer> repeat(std::chrono::milliseconds period, std::function<void()> tick) override
    {
        auto state = std::make_shared<TimerState>();
        state->period = period.count();
        state->next = m_now + state->period;
        state->tick = std::move(tick);
        m_timers.push_back(state);
        return std::make_unique<Handle>(state);
    }

    // Moves time forward by `ms`, firing every wait and tick that falls due, in time order.
    void advance(qint64 ms)
    {
        const qint64 target = m_now + ms;
        for (;;) {
            // One past the target stands for nothing due. With a 1000 ms timer and a wait due at
            // 1500, advance(2500) from 0 stops at 1000, 1500 and 2000, then ends at 2500.
            qint64 due = target + 1;
            for (const auto& s : m_sleeps)
                due = std::min(due, s.due);
            for (const auto& t : m_timers)
                if (t->active)
                    due = std::min(due, t->next);
            if (due > target)
                break;
            // Set before anything fires, so a wait begun by a resumed coroutine counts from this
            // moment.
            m_now = due;
            // Waits first, then ticks, each in the order registered.
            for (auto it = m_sleeps.begin(); it != m_sleeps.end();) {
                if (it->due == due) {
                    auto h = it->handle;
                    it = m_sleeps.erase(it);
                    h.resume();
                } else {
                    ++it;
                }
            }
            // A tick may add timers or destroy its own handle; the copy keeps the walk steady and
            // the state alive.
            for (auto& t : std::list<std::shared_ptr<TimerState>>(m_timers))
                if (t->active && t->next == due) {
                    // Moved on before the tick, so a nested advance() does not fire it again. The
                    // period has to be above zero, or this moment would stay due and the loop
                    // would not end.
                    t->next += t->period;
                    t->tick();
                }
        }
        m_now = target;
        m_timers.remove_if([](const auto& t) { return !t->active; });
    }

private:
    struct TimerState {
        qint64 period = 0;
        qint64 next = 0;
        bool active = true;
        std::function<void()> tick;
    };
    struct Handle final : RepeatingTimer {
        explicit Handle(std::shared_ptr<TimerState> s)
            : state(std::move(s))
        {
        }
        // Only marks the state; advance() drops it from m_timers when it finishes.
        ~Handle() override { state->active = false; }
        std::shared_ptr<TimerState> state;
    };
    struct Sleep {
        qint64 due;
        std::coroutine_handle<> handle;
    };
    struct SleepAwaiter {
        FakeTiming* timing;
        qint64 due;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> h) { timing->m_sleeps.push_back(Sleep{due, h}); }
        void await_resume() const noexcept {}
    };

    qint64 m_now = 0;
    std::list<Sleep> m_sleeps;
    std::list<std::shared_ptr<TimerState>> m_timers;
};

} // namespace tarvio::client::testing
