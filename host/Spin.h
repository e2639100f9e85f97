// A brief busy wait before a thread goes to sleep. Waking a sleeping thread costs the waker a system call
// and the sleeper the scheduler's latency, which on a loopback exchange is as long as the exchange itself;
// when the awaited event is usually that close, checking a flag for a few dozen microseconds is cheaper.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tarvio::host {

// How long a thread that is about to sleep keeps checking at most: longer than a loopback exchange and the
// caller's turn-around between two commands, far shorter than anything a person could notice. On an idle
// machine the wait must also cover waking a parked thread on an idle (virtual) core, which alone takes tens
// of microseconds: with 20 µs here a quiet two-core machine took twice as long per exchange as with 100.
inline constexpr std::chrono::microseconds kSpinBeforeSleeping{100};

inline void relaxCpu()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// Checks `ready` until it holds or `limit` has passed; true when it holds. Sleeps on nothing: its only
// system call offers the core to a thread queued on it, and returns at once when there is none.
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
        if (round % 32 == 0) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            // The awaited thread may be queued behind this one on the same core: let it run at once
            // rather than when the spin gives up. With nothing else to run here, this returns at once.
            std::this_thread::yield();
        }
    }
}

// A spin that follows how waits at this place have gone lately. It never spins while waits are longer than
// kSpinBeforeSleeping (an idle terminal, a remote server); otherwise it spins for about twice the recent
// typical wait, but only as long as spinning pays: on a loaded machine the spinning thread holds a core
// that the thread it waits for (the worker, the server) needs, and waits that spin end later than waits
// that sleep at once. So the two kinds are timed apart, a few waits in every kExploreEvery go the other
// way to keep both figures current, and the faster kind is the one taken.
class AdaptiveSpin {
public:
    // One wait, from the first look until what it waits for holds.
    class Wait {
    public:
        // Whether this wait spins before it sleeps.
        [[nodiscard]] bool spins() const { return m_limit.count() > 0; }

    private:
        friend class AdaptiveSpin;
        std::chrono::steady_clock::time_point m_start;
        std::chrono::microseconds m_limit{0};
    };

    // Every this many waits that could spin, one goes the way that looks slower.
    static constexpr unsigned kExploreEvery = 16;

    // Decides how this wait looks before it sleeps.
    Wait start()
    {
        Wait wait;
        wait.m_start = std::chrono::steady_clock::now();
        const std::int64_t typical = m_typicalNs.load(std::memory_order_relaxed);
        if (typical > kLimitNs)
            return wait; // long waits: nothing to win, and an idle thread must not burn a core
        const std::int64_t spun = m_spunNs.load(std::memory_order_relaxed);
        const std::int64_t slept = m_sleptNs.load(std::memory_order_relaxed);
        // No margin in favour of sleeping: the caller's spin and the worker's spin each pay only once the
        // other one spins too (a sleeping caller answers the worker late, a sleeping worker starts the
        // exchange late), so a margin would keep both asleep where spinning together halves the exchange.
        // Untried, it is tried.
        bool spin = spun < 0 || slept < 0 || spun < slept;
        if (m_rounds.fetch_add(1, std::memory_order_relaxed) % kExploreEvery == kExploreEvery - 1)
            spin = !spin;
        if (spin)
            wait.m_limit = std::chrono::microseconds(std::min(kLimitNs, 2 * typical + 2000) / 1000);
        return wait;
    }

    // Checks `ready` for as long as `wait` spins (once when it does not); true when it holds.
    template <class Ready>
    static bool spinUntil(const Wait& wait, Ready&& ready)
    {
        return wait.spins() ? host::spinUntil(ready, wait.m_limit) : ready();
    }

    // Ends `wait` once what it waited for holds: how long it lasted, spinning and sleeping together,
    // teaches the next ones.
    void finish(const Wait& wait) { noteWait(wait.spins(), std::chrono::steady_clock::now() - wait.m_start); }

    // How long one wait lasted, and whether it spun.
    void noteWait(bool spun, std::chrono::steady_clock::duration waited)
    {
        // Long pauses (an idle terminal) count as just over the limit, so a burst of quick commands after
        // them is spun for again within a few commands.
        const std::int64_t ns = std::min<std::int64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(waited).count(), 4 * kLimitNs);
        average(m_typicalNs, ns);
        average(spun ? m_spunNs : m_sleptNs, ns);
    }

private:
    // Several threads may note waits at once (invoke from two threads): a lost update only blurs a figure.
    static void average(std::atomic<std::int64_t>& figure, std::int64_t ns)
    {
        const std::int64_t old = figure.load(std::memory_order_relaxed);
        figure.store(old < 0 ? ns : (old * 3 + ns) / 4, std::memory_order_relaxed);
    }

    static constexpr std::int64_t kLimitNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(kSpinBeforeSleeping).count();
    std::atomic<std::int64_t> m_typicalNs{0};
    std::atomic<std::int64_t> m_spunNs{-1};  // typical wait that spun first; -1: none yet
    std::atomic<std::int64_t> m_sleptNs{-1}; // typical wait that slept at once; -1: none yet
    std::atomic<unsigned> m_rounds{0};
};

} // namespace tarvio::host
