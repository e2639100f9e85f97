// What screen readers and UI automation see of a window: its accessibility tree walked through the
// QAccessible interfaces, and the items a finger can use checked against the role they expose.
#pragma once

#include <QAccessible>
#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

namespace tarvio::testing {

// Roles an operator acts on; each of them needs a name.
inline bool interactiveRole(QAccessibleInterface* iface)
{
    switch (iface->role()) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::PageTab:
    case QAccessible::MenuItem:
        return true;
    case QAccessible::ListItem:
    case QAccessible::Cell: {
        auto* action = iface->actionInterface();
        return action && action->actionNames().contains(QAccessibleActionInterface::pressAction());
    }
    default:
        return false;
    }
}

inline QString describe(QAccessibleInterface* iface)
{
    QObject* o = iface->object();
    return QStringLiteral("%1 \"%2\" (papel 0x%3)")
        .arg(o ? QString::fromLatin1(o->metaObject()->className()) : QStringLiteral("?"), o ? o->objectName() : QString())
        .arg(int(iface->role()), 0, 16);
}

struct AccessibleReport {
    QStringList named;    // names of the interactive items
    QStringList unnamed;  // interactive items without a name
    QStringList wrongRole; // items an operator uses that do not say what they are
};

// The shown part of the tree under `iface`. Qt withholds the name of every password field (its name
// reads empty while the password state is set, whatever the QML says), so a password field carries its
// caption in its description and is checked there.
inline void walkAccessible(QAccessibleInterface* iface, AccessibleReport& report, int depth = 0)
{
    if (!iface || !iface->isValid() || depth > 64)
        return;
    if (qEnvironmentVariableIsSet("DUMP_A11Y"))
        qDebug().noquote() << QString(depth * 2, QLatin1Char(' ')) << Qt::hex << int(iface->role())
                           << iface->text(QAccessible::Name) << iface->text(QAccessible::Description)
                           << (iface->object() ? iface->object()->metaObject()->className() : "")
                           << iface->state().invisible;
    if (iface->state().invisible)
        return;
    if (interactiveRole(iface)) {
        const QString name = iface->state().passwordEdit ? iface->text(QAccessible::Description)
                                                         : iface->text(QAccessible::Name);
        if (name.trimmed().isEmpty())
            report.unnamed << describe(iface);
        else
            report.named << name;
    }
    for (int i = 0; i < iface->childCount(); ++i)
        walkAccessible(iface->child(i), report, depth + 1);
}

inline bool shownOnScreen(QQuickItem* item)
{
    for (QQuickItem* i = item; i; i = i->parentItem())
        if (!i->isVisible() || i->opacity() <= 0.0)
            return false;
    return item->width() > 0 && item->height() > 0;
}

// The nearest item at or above `item` that the accessibility tree shows with a role of its own.
inline QAccessibleInterface* exposedAt(QQuickItem* item)
{
    for (QQuickItem* i = item; i; i = i->parentItem()) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(i);
        if (iface && iface->role() != QAccessible::NoRole && iface->role() != QAccessible::Client
            && iface->role() != QAccessible::Pane && iface->role() != QAccessible::StaticText
            && iface->role() != QAccessible::Graphic)
            return iface;
    }
    return nullptr;
}

// QObject::isSignalConnected, which is protected: whether a handler (a QML `onClicked:` too) listens.
struct SignalPeek : QObject {
    using QObject::isSignalConnected;
};
inline auto signalConnected() -> bool (QObject::*)(const QMetaMethod&) const { return &SignalPeek::isSignalConnected; }

// Whether the item's Accessible attached object has a handler for its press action.
inline bool answersPress(QQuickItem* item)
{
    for (QObject* child : item->children()) {
        if (!child->inherits("QQuickAccessibleAttached"))
            continue;
        const int press = child->metaObject()->indexOfSignal("pressAction()");
        return press >= 0 && (child->*signalConnected())(child->metaObject()->method(press));
    }
    return false;
}

// Every shown, enabled item an operator acts on says what it is and can be used through it: buttons as
// buttons (or check boxes, radio buttons, list items) that answer the press action, text fields as editable text, and a plain touch area (a MouseArea that
// answers a click and is not a modal's backdrop, which fills the window) through a control around it.
inline void checkRoles(QQuickItem* item, const QSizeF& windowSize, AccessibleReport& report)
{
    if (!item || !item->isVisible())
        return;
    if (item->isEnabled() && shownOnScreen(item)) {
        const auto roleOf = [](QQuickItem* i) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(i);
            return iface ? iface->role() : QAccessible::NoRole;
        };
        const auto name = [](QQuickItem* i, QAccessible::Role role) {
            return QStringLiteral("%1 \"%2\" (papel 0x%3)")
                .arg(QString::fromLatin1(i->metaObject()->className()), i->objectName())
                .arg(int(role), 0, 16);
        };
        if (item->inherits("QQuickAbstractButton")) {
            static const QList<QAccessible::Role> ok = {QAccessible::Button, QAccessible::CheckBox,
                                                        QAccessible::RadioButton, QAccessible::ListItem,
                                                        QAccessible::PageTab, QAccessible::MenuItem};
            if (!ok.contains(roleOf(item)))
                report.wrongRole << name(item, roleOf(item));
            // Qt Quick Controls 6.4 do nothing on the accessible press action unless the control
            // answers it (`Accessible.onPressAction`): without it a screen reader cannot press.
            else if (!answersPress(item))
                report.wrongRole << name(item, roleOf(item)) + QStringLiteral(" sem ação de pressionar");
        } else if ((item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit"))
                   && !item->property("readOnly").toBool()) {
            if (roleOf(item) != QAccessible::EditableText)
                report.wrongRole << name(item, roleOf(item));
        } else if (item->inherits("QQuickMouseArea")) {
            const QSizeF size = item->size();
            const bool backdrop = size.width() >= windowSize.width() - 1 && size.height() >= windowSize.height() - 1;
            const int clicked = item->metaObject()->indexOfSignal("clicked(QQuickMouseEvent*)");
            const bool answers = clicked >= 0 && (item->*signalConnected())(item->metaObject()->method(clicked));
            if (answers && !backdrop) {
                QAccessibleInterface* control = exposedAt(item);
                if (!control || !interactiveRole(control))
                    report.wrongRole << name(item, control ? control->role() : QAccessible::NoRole)
                                            + QStringLiteral(" sem controle acessível");
            }
        }
    }
    for (QQuickItem* child : item->childItems())
        checkRoles(child, windowSize, report);
}

// Turns accessibility on (the offscreen platform has no bridge that would: controls then give
// themselves their roles and names, as on a screen reader's arrival) and reports on the whole window.
inline AccessibleReport inspectWindow(QQuickWindow& window)
{
    QAccessible::setActive(true);
    QCoreApplication::processEvents();
    AccessibleReport report;
    walkAccessible(QAccessible::queryAccessibleInterface(&window), report);
    checkRoles(window.contentItem(), window.size(), report);
    return report;
}

} // namespace tarvio::testing
