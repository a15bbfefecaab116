// The application library's entry point: the host program loads this library and calls
// corvane_engine_start with the engine's context.

#include "app/platform/window_close.h"
#include "app/ui/startup.h"
#include "app/util/async.h"
#include "app/util/debug_log.h"

#include "embedder/engine.h"
#include "embedder/font_configuration.h"
#include "packages/tovril/src/foundation/fonts.h"

#include <QLayout>
#include <QWidget>

extern "C" Q_DECL_EXPORT int corvane_engine_start(embedder::EngineContext* context)
{
    if (!context || context->abiVersion != embedder::kEngineAbiVersion || !context->messenger
        || !context->container || !context->container->layout()) {
        return 1;
    }
    // The fonts load on a thread of their own while start-up runs up to its first wait (the tool
    // probe's processes start there), and are in before the host shows its window: nothing
    // matches a font on this thread before then. That thread first lets the font configuration
    // the host began finish, so that Qt's font database does not set it up a second time.
    tovril::beginLoadingKitFonts(embedder::awaitFontConfiguration);
    embedder::AppBinding::install(context->messenger, context->views);
    // The Linux host closes the window through the lifecycle channel.
    corvane::installWindowCloseHandler();
    // The root view joins the container once start-up has created the controllers; until then
    // the window shows its background.
    corvane::startWithoutWaiting(
        corvane::startApplication({ .messenger = context->messenger, .container = context->container }),
        QStringLiteral("App Corvane start-up"));
    for (const QString& problem : tovril::ensureKitFonts())
        corvane::debugLog(QStringLiteral("App Corvane: ") + problem);
    return 0;
}
