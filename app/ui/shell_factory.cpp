/*
 * Wires the application's controllers into the main shell: it starts from the default parts,
 * replaces the start page, preview pane and publish button builders, and passes the controllers on
 * as services. The start page builder keeps references to the controllers and the root, so both
 * must live as long as the shell may call it.
 */
#include "app/ui/shell_factory.h"

#include "app/agent/agent_controller.h"
#include "app/cloud/cloud_publish_controller.h"
#include "app/preview/preview_pane.h"
#include "app/process/external_editors_controller.h"
#include "app/process/vellmarch_process_controller.h"
#include "app/session/project_session.h"
#include "app/toolchain/toolchain_view.h"
#include "app/ui/app_root.h"
#include "app/ui/publish/publish_to_cloud_button.h"
#include "app/ui/server_log/log_view_controller.h"
#include "app/ui/shell/corvane_shell.h"
#include "app/ui/start/start_page.h"
#include "app/ui/startup.h"

namespace corvane {

QWidget* buildShell(const ShellContext& context)
{
    AppControllers& c = context.controllers;
    AppRoot* root = &context.root;
    ShellParts parts = defaultShellParts();
    parts.startPage = [&c, root]() -> QWidget* {
        return new StartPage(*c.session, c.session.get(), [root] { root->showNewProjectScreen(); });
    };
    parts.previewPane = previewPaneBuilder(*c.process, *c.previewMode);
    // Without a cloud publisher the builder returns null, so there is no button to place.
    parts.publishButton = [](CloudPublisher* cloud, bool compact) -> QWidget* {
        return cloud ? new PublishToCloudButton(*cloud, compact) : nullptr;
    };
    // The one process controller fills three roles: process, restart and runner. runnerKeys is on
    // only when the root has no menu.
    CorvaneShellServices services {
        .toolchain = *c.toolchainView,
        .session = *c.session,
        .process = *c.process,
        .restart = *c.process,
        .runner = *c.process,
        .agent = *c.agent,
        .editors = *c.editors,
        .logPane = *c.logView,
        .cloud = c.cloud.get(),
        .previewMode = c.previewMode.get(),
        .runnerKeys = root->menu() == nullptr,
    };
    return new CorvaneShell(services, std::move(parts));
}

} // namespace corvane
