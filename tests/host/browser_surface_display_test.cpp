// The main window on a real X display keeps its native window when the preview first embeds a
// browser: the window is made with the surface the browser draws into, so Qt has no reason to
// destroy it and make another (a new window id, a black frame). Run under xvfb-run by the
// "browser_surface_on_display" test; elsewhere it is skipped (offscreen windows never change
// their surface).

#include "host/main_window.h"

#include "tests/support/loopback_server.h"
#include "tests/support/test_support.h"

#include "embedder/engine.h"
#include "embedder/method_channel.h"
#include "embedder/native_view_registry.h"

#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::host;

TEST(browser_surface_display, TheWindowKeepsItsNativeWindowWhenTheFirstBrowserIsEmbedded)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display; the browser_surface_on_display test runs it under xvfb-run";

    test::LoopbackServer server;
    server.route("/app", [](QTcpSocket* socket, const QByteArray&) {
        test::LoopbackServer::reply(socket, 200,
            "<html><body style=\"margin:0;background:#1f8a4c\">app</body></html>",
            "Content-Type: text/html\r\n");
    });

    MainWindowOptions options;
    options.initialFrame = QRect(60, 40, 900, 760);
    options.startApplication = [](embedder::Engine&) { return true; };
    MainWindow window(std::move(options));
    window.show();
    ASSERT_TRUE(test::waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    const WId before = window.winId();
    const QWindow* handle = window.windowHandle();

    // As the preview does: the application asks the browser's channel for a browser and shows
    // its native view inside the window.
    embedder::MethodChannel channel(window.engine().link().app(), QStringLiteral("brisquel"));
    const embedder::MethodResult init = QCoro::waitFor(
        channel.call(QStringLiteral("init"), QStringLiteral("AppCorvane/1.0 (Chromium CEF)")));
    ASSERT_TRUE(init.isSuccess()) << init.debugText().toStdString();
    const embedder::MethodResult created
        = QCoro::waitFor(channel.call(QStringLiteral("create"), QString::fromLatin1(server.url("/app"))));
    ASSERT_TRUE(created.isSuccess()) << created.debugText().toStdString();
    auto* host = new embedder::NativeViewHost(window.engine().views(), window.engine().container());
    ASSERT_TRUE(host->setHandle(created.value().toList().at(1).toInt()));
    host->setGeometry(40, 40, 240, 160);
    host->show();

    // The page shows on the screen, drawn through the window's own surface.
    const QPoint centre = host->mapToGlobal(host->rect().center());
    QRgb seen = 0;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            seen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().pixel(centre);
            return seen == qRgb(0x1f, 0x8a, 0x4c);
        },
        60'000))
        << "the page's colour on the screen, not " << QColor(seen).name().toStdString();
    EXPECT_EQ(window.winId(), before) << "the native window was made again";
    EXPECT_EQ(window.windowHandle(), handle);

    delete host;
    QCoro::waitFor(channel.call(QStringLiteral("quit")));
}
