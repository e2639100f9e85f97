// The sale commands of one sale screen, one after another.
#include "screens/common/SaleCommandQueue.h"

#include <QPointer>

#include <qcoro/qcorosignal.h>

namespace tarvio::screens {

SaleCommandQueue::SaleCommandQueue(QObject* parent) : QObject(parent) {}

SaleCommandQueue::~SaleCommandQueue() = default;

void SaleCommandQueue::enfileirar(Tarefa tarefa)
{
    const bool antes = ocupado();
    m_fila.push_back(std::move(tarefa));
    if (!antes)
        emit ocupadoChanged();
    if (!m_rodando)
        drenar();
}

QCoro::Task<> SaleCommandQueue::drenar()
{
    QPointer<SaleCommandQueue> self(this);
    m_rodando = true;
    while (self && !self->m_fila.empty()) {
        Tarefa tarefa = std::move(self->m_fila.front());
        self->m_fila.pop_front();
        try {
            co_await tarefa();
        } catch (...) {
            // A command reports its own failures; one that escaped must not stop the commands behind it.
        }
    }
    if (!self)
        co_return;
    m_rodando = false;
    emit ocupadoChanged();
    emit vazia();
}

QCoro::Task<> SaleCommandQueue::aguardar()
{
    if (!ocupado())
        co_return;
    co_await qCoro(this, &SaleCommandQueue::vazia);
}

} // namespace tarvio::screens

#include "moc_SaleCommandQueue.cpp"
