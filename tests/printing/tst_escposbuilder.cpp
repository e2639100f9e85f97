// Exact bytes of the ESC/POS builder: every command, the character table and text encoding.
#include "printing/EscPosBuilder.h"

#include "Hex.h"

#include <QtTest>

#include <functional>

using tarvio::printing::EscPosBuilder;
using hex::bytesOf;
using hex::toQ;
using Build = std::function<void(EscPosBuilder&)>;
// Qt Test stores column values as QVariant, so the function type has to be registered before
// addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(Build)


class TestEscPosBuilder : public QObject {
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
    void characterTable_data();
    void characterTable();
    void bytesIsACopyAndResetBufEmpties();
};

// A row pairs a function that drives a fresh builder with the bytes it must leave. In the expected
// text, bare pairs are hex bytes, quoted parts are literal characters, and 48*2D means the byte 2D
// repeated 48 times.
void TestEscPosBuilder::commands_data()
{
    QTest::addColumn<Build>("build");
    QTest::addColumn<QString>("expected");

    // Taking the lambda as a Build parameter turns it into the exact column type, which streaming
    // the bare lambda would not do.
    auto row = [](const char* name, Build b, const char* expected) {
        QTest::newRow(name) << b << QString::fromUtf8(expected);
    };
    row("reset", [](auto& b) { b.reset(); }, "1B 40");
    row("lf", [](auto& b) { b.lf(); }, "0A");
    row("feed default", [](auto& b) { b.feed(); }, "1B 64 01");
    row("feed 5", [](auto& b) { b.feed(5); }, "1B 64 05");
    // 258 is 0x102, so the low byte 02 is sent. Out-of-range counts wrap; they are not clamped.
    row("feed keeps low 8 bits", [](auto& b) { b.feed(258); }, "1B 64 02");
    row("feed negative keeps low 8 bits", [](auto& b) { b.feed(-1); }, "1B 64 FF");
    row("left", [](auto& b) { b.left(); }, "1B 61 00");
    row("center", [](auto& b) { b.center(); }, "1B 61 01");
    row("right", [](auto& b) { b.right(); }, "1B 61 02");
    row("boldOn", [](auto& b) { b.boldOn(); }, "1B 45 01");
    row("boldOff", [](auto& b) { b.boldOff(); }, "1B 45 00");
    row("underlineOn", [](auto& b) { b.underlineOn(); }, "1B 2D 01");
    row("underlineOff", [](auto& b) { b.underlineOff(); }, "1B 2D 00");
    // The first argument goes into the low half of the byte and the second into the high half, as
    // given, with nothing subtracted: 2 and 3 make 32.
    row("size 2,3", [](auto& b) { b.size(2, 3); }, "1D 21 32");
    // 9 is binary 1001, and its low three bits leave 1 in each half.
    row("size cuts to three bits", [](auto& b) { b.size(9, 9); }, "1D 21 11");
    row("normalSize", [](auto& b) { b.normalSize(); }, "1D 21 00");
    row("doubleWidth is low nibble", [](auto& b) { b.doubleWidth(); }, "1D 21 01");
    row("doubleHeight is high nibble", [](auto& b) { b.doubleHeight(); }, "1D 21 10");
    row("doubleAll", [](auto& b) { b.doubleAll(); }, "1D 21 11");
    row("codepage 2", [](auto& b) { b.codepage(2); }, "1B 74 02");
    row("codepage keeps low 8 bits", [](auto& b) { b.codepage(0x110); }, "1B 74 10");
    row("cutFull", [](auto& b) { b.cutFull(); }, "1D 56 00");
    row("cutPartial", [](auto& b) { b.cutPartial(); }, "1D 56 01");
    row("feedAndCut full", [](auto& b) { b.feedAndCut(2, false); }, "1B 64 02 1D 56 00");
    row("feedAndCut partial", [](auto& b) { b.feedAndCut(2, true); }, "1B 64 02 1D 56 01");
    // Zero lines still send the feed command, so the byte sequence has the same shape whatever the
    // count.
    row("feedAndCut zero lines", [](auto& b) { b.feedAndCut(0, false); }, "1B 64 00 1D 56 00");

    row("println empty", [](auto& b) { b.println(); }, "0A");
    row("text empty", [](auto& b) { b.text(""); }, "");
    row("println Café", [](auto& b) { b.println("Café"); }, "43 61 66 82 0A");
    row("text AÇÃO", [](auto& b) { b.text("AÇÃO"); }, "41 80 C7 4F");
    row("text ordinal", [](auto& b) { b.text("º"); }, "A7");
    row("text copyright", [](auto& b) { b.text("©"); }, "B8");
    // A character outside the table becomes a question mark.
    row("text star is unknown", [](auto& b) { b.text("★"); }, "3F");
    // The emoji takes four bytes in UTF-8 but counts as one character, so it gives one question
    // mark and columns stay aligned.
    row("emoji is one byte", [](auto& b) { b.text("a😀b"); }, "61 3F 62");
    // The letter and the accent are encoded separately. Text in decomposed form loses its accents,
    // so callers need composed characters.
    row("combining accent not normalised", [](auto& b) { b.text("e\u0301"); }, "65 3F");
    row("control characters pass", [](auto& b) { b.text("a\nb\tc\x1b"); }, "61 0A 62 09 63 1B");
    // The length is given explicitly because a view built from the literal alone would end at the
    // NUL.
    row("nul inside text", [](auto& b) { b.text(std::string_view("a\0b", 3)); }, "61 00 62");
    row("Latin-1 letter outside table", [](auto& b) { b.text("ß"); }, "3F");
    // The literal is split because a hex escape takes in as many digits as follow, and b is one.
    row("malformed byte", [](auto& b) { b.text("a\xFF" "b"); }, "61 3F 62");
    row("truncated sequence", [](auto& b) { b.text("a\xC3"); }, "61 3F");
    // A malformed sequence gives one question mark for each byte, not one for the whole: two here,
    // three for the surrogate below.
    row("overlong slash", [](auto& b) { b.text("\xC0\xAF"); }, "3F 3F");
    row("encoded surrogate", [](auto& b) { b.text("\xED\xA0\x80"); }, "3F 3F 3F");

    row("centerLine", [](auto& b) { b.centerLine("X"); }, "1B 61 01 'X' 0A 1B 61 00");
    row("separator default", [](auto& b) { b.separator(); }, "48*2D 0A");
    row("separator 32", [](auto& b) { b.separator("-", 32); }, "32*2D 0A");
    row("separator other char", [](auto& b) { b.separator("=", 3); }, "3D 3D 3D 0A");
    // The number counts repetitions of the string, not columns, so two times ab is four characters
    // wide.
    row("separator multi-char", [](auto& b) { b.separator("ab", 2); }, "'abab' 0A");
    row("separator accented", [](auto& b) { b.separator("é", 2); }, "82 82 0A");
    row("separator zero", [](auto& b) { b.separator("-", 0); }, "0A");
    row("separator negative", [](auto& b) { b.separator("-", -3); }, "0A");
    // 5 and 8 characters leave 35 blanks in the default width of 48.
    row("twoCol 5 and 8 in 48", [](auto& b) { b.twoCol("abcde", "12345678"); }, "'abcde' 35*20 '12345678' 0A");
    row("twoCol explicit width", [](auto& b) { b.twoCol("a", "b", 10); }, "'a' 8*20 'b' 0A");
    // The two texts already fill the 10 columns, yet one blank is kept between them, so the line
    // comes out at 11.
    row("twoCol exactly full", [](auto& b) { b.twoCol("abcde", "fghij", 10); }, "'abcde' 20 'fghij' 0A");
    // Nothing is cut when the texts are too long. Callers who must stay within the paper width
    // have to shorten them first.
    row("twoCol overflowing", [](auto& b) { b.twoCol("abcdefgh", "ijklm", 10); }, "'abcdefgh' 20 'ijklm' 0A");
    // Café has 4 characters but 5 bytes in UTF-8. Counting characters gives 10 - 4 - 3 = 3 blanks.
    row("twoCol counts characters not bytes", [](auto& b) { b.twoCol("Café", "R$1", 10); }, "43 61 66 82 20 20 20 'R$1' 0A");
    row("twoCol empty texts", [](auto& b) { b.twoCol("", "", 4); }, "4*20 0A");

    // 300 is 0x12C and keeps 2C; -1 becomes FF.
    row("push low bytes", [](auto& b) { b.push({0x1B, 0x70, 300, -1}); }, "1B 70 2C FF");
    row("push nothing", [](auto& b) { b.push({}); }, "");
    row("chained in call order",
        [](auto& b) { b.reset().center().boldOn().println("OK").boldOff().left(); },
        "1B 40 1B 61 01 1B 45 01 'OK' 0A 1B 45 00 1B 61 00");
}

