// debounce: only the last call of a burst runs, after the delay, with the newest arguments.
#include "screens/common/Debounce.h"

#include <QSignalSpy>
#include <QTest>

#include <map>

using namespace tarvio::screens;

namespace {

// A manual clock: scheduled calls run when the test advances time past their due moment.
class ManualScheduler {
public:
    // The function returned here and the cancel closures it hands out both hold a bare pointer to
    // this clock, so the clock must outlive the debouncer built on it. The tests therefore declare
    // the clock first.
    DebounceScheduler scheduler()
    {
        return [this](int delayMs, std::function<void()> fire) -> std::function<void()> {
            // Ids only grow and are not reused, so a cancel that comes after its call has run or
            // been dropped erases nothing and cannot hit a newer call.
            const int id = m_nextId++;
            m_due.emplace(id, std::make_pair(m_now + delayMs, std::move(fire)));
            return [this, id] { m_due.erase(id); };
        };
    }
    void advance(int ms)
    {
        // Time jumps to its end value before anything runs. A call that schedules another while
        // firing thus has its delay counted from the new time, not from its own due moment.
        m_now += ms;
        // The scan starts again after each firing, because the call may have added or removed
        // entries. Due calls run in the order they were scheduled, not by due time, and the loop
        // ends after a pass that finds none due.
        for (bool ran = true; ran;) {
            ran = false;
            for (auto it = m_due.begin(); it != m_due.end(); ++it) {
                if (it->second.first <= m_now) {
                    // The call is moved out and its entry erased before it runs, so it may
                    // schedule or cancel freely without disturbing an entry or iterator still in
                    // use.
                    auto fire = std::move(it->second.second);
                    m_due.erase(it);
                    fire();
                    ran = true;
                    break;
                }
            }
        }
    }
    [[nodiscard]] size_t scheduled() const { return m_due.size(); }

private:
    int m_now = 0;
    int m_nextId = 1;
    std::map<int, std::pair<int, std::function<void()>>> m_due;
};

} // namespace

class TestDebounce : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row: call times (ms) with their values, then when we look and what must have run by then.
    void bursts_data()
    {
        QTest::addColumn<QList<int>>("callTimes");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("lookAt");
        QTest::addColumn<QStringList>("expectedRuns");
        QTest::addRow("single call runs after the delay")
            << QList<int>{0} << QStringList{"a"} << 300 << QStringList{"a"};
        QTest::addRow("single call not yet due")
            << QList<int>{0} << QStringList{"a"} << 299 << QStringList{};
        // The last call comes at 200 and is due at 200 + 300 = 500. Looking at exactly 500 counts
        // as due, since the clock compares with <=.
        QTest::addRow("burst runs only the last, with its value")
            << QList<int>{0, 100, 200} << QStringList{"a", "ab", "abc"} << 500 << QStringList{"abc"};
        // The first call alone would be due at 300. The second, at 250, moves that to 550, so at
        // 549 nothing has run.
        QTest::addRow("each call restarts the wait")
            << QList<int>{0, 250} << QStringList{"a", "ab"} << 549 << QStringList{};
        // "a" runs at 300, before the call at 400 can replace it; "b" is due at 700.
        QTest::addRow("calls further apart than the delay each run")
            << QList<int>{0, 400} << QStringList{"a", "b"} << 800 << QStringList{"a", "b"};
    }
    void bursts()
    {
        QFETCH(QList<int>, callTimes);
        QFETCH(QStringList, values);
        QFETCH(int, lookAt);
        QFETCH(QStringList, expectedRuns);

        ManualScheduler clock;
        QStringList runs;
        Debounce<QString> debounced(300, [&](const QString& v) { runs << v; }, clock.scheduler());
        int now = 0;
        for (int i = 0; i < callTimes.size(); ++i) {
            // Advancing by the gap runs whatever falls due between two calls before the next one
            // is made.
            clock.advance(callTimes[i] - now);
            now = callTimes[i];
            debounced(values[i]);
        }
        clock.advance(lookAt - now);
        QCOMPARE(runs, expectedRuns);
        // The wait counts from the last call alone: 549 - 250 = 299 is still pending, 500 - 200 =
        // 300 is not.
        QCOMPARE(debounced.pending(), lookAt - callTimes.last() < 300);
    }

    void cancelDropsThePendingCall()
    {
        ManualScheduler clock;
        int runs = 0;
        Debounce<int> debounced(350, [&](int) { ++runs; }, clock.scheduler());
        debounced(1);
        QVERIFY(debounced.pending());
        debounced.cancel();
        QVERIFY(!debounced.pending());
        // Well past the 350 ms delay, so a call that had survived the cancel would show up in the
        // count.
        clock.advance(1000);
        QCOMPARE(runs, 0);
    }

    void destroyedBeforeDueNeverRuns()
    {
        ManualScheduler clock;
        int runs = 0;
        {
            // The inner scope destroys the debouncer while its call is still scheduled. The clock
            // and the counter live outside it and can still be used afterwards.
            Debounce<int> debounced(350, [&](int) { ++runs; }, clock.scheduler());
            debounced(1);
        }
        clock.advance(1000);
        QCOMPARE(runs, 0);
    }

    void qmlObjectEmitsLastValueOnce()
    {
        ManualScheduler clock;
        Debouncer debouncer(clock.scheduler());
        debouncer.setDelay(300);
        QSignalSpy triggered(&debouncer, &Debouncer::triggered);
        debouncer.call(QStringLiteral("a"));
        debouncer.call(QStringLiteral("ab"));
        QVERIFY(debouncer.pending());
        clock.advance(300);
        QCOMPARE(triggered.count(), 1);
        QCOMPARE(triggered.first().first().toString(), QStringLiteral("ab"));
        QVERIFY(!debouncer.pending());
    }

    // The real Qt scheduler with a short delay: the last value arrives, once.
    void qtSchedulerDelivers()
    {
        Debouncer debouncer;
        debouncer.setDelay(20);
        QSignalSpy triggered(&debouncer, &Debouncer::triggered);
        debouncer.call(1);
        debouncer.call(2);
        // The 5000 ms is only an upper limit: the wait ends at the first signal.
        QVERIFY(triggered.wait(5000));
        QCOMPARE(triggered.count(), 1);
        QCOMPARE(triggered.first().first().toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(TestDebounce)
#include "tst_debounce.moc"
