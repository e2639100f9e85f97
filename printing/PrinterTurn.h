// Turns on a printer: the raw jobs of one run (a sale's vouchers, a receipt, a drawer kick) leave
// together, and runs leave in the order they asked for the printer, so a receipt never comes out
// between two vouchers, nor one sale's vouchers between another's.
#pragma once

#include <QString>

#include <coroutine>

namespace tarvio::printing {

// `co_await PrinterTurn::esperar(nome)` takes the printer's turn, at once when it is free, else after
// every run that asked before; the turn is held until the returned Vez is destroyed. The turn is asked
// for when the co_await is reached: a caller that must go before another reaches it first.
class PrinterTurn {
public:
    class Vez {
    public:
        explicit Vez(QString impressora) : m_impressora(std::move(impressora)) {}
        Vez(Vez&& outra) noexcept : m_impressora(std::move(outra.m_impressora)), m_dono(outra.m_dono)
        {
            outra.m_dono = false;
        }
        Vez(const Vez&) = delete;
        Vez& operator=(const Vez&) = delete;
        Vez& operator=(Vez&&) = delete;
        ~Vez();

    private:
        QString m_impressora;
        bool m_dono = true;
    };

    struct Espera {
        QString impressora;
        bool await_ready();
        void await_suspend(std::coroutine_handle<> h);
        Vez await_resume() { return Vez(impressora); }
    };

    [[nodiscard]] static Espera esperar(QString impressora) { return Espera{std::move(impressora)}; }
    // Runs holding or waiting for the printer's turn (tests).
    [[nodiscard]] static int ocupacao(const QString& impressora);
};

} // namespace tarvio::printing
