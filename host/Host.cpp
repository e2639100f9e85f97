// The host's command table and the worker thread that serves it.
#include "host/Host.h"

#include "host/CommandTable.h"
#include "host/ServerLink.h"
#include "host/Spin.h"
#include "host/TcpState.h"
#include "host/TokenFile.h"
#include "host/platform/ExePath.h"
#include "host/platform/Socket.h"

#ifdef TARVIO_HAVE_SPOOLER
#include "host/spooler/Spooler.h"
#endif

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace tarvio::host {

namespace {

// The one place where the command table of the terminal is assembled.
void assembleCommands(CommandTable& table, TcpState& tcp, const HostOptions& options, platform::CancelHandle cancel)
{
    registerServerLinkCommands(table, tcp, {options.receiveTimeout, options.sendTimeout, cancel});
    registerTokenFileCommands(table, options.tokenDir ? options.tokenDir : platform::executableDirectory());
#ifdef TARVIO_HAVE_SPOOLER
    registerSpoolerCommands(table);
#endif
}

class Host final : public Bridge {
public:
    explicit Host(const HostOptions& options)
    {
        assembleCommands(m_table, m_tcp, options, m_canceller.handle());
        m_worker = std::thread([this] {
            pthread_setname_np(pthread_self(), "tarvio-host"); // shows in debuggers and ps -L
            run();
        });
    }

    ~Host() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_waiting.store(true, std::memory_order_release);
        }
        m_canceller.cancel();
        m_wake.notify_one();
        m_worker.join();
    }

    void submit(std::string command, json args, Done done) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back({std::move(command), std::move(args), std::move(done)});
            m_waiting.store(true, std::memory_order_release);
        }
        m_wake.notify_one(); // no system call unless the worker is asleep
    }

    [[nodiscard]] bool isWorkerThread() const override { return std::this_thread::get_id() == m_worker.get_id(); }

private:
    struct Job {
        std::string command;
        json args;
        Done done;
    };

    void run()
    {
        for (;;) {
            Job job;
            bool stopping = false;
            // Commands often come in quick succession (a reply, then the next request): a short look before
            // sleeping spares both threads a wake-up.
            const auto idleSince = std::chrono::steady_clock::now();
            m_spin.spinUntil([this] { return m_waiting.load(std::memory_order_acquire); });
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
                if (m_queue.empty())
                    return;
                m_spin.noteWait(std::chrono::steady_clock::now() - idleSince);
                job = std::move(m_queue.front());
                m_queue.pop_front();
                m_waiting.store(m_stopping || !m_queue.empty(), std::memory_order_relaxed);
                stopping = m_stopping;
            }
            finish(job, stopping ? Outcome::failure(kHostStopped) : m_table.dispatch(job.command, job.args));
        }
    }

    static void finish(Job& job, Outcome outcome)
    {
        if (!job.done)
            return;
        try {
            job.done(std::move(outcome));
        } catch (...) {
            // A caller's callback that throws must not take the worker (and every later command) down.
        }
    }

    CommandTable m_table;
    TcpState m_tcp;
    platform::Canceller m_canceller;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    AdaptiveSpin m_spin;
    std::atomic<bool> m_waiting{false}; // a command is queued or the host is stopping (read without the lock)
    bool m_stopping = false;
    std::thread m_worker;
};

} // namespace

std::unique_ptr<Bridge> makeHost(HostOptions options)
{
    return std::make_unique<Host>(options);
}

} // namespace tarvio::host
