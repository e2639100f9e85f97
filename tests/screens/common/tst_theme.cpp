// Themes: the named colours of each palette, the hue tables, switching.
#include "screens/common/Theme.h"
#include "screens/common/QmlSupport.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace tarvio::screens;
using C = Theme::Colour;

// Pins the palettes by selecting a theme by name and comparing named colours, hues and translucent
// accents with expected hex texts. The table methods feed the tests of the same name, one row per
// run. Each test of colours or switching builds its own Theme, so a choice made in one row does
// not carry over to the next. The icon test stands apart: it asks the image provider for pictures
// and inspects their pixels.
class TestTheme : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void namedColours_data()
    {
        QTest::addColumn<QString>("theme");
        // The enum value travels through the table as an int and is cast back to C when read.
        QTest::addColumn<int>("colour");
        QTest::addColumn<QString>("css");
        QTest::addRow("dark bg-base") << "dark" << int(C::BgBase) << "#0d0d14";
        // A three-digit CSS colour doubles each digit, so #eef means #eeeeff.
        QTest::addRow("dark text-primary short form") << "dark" << int(C::TextPrimary) << "#eeeeff";
        QTest::addRow("dark accent") << "dark" << int(C::Accent) << "#6366f1";
        QTest::addRow("dark price") << "dark" << int(C::PriceColor) << "#a5b4fc";
        QTest::addRow("midnight bg-base #000") << "midnight" << int(C::BgBase) << "#000000";
        QTest::addRow("midnight accent") << "midnight" << int(C::Accent) << "#00c9a7";
        QTest::addRow("midnight border-subtle") << "midnight" << int(C::BorderSubtle) << "#181818";
        QTest::addRow("light surface #fff") << "light" << int(C::BgSurface) << "#ffffff";
        QTest::addRow("light danger") << "light" << int(C::Danger) << "#b91c1c";
        QTest::addRow("light text-muted") << "light" << int(C::TextMuted) << "#70709a";
        // A name that matches no theme still has to give usable colours, so the empty name here
        // and the unknown one below both expect the dark palette.
        QTest::addRow("empty name draws dark") << "" << int(C::BgSurface) << "#13131e";
        QTest::addRow("unknown name draws dark") << "solarized" << int(C::Warning) << "#f59e0b";
    }
    void namedColours()
    {
        QFETCH(QString, theme);
        QFETCH(int, colour);
        QFETCH(QString, css);
        Theme t(nullptr);
        t.setName(theme);
        QCOMPARE(t.colour(C(colour)).name(QColor::HexRgb), css);
        // HexRgb leaves the opacity out of the text, so it needs a check of its own: named colours
        // are fully opaque.
        QCOMPARE(t.colour(C(colour)).alpha(), 255);
    }

    // "#rrggbbaa": the last pair is the opacity (not Qt's "#aarrggbb").
    void subtleAccentsAreTranslucent_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("rgb");
        QTest::addColumn<int>("alpha");
        // 0x21 is 33 of 255, about 13 % opacity. Read in Qt's order, "#6366f121" would instead
        // give alpha 0x63 and the colour #66f121, failing both comparisons.
        QTest::addRow("dark") << "dark" << "#6366f1" << 0x21;
        QTest::addRow("midnight") << "midnight" << "#00c9a7" << 0x21;
        QTest::addRow("light") << "light" << "#4f46e5" << 0x1a;
    }
    void subtleAccentsAreTranslucent()
    {
        QFETCH(QString, theme);
        QFETCH(QString, rgb);
        QFETCH(int, alpha);
        Theme t(nullptr);
        t.setName(theme);
        QCOMPARE(t.accentSubtle().name(QColor::HexRgb), rgb);
        QCOMPARE(t.accentSubtle().alpha(), alpha);
    }

    void hues_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("strength");
        QTest::addColumn<QString>("css");
        QTest::addRow("dark standard emerald 400") << "dark" << "emerald" << 400 << "#34d399";
        QTest::addRow("dark standard amber 300") << "dark" << "amber" << 300 << "#fcd34d";
        // The same hue is #fcd34d in the dark theme. Midnight replaces single entries, and those
        // it does not replace, such as red 500 below, keep the standard value.
        QTest::addRow("midnight restates amber 300") << "midnight" << "amber" << 300 << "#fde68a";
        QTest::addRow("midnight leaves 500 standard") << "midnight" << "red" << 500 << "#ef4444";
        QTest::addRow("light darker emerald 300") << "light" << "emerald" << 300 << "#047857";
        QTest::addRow("light red 500") << "light" << "red" << 500 << "#7f1d1d";
        QTest::addRow("light dash keeps sky 500 standard") << "light" << "sky" << 500 << "#0ea5e9";
        QTest::addRow("light dash keeps violet 200 standard") << "light" << "violet" << 200 << "#ddd6fe";
        QTest::addRow("light gray 400") << "light" << "gray" << 400 << "#374151";
    }
    void hues()
    {
        QFETCH(QString, theme);
        QFETCH(QString, family);
        QFETCH(int, strength);
        QFETCH(QString, css);
        Theme t(nullptr);
        t.setName(theme);
        QCOMPARE(t.hue(family, strength).name(QColor::HexRgb), css);
        // The map's key is the family and strength run together, such as "amber300". It must give
        // the same colour as the direct lookup.
        QCOMPARE(t.hues().value(family + QString::number(strength)).value<QColor>().name(QColor::HexRgb), css);
    }

    void unknownHueIsInvalid()
    {
        Theme t(nullptr);
        QVERIFY(!t.hue(QStringLiteral("mauve"), 400).isValid());
        // The family exists but this strength does not. The result is an invalid colour, which
        // callers can tell from black.
        QVERIFY(!t.hue(QStringLiteral("red"), 600).isValid());
    }

    void switchingNotifiesOnce()
    {
        Theme t(nullptr);
        // The spy has to be attached before the first switch, or that signal would go uncounted.
        QSignalSpy changed(&t, &Theme::changed);
        t.setName(QStringLiteral("light"));
        // Setting the name already in force must stay silent, so the count below remains 1.
        t.setName(QStringLiteral("light"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(t.bgBase().name(QColor::HexRgb), QStringLiteral("#eef0f6"));
    }

    // The icons are tinted with the requested colour and unknown names draw nothing.
    void iconsAreTinted()
    {
        IconProvider provider;
        QSize size;
        // The id is the icon's name, a question mark and the colour. The colour's # is written
        // %23, because a bare # would start a fragment in a URL.
        const QImage red = provider.requestImage(QStringLiteral("x?%23ff0000"), &size, QSize(48, 48));
        QCOMPARE(size, QSize(48, 48));
        bool sawRed = false;
        // Both loops also test the flag, so the scan stops at the first match.
        for (int y = 0; y < red.height() && !sawRed; ++y)
            for (int x = 0; x < red.width() && !sawRed; ++x) {
                const QColor c = red.pixelColor(x, y);
                // The limits pass over the half-transparent pixels at the edges of strokes and
                // leave room for small rounding differences.
                sawRed = c.alpha() > 200 && c.red() > 200 && c.green() < 50 && c.blue() < 50;
            }
        QVERIFY(sawRed);
        // An unknown icon still carries a colour in its id, so this shows that nothing is painted
        // rather than a tinted blank.
        const QImage none = provider.requestImage(QStringLiteral("no-such-icon?%23ff0000"), &size, QSize(24, 24));
        for (int y = 0; y < none.height(); ++y)
            for (int x = 0; x < none.width(); ++x)
                QCOMPARE(none.pixelColor(x, y).alpha(), 0);
        // A name that holds a path instead of a plain icon name yields no text.
        QVERIFY(IconProvider::svgText(QStringLiteral("../../etc/passwd")).isEmpty());
    }
};

QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
