#pragma once

class QWidget;

namespace corvane {

class AppRoot;
struct AppControllers;

struct ShellContext {
    AppControllers& controllers;
    AppRoot& root;
};

// The window's main page while the tools are set up: the start page with no project open, the
// project's workspace with one. Every caller goes through here, so the page can grow into the
// full shell in one place.
[[nodiscard]] QWidget* buildShell(const ShellContext& context);

} // namespace corvane
