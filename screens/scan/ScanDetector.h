// Catches what a keyboard-wedge bar-code reader types into a window: it sees every key press of the
// window before anything else there (the focused field, the screens' own key handling) and reports
// each scanned code whole through `scan`.
//
// QML:  ScanDetector { window: root.Window.window; enabled: vm.scan.idle; onScan: (codigo) => ... }
// A field that must keep every key, fast or not, declares `property bool scannerInput: true` (on the
// field itself or an item around it): while it has the focus the detector ignores the keyboard.
#pragma once

#include "screens/scan/ScanBurst.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>

namespace tarvio::screens {

class ScanDetector : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    // The property a scanner-exempt field declares.
    static constexpr const char* kPropriedadeIsenta = "scannerInput";

    explicit ScanDetector(QObject* parent = nullptr);
    ~ScanDetector() override;

    [[nodiscard]] QQuickWindow* window() const { return m_window; }
    void setWindow(QQuickWindow* window);
    [[nodiscard]] bool enabled() const { return m_enabled; }
    // Switching off also forgets a burst in progress.
    void setEnabled(bool on);

    // Whether the item with the focus (or an item around it) is marked scanner-exempt.
    [[nodiscard]] static bool isento(const QQuickItem* item);
    [[nodiscard]] const ScanBurst& rajada() const { return m_rajada; }

Q_SIGNALS:
    void windowChanged();
    void enabledChanged();
    void scan(const QString& codigo);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickWindow> m_window;
    bool m_enabled = true;
    ScanBurst m_rajada;
};

} // namespace tarvio::screens
