#pragma once

// A preview pane in an application root over the real browser: the browser's native half on a
// message link, the application's bridge, a fake process controller and a client app page on a
// loopback port. The kit's test ticker moves the application's test clock with it, so the
// pane's waits pass as the test pumps, while the browser gets its real time.

#include "app/preview/preview_mode_controller.h"
#include "app/preview/preview_pane.h"
#include "app/preview/preview_status_overlay.h"
#include "app/util/async.h"
#include "app/util/clock.h"
#include "embedder/binary_messenger.h"
#include "embedder/native_view_registry.h"
#include "fakes/runner/fake_client_page.h"
#include "fakes/runtime_views/fake_runtime_views.h"
#include "packages/brisquel/lib/webview.h"
#include "packages/brisquel/native/brisquel_qt_plugin.h"
#include "tests/screens/screen_test.h"
#include "tests/support/test_support.h"

#include <QSize>
#include <QWebEngineView>

#include <chrono>
#include <memory>

namespace corvane::test {

// 600 × 507 leaves a body of 600 × 467: the phone fits at half its size, 195 × 422 on screen.
inline const QSize kPaneSize(600, 507);

// A screen test whose waits move the kit's time: a frame every 16 ms of the loop.
class PumpingScreenTest : public ScreenTest {
protected:
    // Pumps the event loop and the kit's time until `condition` holds.
    bool pumpUntil(const std::function<bool()>& condition, int timeoutMs = kHangMs)
    {
        return waitUntil(
            [&] {
                if (condition())
                    return true;
                ticker().advance(std::chrono::milliseconds(16));
                return condition();
            },
            timeoutMs);
    }

    // Runs `task` to its end; its failure is rethrown.
    template <typename T> T drive(QCoro::Task<T>&& task)
    {
        auto outcome = startTracked(std::move(task));
        if (!pumpUntil([&] { return outcome->finished; }))
            throw std::runtime_error("the task did not finish");
        return outcome->take();
    }
};

class PaneFixture : public PumpingScreenTest {
protected:
    PaneFixture()
        : m_scopedClock(clock)
        , manager(link.app(), &views)
    {
        brisquel::BrisquelQtPlugin::Options options;
        options.profileName.clear();
        plugin = std::make_unique<brisquel::BrisquelQtPlugin>(link.host(), views, options);
        PreviewPane::setLastProjectPath(std::nullopt);
    }

    void SetUp() override
    {
        PumpingScreenTest::SetUp();
        ticker().setFollower([this](tovril::Microseconds step) {
            clock.advance(std::chrono::duration_cast<std::chrono::milliseconds>(step));
        });
    }

    void TearDown() override
    {
        pane = nullptr;
        PumpingScreenTest::TearDown();
        // The pane closes its browser on the way out; let that finish while the link exists.
        pumpUntil([&] { return plugin->browserCount() == 0; }, 5'000);
    }

    // A pane of exactly `size` in the look.
    PreviewPane* showPane(QSize size, AppLook look = AppLook::light, bool isStarting = false)
    {
        pane = new PreviewPane(process, modes, isStarting,
            PreviewPaneOptions { .manager = [this]() -> brisquel::WebviewManager& { return manager; } });
        pane->setFixedSize(size);
        show(pane, size, look);
        return pane;
    }

    embedder::Value evaluate(const QString& code)
    {
        const std::shared_ptr<brisquel::WebViewController> controller = pane->controller();
        if (!controller)
            return embedder::Value();
        return drive(controller->evaluateJavascript(code));
    }

    // The page's size as it sees it.
    QSize pageSize()
    {
        const embedder::Value width = evaluate(QStringLiteral("window.innerWidth"));
        const embedder::Value height = evaluate(QStringLiteral("window.innerHeight"));
        return QSize(int(width.intValue().value_or(-1)), int(height.intValue().value_or(-1)));
    }

    // Serves the client app and waits until the pane has made the preview live.
    ::testing::AssertionResult serveAndGoLive(
        const QString& address, const QString& project = QStringLiteral("/projects/shop"))
    {
        const int before = process.markLiveCalls;
        process.serve(address, project);
        if (!pumpUntil(
                [&] { return process.live && process.markLiveCalls > before && pane->isBrowserReady(); }))
            return ::testing::AssertionFailure() << "the preview did not go live; error: "
                                                 << pane->errorText().value_or(QString()).toStdString();
        return ::testing::AssertionSuccess();
    }

    // The native view the pane's browser shows, if any.
    QWebEngineView* nativeView() const
    {
        const auto controller = pane ? pane->controller() : nullptr;
        return controller ? plugin->view(controller->browserId()) : nullptr;
    }

    TestClock clock;
    ScopedClock m_scopedClock;
    embedder::MessengerLink link;
    embedder::NativeViewRegistry views;
    std::unique_ptr<brisquel::BrisquelQtPlugin> plugin;
    brisquel::WebviewManager manager;
    FakePreviewProcess process;
    PreviewModeController modes;
    fake::ClientPageServer pages;
    PreviewPane* pane = nullptr;
};

} // namespace corvane::test
