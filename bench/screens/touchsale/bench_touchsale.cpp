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

#include <benchmark/benchmark.h>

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
