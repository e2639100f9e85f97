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
        m_idle.wake();
        m_worker.join();
    }

    void submit(std::string command, json args, Done done) override
    {
        bool asleep = false;
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back({std::move(command), std::move(args), std::move(done)});
            m_waiting.store(true, std::memory_order_release);
            asleep = m_asleep;
            m_asleep = false; // one wake-up is enough for everything queued before the worker looks
        }
        if (asleep)
            m_idle.wake(); // no system call while the worker is busy or still looking
    }

    void setLinkLostListener(LinkLost listener) override
    {
        std::lock_guard lock(m_listenerMutex);
        m_linkLost = std::move(listener);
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
            const AdaptiveSpin::Wait idle = m_spin.start();
            AdaptiveSpin::spinUntil(idle, [this] { return m_waiting.load(std::memory_order_acquire); });
            for (bool found = false; !found;) {
                {
                    std::lock_guard lock(m_mutex);
                    if (!m_queue.empty() || m_stopping) {
                        if (m_queue.empty())
                            return;
                        job = std::move(m_queue.front());
                        m_queue.pop_front();
                        m_waiting.store(m_stopping || !m_queue.empty(), std::memory_order_relaxed);
                        stopping = m_stopping;
                        found = true;
                    } else {
                        m_asleep = true;
                    }
                }
                if (!found)
                    sleepUntilWorkOrNews();
            }
            m_spin.finish(idle);
            finish(job, stopping ? Outcome::failure(kHostStopped) : m_table.dispatch(job.command, job.args));
        }
    }

    // Nothing to do: sleep until a command comes, and meanwhile watch the stored connection, which no
    // command is using now. Only this thread runs commands, so the connection cannot change under the wait.
    void sleepUntilWorkOrNews()
    {
        int watched = -1;
        {
            std::lock_guard lock(m_tcp.mutex);
            if (m_tcp.stream && m_tcp.stream->valid() && !m_tcp.stream->isShutDown())
                watched = m_tcp.stream->fd();
        }
        const platform::IdleWait::Woke woke = m_idle.wait(watched);
        {
            std::lock_guard lock(m_mutex);
            m_asleep = false;
        }
        if (woke.connection)
            checkIdleConnection();
    }

    // The server closed or reset the connection between two commands (its process died, it restarted), or
    // sent bytes that answer nothing. Either way the connection can serve no further exchange: it is shut
    // down now, exactly as after a failed read, and the UI is told at once.
    void checkIdleConnection()
    {
        std::string reason;
        {
            std::lock_guard lock(m_tcp.mutex);
            if (!m_tcp.stream || m_tcp.stream->isShutDown())
                return;
            switch (m_tcp.stream->idleState()) {
            case platform::Socket::Idle::Quiet:
                return;
            case platform::Socket::Idle::Closed:
                reason = "O servidor encerrou a conexão.";
                break;
            case platform::Socket::Idle::Data:
                reason = "O servidor enviou dados que nenhum comando pediu; a conexão foi encerrada.";
                break;
            }
            m_tcp.stream->shutdownBoth();
        }
        LinkLost listener;
        {
            std::lock_guard lock(m_listenerMutex);
            listener = m_linkLost;
        }
        if (!listener)
            return;
        try {
            listener(reason);
        } catch (...) {
            // As with a command's callback: a listener that throws must not take the worker down.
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
    platform::IdleWait m_idle;
    std::mutex m_mutex;
    std::deque<Job> m_queue;
    AdaptiveSpin m_spin;
    std::atomic<bool> m_waiting{false}; // a command is queued or the host is stopping (read without the lock)
    bool m_asleep = false;              // the worker is in (or about to enter) its idle wait
    bool m_stopping = false;
    std::mutex m_listenerMutex;
    LinkLost m_linkLost;
    std::thread m_worker;
};

} // namespace

std::unique_ptr<Bridge> makeHost(HostOptions options)
{
    return std::make_unique<Host>(options);
}

} // namespace tarvio::host
