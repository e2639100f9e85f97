// The product grid reuses its cards: a card scrolled out and given another product shows that
// product's name, price, picture and waiting state, and nothing left over from the one before
// (a picture that failed for the old product does not hide the new one's).
#include "client/Records.h"
#include "screens/catalog/ProductListModel.h"
#include "screens/common/Formats.h"
#include "screens/common/QmlSupport.h"

#include <QBuffer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using namespace tarvio;

namespace {

constexpr int kProdutos = 400;
constexpr qint64 kAguardando = 301; // a product whose add waits its turn
constexpr int kFalhas = 24;         // the first products' pictures cannot be decoded

QString jpeg(int i)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((i * 37) % 360, 120, 220));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 80);
    return QString::fromLatin1(bytes.toBase64());
}

// The first rows have pictures that cannot be decoded; every other product has a good one.
QList<client::Produto> produtos()
{
    QList<client::Produto> list;
    for (int i = 1; i <= kProdutos; ++i) {
        client::Produto p;
        p.cod = i;
        p.nome = QStringLiteral("Produto %1").arg(i);
        p.vlrvnd = 1.25 * i;
        p.codund = QStringLiteral("UN");
        p.img = i <= kFalhas ? QByteArray("bm90IGEgcGljdHVyZQ==") : jpeg(i).toLatin1();
        list << p;
    }
    return list;
}

void collect(QQuickItem* item, const char* className, QList<QQuickItem*>& out)
{
    if (!item)
        return;
    if (item->inherits(className))
        out << item;
    for (QQuickItem* child : item->childItems())
        collect(child, className, out);
}

// The cards on screen: shown, and inside the grid's viewport (pooled and cached cards are not).
QList<QQuickItem*> cards(QQuickItem* root)
{
    QList<QQuickItem*> shown;
    QList<QQuickItem*> found;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
        if (i->objectName() == QLatin1String("cartaoProduto"))
            found << i;
        for (QQuickItem* c : i->childItems())
            walk(c);
    };
    walk(root);
    QQuickItem* view = root->findChild<QQuickItem*>(QStringLiteral("gradeProdutos"));
    const QRectF viewport = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
    for (QQuickItem* c : found)
        if (c->isVisible() && c->parentItem() && c->parentItem()->isVisible()
            && viewport.contains(c->mapToScene(QPointF(c->width() / 2, c->height() / 2))))
            shown << c;
    return shown;
}

bool showsText(QQuickItem* card, const QString& text)
{
    QList<QQuickItem*> texts;
    collect(card, "QQuickText", texts);
    for (QQuickItem* t : texts)
        if (t->isVisible() && t->property("text").toString() == text)
            return true;
    return false;
}

QQuickItem* picture(QQuickItem* card)
{
    QList<QQuickItem*> images;
    collect(card, "QQuickImage", images);
    for (QQuickItem* i : images)
        if (i->property("source").toString().startsWith(QLatin1String("image://tarvio-foto/")))
            return i;
    return nullptr;
}

} // namespace

class TestProductGridReuse : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reusedCardsShowTheirNewProduct();
};

void TestProductGridReuse::reusedCardsShowTheirNewProduct()
{
    QQmlEngine engine;
    screens::prepareEngine(engine);
    screens::ProductListModel model;
    const QList<client::Produto> lista = produtos();
    model.setProdutos(lista);

    // Each of the first products' cards reports its undecodable picture once, as it should.
    for (int i = 0; i < kFalhas; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("QQuickImage: ")));
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tarvio/catalog/ProductGrid.qml")));
    std::unique_ptr<QQuickItem> grid(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
        {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)},
         {QStringLiteral("loadingProdutos"), QVariantList{kAguardando}}})));
    QVERIFY2(grid, qPrintable(component.errorString()));
    QQuickWindow window;
    grid->setParentItem(window.contentItem());
    window.resize(900, 700);
    grid->setSize(QSizeF(900, 700));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* view = grid->findChild<QQuickItem*>(QStringLiteral("gradeProdutos"));
    QVERIFY(view);
    QVERIFY(view->property("reuseItems").toBool());

    // The first cards: their pictures fail and they fall back to the icon.
    const auto numero = [](QQuickItem* c) { return c->property("nome").toString().mid(8).toInt(); };
    const auto falhas = [&] {
        int n = 0;
        for (QQuickItem* c : cards(grid.get())) {
            if (numero(c) > kFalhas)
                continue;
            if (!c->property("fotoFalhou").toBool())
                return 0;
            ++n;
        }
        return n;
    };
    QTRY_VERIFY(falhas() > 0);
    QSet<QQuickItem*> before; // the cards whose picture failed
    for (QQuickItem* c : cards(grid.get()))
        if (c->property("fotoFalhou").toBool())
            before.insert(c);

    // Far down: the cards on screen now are the first ones, pooled and given new products.
    QMetaObject::invokeMethod(view, "positionViewAtIndex", Q_ARG(int, kAguardando - 1), Q_ARG(int, 1 /* Beginning */));
    const auto showing = [&](const QString& nome) {
        const QList<QQuickItem*> shown = cards(grid.get());
        return std::any_of(shown.cbegin(), shown.cend(), [&](QQuickItem* c) { return c->property("nome").toString() == nome; });
    };
    QTRY_VERIFY(showing(QStringLiteral("Produto %1").arg(kAguardando)));
    const QList<QQuickItem*> now = cards(grid.get());
    // Cards whose picture failed now show products far down.
    int reused = 0;
    for (QQuickItem* c : now)
        reused += before.contains(c) ? 1 : 0;
    QVERIFY2(reused > 0, "no card whose picture failed was reused: the grid made new ones");
    QVERIFY(std::none_of(now.cbegin(), now.cend(), [&](QQuickItem* c) { return numero(c) <= kFalhas; }));

    for (QQuickItem* card : now) {
        const QString nome = card->property("nome").toString();
        const int i = nome.mid(QStringLiteral("Produto ").size()).toInt();
        QVERIFY2(i > 0, qPrintable(nome));
        const client::Produto& p = lista.at(i - 1);
        QVERIFY2(showsText(card, p.nome), qPrintable(p.nome));
        QVERIFY2(showsText(card, screens::formatMoney(p.vlrvnd)), qPrintable(p.nome));
        const QModelIndex row = model.index(i - 1);
        QCOMPARE(card->property("foto").toString(), model.data(row, screens::ProductListModel::FotoRole).toString());
        // The picture of the new product shows (no failure carried over from the old one).
        QVERIFY2(!card->property("fotoFalhou").toBool(), qPrintable(p.nome));
        QQuickItem* image = picture(card);
        QVERIFY2(image, qPrintable(p.nome));
        QCOMPARE(image->property("source").toString(), card->property("foto").toString());
        QTRY_VERIFY2(image->isVisible(), qPrintable(p.nome));
        // Only the waiting product's card waits.
        QCOMPARE(card->property("loading").toBool(), p.cod == kAguardando);
    }
}

QTEST_MAIN(TestProductGridReuse)
#include "tst_productgridreuse.moc"
