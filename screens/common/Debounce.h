// debounce: only the last call of a burst runs, after a quiet delay, with the newest arguments.
//
// C++:  Debounce<QString> search(350, [&](const QString& t) { ... });  search(text);  search.cancel();
//       The scheduler is injectable: tests pass a manual clock instead of Qt timers.
// QML:  Debouncer { id: d; delay: 300; onTriggered: (value) => vm.buscar(value) }   d.call(text)
//       d.cancel(); d.pending
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <tuple>

namespace tarvio::screens {

// Schedules `fire` after `delayMs`; the returned function cancels it (a no-op once it ran).
using DebounceScheduler = std::function<std::function<void()>(int delayMs, std::function<void()> fire)>;

// The real scheduler: a single-shot QTimer on the calling thread's event loop.
DebounceScheduler qtDebounceScheduler();

template <typename... Args>
class Debounce {
public:
    Debounce(int delayMs, std::function<void(Args...)> fn, DebounceScheduler scheduler = qtDebounceScheduler())
        : m_delayMs(delayMs), m_fn(std::move(fn)), m_scheduler(std::move(scheduler)),
          m_alive(std::make_shared<bool>(true))
    {
    }
    ~Debounce()
    {
        cancel();
        *m_alive = false;
    }
    Debounce(const Debounce&) = delete;
    Debounce& operator=(const Debounce&) = delete;

    // Cancels the pending call, if any, and schedules `fn(args...)` after the delay.
    void operator()(Args... args)
    {
        cancel();
        m_args = std::make_shared<std::tuple<Args...>>(std::move(args)...);
        std::weak_ptr<bool> alive = m_alive;
        m_cancel = m_scheduler(m_delayMs, [this, alive] {
            if (alive.expired() || !*alive.lock())
                return;
            m_cancel = nullptr;
            auto args = std::move(m_args);
            if (args)
                std::apply(m_fn, *args);
        });
    }
    void cancel()
    {
        if (m_cancel) {
            auto c = std::move(m_cancel);
            m_cancel = nullptr;
            c();
        }
        m_args.reset();
    }
    [[nodiscard]] bool pending() const { return m_cancel != nullptr; }
    [[nodiscard]] int delay() const { return m_delayMs; }
    void setDelay(int delayMs) { m_delayMs = delayMs; }

private:
    int m_delayMs;
    std::function<void(Args...)> m_fn;
    DebounceScheduler m_scheduler;
    std::function<void()> m_cancel;
    std::shared_ptr<std::tuple<Args...>> m_args;
    std::shared_ptr<bool> m_alive;
};

// The QML face of Debounce: call(value) many times, `triggered(value)` once with the last value.
class Debouncer : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int delay READ delay WRITE setDelay NOTIFY delayChanged)
    Q_PROPERTY(bool pending READ pending NOTIFY pendingChanged)
public:
    explicit Debouncer(QObject* parent = nullptr);
    Debouncer(DebounceScheduler scheduler, QObject* parent = nullptr);

    [[nodiscard]] int delay() const { return m_debounce.delay(); }
    void setDelay(int delayMs);
    [[nodiscard]] bool pending() const { return m_debounce.pending(); }

    Q_INVOKABLE void call(const QVariant& value = {});
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void triggered(const QVariant& value);
    void delayChanged();
    void pendingChanged();

private:
    Debounce<QVariant> m_debounce;
};

} // namespace tarvio::screens
