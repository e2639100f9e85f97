// Screen tests: the touch sale screen shown in a window, logged in on an open register.
#pragma once

#include "client/Records.h"
#include "screens/common/QmlSupport.h"
#include "screens/shell/AppContext.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>

namespace tarvio::testing {

// Connects the context's client, logs in as "caixa" of "Mercadinho Boa Vista" on the open register 1
// (control 101) and shows the touch sale screen in `window` at 1280 × 800. False on any failure.
inline bool showTouchSaleScreen(screens::AppContext& ctx, QQmlEngine& engine, QQuickWindow& window,
                                std::unique_ptr<QQuickItem>& root)
{
    bool connected = false;
    [](client::ServerClient& s, bool& done) -> QCoro::Task<> {
        co_await s.connect(QStringLiteral("127.0.0.1"), 4567, QStringLiteral("T"));
        done = true;
    }(ctx.server(), connected);
    if (!QTest::qWaitFor([&] { return connected; }, 10000))
        return false;
    ctx.session().setAuth(QStringLiteral("T"), QStringLiteral("Mercadinho Boa Vista"), QStringLiteral("caixa"), 4);
    client::CaixaSelecionado caixa;
    caixa.cod = 1;
    caixa.codctrlcx = 101;
    caixa.aberto = true;
    ctx.session().setCaixa(caixa);

    screens::prepareEngine(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Tarvio/touchsale/TouchSaleScreen.qml")));
    root.reset(qobject_cast<QQuickItem*>(component.create()));
    if (!root) {
        qWarning() << component.errors();
        return false;
    }
    root->setParentItem(window.contentItem());
    window.resize(1280, 800);
    root->setSize(QSizeF(1280, 800));
    window.show();
    root->forceActiveFocus();
    return QTest::qWaitForWindowExposed(&window);
}

} // namespace tarvio::testing
