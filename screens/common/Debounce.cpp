// The Qt scheduler of debounce and its QML object.
#include "screens/common/Debounce.h"

namespace tarvio::screens {

// Runs delayed calls on single-shot Qt timers and gives QML a debounce that signals pendingChanged
// when a burst starts, fires or is cancelled.
DebounceScheduler qtDebounceScheduler()
{
    return [](int delayMs, std::function<void()> fire) -> std::function<void()> {
        auto* timer = new QTimer;
        timer->setSingleShot(true);
        // Becomes null once the timer is deleted, so a late cancel does nothing.
        QPointer<QTimer> guard(timer);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, fire = std::move(fire)] {
            // Deletion waits for the event loop, so the captured `fire` outlives its own call.
            timer->deleteLater();
            fire();
        });
        timer->start(delayMs);
        return [guard] {
            if (guard) {
                guard->stop();
                guard->deleteLater();
            }
        };
    };
}

Debouncer::Debouncer(QObject* parent) : Debouncer(qtDebounceScheduler(), parent) {}

Debouncer::Debouncer(DebounceScheduler scheduler, QObject* parent)
    : QObject(parent), m_debounce(300, [this](const QVariant& value) {
          // Debounce has already cleared its canceller, so pending() is false here and in
          // triggered's slots.
          Q_EMIT pendingChanged();
          Q_EMIT triggered(value);
      }, std::move(scheduler))
{
}

void Debouncer::setDelay(int delayMs)
{
    if (delayMs == m_debounce.delay())
        return;
    // A call already waiting keeps its old delay; the next one uses this.
    m_debounce.setDelay(delayMs);
    Q_EMIT delayChanged();
}

void Debouncer::call(const QVariant& value)
{
    const bool was = pending();
    m_debounce(value);
    if (!was)
        Q_EMIT pendingChanged();
}

void Debouncer::cancel()
{
    const bool was = pending();
    m_debounce.cancel();
    if (was)
        Q_EMIT pendingChanged();
}

} // namespace tarvio::screens

#include "moc_Debounce.cpp"
