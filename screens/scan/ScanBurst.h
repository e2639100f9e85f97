// Telling a keyboard-wedge reader from a person: the burst rules over key presses and their times,
// without a window (ScanDetector feeds it the window's keys and gives back what it returns).
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <Qt>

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

    // A character key taken away while it was not yet known whether a person or a reader typed it.
    struct Tecla {
        int key = 0;
        QString texto;
        Qt::KeyboardModifiers mods;
        // What had the keyboard when it was typed: it is given back there, even if a tap moved the
        // focus meanwhile.
        QPointer<QObject> alvo;
    };

    struct Decisao {
        // The key is taken away: no field and no other key handler sees it.
        bool consumida = false;
        // Set on the Enter that ends a scan: the whole code, its first character included.
        std::optional<QString> codigo;
        // Keys held back by a burst that ended without becoming a scan: they belong to the person who
        // typed them and go to the window, in order, before this key.
        QList<Tecla> devolver;
    };

    // One key press at `ms` (a monotonic time in milliseconds). `guardado`: the focused field must
    // never receive any part of a code (an amount, a quantity), so even a burst's first key waits.
    Decisao pressionada(int key, const QString& texto, Qt::KeyboardModifiers mods, qint64 ms,
                        bool guardado = false, QObject* alvo = nullptr);
    // Time went by without a key until `ms`: the keys held back by a burst that can no longer become
    // a scan, to be given back.
    QList<Tecla> passou(qint64 ms);
    // When `passou` has keys to give back; empty while nothing is held.
    [[nodiscard]] std::optional<qint64> prazo() const;
    // Ends the burst: empties the buffer, clears the burst flag; returns the keys held back.
    QList<Tecla> reset();

    [[nodiscard]] const QString& buffer() const { return m_buffer; }
    [[nodiscard]] bool emRajada() const { return m_rajada; }
    [[nodiscard]] const QList<Tecla>& retidas() const { return m_retidas; }

private:
    // A reader types its code evenly and fast; a person's quickest pairs of keys ("an", "na") come
    // under the burst gap too, but never a whole word at reader speed.
    [[nodiscard]] bool ritmoDeLeitor() const;
    // A burst that ends without Enter: its held keys, to give back; none when a reader typed them
    // into a guarded field (a reader set up without Enter is still no amount).
    QList<Tecla> encerrar();

    QString m_buffer;
    bool m_rajada = false;
    std::optional<qint64> m_ultimoCaractere;
    qint64 m_inicio = 0; // the buffer's first key
    bool m_guardado = false; // the buffer started in a guarded field
    QList<Tecla> m_retidas;
};

} // namespace tarvio::screens
