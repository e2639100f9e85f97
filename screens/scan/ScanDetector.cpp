// Catches what a keyboard-wedge bar-code reader types into a window.
#include "screens/scan/ScanDetector.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>

namespace tarvio::screens {

// The filter sits on the application, not on the window: application filters run before any filter
// of the window itself (the sale screens' own key handling is one), whatever order they were made in.
ScanDetector::ScanDetector(QObject* parent) : QObject(parent)
{
    if (auto* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

ScanDetector::~ScanDetector()
{
    if (auto* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void ScanDetector::setWindow(QQuickWindow* window)
{
    if (m_window == window)
        return;
    m_window = window;
    m_rajada.reset();
    emit windowChanged();
}

void ScanDetector::setEnabled(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    m_rajada.reset();
    emit enabledChanged();
}

bool ScanDetector::isento(const QQuickItem* item)
{
    for (; item; item = item->parentItem()) {
        const QVariant marca = item->property(kPropriedadeIsenta);
        if (marca.isValid() && marca.toBool())
            return true;
    }
    return false;
}

bool ScanDetector::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !m_enabled || !m_window || watched != m_window)
        return QObject::eventFilter(watched, event);
    if (isento(m_window->activeFocusItem()))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const ScanBurst::Decisao d =
        m_rajada.pressionada(key->key(), key->text(), key->modifiers(), qint64(key->timestamp()));
    if (d.consumida)
        key->accept();
    // Reported last: a handler may switch the detector off or even destroy it.
    if (d.codigo)
        emit scan(*d.codigo);
    return d.consumida;
}

} // namespace tarvio::screens
