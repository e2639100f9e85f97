// Hears every key pressed in the sale screen's window.
#include "screens/touchsale/WindowKeys.h"

#include <QKeyEvent>
#include <QQuickItem>

namespace tarvio::screens {

// Passes key presses in one window to a view-model picked at run time. setWindow moves the event
// filter to the given window; eventFilter then calls teclaPressionada on the target by name, and
// the bool it returns decides whether the key stops there or goes on to the focused control. While
// disabled or without a target, keys pass untouched.
WindowKeys::WindowKeys(QObject* parent) : QObject(parent) {}

WindowKeys::~WindowKeys()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void WindowKeys::setWindow(QQuickWindow* window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
    emit windowChanged();
}

QObject* WindowKeys::alvo() const
{
    return m_alvo;
}

void WindowKeys::setAlvo(QObject* alvo)
{
    if (m_alvo == alvo)
        return;
    m_alvo = alvo;
    emit alvoChanged();
}

void WindowKeys::setEnabled(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    emit enabledChanged();
}

// Climbs the meta-object chain by class name, so a control derived from QQuickTextInput counts
// too, with no need for Qt's private headers. A null item gives false.
bool WindowKeys::recebeTexto(const QObject* item)
{
    // A closed dialog's field can keep the focus while hidden; it takes no typing, so it is no field here.
    if (const auto* quick = qobject_cast<const QQuickItem*>(item); quick && !quick->isVisible())
        return false;
    for (const QMetaObject* mo = item ? item->metaObject() : nullptr; mo; mo = mo->superClass()) {
        const QByteArray name(mo->className());
        if (name == "QQuickTextInput" || name == "QQuickTextEdit")
            return true;
    }
    return false;
}

void WindowKeys::setModal(bool on)
{
    if (m_modal == on)
        return;
    m_modal = on;
    emit modalChanged();
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (m_enabled && m_alvo && watched == m_window && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool emCampo = m_modal || recebeTexto(m_window->activeFocusItem());
        bool usada = false;
        // The call must be direct because its return value is used right below. If the target has
        // no matching invokable, usada stays false and the key travels on.
        QMetaObject::invokeMethod(m_alvo, "teclaPressionada", Qt::DirectConnection, Q_RETURN_ARG(bool, usada),
                                  Q_ARG(int, key->key()), Q_ARG(QString, key->text()),
                                  Q_ARG(int, int(key->modifiers())), Q_ARG(bool, emCampo));
        if (usada) {
            key->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tarvio::screens

#include "moc_WindowKeys.cpp"
