// Real time for the client core, through Qt timers.
#include "client/Timing.h"

#include <QTimer>
#include <qcoro/qcorotimer.h>

namespace tarvio::client {

namespace {

// Ties the ticking to an object's lifetime: repeat() hands one out, and its QTimer member dies
// with it.
class QtRepeatingTimer final : public RepeatingTimer {
public:
    QtRepeatingTimer(std::chrono::milliseconds period, std::function<void()> tick)
    {
        m_timer.setInterval(period);
        // The timer is also the context object, so the connection and the tick's captures go when
        // it does.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, std::move(tick));
        m_timer.start();
    }

private:
    QTimer m_timer;
};

} // namespace

QCoro::Task<> QtTiming::sleep(std::chrono::milliseconds delay)
{
    // Suspends only this coroutine; the thread's event loop keeps running and resumes it.
    co_await QCoro::sleepFor(delay);
}

std::unique_ptr<RepeatingTimer> QtTiming::repeat(std::chrono::milliseconds period, std::function<void()> tick)
{
    return std::make_unique<QtRepeatingTimer>(period, std::move(tick));
}

} // namespace tarvio::client
