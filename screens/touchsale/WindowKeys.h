// Hears every key pressed in the sale screen's window, before any control does, and hands it to the
// view-model: Ctrl+Q and type-to-search work wherever the focus is (keys typed into a field are
// reported as such and left to the field). The target is any sale screen's view-model with an
// invokable `bool teclaPressionada(int key, QString texto, int modifiers, bool emCampo)`.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>

namespace tarvio::screens {

class WindowKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(QObject* alvo READ alvo WRITE setAlvo NOTIFY alvoChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    // A dialog over the screen has the keyboard to itself: keys still reach the view-model, but as keys
    // typed into a field, so only the shortcuts that work everywhere (Ctrl+Q) act.
    Q_PROPERTY(bool modal READ modal WRITE setModal NOTIFY modalChanged)

public:
    explicit WindowKeys(QObject* parent = nullptr);
    ~WindowKeys() override;

    [[nodiscard]] QQuickWindow* window() const { return m_window; }
    void setWindow(QQuickWindow* window);
    [[nodiscard]] QObject* alvo() const;
    void setAlvo(QObject* alvo);
    [[nodiscard]] bool enabled() const { return m_enabled; }
    void setEnabled(bool on);
    [[nodiscard]] bool modal() const { return m_modal; }
    void setModal(bool on);

    // Whether the item with the focus takes typed text (a text field or area).
    [[nodiscard]] static bool recebeTexto(const QObject* item);

Q_SIGNALS:
    void windowChanged();
    void alvoChanged();
    void enabledChanged();
    void modalChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickWindow> m_window;
    QPointer<QObject> m_alvo;
    bool m_enabled = true;
    bool m_modal = false;
};

} // namespace tarvio::screens
