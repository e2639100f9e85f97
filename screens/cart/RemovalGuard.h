// A short pause after a cart line is removed, during which no other removal is taken. When a line goes,
// the lines below it slide up, and the next line's trash (or its "−" at one unit) comes to rest under
// the finger that just pressed: a second tap, or a press held a moment too long, would remove a line
// the cashier never chose.
//
// QML: RemovalGuard { id: guarda }  ...  if (guarda.permitir()) remover(cod)
#pragma once

#include <QObject>
#include <QQmlEngine>

#include <functional>
#include <optional>

namespace tarvio::screens {

class RemovalGuard : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    // The removed line fades out in 200 ms and the list closes the gap after it; a finger lifting
    // and landing again takes about as long. Short enough that two removals on purpose barely wait.
    static constexpr qint64 kPausaMs = 450;

    explicit RemovalGuard(QObject* parent = nullptr);

    // Whether a removal may go ahead now; one that does starts the pause.
    Q_INVOKABLE bool permitir();

    // Tests drive time: a monotonic clock in milliseconds.
    void setRelogio(std::function<qint64()> relogio) { m_relogio = std::move(relogio); }

private:
    std::function<qint64()> m_relogio;
    std::optional<qint64> m_ultima;
};

} // namespace tarvio::screens
