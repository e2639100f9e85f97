// The shared controls load offscreen in each theme and behave as documented.
#include "screens/common/QmlSupport.h"
#include "screens/common/Theme.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <cstring>
#include <link.h>

using namespace tarvio::screens;

namespace {

// Whether Qt Quick Controls' Basic style has been loaded into this process (its plugin library).
bool styleLoaded()
{
    return dl_iterate_phdr(
               [](dl_phdr_info* info, size_t, void*) {
                   return info->dlpi_name && std::strstr(info->dlpi_name, "quickcontrols2basicstyleplugin") ? 1 : 0;
               },
               nullptr) != 0;
}

} // namespace

class TestControls : public QObject {
    Q_OBJECT

    std::unique_ptr<QObject> make(QQmlEngine& engine, const QByteArray& qml)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Tarvio\n" + qml, QUrl(QStringLiteral("qrc:/test/Probe.qml")));
        std::unique_ptr<QObject> object(component.create());
        if (!object)
            qWarning() << component.errors();
        return object;
    }

private Q_SLOTS:
    // The login form is built from Button, Input and Card: none of them may bring in Qt Quick Controls'
    // style, whose loading would delay the window's first frame. First in this file, before any test
    // loads a control that uses the style.
    void firstScreenControlsNeedNoStyle()
    {
        QVERIFY(!styleLoaded());
        QQmlEngine engine;
        prepareEngine(engine);
        QQmlComponent login(&engine, QUrl(QStringLiteral("qrc:/Tarvio/login/LoginScreen.qml")));
        QVERIFY2(login.isReady(), qPrintable(login.errorString()));
        QVERIFY(!styleLoaded());
        // the check can see the style: a file that imports it loads it
        auto scrollBar = make(engine, "ThinScrollBar {}");
        QVERIFY(scrollBar);
        QVERIFY(styleLoaded());
    }

    void eachLoadsInEachTheme_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QByteArray>("qml");
        const QList<QPair<const char*, QByteArray>> controls = {
            {"Button", "Button { text: 'Entrar'; variant: 'primary'; size: 'lg' }"},
            {"Input", "Input { label: 'Usuário'; prefixIcon: 'user'; error: 'x' }"},
            {"Spinner", "Spinner { size: 'lg' }"},
            {"Icon", "Icon { name: 'lock' }"},
            {"Card", "Card { Item { width: 10; height: 10 } }"},
            {"ErrorBox", "ErrorBox { text: 'Erro' }"},
        };
        for (const char* theme : {"dark", "midnight", "light"})
            for (const auto& [name, qml] : controls)
                QTest::addRow("%s %s", name, theme) << QString::fromLatin1(theme) << qml;
    }
    void eachLoadsInEachTheme()
    {
        QFETCH(QString, theme);
        QFETCH(QByteArray, qml);
        Theme t(nullptr);
        t.makeCurrent();
        t.setName(theme);
        QQmlEngine engine;
        prepareEngine(engine);
        auto object = make(engine, qml);
        QVERIFY(object);
        auto* item = qobject_cast<QQuickItem*>(object.get());
        QVERIFY(item);
        QVERIFY(item->implicitWidth() > 0 || item->width() > 0);
    }

    // Button: sizes give touch heights, loading disables and dims, disabled draws at 40 %.
    void buttonStates_data()
    {
        QTest::addColumn<QByteArray>("props");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<double>("opacity");
        QTest::addRow("sm") << QByteArray("size: 'sm'") << 32 << true << 1.0;
        QTest::addRow("md default") << QByteArray("") << 40 << true << 1.0;
        QTest::addRow("lg") << QByteArray("size: 'lg'") << 48 << true << 1.0;
        QTest::addRow("xl") << QByteArray("size: 'xl'") << 60 << true << 1.0;
        QTest::addRow("loading") << QByteArray("loading: true") << 40 << false << 0.4;
        QTest::addRow("disabled") << QByteArray("enabled: false") << 40 << false << 0.4;
    }
    void buttonStates()
    {
        QFETCH(QByteArray, props);
        QFETCH(int, height);
        QFETCH(bool, enabled);
        QFETCH(double, opacity);
        QQmlEngine engine;
        prepareEngine(engine);
        auto object = make(engine, "Button { text: 'OK'; " + props + " }");
        QVERIFY(object);
        auto* item = qobject_cast<QQuickItem*>(object.get());
        QCOMPARE(item->implicitHeight(), double(height));
        QCOMPARE(item->isEnabled(), enabled);
        QCOMPARE(item->opacity(), opacity);
    }

    // A click reaches the handler; a loading button swallows it.
    void buttonClickReachesHandler()
    {
        QQmlEngine engine;
        prepareEngine(engine);
        auto object = make(engine, "Item { width: 300; height: 100; property int clicks: 0\n"
                                   " property alias loading: b.loading\n"
                                   " Button { id: b; objectName: 'b'; text: 'OK'; onClicked: parent.clicks++ } }");
        QVERIFY(object);
        QQuickWindow window;
        auto* root = qobject_cast<QQuickItem*>(object.get());
        root->setParentItem(window.contentItem());
        window.resize(300, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* button = root->findChild<QQuickItem*>(QStringLiteral("b"));
        const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre);
        QTRY_COMPARE(root->property("clicks").toInt(), 1);
        root->setProperty("loading", true);
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre);
        QTest::qWait(50);
        QCOMPARE(root->property("clicks").toInt(), 1);
    }

    // Input: the error turns the border to the danger colour and shows the text; Enter is "accepted";
    // the hint (drawn by Input itself) shows while the field is empty and goes once something is typed.
    void inputErrorHintAndAccept()
    {
        Theme t(nullptr);
        t.makeCurrent();
        QQmlEngine engine;
        prepareEngine(engine);
        auto object = make(engine, "Input { width: 300; label: 'Senha'; placeholder: 'Digite sua senha'; error: 'Obrigatório' }");
        QVERIFY(object);
        auto* field = qvariant_cast<QQuickItem*>(object->property("field"));
        QVERIFY(field);
        QQuickItem* hint = nullptr;
        for (auto* child : field->childItems())
            if (child->property("text").toString() == QStringLiteral("Digite sua senha"))
                hint = child;
        QVERIFY(hint);
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->property("color").value<QColor>(), t.textMuted());
        field->setProperty("text", QStringLiteral("1234"));
        QVERIFY(!hint->isVisible());
        field->setProperty("text", QString());
        QVERIFY(hint->isVisible());
        QSignalSpy accepted(object.get(), SIGNAL(accepted()));
        QMetaObject::invokeMethod(field, "accepted");
        QCOMPARE(accepted.count(), 1);
        bool sawError = false;
        for (auto* child : object->findChildren<QQuickItem*>())
            if (child->property("text").toString() == QStringLiteral("Obrigatório") && child->isVisible())
                sawError = true;
        QVERIFY(sawError);
        bool sawRedBorder = false;
        for (auto* child : object->findChildren<QObject*>())
            if (auto* border = qvariant_cast<QObject*>(child->property("border")))
                if (border->property("color").value<QColor>() == t.danger())
                    sawRedBorder = true;
        QVERIFY(sawRedBorder);
    }

    // Files compiled ahead on the loader thread are what a later load gets: ready at once, even when
    // asked for without waiting (compiled afresh, Input could not be: its imports' plugins are started
    // on this thread, which is busy asking). A file that cannot be compiled fails its later load as it
    // would have.
    void preloadedFilesLoadAtOnce()
    {
        QQmlEngine engine;
        prepareEngine(engine);
        const QUrl input(QStringLiteral("qrc:/Tarvio/common/Input.qml"));
        const QUrl missing(QStringLiteral("qrc:/Tarvio/common/NoSuchControl.qml"));
        {
            QmlPreload preload(engine);
            preload.add(input);
            preload.add(missing);
            preload.add(QUrl()); // nothing to compile: ignored
            QTRY_VERIFY_WITH_TIMEOUT(preload.settled(), 30000); // a loaded machine compiles slowly

            QQmlComponent again(&engine, input, QQmlComponent::Asynchronous);
            QVERIFY(again.isReady());
            std::unique_ptr<QObject> field(again.create());
            QVERIFY(field);
            QVERIFY(field->property("label").isValid()); // the module's Input itself

            QQmlComponent broken(&engine, missing);
            QVERIFY(broken.isError());
        }
    }
};

QTEST_MAIN(TestControls)
#include "tst_controls.moc"
