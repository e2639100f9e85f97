// Catches what a keyboard-wedge bar-code reader types into a window: it sees every key press of the
// window before anything else there (the focused field, the screens' own key handling) and reports
// each scanned code whole through `scan`.
//
// QML:  ScanDetector { window: root.Window.window; enabled: vm.scan.idle; onScan: (codigo) => ... }
// A field that must keep every key, fast or not, declares `property bool scannerInput: true` (on the
// field itself or an item around it): while it has the focus the detector ignores the keyboard.
// A field no part of a code may ever reach (an amount, a quantity) declares `property bool
// scannerGuard: true`: there even a burst's first key waits until it is known to be a person's.
//
// Keys held back while a burst is undecided are given back, in order, to the window (so to the focused
// field or the screen's own key handling) as soon as the burst ends without becoming a scan: a slower
// key, an Enter that is no scan, a shortcut chord, or the burst's time running out.
#pragma once

#include "screens/common/Debounce.h"
#include "screens/scan/ScanBurst.h"

#include <functional>
#include <optional>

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
    // The property a guarded field declares.
    static constexpr const char* kPropriedadeGuardada = "scannerGuard";

    explicit ScanDetector(QObject* parent = nullptr);
    ~ScanDetector() override;

    [[nodiscard]] QQuickWindow* window() const { return m_window; }
    void setWindow(QQuickWindow* window);
    [[nodiscard]] bool enabled() const { return m_enabled; }
    // Switching off also forgets a burst in progress.
    void setEnabled(bool on);

    // Whether the item with the focus (or an item around it) is marked scanner-exempt.
    [[nodiscard]] static bool isento(const QQuickItem* item);
    [[nodiscard]] static bool guardado(const QQuickItem* item);
    [[nodiscard]] const ScanBurst& rajada() const { return m_rajada; }

    // Tests drive time: a monotonic clock in milliseconds, and the timer that ends an undecided burst.
    void setRelogio(std::function<qint64()> relogio);
    void setAgendador(DebounceScheduler agendador);

Q_SIGNALS:
    void windowChanged();
    void enabledChanged();
    void scan(const QString& codigo);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The time of a key press on one monotonic scale: the event's own timestamp where it advances,
    // our clock where it does not (a platform that stamps every key 0, or the same).
    qint64 tempoDaTecla(quint64 timestamp);
    void devolver(const QList<ScanBurst::Tecla>& teclas);
    void agendarPrazo();
    void cancelarPrazo();
    void terminarRajada();

    QPointer<QQuickWindow> m_window;
    bool m_enabled = true;
    ScanBurst m_rajada;
    std::function<qint64()> m_relogio;
    DebounceScheduler m_agendador;
    std::function<void()> m_cancelarPrazo;
    std::optional<quint64> m_ultimoTimestamp;
    qint64 m_ultimoRelogio = 0;
    qint64 m_tempo = 0;
    bool m_devolvendo = false;
};

} // namespace tarvio::screens
