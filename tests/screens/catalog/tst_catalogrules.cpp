// Quantities typed by the cashier, the picture rule, and the picture cache behind the product cards.
#include "screens/catalog/PictureRule.h"
#include "screens/catalog/PictureStore.h"
#include "screens/catalog/Quantidade.h"

#include <QBuffer>
#include <QImage>
#include <QtTest>

using namespace tarvio::screens;

namespace {

// Encodes a plain one-colour picture as base64 text. PNG keeps the colour exactly, so tests that
// compare pixels use it; JPEG is lossy and serves where only sizes or distinct texts matter.
QString encodedPicture(QSize size, const char* format, QColor colour = Qt::red)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer writes straight into the byte array, but only once it is open.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return QString::fromLatin1(bytes.toBase64());
}

QString idOf(const QString& url)
{
    return url.section(QLatin1Char('/'), 3);
}

} // namespace

class TestCatalogRules : public QObject {
    Q_OBJECT

private slots:
    // The search quantity never drops below one: fractions under one, zero, negatives and
    // unreadable text all give 1. Otherwise the number at the start counts, so "4un" is 4, and
    // "1.000,5" gives 1 rather than 1000.5.
    void searchQuantity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("units");
        QTest::addRow("whole") << "3" << 3.0;
        QTest::addRow("comma") << "2,5" << 2.5;
        QTest::addRow("point") << "2.5" << 2.5;
        QTest::addRow("below one") << "0,5" << 1.0;
        QTest::addRow("zero") << "0" << 1.0;
        QTest::addRow("negative") << "-2" << 1.0;
        QTest::addRow("empty") << "" << 1.0;
        QTest::addRow("letters") << "abc" << 1.0;
        QTest::addRow("trailing letters") << "4un" << 4.0;
        QTest::addRow("only the first comma") << "1,5,5" << 1.5;
        QTest::addRow("no thousands separator") << "1.000,5" << 1.0;
        QTest::addRow("blanks around") << "  7 " << 7.0;
    }
    void searchQuantity()
    {
        QFETCH(QString, text);
        QFETCH(double, units);
        QCOMPARE(quantidadeDaBusca(text), units);
    }

    // Unlike the search box, the dialog accepts fractions below one. Zero and empty give 1, while
    // negatives and letters keep the former quantity. The former values of 5 and 4 differ from 1,
    // so the two fallbacks cannot be confused.
    void dialogQuantity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("before");
        QTest::addColumn<double>("after");
        QTest::addRow("positive") << "3" << 1.0 << 3.0;
        QTest::addRow("comma fraction") << "0,25" << 2.0 << 0.25;
        QTest::addRow("zero gives one") << "0" << 5.0 << 1.0;
        QTest::addRow("empty gives one") << "" << 5.0 << 1.0;
        QTest::addRow("negative keeps") << "-2" << 4.0 << 4.0;
        QTest::addRow("letters keep") << "xyz" << 4.0 << 4.0;
    }
    void dialogQuantity()
    {
        QFETCH(QString, text);
        QFETCH(double, before);
        QFETCH(double, after);
        QCOMPARE(quantidadeDigitada(text, before), after);
    }

    // The group column picks which of the two functions is tested. A product text that is already
    // a data URL passes unchanged; a group text gets the JPEG prefix even then.
    void pictureRule_data()
    {
        QTest::addColumn<QString>("img");
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("url");
        QTest::addRow("data url unchanged") << "data:image/png;base64,AAAA" << false << "data:image/png;base64,AAAA";
        QTest::addRow("bare base64 is jpeg") << "/9j/4AAQ" << false << "data:image/jpeg;base64,/9j/4AAQ";
        QTest::addRow("no picture") << "" << false << "";
        QTest::addRow("group always prefixed") << "/9j/4AAQ" << true << "data:image/jpeg;base64,/9j/4AAQ";
        QTest::addRow("group data text still prefixed") << "data:x" << true << "data:image/jpeg;base64,data:x";
    }
    void pictureRule()
    {
        QFETCH(QString, img);
        QFETCH(bool, group);
        QFETCH(QString, url);
        QCOMPARE(group ? groupPictureDataUrl(img) : pictureDataUrl(img), url);
    }

    // Bare base64 and a base64 data URL give the same bytes. A data URL without base64 is
    // percent-decoded, so %20 becomes a blank, and one without a comma has no data to give.
    void pictureBytesFromEveryForm()
    {
        const QString b64 = encodedPicture({4, 4}, "PNG");
        const QByteArray raw = QByteArray::fromBase64(b64.toLatin1());
        QCOMPARE(pictureBytes(b64), raw);
        QCOMPARE(pictureBytes(QStringLiteral("data:image/png;base64,") + b64), raw);
        QCOMPARE(pictureBytes(QStringLiteral("data:text/plain,a%20b")), QByteArray("a b"));
        QVERIFY(pictureBytes(QStringLiteral("data:no-comma")).isEmpty());
    }

    void storeGivesOneUrlPerText()
    {
        PictureStore store;
        const QString a = encodedPicture({8, 8}, "JPEG", Qt::red);
        const QString b = encodedPicture({8, 8}, "JPEG", Qt::blue);
        QVERIFY(store.urlFor(QString()).isEmpty());
        const QString urlA = store.urlFor(a);
        QVERIFY(urlA.startsWith(QStringLiteral("image://tarvio-foto/")));
        QCOMPARE(store.urlFor(QString(a)), urlA);
        QVERIFY(store.urlFor(b) != urlA);
        // The kind is part of the identity: the same text as a group picture is drawn differently,
        // so it must not share the product's URL.
        QVERIFY(store.urlFor(a, PictureStore::Kind::Group) != urlA);
    }

    // The picture shrinks by the smaller of the two ratios. 400x300 in a 100x90 box: 0.25 across
    // against 0.3 down, so 100x75. 60x180 in 120x90 is halved to 30x90. A box larger than the
    // picture changes nothing, and an invalid size means no box.
    void storeScalesToTheBoxAndCaches_data()
    {
        QTest::addColumn<QString>("img");
        QTest::addColumn<QSize>("box");
        QTest::addColumn<QSize>("expected");
        const QString jpeg = encodedPicture({400, 300}, "JPEG");
        QTest::addRow("jpeg shrunk to fit") << jpeg << QSize(120, 90) << QSize(120, 90);
        QTest::addRow("jpeg narrow box") << jpeg << QSize(100, 90) << QSize(100, 75);
        QTest::addRow("png data url") << QStringLiteral("data:image/png;base64,") + encodedPicture({60, 180}, "PNG")
                                      << QSize(120, 90) << QSize(30, 90);
        QTest::addRow("small never enlarged") << encodedPicture({20, 10}, "PNG") << QSize(120, 90) << QSize(20, 10);
        QTest::addRow("no box keeps size") << jpeg << QSize() << QSize(400, 300);
    }
    void storeScalesToTheBoxAndCaches()
    {
        QFETCH(QString, img);
        QFETCH(QSize, box);
        QFETCH(QSize, expected);
        PictureStore store;
        const QString id = idOf(store.urlFor(img));
        const QImage first = store.image(id, box);
        QCOMPARE(first.size(), expected);
        QCOMPARE(store.decodeCount(), 1);
        QCOMPARE(store.image(id, box).size(), expected);
        // Still one decode after the second request for the same id and box, so that one came from
        // the cache.
        QCOMPARE(store.decodeCount(), 1);
    }

    void storeFailsCleanlyOnBadPictures()
    {
        PictureStore store;
        QVERIFY(store.image(QStringLiteral("pdoesnotexist"), {90, 90}).isNull());
        // The store hands out a URL without checking the text; that it is no picture shows only
        // when the image is asked for.
        const QString id = idOf(store.urlFor(QStringLiteral("bm90IGEgcGljdHVyZQ==")));
        QVERIFY(store.image(id, {90, 90}).isNull());
        QVERIFY(store.image(id, {90, 90}).isNull());
        QCOMPARE(store.decodeCount(), 1); // a failure is remembered, not decoded again on every scroll
    }

    void groupPictureIsBareBase64()
    {
        PictureStore store;
        const QString png = encodedPicture({30, 30}, "PNG");
        // The 30x30 source is shrunk to the 20x20 box, so the last pixel is at 19,19 and the
        // middle at 10,10.
        const QImage picture = store.image(idOf(store.urlFor(png, PictureStore::Kind::Group)), {20, 20});
        QCOMPARE(picture.size(), QSize(20, 20));
        // Rounded: the corners are clear, the middle and the edges' centres are the picture.
        QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(picture.pixel(19, 19)), 0);
        QCOMPARE(picture.pixelColor(10, 10), QColor(Qt::red));
        QCOMPARE(picture.pixelColor(10, 0), QColor(Qt::red));
        // A wide picture becomes a square of its height.
        const QString wide = encodedPicture({40, 20}, "PNG", Qt::blue);
        // The 40x20 picture gives a 20x20 square, and the 40x40 box does not enlarge it.
        QCOMPARE(store.image(idOf(store.urlFor(wide, PictureStore::Kind::Group)), {40, 40}).size(), QSize(20, 20));
        // A group text is never read as a data URL.
        const QString dataUrl = QStringLiteral("data:image/png;base64,") + png;
        // The same text would load as a product picture. As a group text, its "data:" header is
        // taken as part of the base64, and no image results.
        QVERIFY(store.image(idOf(store.urlFor(dataUrl, PictureStore::Kind::Group)), {20, 20}).isNull());
    }
};

// QImage and its codecs work without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestCatalogRules)
#include "tst_catalogrules.moc"
