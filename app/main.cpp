// The application library's entry point: the host program loads this library and calls
// corvane_engine_start with the engine's context.

#include "app/platform/window_close.h"
#include "app/ui/start/start_page.h"
#include "app/ui/startup.h"
#include "app/util/async.h"
#include "app/util/debug_log.h"
#include "app/util/ui_probe.h"

#include "embedder/completer.h"
#include "embedder/engine.h"
#include "embedder/font_configuration.h"
#include "packages/tovril/src/foundation/fonts.h"
#include "packages/tovril/src/widgets/toolkit_theme.h"

#include <QCoreApplication>
#include <QLayout>
#include <QPointer>
#include <QWidget>

namespace {

QCoro::Task<> whenCompleted(embedder::Completer<> completer) { co_await completer; }

} // namespace

extern "C" Q_DECL_EXPORT int corvane_engine_start(embedder::EngineContext* context)
{
    if (!context || context->abiVersion != embedder::kEngineAbiVersion || !context->messenger
        || !context->container || !context->container->layout()) {
        return 1;
    }
    corvane::UiProbe::startFromEnvironment(context->container);
    embedder::AppBinding::install(context->messenger, context->views);
    // The Linux host closes the window through the lifecycle channel.
    corvane::installWindowCloseHandler();
    // The window is shown once its first frame can be drawn: the host waits for the request.
    QPointer<corvane::WindowReveal> reveal = new corvane::WindowReveal(embedder::requestWindowShow,
        corvane::WindowReveal::kPatience, embedder::Clock::instance(), context->container);
    // The fonts load on a thread of their own while this thread's event loop runs start-up up to
    // the root view, which waits for them (the tool probe's results come in meanwhile). Nothing
    // lays text out on this thread before they are in. That thread first lets the font
    // configuration the host began finish, so that Qt's font database does not set it up a
    // second time.
    embedder::Completer<> fontsIn;
    // While start-up still waits once the fonts are in, the start page's fonts are made ready on
    // this thread; the page is what the root view shows first when no project is open.
    // Last, the kit's style is installed, which the root view's theme would do first (it
    // relayouts the menu bar); not once the window shows, so that its menu bar does not change
    // look while it waits for the root.
    QPointer<corvane::FontWarmUp> warmUp = new corvane::FontWarmUp(
        corvane::startPageFonts, tovril::prepareFont,
        [reveal] {
            if (reveal && !reveal->isRevealed())
                tovril::TovrilToolkitStyle::ensureInstalled();
        },
        embedder::Clock::instance(), context->container);
    tovril::beginLoadingKitFonts(embedder::awaitFontConfiguration, [reveal, warmUp, fontsIn] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [reveal, warmUp, fontsIn]() mutable {
                for (const QString& problem : tovril::ensureKitFonts())
                    corvane::debugLog(QStringLiteral("App Corvane: ") + problem);
                if (reveal)
                    reveal->fontsLoaded();
                if (warmUp)
                    warmUp->fontsLoaded();
                fontsIn.complete();
            },
            Qt::QueuedConnection);
    });
    // The program may end before the fonts are in (a termination signal during start-up); their
    // thread must have finished before the application object goes.
    QObject::connect(context->container, &QObject::destroyed, [] { tovril::ensureKitFonts(); });
    // The root view joins the container once start-up has created the controllers; until then
    // the window shows its background.
    corvane::startWithoutWaiting(corvane::startApplication({
                                     .messenger = context->messenger,
                                     .container = context->container,
                                     .fontsLoaded = [fontsIn] { return whenCompleted(fontsIn); },
                                     .onToolsProbed =
                                         [warmUp] {
                                             if (warmUp)
                                                 warmUp->stop();
                                         },
                                     .onRootShown =
                                         [reveal](corvane::AppRoot*) {
                                             if (reveal)
                                                 reveal->rootShown();
                                         },
                                 }),
        QStringLiteral("App Corvane start-up"));
    return 0;
}
