// Each screen the shell routes to, shown offscreen: its accessibility tree (what screen readers and UI
// automation see) has no interactive item without a name, and no control hides what it is.
#include "AccessibleWalk.h"
#include "ShotKit.h"

#include "client/SessionStore.h"
#include "screens/shell/AppShell.h"

#include <QAccessible>
#include <QQmlContext>
#include <QQmlProperty>
#include <QtTest>

using namespace tarvio;
using namespace tarvio::testing;
using client::json;

namespace {

const json kToken = {{"host", "127.0.0.1"}, {"port", 4567}, {"codemp", 1}, {"empresa", "Mercadinho Boa Vista"},
                     {"dbuser", "movira"}, {"dbname", "demo"}};
const json kCaixas = json::array({{{"cod", 1}, {"nome", "Caixa Frente"}, {"codctrlcx_aberto", 101}},
                                  {{"cod", 3}, {"nome", "Caixa Fundos"}, {"codctrlcx_aberto", nullptr}}});

bool on(ScreenFixture& f, const QString& screen) { return f.context->shell().screen() == screen; }

} // namespace

class TestAccessibleNames : public QObject {
    Q_OBJECT
private slots:
    void screens_data();
    void screens();
};

void TestAccessibleNames::screens_data()
{
    QTest::addColumn<QString>("screen");
    QTest::newRow("configuração") << "config";
    QTest::newRow("login") << "login";
    QTest::newRow("caixa") << "caixa";
    QTest::newRow("venda touch") << "touch";
}

void TestAccessibleNames::screens()
{
    QFETCH(QString, screen);
    ScreenFixture f;
    const bool token = screen != QLatin1String("config");
    f.bridge.script = [token](const QString& command, const json& args) -> json {
        if (command == QLatin1String("read_token_file"))
            return token ? kToken : json(nullptr);
        if (command == QLatin1String("send_command") && args["command"] == "caixa.listar")
            return json{{"status", "ok"}, {"data", {{"items", kCaixas}}}};
        return json{{"status", "ok"}, {"data", json::object()}};
    };
    f.build();
    ShotWindow w;
    QVERIFY(w.open());
    if (screen == QLatin1String("caixa") || screen == QLatin1String("touch")) {
        QTRY_VERIFY(on(f, QStringLiteral("login")));
        QCoro::waitFor(f.context->server().connect(QStringLiteral("127.0.0.1"), 4567));
        f.context->session().setAuth(QStringLiteral("T"), QStringLiteral("Mercadinho Boa Vista"),
                                     QStringLiteral("Ana Souza"), 4);
    }
    if (screen == QLatin1String("touch"))
        f.context->session().setCaixa(client::CaixaSelecionado{1, true, 101, QStringLiteral("Caixa Frente")});
    QTRY_VERIFY(on(f, screen));
    QTRY_VERIFY(w.screen() != nullptr);
    QTest::qWait(200); // loaders and delegates settle
    // Password fields, by their QML name too: Qt reports a password field's name empty while the field
    // is marked as one, so the caption must reach assistive technology through the description.
    QHash<QQuickItem*, QString> passwordCaptions;
    for (QQuickItem* item : w.root->findChildren<QQuickItem*>()) {
        if (item->inherits("QQuickTextInput") && item->property("echoMode").toInt() == 2 /* Password */ && item->isVisible()) {
            const QString name = QQmlProperty::read(item, QStringLiteral("Accessible.name"), qmlContext(item)).toString();
            QVERIFY2(!name.trimmed().isEmpty(), qPrintable(QStringLiteral("campo de senha sem nome: ") + item->objectName()));
            passwordCaptions.insert(item, name);
        }
    }
    const AccessibleReport report = inspectWindow(w.window);
    for (auto it = passwordCaptions.cbegin(); it != passwordCaptions.cend(); ++it) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(it.key());
        QVERIFY(iface && iface->state().passwordEdit);
        QCOMPARE(iface->text(QAccessible::Description), it.value());
    }
    // The walk reaches the screen's controls: each of these screens has at least one named control.
    QVERIFY2(!report.named.isEmpty() || !report.unnamed.isEmpty(), "no interactive item found in the accessibility tree");
    QVERIFY2(report.unnamed.isEmpty(), qPrintable(QStringLiteral("sem nome acessível:\n  ") + report.unnamed.join(QStringLiteral("\n  "))));
    QVERIFY2(report.wrongRole.isEmpty(), qPrintable(QStringLiteral("papel errado:\n  ") + report.wrongRole.join(QStringLiteral("\n  "))));
}

QTEST_MAIN(TestAccessibleNames)
#include "tst_accessiblenames.moc"
