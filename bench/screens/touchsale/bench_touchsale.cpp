// The sale screen over a catalogue of 5,000 products with pictures: how long from the reply to the first
// cards on screen, and what one frame costs while the grid is flung (pictures cached), against the same
// grid without pictures and a frame where nothing moves. Run offscreen:
//   QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software ./bench_touchsale
#include "screens/catalog/PictureStore.h"
#include "screens/common/QmlSupport.h"
#include "tests/screens/shell/ScreenTestSupport.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QtCore/QAnimationDriver>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace tarvio;
using namespace tarvio::testing;
using client::json;

namespace {

// Items by objectName in the visual tree (delegates of views are not QObject children of the view).
inline void itemsNamed(QQuickItem* item, const QString& name, QList<QQuickItem*>& out)
{
    if (!item)
        return;
    if (item->objectName() == name)
        out << item;
    for (QQuickItem* child : item->childItems())
        itemsNamed(child, name, out);
}

constexpr int kProdutos = 5000;

// A distinct small JPEG per product, as the demo's product photos are.
std::string foto(int i)
{
    QImage image(200, 150, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((i * 37) % 360, 120, 220));
    QPainter p(&image);
    p.setPen(Qt::black);
    p.drawText(image.rect(), Qt::AlignCenter, QString::number(i));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return bytes.toBase64().toStdString();
}

const json& catalogo(bool comFotos)
{
    static json com, sem;
    json& c = comFotos ? com : sem;
    if (c.is_null()) {
        c = json::array();
        for (int i = 1; i <= kProdutos; ++i) {
            json p{{"cod", i}, {"nome", "Produto de teste número " + std::to_string(i)}, {"vlrvnd", 1.5 + i % 97},
                   {"codund", "UN"}};
            if (comFotos)
                p["img"] = foto(i);
            c.push_back(std::move(p));
        }
    }
    return c;
}

struct Screen {
    ScreenFixture fixture;
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> root;
    QQuickItem* grid = nullptr;

    explicit Screen(bool comFotos)
    {
        fixture.bridge.script = [comFotos](const QString& command, const json& args) -> json {
            if (command != QLatin1String("send_command"))
                return nullptr;
            const std::string name = args["command"].get<std::string>();
            if (name == "pdv.produtosPorGrupo")
                return json{{"status", "ok"}, {"data", {{"produtos", catalogo(comFotos)}}}};
            return json{{"status", "ok"}, {"data", json::object()}};
        };
        fixture.bridge.hold = true;
        auto& ctx = fixture.build();
        bool up = false;
        [](client::ServerClient& s, bool& d) -> QCoro::Task<> {
            co_await s.connect(QStringLiteral("127.0.0.1"), 4567);
            d = true;
        }(ctx.server(), up);
        while (!up) {
            fixture.bridge.release();
            QCoreApplication::processEvents();
        }
        screens::prepareEngine(engine);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tarvio/touchsale/TouchSaleScreen.qml")));
        root.reset(qobject_cast<QQuickItem*>(component.create()));
        root->setParentItem(window.contentItem());
        window.resize(1280, 800);
        root->setSize(QSizeF(1280, 800));
        window.show();
        QTest::qWaitForWindowExposed(&window);
        grid = root->findChild<QQuickItem*>(QStringLiteral("gradeProdutos"));
    }

