// The login screen offscreen inside the shell: the user field, filled with the last user, is replaced by
// what is typed once it takes the focus, however it takes it.
#include "screens/login/LoginViewModel.h"
#include "tests/screens/shell/ShotKit.h"

#include <QRegularExpression>
#include <QTest>

using namespace tarvio;
using namespace tarvio::testing;
using client::json;

// Opens the login page in a shell window with "caixa" stored as the last user, gives the user
// field focus by click or by keyboard reason, and types another name. The new name must replace
// the old one both in the field and in the page's view model.
class TestLoginScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each data row, so a warning of any text, QML binding errors included, fails that
    // row.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void userFieldReplacedWhenTyping_data()
    {
        QTest::addColumn<bool>("byClick"); // else the keyboard gives the focus
        QTest::addRow("touched") << true;
        QTest::addRow("keyboard") << false;
    }
    void userFieldReplacedWhenTyping()
    {
        QFETCH(bool, byClick);
        ScreenFixture f;
        // Stored before build() so that the page finds it when it loads.
        f.settings->setValue(screens::LoginViewModel::kLastLoginKey, QStringLiteral("caixa"));
        f.bridge.script = [](const QString& command, const json&) -> json {
            if (command == QLatin1String("read_token_file"))
                return json{{"host", "h"}, {"port", 4567}, {"codemp", 1}, {"empresa", "Loja"}, {"dbuser", "u"}, {"dbname", "d"}};
            return nullptr;
        };
        f.build();
        ShotWindow w;
        QVERIFY(w.open());
        QTRY_VERIFY(f.context->shell().screen() == QLatin1String("login") && w.find(QStringLiteral("usuarioInput")));
        auto* field = qvariant_cast<QQuickItem*>(w.find(QStringLiteral("usuarioInput"))->property("field"));
        QVERIFY(field);
        QCOMPARE(field->property("text").toString(), QStringLiteral("caixa"));
        if (byClick)
            w.click(field);
        else
            field->forceActiveFocus(Qt::TabFocusReason);
        QTRY_VERIFY(field->hasActiveFocus());
        // The replacement rests on this selection: with "caixa" fully selected, the first key "m"
        // overwrites it. Without it the typed letters would be added to the old name.
        QTRY_COMPARE(field->property("selectedText").toString(), QStringLiteral("caixa"));
        for (const char c : QByteArrayLiteral("maria"))
            QTest::keyClick(&w.window, c);
        QCOMPARE(field->property("text").toString(), QStringLiteral("maria"));
        auto* vm = qvariant_cast<screens::LoginViewModel*>(w.screen()->property("viewModel"));
        QVERIFY(vm);
        // The field could show the text without passing it on, so the view model is checked too.
        QCOMPARE(vm->usuario(), QStringLiteral("maria"));
    }
};

QTEST_MAIN(TestLoginScreen)
#include "tst_loginscreen.moc"
