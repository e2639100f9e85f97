// Hears every key pressed in the sale screen's window.
#include "screens/touchsale/WindowKeys.h"

#include "screens/touchsale/TouchSaleViewModel.h"

#include <QKeyEvent>
#include <QQuickItem>

namespace tarvio::screens {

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
    auto* vm = qobject_cast<TouchSaleViewModel*>(alvo);
    if (m_alvo == vm)
        return;
    m_alvo = vm;
    emit alvoChanged();
}

void WindowKeys::setEnabled(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    emit enabledChanged();
}

bool WindowKeys::recebeTexto(const QObject* item)
{
    for (const QMetaObject* mo = item ? item->metaObject() : nullptr; mo; mo = mo->superClass()) {
        const QByteArray name(mo->className());
        if (name == "QQuickTextInput" || name == "QQuickTextEdit")
            return true;
    }
    return false;
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (m_enabled && m_alvo && watched == m_window && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool emCampo = recebeTexto(m_window->activeFocusItem());
        if (m_alvo->teclaPressionada(key->key(), key->text(), int(key->modifiers()), emCampo)) {
            key->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tarvio::screens
