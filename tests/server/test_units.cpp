// Pure logic of the back office: search keys, bar codes, names, exact amounts, pictures, demo data.
#include "server/Backend.h"
#include "ServerTestSupport.h"
#include "server/Db.h"
#include "server/DemoData.h"
#include "server/Jpeg.h"
#include "server/Log.h"
#include "server/Params.h"
#include "server/PgStore.h"
#include "server/Schema.h"
#include "server/Text.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <filesystem>
#include <set>
#include <thread>

using namespace movira;

struct CutCase {
    const char *in;
    size_t max;
    const char *out;
};

class LogCutTest : public ::testing::TestWithParam<CutCase> {};

// The log's cut of a long text ends on a character boundary, so the line stays valid UTF-8.
TEST_P(LogCutTest, NeverSplitsACharacter) { EXPECT_EQ(logSafe(GetParam().in, GetParam().max), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(Log, LogCutTest,
                         ::testing::Values(CutCase{"abcdef", 3, "abc..."}, CutCase{"abc", 3, "abc"},
                                           CutCase{"p\xC3\xA3o", 2, "p..."},          // inside "ã"
                                           CutCase{"p\xC3\xA3o", 3, "p\xC3\xA3..."}, // right after it
                                           CutCase{"a\xE2\x82\xAC", 3, "a..."},       // inside "€"
                                           CutCase{"\xF0\x9F\x98\x80x", 2, "..."},    // inside an emoji
                                           CutCase{"a\nb", 10, "a?b"}));

struct FoldCase {
    const char *in;
    const char *out;
};

class FoldTest : public ::testing::TestWithParam<FoldCase> {};

TEST_P(FoldTest, FoldsCaseAndAccents) { EXPECT_EQ(foldForSearch(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(Text, FoldTest,
                         ::testing::Values(FoldCase{"AÇÚCAR Refinado", "acucar refinado"},
                                           FoldCase{"Pão de Queijo", "pao de queijo"},
                                           FoldCase{"ÀÉÎÕÜ àéîõü ñÑ", "aeiou aeiou nn"},
                                           FoldCase{"abc 123 %_", "abc 123 %_"},
                                           FoldCase{"preço €5", "preco €5"}, FoldCase{"", ""},
                                           // beyond Latin-1, as the full-text tokenizer folds them
                                           FoldCase{"Škoda Dvořák Łódź", "skoda dvorak łodz"},
                                           FoldCase{"Phở Việt", "pho viet"}, FoldCase{"ÇA-VA?", "ca-va?"}));

TEST(Text, Ean13CheckDigitAndValidation)
{
    EXPECT_EQ(ean13CheckDigit("400638133393"), 1);
    EXPECT_EQ(ean13CheckDigit("789100000001"), 4);
    EXPECT_TRUE(isValidEan13("4006381333931"));
    EXPECT_FALSE(isValidEan13("4006381333932"));
    EXPECT_FALSE(isValidEan13("400638133393"));
    EXPECT_FALSE(isValidEan13("40063813339a1"));
}

TEST(Text, DbNamePattern)
{
    const std::pair<const char *, bool> cases[] = {
        {"demo", true}, {"Loja_01", true}, {"", false}, {"../demo", false}, {"demo.sqlite", false},
        {"a b", false}, {"dêmo", false}, {"x;DROP", false}, {"/etc/passwd", false},
    };
    for (auto [name, valid] : cases)
        EXPECT_EQ(isValidDbName(name), valid) << name;
    EXPECT_TRUE(isValidDbName(std::string(63, 'a')));
    EXPECT_FALSE(isValidDbName(std::string(64, 'a')));
}

TEST(Text, LikeEscapeAndBase64)
{
    EXPECT_EQ(escapeLike("50%_a\\"), "50\\%\\_a\\\\");
    EXPECT_EQ(base64Encode({'M', 'a', 'n'}), "TWFu");
    EXPECT_EQ(base64Encode({'M', 'a'}), "TWE=");
    EXPECT_EQ(base64Encode({'M'}), "TQ==");
}

struct ScaleCase {
    json value;
    int scale;
    int64_t expected;
};

class ScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleTest, RoundsTheTypedDecimalHalfUp)
{
    EXPECT_EQ(Params::scaleValue(GetParam().value, GetParam().scale, "v"), GetParam().expected)
        << GetParam().value.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Params, ScaleTest,
    ::testing::Values(ScaleCase{json(12), 100, 1200}, ScaleCase{json(37.5), 100, 3750},
                      ScaleCase{json(0.1 + 0.2), 100, 30},  // binary noise never moves a centavo
                      ScaleCase{json(1.005), 100, 101},     // a typed half centavo rounds up
                      ScaleCase{json(4.995), 100, 500}, ScaleCase{json(-2.345), 100, -235},
                      ScaleCase{json(1.5), 1000, 1500}, ScaleCase{json(0.0005), 1000, 1},
                      ScaleCase{json(0.0004), 1000, 0}, ScaleCase{json(1e-7), 100, 0},
                      ScaleCase{json(123456.789), 1000, 123456789}, ScaleCase{json(2.5e3), 100, 250000}));

TEST(Params, RefusesWrongTypesAndMissingKeys)
{
    json data = {{"txt", "12"}, {"frac", 1.5}, {"big", 1e300}, {"n", 7}, {"nul", nullptr}};
    Params p(data);
    EXPECT_THROW(p.integer("txt"), Refusal);
    EXPECT_THROW(p.integer("frac"), Refusal);
    EXPECT_THROW(p.scaled("big", 100), Refusal);
    EXPECT_THROW(p.scaled("txt", 100), Refusal);
    EXPECT_THROW(p.integer("absent"), Refusal);
    EXPECT_THROW(p.integer("nul"), Refusal);
    EXPECT_THROW(p.text("n"), Refusal);
    EXPECT_EQ(p.integerOr("nul", 9), 9);
    EXPECT_EQ(p.integer("n"), 7);
    try {
        p.integer("absent");
    } catch (const Refusal &r) {
        EXPECT_STREQ(r.what(), "Parâmetro obrigatório ausente: absent");
    }
}

TEST(Params, ReaisAndQuantityKeepWholeNumbersIntegral)
{
    EXPECT_TRUE(reais(1200).is_number_integer());
    EXPECT_EQ(reais(1200), json(12));
    EXPECT_DOUBLE_EQ(reais(3519).get<double>(), 35.19);
    EXPECT_DOUBLE_EQ(reais(-5).get<double>(), -0.05);
    EXPECT_EQ(quantity(6000), json(6));
    EXPECT_DOUBLE_EQ(quantity(1500).get<double>(), 1.5);
}

TEST(Jpeg, WritesABaselineFrameOfTheAskedSize)
{
    auto bytes = encodeBlockJpeg(3, 2, [](int x, int y) { return Rgb{uint8_t(x * 80), uint8_t(y * 100), 255}; });
    ASSERT_GT(bytes.size(), 100u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
    EXPECT_EQ(bytes.back(), 0xD9);
    // Start of frame: height 16, width 24.
    bool found = false;
    for (size_t i = 0; i + 9 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
            EXPECT_EQ((bytes[i + 5] << 8) | bytes[i + 6], 16);
            EXPECT_EQ((bytes[i + 7] << 8) | bytes[i + 8], 24);
            found = true;
            break;
        }
    }
    EXPECT_TRUE(found);
    // Inside the entropy-coded data every 0xFF is followed by a stuffed zero.
    size_t sos = 0;
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA)
            sos = i;
    ASSERT_GT(sos, 0u);
    for (size_t i = sos + 14; i + 2 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF) {
            EXPECT_EQ(bytes[i + 1], 0x00) << "at " << i;
        }
    }
}

TEST(Jpeg, DecodesToTheBlocksColours)
{
    auto colourAt = [](int x, int y) {
        return Rgb{uint8_t(40 + x * 70), uint8_t(200 - y * 90), uint8_t((x * 53 + y * 97) % 256)};
    };
    const std::vector<uint8_t> bytes = encodeBlockJpeg(3, 2, colourAt);
    tjhandle decoder = tjInitDecompress();
    ASSERT_NE(decoder, nullptr);
    int width = 0, height = 0, subsamp = 0, colourspace = 0;
    ASSERT_EQ(tjDecompressHeader3(decoder, bytes.data(), bytes.size(), &width, &height, &subsamp, &colourspace), 0)
        << tjGetErrorStr2(decoder);
    EXPECT_EQ(width, 24);
    EXPECT_EQ(height, 16);
    std::vector<uint8_t> rgb(static_cast<size_t>(width * height * 3));
    ASSERT_EQ(tjDecompress2(decoder, bytes.data(), bytes.size(), rgb.data(), width, 0, height, TJPF_RGB, 0), 0)
        << tjGetErrorStr2(decoder);
    tjDestroy(decoder);
    // Every pixel of a block shows the block's colour, within the rounding of the colour conversion.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb want = colourAt(x / 8, y / 8);
            const uint8_t *got = &rgb[static_cast<size_t>((y * width + x) * 3)];
            EXPECT_NEAR(got[0], want.r, 3) << x << "," << y;
            EXPECT_NEAR(got[1], want.g, 3) << x << "," << y;
            EXPECT_NEAR(got[2], want.b, 3) << x << "," << y;
        }
    }
}

class DemoDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (movira::test::onPostgres())
            GTEST_SKIP() << "SQLite demo file; on PostgreSQL the demo is compared with it in PostgresParity";
        m_dir = std::filesystem::temp_directory_path() / ("movira-demo-" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path m_dir;
};

TEST_F(DemoDataTest, CatalogueIsCompleteAndValid)
{
    ASSERT_TRUE(createDemoDatabaseFile(m_dir / "demo.sqlite", DemoSettings{}));
    EXPECT_FALSE(createDemoDatabaseFile(m_dir / "demo.sqlite", DemoSettings{})) << "an existing file is kept";
    EXPECT_FALSE(std::filesystem::exists(m_dir / "demo.sqlite.criando"));
    Db db((m_dir / "demo.sqlite").string(), false);
    auto count = [&](const char *sql) {
        auto st = db.prepare(sql);
        st.step();
        return st.getInt(0);
    };
    EXPECT_EQ(count("SELECT COUNT(*) FROM grupo WHERE img IS NOT NULL"), 12);
    EXPECT_EQ(count("SELECT COUNT(*) FROM produto"), 300);
    EXPECT_GE(count("SELECT COUNT(*) FROM produto WHERE img IS NOT NULL"), 150);
    EXPECT_GE(count("SELECT COUNT(*) FROM produto WHERE nome <> nome_busca AND nome LIKE '%ç%'"), 5);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT codund) FROM produto WHERE codund IN ('UN','KG','LT')"), 3);
    EXPECT_GE(count("SELECT COUNT(*) FROM (SELECT codbrras FROM produto GROUP BY codbrras HAVING COUNT(*) = 2)"), 2);
    EXPECT_GE(count("SELECT COUNT(DISTINCT codprd) FROM preco"), 50);
    EXPECT_EQ(count("SELECT COUNT(*) FROM forma_pgto"), 6);
    EXPECT_EQ(count("SELECT COUNT(*) FROM prazo_pgto"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM cliente"), 50);
    EXPECT_GE(count("SELECT COUNT(*) FROM cliente WHERE trvcarteira = 1 AND cod <> 1"), 3);
    EXPECT_GE(count("SELECT COUNT(*) FROM cliente WHERE trvboleto = 1 AND cod <> 1"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM funcionario"), 10);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ctrlcx WHERE dtafch IS NULL"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ctrlcx WHERE codcx = 3"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM usuario WHERE senha_hash LIKE '$argon2id$%'"), 1);
    auto codes = db.prepare("SELECT codbrras FROM produto");
    while (codes.step())
        EXPECT_TRUE(isValidEan13(codes.getText(0))) << codes.getText(0);
}

TEST_F(DemoDataTest, SameContentOnEveryRun)
{
    createDemoDatabaseFile(m_dir / "a.sqlite", DemoSettings{});
    createDemoDatabaseFile(m_dir / "b.sqlite", DemoSettings{});
    auto digest = [&](const char *file) {
        Db db((m_dir / file).string(), false);
        auto st = db.prepare("SELECT group_concat(cod || nome || vlrvnd || codbrras || codund || COALESCE(img, ''), '|') "
                             "FROM produto");
        st.step();
        auto c = db.prepare("SELECT group_concat(nome || doc || fone || trvcarteira || trvboleto, '|') FROM cliente");
        c.step();
        return st.getText(0) + c.getText(0);
    };
    std::string a = digest("a.sqlite");
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, digest("b.sqlite"));
}

