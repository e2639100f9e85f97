// A fake host bridge: records every command, answers from a script, and answers later (on the event
// loop) so that tests see whether the caller waits for each answer.
#pragma once

#include "client/HostBridge.h"
#include "printing/HtmlPrinter.h"

#include <QList>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <functional>

class FakeHost : public tarvio::client::IHostBridge {
public:
    using json = tarvio::client::json;
    struct Call {
        QString command;
        json args;
    };

    // Answers a call (by its index) or throws tarvio::client::HostError; null when unset.
    std::function<json(int index, const Call&)> answer;

    QCoro::Task<json> invoke(QString command, json args) override
    {
        const int index = int(calls.size());
        calls.push_back({command, args});
        ++m_inFlight;
        maxInFlight = std::max(maxInFlight, m_inFlight);
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        --m_inFlight;
        if (answer)
            co_return answer(index, calls.at(index));
        co_return json();
    }

    QList<Call> calls;
    int maxInFlight = 0;

private:
    int m_inFlight = 0;
};

// The bytes of a raw print job the fake received.
inline QByteArray jobBytes(const FakeHost::Call& call)
{
    QByteArray out;
    for (const auto& v : call.args.at("data"))
        out.append(char(v.get<int>()));
    return out;
}

// The failure text of a run, empty when it succeeded. (QCoro's waitFor never returns from a task that
// throws, so the failure is caught inside a coroutine.)
inline QCoro::Task<QString> failureOf(QCoro::Task<> run)
{
    try {
        co_await std::move(run);
    } catch (const tarvio::client::HostError& e) {
        co_return e.text();
    }
    co_return QString();
}

class RecordingHtmlPrinter : public tarvio::printing::IHtmlPrinter {
public:
    void imprimirHtml(const QString& html) override { documents << html; }
    QStringList documents;
};
