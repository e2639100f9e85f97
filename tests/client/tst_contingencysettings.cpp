// The station's contingency setting: off by default, forms on terms left out until someone chooses,
// unreadable texts read as the default, and a choice kept as made.
#include "client/ContingencySettings.h"

#include <QTest>

using namespace tarvio::client;

namespace {

// Checks the contingency settings from outside, through the answers they give for four sample
// payment forms. The forms alternate tipolnc 0 and 1, and the ids that pass formaPermitida are
// joined into one text, so a whole set of permissions compares as a single string. The default
// allows just the tipolnc 0 forms, hence "1,3". One test reads stored texts from a table; the
// other starts from an untouched setting and changes it step by step.
FormaPgto forma(qint64 id, qint64 tipolnc)
{
    FormaPgto f;
    f.id = id;
    f.nome = QStringLiteral("forma %1").arg(id);
    f.tipolnc = tipolnc;
    return f;
}

const QList<FormaPgto> kFormas{forma(1, 0), forma(2, 1), forma(3, 0), forma(5, 1)};

QString permitidas(const ContingenciaConfig& c)
{
    QStringList ids;
    for (const auto& f : kFormas)
        if (c.formaPermitida(f))
            ids << QString::number(f.id);
    return ids.join(u',');
}

} // namespace

class ContingencySettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsStoredText_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("ativa");
        QTest::addColumn<QString>("formas");
        QTest::addRow("nothing stored") << QString() << false << QStringLiteral("1,3");
        QTest::addRow("not JSON") << QStringLiteral("{ativa") << false << QStringLiteral("1,3");
        QTest::addRow("not an object") << QStringLiteral("[true]") << false << QStringLiteral("1,3");
        QTest::addRow("on, default forms") << QStringLiteral(R"({"ativa":true})") << true << QStringLiteral("1,3");
        QTest::addRow("on as text is not on") << QStringLiteral(R"({"ativa":"true"})") << false << QStringLiteral("1,3");
        // Ids count as numbers or as numeric text. A stored list replaces the default rule
        // altogether: form 2 gets in despite tipolnc 1, and form 1 drops out.
        QTest::addRow("forms chosen") << QStringLiteral(R"({"ativa":true,"formas":[2,"3"]})") << true
                                      << QStringLiteral("2,3");
        // An empty list is a choice and stays empty; it must not fall back to "1,3" as a missing
        // list does.
        QTest::addRow("no form allowed") << QStringLiteral(R"({"ativa":true,"formas":[]})") << true << QString();
    }
    void readsStoredText()
    {
        QFETCH(QString, texto);
        QFETCH(bool, ativa);
        QFETCH(QString, formas);
        const auto c = ContingenciaConfig::fromJsonText(texto);
        QCOMPARE(c.ativa(), ativa);
        QCOMPARE(permitidas(c), formas);
        QCOMPARE(ContingenciaConfig::fromJsonText(c.toJsonText()), c);
    }

    void choosingStartsFromTheDefault()
    {
        ContingenciaConfig c;
        QVERIFY(c.motivoBloqueio(kFormas[1]).startsWith(QStringLiteral("Forma a prazo")));
        QVERIFY(c.motivoBloqueio(kFormas[0]).isEmpty());
        // The first choice builds on what the default allowed: permitting 5 gives "1,3,5", not "5"
        // alone.
        c.setFormaPermitida(kFormas[3], true, kFormas);
        QCOMPARE(permitidas(c), QStringLiteral("1,3,5"));
        c.setFormaPermitida(kFormas[0], false, kFormas);
        QCOMPARE(permitidas(c), QStringLiteral("3,5"));
        QVERIFY(c.motivoBloqueio(kFormas[0]).startsWith(QStringLiteral("Forma não liberada")));
        c.setAtiva(true);
        QCOMPARE(c.toJsonText(), QStringLiteral(R"({"ativa":true,"formas":[3,5]})"));
    }
};

QTEST_GUILESS_MAIN(ContingencySettingsTest)
#include "tst_contingencysettings.moc"
