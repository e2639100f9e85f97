// A brief busy wait before a thread goes to sleep. Waking a sleeping thread costs the waker a system call
// and the sleeper the scheduler's latency, which on a loopback exchange is as long as the exchange itself;
// when the awaited event is usually that close, checking a flag for a few dozen microseconds is cheaper.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tarvio::host {

// How long a thread that is about to sleep keeps checking first: longer than a loopback exchange and the
// caller's turn-around between two commands, far shorter than anything a person could notice.
inline constexpr std::chrono::microseconds kSpinBeforeSleeping{20};

inline void relaxCpu()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Checks `ready` until it holds or `limit` has passed; true when it holds. Makes no system call.
template <class Ready>
bool spinUntil(Ready&& ready, std::chrono::microseconds limit = kSpinBeforeSleeping)
{
    if (ready())
        return true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (unsigned round = 1;; ++round) {
        relaxCpu();
        if (ready())
            return true;
        if (round % 32 == 0 && std::chrono::steady_clock::now() >= deadline)
            return false;
    }
}

// A spin that follows how long this place has been waiting lately: it spins for about twice the recent
// typical wait, and not at all while waits are longer than kSpinBeforeSleeping (a remote server, or a
// machine so loaded that a spinning thread would only take the processor from the thread it waits for).
class AdaptiveSpin {
public:
    template <class Ready>
    bool spinUntil(Ready&& ready)
    {
        const std::int64_t typical = m_typicalNs.load(std::memory_order_relaxed);
        if (typical > kLimitNs)
            return ready();
        return host::spinUntil(ready, std::chrono::microseconds(std::min(kLimitNs, 2 * typical + 2000) / 1000));
    }

    // How long the whole wait lasted, spinning and sleeping together.
    void noteWait(std::chrono::steady_clock::duration waited)
    {
        // Long pauses (an idle terminal) count as just over the limit, so a burst of quick commands after
        // them is spun for again within a few commands.
        const std::int64_t ns = std::min<std::int64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(waited).count(), 4 * kLimitNs);
        const std::int64_t typical = m_typicalNs.load(std::memory_order_relaxed);
        m_typicalNs.store((typical * 3 + ns) / 4, std::memory_order_relaxed);
    }

private:
    static constexpr std::int64_t kLimitNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(kSpinBeforeSleeping).count();
    std::atomic<std::int64_t> m_typicalNs{0};
};

} // namespace tarvio::host
