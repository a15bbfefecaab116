#include "app/ui/shell_factory.h"

#include "app/ui/app_root.h"
#include "app/ui/shell_placeholder.h"
#include "app/ui/startup.h"

namespace corvane {

QWidget* buildShell(const ShellContext& context)
{
    AppRoot* root = &context.root;
    return new ShellPlaceholder(*context.controllers.session, *context.controllers.process,
        [root] { root->showNewProjectScreen(); });
}

} // namespace corvane
