// Screenshots for review: renders the shell (and so any screen it routes to) offscreen over a scripted
// host bridge, in each theme, to PNG files.
//
// A screen folder adds its own pictures with an executable named `shots_<folder>` in its test folder
// (scripts/screenshots.sh builds and runs every `shots_*` target with the output folder as argument):
//   ShotKit kit(argc, argv);
//   kit.shoot("login-preset", {.prepare = [](ScreenFixture& f) { ... script the bridge ... },
//                              .act = [](ScreenFixture& f, ShotWindow& w) { ... },
//                              .ready = [](ScreenFixture& f, ShotWindow& w) { return ...; }});
//   return kit.finish();
// Each shot is taken once per theme as <name>-<theme>.png.
#pragma once

#include "ScreenTestSupport.h"
#include "screens/common/QmlSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cstdio>

namespace tarvio::testing {

// The shell's view in an offscreen window of the terminal's size.
struct ShotWindow {
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;

    bool open(QSize size = {1280, 800})
    {
        screens::prepareEngine(engine);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tarvio/shell/ShellView.qml")));
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!root) {
            std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
            return false;
        }
        root->setParentItem(window.contentItem());
        window.resize(size);
        root->setSize(QSizeF(size));
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
    [[nodiscard]] QQuickItem* find(const QString& name) const { return findItem(root.get(), name); }
    [[nodiscard]] QQuickItem* screen() const
    {
        return qvariant_cast<QQuickItem*>(find(QStringLiteral("screenLoader"))->property("item"));
    }
    // Types into an Input's field as an operator would.
    void type(const QString& inputName, const QString& text)
    {
        if (auto* input = find(inputName)) {
            auto* field = qvariant_cast<QQuickItem*>(input->property("field"));
            field->forceActiveFocus();
            for (const QChar c : text) // ASCII texts: one key click each
            QTest::keyClick(&window, c.toLatin1());
        }
    }
    void click(QQuickItem* item)
    {
        if (item)
            QTest::mouseClick(&window, Qt::LeftButton, {},
                              item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
};

struct Shot {
    std::function<void(ScreenFixture&)> prepare;             // before the context is built
    std::function<void(ScreenFixture&, ShotWindow&)> act;    // after the shell is shown
    std::function<bool(ScreenFixture&, ShotWindow&)> ready;  // picture is taken once this holds
};

class ShotKit {
public:
    ShotKit(int& argc, char** argv)
    {
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
        qputenv("QT_QUICK_BACKEND", "software");
        m_app = std::make_unique<QGuiApplication>(argc, argv);
        m_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
        QDir().mkpath(m_out);
    }

    // Waits for `condition` while events run; false after `ms`.
    static bool waitFor(const std::function<bool()>& condition, int ms = 15000)
    {
        QDeadlineTimer deadline(ms);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QTest::qWait(10);
        }
        return true;
    }

    void shoot(const QString& name, const Shot& shot)
    {
        for (const char* theme : {"dark", "midnight", "light"}) {
            ScreenFixture f;
            if (shot.prepare)
                shot.prepare(f);
            f.build();
            f.context->theme().setName(QString::fromLatin1(theme));
            ShotWindow w;
            if (!w.open()) {
                ++m_failures;
                continue;
            }
            if (shot.act)
                shot.act(f, w);
            const bool ready = !shot.ready || waitFor([&] { return shot.ready(f, w); });
            QTest::qWait(350); // let layouts and images settle
            const QString file = QStringLiteral("%1/%2-%3.png").arg(m_out, name, QLatin1String(theme));
            const QImage image = w.window.grabWindow();
            if (!ready || image.isNull() || !image.save(file)) {
                std::fprintf(stderr, "falhou: %s%s\n", qPrintable(file), ready ? "" : " (estado não alcançado)");
                ++m_failures;
            } else {
                std::printf("%s\n", qPrintable(file));
            }
        }
    }

    int finish() const { return m_failures == 0 ? 0 : 1; }

private:
    std::unique_ptr<QGuiApplication> m_app;
    QString m_out;
    int m_failures = 0;
};

} // namespace tarvio::testing
