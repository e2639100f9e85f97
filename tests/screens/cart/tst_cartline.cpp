// A cart line under a real pointer on an offscreen window: its buttons keep their places whatever the
// pointer does, so taps land where the finger is; and a removal is not followed at once by another.
#include "screens/cart/CartPanelViewModel.h"
#include "screens/cart/RemovalGuard.h"
#include "screens/common/QmlSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

using namespace tarvio;

namespace {

QVariantMap linha(qint64 cod, double qtde)
{
    return {{QStringLiteral("cod"), cod}, {QStringLiteral("nome"), QStringLiteral("Café torrado 500 g")},
            {QStringLiteral("vlrunit"), 12.9}, {QStringLiteral("qtde"), qtde}, {QStringLiteral("vlrtot"), 12.9 * qtde}};
}

// Two cart lines, one under the other, sharing one removal guard on a manual clock.
struct Carrinho {
    QQmlEngine engine;
    QQuickWindow window;
    screens::RemovalGuard guarda;
    screens::CartPanelViewModel regras;
    qint64 agora = 0;
    std::vector<std::unique_ptr<QQuickItem>> linhas;

    bool abrir()
    {
        screens::prepareEngine(engine);
        guarda.setRelogio([this] { return agora; });
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tarvio/cart/CartLine.qml")));
        qreal y = 0;
        for (qint64 cod : {1, 2}) {
            std::unique_ptr<QQuickItem> l(qobject_cast<QQuickItem*>(component.createWithInitialProperties(
                {{QStringLiteral("item"), linha(cod, 1)},
                 {QStringLiteral("guarda"), QVariant::fromValue<QObject*>(&guarda)},
                 {QStringLiteral("regras"), QVariant::fromValue<QObject*>(&regras)}})));
            if (!l) {
                qWarning() << component.errorString();
                return false;
            }
            l->setParentItem(window.contentItem());
            l->setWidth(320);
            l->setY(y);
            y += l->implicitHeight();
            linhas.push_back(std::move(l));
        }
        window.resize(320, int(y) + 10);
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
    [[nodiscard]] QQuickItem* botao(int linha, const char* nome) const
    {
        return linhas.at(std::size_t(linha))->findChild<QQuickItem*>(QLatin1String(nome));
    }
    [[nodiscard]] QPoint centro(const QQuickItem* item) const
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    [[nodiscard]] QPointF onde(const QQuickItem* item) const { return item->mapToScene(QPointF(0, 0)); }
};

} // namespace

class TestCartLine : public QObject {
    Q_OBJECT

private slots:
    // Three taps where "+" is: three adds. The pointer coming over the line shows the trash at full
    // strength, and nothing moves: not "+", not "−", not the trash.
    void threeTapsOnPlusAddThree()
    {
        Carrinho c;
        QVERIFY(c.abrir());
        QQuickItem* mais = c.botao(0, "mais");
        QQuickItem* menos = c.botao(0, "menos");
        QQuickItem* lixo = c.botao(0, "remover");
        QVERIFY(mais && menos && lixo);
        const QPoint alvo = c.centro(mais);
        const QPointF antes[] = {c.onde(mais), c.onde(menos), c.onde(lixo)};
        QVERIFY(lixo->isVisible());

        QSignalSpy adds(c.linhas.at(0).get(), SIGNAL(changeQtde(QVariant, double)));
        for (int i = 0; i < 3; ++i) {
            QTest::mouseMove(&c.window, alvo);
            QTest::mouseClick(&c.window, Qt::LeftButton, {}, alvo);
        }
        QTRY_COMPARE(lixo->opacity(), 1.0);
        QCOMPARE(adds.count(), 3);
        for (const auto& a : adds)
            QCOMPARE(a.at(1).toDouble(), 2.0);
        QCOMPARE(c.onde(mais), antes[0]);
        QCOMPARE(c.onde(menos), antes[1]);
        QCOMPARE(c.onde(lixo), antes[2]);
    }

    // The trash of one line, then at once the trash (or "−" at one unit) of the line that comes to rest
    // under the finger: only the first removal is taken; a moment later the next one is.
    void noSecondRemovalUnderTheSameFinger_data()
    {
        QTest::addColumn<QString>("segundo");
        QTest::addColumn<qint64>("depois");
        QTest::addColumn<bool>("removida");
        QTest::addRow("trash at once") << "remover" << qint64(0) << false;
        QTest::addRow("trash 200 ms later") << "remover" << qint64(200) << false;
        QTest::addRow("minus at one unit, 300 ms later") << "menos" << qint64(300) << false;
        QTest::addRow("trash just inside the pause") << "remover" << qint64(screens::RemovalGuard::kPausaMs - 1) << false;
        QTest::addRow("trash after the pause") << "remover" << qint64(screens::RemovalGuard::kPausaMs) << true;
        QTest::addRow("minus after the pause") << "menos" << qint64(screens::RemovalGuard::kPausaMs + 500) << true;
    }
    void noSecondRemovalUnderTheSameFinger()
    {
        QFETCH(QString, segundo);
        QFETCH(qint64, depois);
        QFETCH(bool, removida);
        Carrinho c;
        QVERIFY(c.abrir());
        QSignalSpy primeira(c.linhas.at(0).get(), SIGNAL(remove(QVariant)));
        QSignalSpy outra(c.linhas.at(1).get(), SIGNAL(remove(QVariant)));
        QTest::mouseClick(&c.window, Qt::LeftButton, {}, c.centro(c.botao(0, "remover")));
        QCOMPARE(primeira.count(), 1);
        c.agora += depois;
        QTest::mouseClick(&c.window, Qt::LeftButton, {}, c.centro(c.botao(1, segundo.toLatin1().constData())));
        QCOMPARE(outra.count(), removida ? 1 : 0);
    }
};

QTEST_MAIN(TestCartLine)
#include "tst_cartline.moc"