TEST_F(DemoDataTest, CashPeriodsOpenAndCloseOncePerRegister)
{
    createDemoDatabaseFile(m_dir / "demo.sqlite", DemoSettings{});
    Db db((m_dir / "demo.sqlite").string(), false);
    EXPECT_THROW(openCashPeriod(db, 1, 0), Refusal) << "register 1 is already open";
    EXPECT_THROW(closeCashPeriod(db, 3), Refusal) << "register 3 is closed";
    EXPECT_THROW(openCashPeriod(db, 99, 0), Refusal) << "no such register";
    int64_t opened = openCashPeriod(db, 3, 5000);
    EXPECT_GT(opened, 2);
    EXPECT_EQ(closeCashPeriod(db, 3), opened);
    EXPECT_THROW(closeCashPeriod(db, 3), Refusal);
}

TEST_F(DemoDataTest, GroupedWritesUndoOnlyTheRefusedCommand)
{
    createDemoDatabaseFile(m_dir / "demo.sqlite", DemoSettings{});
    CompanyDb company((m_dir / "demo.sqlite").string());
    constexpr int kWriters = 40;
    std::vector<json> replies(kWriters);
    std::vector<std::thread> threads;
    for (int i = 0; i < kWriters; ++i) {
        threads.emplace_back([&, i] {
            replies[i] = company.write([i](Db &db) -> json {
                db.prepare("INSERT INTO movcx(codctrlcx, tipo, hist, dthr, valor, codvnd, codusu) "
                           "VALUES (1, 'entrada', ?, '2026-12-16 10:00:00', 100, NULL, 1)")
                    .bind(1, "t" + std::to_string(i))
                    .run();
                if (i % 2)
                    throw Refusal("recusado " + std::to_string(i));
                return json{{"i", i}};
            });
        });
    }
    for (auto &t : threads)
        t.join();
    for (int i = 0; i < kWriters; ++i) {
        if (i % 2) {
            EXPECT_EQ(replies[i]["status"], "error");
            EXPECT_EQ(replies[i]["message"], "recusado " + std::to_string(i));
        } else {
            EXPECT_EQ(replies[i]["status"], "ok");
            EXPECT_EQ(replies[i]["data"]["i"], i);
        }
    }
    // What was acknowledged is committed and visible to readers; nothing of a refusal remains.
    CompanyDb::Reader reader = company.borrowReader();
    auto rows = reader.db().prepare("SELECT hist FROM movcx ORDER BY cod");
    std::set<std::string> seen;
    while (rows.step())
        seen.insert(rows.getText(0));
    EXPECT_EQ(seen.size(), static_cast<size_t>(kWriters / 2));
    for (int i = 0; i < kWriters; i += 2)
        EXPECT_TRUE(seen.count("t" + std::to_string(i))) << i;
}

// A PostgreSQL setting reaches the log without its password, in either of libpq's forms.
TEST(Text, DatabaseSettingIsLoggedWithoutItsPassword)
{
    const std::pair<const char *, const char *> cases[] = {
        {"postgresql://movira:s3gr3d0@db.lan/loja", "postgresql://movira:***@db.lan/loja"},
        {"postgresql://movira@db.lan/loja?password=s3gr3d0&sslmode=require",
         "postgresql://movira@db.lan/loja?password=***&sslmode=require"},
        {"postgres://movira@db.lan:5433/loja", "postgres://movira@db.lan:5433/loja"},
        {"host=db.lan password=s3gr3d0 dbname=loja", "host=db.lan password=*** dbname=loja"},
        {"host=db.lan dbname=loja password = s3gr3d0", "host=db.lan dbname=loja password = ***"},
    };
    for (const auto &[in, out] : cases) {
        EXPECT_EQ(redactConninfo(in), out);
        EXPECT_EQ(redactConninfo(in).find("s3gr3d0"), std::string::npos);
        EXPECT_TRUE(isPostgresSetting(in));
    }
    EXPECT_FALSE(isPostgresSetting("dados/demo.sqlite"));
}
