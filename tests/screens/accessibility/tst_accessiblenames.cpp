// Each screen the shell routes to, shown offscreen: its accessibility tree (what screen readers and UI
// automation see) has no interactive item without a name.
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

bool interactive(QAccessibleInterface* iface)
{
    switch (iface->role()) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
        return true;
    case QAccessible::ListItem:
    case QAccessible::Cell: {
        auto* action = iface->actionInterface();
        return action && action->actionNames().contains(QAccessibleActionInterface::pressAction());
    }
    default:
        return false;
    }
}

void walk(QAccessibleInterface* iface, QStringList& unnamed, QStringList& named, int depth = 0)
{
    if (!iface || !iface->isValid() || depth > 64)
        return;
    if (qEnvironmentVariableIsSet("DUMP_A11Y"))
        qDebug().noquote() << QString(depth * 2, QLatin1Char(' ')) << Qt::hex << int(iface->role()) << iface->text(QAccessible::Name)
                           << (iface->object() ? iface->object()->metaObject()->className() : "") << iface->state().invisible;
    if (iface->state().invisible)
        return;
    // Qt 6.4 empties a password field's name when accessibility is switched on after the field exists,
    // as here; password fields' names are checked from their QML instead (see passwordNames).
    if (iface->state().passwordEdit)
        named << QStringLiteral("(senha)");
    else if (interactive(iface) && !iface->text(QAccessible::Name).trimmed().isEmpty())
        named << iface->text(QAccessible::Name);
    else if (interactive(iface)) {
        QObject* o = iface->object();
        unnamed << QStringLiteral("%1 \"%2\" (%3)")
                       .arg(o ? QString::fromLatin1(o->metaObject()->className()) : QStringLiteral("?"),
                            o ? o->objectName() : QString())
                       .arg(int(iface->role()), 0, 16);
    }
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), unnamed, named, depth + 1);
}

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
    // Password fields, by their QML name (what a screen reader present from the start sees).
    for (QQuickItem* item : w.root->findChildren<QQuickItem*>()) {
        if (item->inherits("QQuickTextInput") && item->property("echoMode").toInt() == 2 /* Password */ && item->isVisible()) {
            const QString name = QQmlProperty::read(item, QStringLiteral("Accessible.name"), qmlContext(item)).toString();
            QVERIFY2(!name.trimmed().isEmpty(), qPrintable(QStringLiteral("campo de senha sem nome: ") + item->objectName()));
        }
    }
    // The offscreen platform has no accessibility bridge, so nothing turns accessibility on: controls
    // give themselves their role and name when told it is on, as a screen reader's arrival would.
    QAccessible::setActive(true);
    QCoreApplication::processEvents();

    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&w.window);
    QVERIFY(root);
    QStringList unnamed;
    QStringList named;
    walk(root, unnamed, named);
    // The walk reaches the screen's controls: each of these screens has at least one named control.
    QVERIFY2(!named.isEmpty() || !unnamed.isEmpty(), "no interactive item found in the accessibility tree");
    QVERIFY2(unnamed.isEmpty(), qPrintable(QStringLiteral("sem nome acessível:\n  ") + unnamed.join(QStringLiteral("\n  "))));
}

QTEST_MAIN(TestAccessibleNames)
#include "tst_accessiblenames.moc"
