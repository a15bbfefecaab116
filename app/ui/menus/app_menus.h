#pragma once

#include "app/ui/menus/mac_app_menu.h"

#include <memory>

namespace corvane {

class AppRoot;
class MacAppMenu;
class ToolchainView;
class UpdateView;
struct AppControllers;

// What the application's menus follow and command, and the two views the root reads for them.
struct AppMenuViews {
    MenuViews menu;
    ToolchainView& toolchain;
    UpdateView& updates;
};

// The application's menus; their commands open what they show through the root, with the root
// navigator's page, and do nothing once the root is gone.
[[nodiscard]] std::unique_ptr<MacAppMenu> createAppMenu(AppMenuViews views, AppRoot& root);
// The same over the application's controllers.
[[nodiscard]] std::unique_ptr<MacAppMenu> createAppMenu(AppControllers& controllers, AppRoot& root);

} // namespace corvane