void TestEscPosBuilder::commands()
{
    QFETCH(Build, build);
    QFETCH(QString, expected);
    EscPosBuilder b;
    build(b);
    // Comparing hex text instead of raw bytes makes a failure readable, control bytes included.
    QCOMPARE(toQ(b.bytes()).toHex(' '), bytesOf(expected).toHex(' '));
}

void TestEscPosBuilder::characterTable_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<int>("byte");
    // The whole table, written out independently of the encoder's own copy.
    const char* table =
        "á A0, é 82, í A1, ó A2, ú A3, Á B5, É 90, Í D6, Ó E0, Ú E9, "
        "à 85, è 8A, ì 8D, ò 95, ù 97, À B7, È D4, Ì DE, Ò E3, Ù EB, "
        "â 83, ê 88, î 8C, ô 93, û 96, Â B6, Ê D2, Î D7, Ô E2, Û EA, "
        "ã C6, õ E4, ñ A4, Ã C7, Õ E5, Ñ A5, ä 84, ë 89, ï 8B, ö 94, ü 81, "
        "Ä 8E, Ë D3, Ï D8, Ö 99, Ü 9A, ç 87, Ç 80, "
        "º A7, ª A6, ° F8, € D5, £ 9C, © B8, ✂ 2A";
    const auto entries = QString::fromUtf8(table).split(QStringLiteral(", "));
    // Guards the list itself: a lost separator would merge two entries and silently drop a
    // character from the test.
    QCOMPARE(entries.size(), 55);
    for (const auto& e : entries) {
        const auto parts = e.split(u' ');
        QTest::addRow("%s", qPrintable(parts[0])) << parts[0] << parts[1].toInt(nullptr, 16);
    }
    // Characters that look like table entries but are not in it.
    QTest::addRow("y acute") << QStringLiteral("ý") << 0x3F;
    // Non-breaking blanks are not turned into plain ones, so text meant for the printer must use
    // ordinary blanks.
    QTest::addRow("non-breaking space") << QStringLiteral("\u00A0") << 0x3F;
    QTest::addRow("typographic apostrophe") << QStringLiteral("\u2019") << 0x3F;
    QTest::addRow("yen") << QStringLiteral("¥") << 0x3F;
}

