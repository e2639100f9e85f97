// Linked into a copy of a program for the start-up benchmark: when the first frame that shows the
// awaited item has been swapped, prints the monotonic clock ("first-frame <ns>") and ends the process.
// TARVIO_PROBE_ITEM names the item (an objectName) the frame must show; empty: the first frame at all.
#include <QCoreApplication>
#include <QEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

bool showsItem(QQuickItem* item, const QString& name)
{
    if (!item || !item->isVisible())
        return false;
    if (item->objectName() == name)
        return true;
    for (QQuickItem* child : item->childItems())
        if (showsItem(child, name))
            return true;
    return false;
}

class FirstFrameProbe : public QObject {
public:
    explicit FirstFrameProbe(QString item) : m_item(std::move(item)) {}

    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (auto* window = qobject_cast<QQuickWindow*>(object)) {
            if (!m_windows.contains(window)) {
                m_windows.insert(window);
                // The frame is armed on the GUI thread before it is synchronised; the swap may be
                // reported from the render thread.
                connect(window, &QQuickWindow::afterAnimating, this, [this, window] { arm(window); }, Qt::DirectConnection);
                connect(window, &QQuickWindow::frameSwapped, this, [this] { swapped(); }, Qt::DirectConnection);
            }
            if (event->type() == QEvent::UpdateRequest || event->type() == QEvent::Expose)
                arm(window);
        }
        return false;
    }

private:
    void arm(QQuickWindow* window)
    {
        if (!m_armed.load() && (m_item.isEmpty() || showsItem(window->contentItem(), m_item)))
            m_armed.store(true);
    }
    void swapped()
    {
        if (!m_armed.load())
            return;
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        std::printf("first-frame %lld\n", static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
        std::fflush(stdout);
        std::_Exit(0);
    }

    QString m_item;
    QSet<QQuickWindow*> m_windows;
    std::atomic<bool> m_armed{false};
};

void installProbe()
{
    auto* probe = new FirstFrameProbe(QStringLiteral(TARVIO_PROBE_ITEM));
    probe->moveToThread(QCoreApplication::instance()->thread());
    QCoreApplication::instance()->installEventFilter(probe);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installProbe)
