// The application library's entry point: the host program loads this library and calls
// corvane_engine_start with the engine's context.

#include "app/platform/window_close.h"
#include "app/ui/placeholder_root_view.h"

#include "embedder/engine.h"

#include <QLayout>
#include <QWidget>

extern "C" Q_DECL_EXPORT int corvane_engine_start(embedder::EngineContext* context)
{
    if (!context || context->abiVersion != embedder::kEngineAbiVersion || !context->messenger
        || !context->container || !context->container->layout()) {
        return 1;
    }
    embedder::AppBinding::install(context->messenger, context->views);
    // The Linux host closes the window through the lifecycle channel.
    corvane::installWindowCloseHandler();
    context->container->layout()->addWidget(new corvane::PlaceholderRootView(context->container));
    return 0;
}