void TestEscPosBuilder::characterTable()
{
    QFETCH(QString, character);
    QFETCH(int, byte);
    EscPosBuilder b;
    // toStdString gives UTF-8, the encoding that text() reads.
    b.text(character.toStdString());
    QCOMPARE(toQ(b.bytes()).toHex(' '), QByteArray(1, char(byte)).toHex(' '));
}

void TestEscPosBuilder::bytesIsACopyAndResetBufEmpties()
{
    EscPosBuilder b;
    b.reset().println("A");
    const auto first = b.bytes();
    const auto second = b.bytes();
    QCOMPARE(toQ(first), toQ(second));
    QCOMPARE(toQ(first), bytesOf("1B 40 'A' 0A"));

    b.lf(); // the earlier copy does not change
    QCOMPARE(toQ(first), bytesOf("1B 40 'A' 0A"));
    QCOMPARE(toQ(b.bytes()), bytesOf("1B 40 'A' 0A 0A"));

    // reset_buf empties the buffer, whereas reset appends the printer's own initialise command to
    // it.
    b.reset_buf();
    QVERIFY(b.bytes().empty());
    // The builder can be used again afterwards, and nothing of the earlier content precedes the
    // new command.
    b.center();
    QCOMPARE(toQ(b.bytes()), bytesOf("1B 61 01"));
}

// Building bytes needs no application object or event loop.
QTEST_APPLESS_MAIN(TestEscPosBuilder)
#include "tst_escposbuilder.moc"
