#pragma once

class QWidget;

namespace corvane {

class AppRoot;
struct AppControllers;

struct ShellContext {
    AppControllers& controllers;
    AppRoot& root;
};

// The window's main page while the tools are set up: the main shell over the application's
// controllers, with the start page, the server log view and the preview pane in their places.
[[nodiscard]] QWidget* buildShell(const ShellContext& context);

} // namespace corvane
