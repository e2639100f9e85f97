// Turns on a printer.
#include "printing/PrinterTurn.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <deque>
#include <map>

namespace tarvio::printing {

namespace {

struct Fila {
    bool ocupada = false;
    std::deque<std::coroutine_handle<>> esperando;
};

// UI thread only, like every caller of the printer.
std::map<QString, Fila>& filas()
{
    static std::map<QString, Fila> f;
    return f;
}

} // namespace

bool PrinterTurn::Espera::await_ready()
{
    Fila& f = filas()[impressora];
    if (f.ocupada)
        return false;
    f.ocupada = true;
    return true;
}

void PrinterTurn::Espera::await_suspend(std::coroutine_handle<> h)
{
    filas()[impressora].esperando.push_back(h);
}

PrinterTurn::Vez::~Vez()
{
    if (!m_dono)
        return;
    auto it = filas().find(m_impressora);
    if (it == filas().end())
        return;
    Fila& f = it->second;
    if (f.esperando.empty()) {
        f.ocupada = false;
        filas().erase(it);
        return;
    }
    // The turn passes straight to the next run (the printer stays taken, so nobody cuts in); it goes
    // on from the event loop, once the run ending here has finished unwinding.
    const std::coroutine_handle<> proximo = f.esperando.front();
    f.esperando.pop_front();
    QMetaObject::invokeMethod(QCoreApplication::instance(), [proximo] { proximo.resume(); }, Qt::QueuedConnection);
}

int PrinterTurn::ocupacao(const QString& impressora)
{
    const auto it = filas().find(impressora);
    if (it == filas().end())
        return 0;
    return (it->second.ocupada ? 1 : 0) + int(it->second.esperando.size());
}

} // namespace tarvio::printing
