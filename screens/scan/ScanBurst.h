// Telling a keyboard-wedge reader from a person: the burst rules over key presses and their times,
// without a window (ScanDetector feeds it the window's keys).
#pragma once

#include <QString>
#include <Qt>

#include <limits>
#include <optional>

namespace tarvio::screens {

class ScanBurst {
public:
    // Two character keys closer than this belong to one burst.
    static constexpr qint64 kBurstGapMs = 60;
    // A shorter burst ended by Enter is not a scan.
    static constexpr int kMinCodeLength = 3;
    // A burst with no character key for this long is dropped.
    static constexpr qint64 kIdleResetMs = 120;

    struct Decisao {
        // The key is taken away: no field and no other key handler sees it.
        bool consumida = false;
        // Set on the Enter that ends a scan: the whole code, its first character included.
        std::optional<QString> codigo;
    };

    // One key press at `ms` (a monotonic time in milliseconds, as key events carry it).
    Decisao pressionada(int key, const QString& texto, Qt::KeyboardModifiers mods, qint64 ms);
    // Empties the buffer and clears the burst flag.
    void reset();

    [[nodiscard]] const QString& buffer() const { return m_buffer; }
    [[nodiscard]] bool emRajada() const { return m_rajada; }

private:
    // The idle reset: a buffer whose last character key is at least kIdleResetMs old is gone. Applied
    // when the next key arrives, which no key can tell apart from a timer firing in between.
    void expirar(qint64 ms);

    QString m_buffer;
    bool m_rajada = false;
    std::optional<qint64> m_ultimoCaractere;
};

} // namespace tarvio::screens