    int cartoesVisiveis() const
    {
        QList<QQuickItem*> found;
        itemsNamed(root.get(), QStringLiteral("cartaoProduto"), found);
        int n = 0;
        for (auto* c : found)
            n += c->isVisible() ? 1 : 0;
        return n;
    }
    // Renders one frame now and returns its cost.
    qint64 quadro()
    {
        QElapsedTimer t;
        t.start();
        window.grabWindow();
        return t.nsecsElapsed();
    }
    void esperarFotos()
    {
        // Every picture on screen decoded and cached.
        QTest::qWait(0);
        for (int i = 0; i < 200 && screens::PictureStore::shared().decodeCount() == 0; ++i)
            QTest::qWait(10);
        QTest::qWait(300);
    }
};

// From the moment the product reply is handed over to the first frame showing cards.
void BM_PrimeirosCartoes(benchmark::State& state)
{
    const bool comFotos = state.range(0) != 0;
    catalogo(comFotos);
    for (auto _ : state) {
        state.PauseTiming();
        screens::PictureStore::shared().clear();
        Screen s(comFotos);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        s.fixture.bridge.hold = false;
        s.fixture.bridge.release();
        while (s.cartoesVisiveis() == 0)
            QCoreApplication::processEvents();
        s.quadro();
        state.PauseTiming();
        s.root.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PrimeirosCartoes)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One frame while the grid is flung down 60 px per frame, pictures already cached.
void BM_QuadroAoRolar(benchmark::State& state)
{
    const bool comFotos = state.range(0) != 0;
    Screen s(comFotos);
    s.fixture.bridge.hold = false;
    s.fixture.bridge.release();
    while (s.cartoesVisiveis() == 0)
        QCoreApplication::processEvents();
    // One pass to decode and cache what the fling will show, then measure a second pass.
    const qreal passo = 60;
    const int quadros = 120;
    for (int i = 0; i < quadros; ++i) {
        s.grid->setProperty("contentY", i * passo);
        s.quadro();
        QTest::qWait(20);
    }
    s.esperarFotos();
    qint64 pior = 0;
    int i = 0;
    for (auto _ : state) {
        s.grid->setProperty("contentY", (i++ % quadros) * passo);
        QCoreApplication::processEvents();
        const qint64 ns = s.quadro();
        pior = std::max(pior, ns);
        state.SetIterationTime(double(ns) / 1e9);
    }
    state.counters["pior_ms"] = double(pior) / 1e6;
}
BENCHMARK(BM_QuadroAoRolar)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(240);

// Baseline: a frame of the same screen where nothing moves.
void BM_QuadroParado(benchmark::State& state)
{
    Screen s(true);
    s.fixture.bridge.hold = false;
    s.fixture.bridge.release();
    while (s.cartoesVisiveis() == 0)
        QCoreApplication::processEvents();
    s.esperarFotos();
    for (auto _ : state)
        state.SetIterationTime(double(s.quadro()) / 1e9);
}
BENCHMARK(BM_QuadroParado)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(60);


// Drives every animation from a 60 Hz timer of its own and notes when the first tick of a frame ran:
// a frame's work starts at the tick that moves the grid (the view refills there) and ends when the
// frame has been swapped, so a whole frame is timed, not only its rendering.
class TickDriver : public QAnimationDriver {
public:
    TickDriver()
    {
        m_clock.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(16);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { advance(); });
    }
    void start() override
    {
        QAnimationDriver::start();
        m_timer.start();
    }
    void stop() override
    {
        QAnimationDriver::stop();
        m_timer.stop();
    }
    qint64 elapsed() const override { return m_clock.elapsed(); }
    void advance() override
    {
        if (m_tick < 0)
            m_tick = m_clock.nsecsElapsed();
        QAnimationDriver::advance();
    }
    // Nanoseconds since the frame's first tick, and the next frame starts afresh; -1 for a frame no
    // tick started (a picture that arrived).
    qint64 frameDone()
    {
        const qint64 t = m_tick < 0 ? -1 : m_clock.nsecsElapsed() - m_tick;
        m_tick = -1;
        return t;
    }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_tick = -1;
};

// Flings the 5,000-card grid down and back up, pictures cached, with the window's own render loop,
// and times whole frames (first animation tick → frameSwapped). Arg(0): cards made anew for every
// row that scrolls in; Arg(1): cards reused (the grid as the terminal ships it).
void BM_ArremessoQuadroInteiro(benchmark::State& state)
{
    const bool reusar = state.range(0) != 0;
    TickDriver driver;
    driver.install();
    Screen s(true);
    s.fixture.bridge.hold = false;
    s.fixture.bridge.release();
    while (s.cartoesVisiveis() == 0)
        QCoreApplication::processEvents();
    s.grid->setProperty("reuseItems", reusar);
    s.grid->setProperty("maximumFlickVelocity", 5000.0);
    s.grid->setProperty("flickDeceleration", 2500.0);
    QList<qint64> quadros;
    bool medir = false;
    QObject::connect(&s.window, &QQuickWindow::frameSwapped, &s.window, [&] {
        const qint64 ns = driver.frameDone();
        if (medir && ns >= 0)
            quadros << ns;
    }, Qt::DirectConnection);
    const auto arremessar = [&](qreal velocidade) {
        QMetaObject::invokeMethod(s.grid, "flick", Q_ARG(qreal, 0), Q_ARG(qreal, velocidade));
        // Moving starts with the flick (or at once); then the fling runs out by itself.
        (void)QTest::qWaitFor([&] { return s.grid->property("moving").toBool(); }, 200);
        (void)QTest::qWaitFor([&] { return !s.grid->property("moving").toBool(); }, 20000);
    };
    const auto ida_e_volta = [&] {
        arremessar(-5000);
        arremessar(-5000);
        arremessar(5000);
        arremessar(5000);
        s.grid->setProperty("contentY", s.grid->property("originY"));
        QTest::qWait(50);
    };
    ida_e_volta(); // decodes and caches every picture the measured flings show
    s.esperarFotos();
    for (auto _ : state) {
        quadros.clear();
        medir = true;
        ida_e_volta();
        medir = false;
        QList<qint64> ordenados = quadros;
        std::sort(ordenados.begin(), ordenados.end());
        const double mediana = ordenados.isEmpty() ? 0 : double(ordenados.at(ordenados.size() / 2)) / 1e6;
        state.SetIterationTime(mediana / 1e3);
        state.counters["quadros"] = double(ordenados.size());
        state.counters["mediana_ms"] = mediana;
        state.counters["pior_ms"] = ordenados.isEmpty() ? 0 : double(ordenados.last()) / 1e6;
        state.counters["acima_16ms"] = double(std::count_if(ordenados.cbegin(), ordenados.cend(),
                                                            [](qint64 ns) { return ns > 16'000'000; }));
        state.counters["acima_32ms"] = double(std::count_if(ordenados.cbegin(), ordenados.cend(),
                                                            [](qint64 ns) { return ns > 32'000'000; }));
    }
}
BENCHMARK(BM_ArremessoQuadroInteiro)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QUICK_BACKEND", qgetenv("QT_QUICK_BACKEND").isEmpty() ? "software" : qgetenv("QT_QUICK_BACKEND"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
