// The sale commands of one sale screen, run one after another in the order the operator gave them:
// adds, line changes, cancelling and finalising. A command starts only when the one before it has
// finished, so overlapping touches never open a second sale, an older read of the sale never replaces
// a newer one, and a product touched while the sale is being finalised goes to the next sale.
#pragma once

#include "screens/common/OutcomeCheck.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>

namespace tarvio::screens {

class SaleCommandQueue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Commands are running or waiting their turn.
    Q_PROPERTY(bool ocupado READ ocupado NOTIFY ocupadoChanged)
    // A command's answer was lost and the sale is being read back; the commands behind it wait.
    Q_PROPERTY(tarvio::screens::OutcomeCheck* conferencia READ conferencia CONSTANT)

public:
    using Tarefa = std::function<QCoro::Task<>()>;

    explicit SaleCommandQueue(QObject* parent = nullptr);
    ~SaleCommandQueue() override;

    [[nodiscard]] bool ocupado() const { return m_rodando || !m_fila.empty(); }

    // Runs `tarefa` after every command queued before it. A task that must touch its owner after an
    // await checks that the owner still exists.
    void enfileirar(Tarefa tarefa);

    // Completes when every queued command has run (tests and tools).
    QCoro::Task<> aguardar();

    // Where a command of this queue whose answer was lost is settled. It runs inside that command, so
    // nothing queued behind it is sent before the sale has been read back.
    [[nodiscard]] OutcomeCheck* conferencia() { return &m_conferencia; }
    [[nodiscard]] const OutcomeCheck* conferencia() const { return &m_conferencia; }

Q_SIGNALS:
    void ocupadoChanged();
    void vazia();

private:
    QCoro::Task<> drenar();

    OutcomeCheck m_conferencia;
    std::deque<Tarefa> m_fila;
    bool m_rodando = false;
};

} // namespace tarvio::screens
