#pragma once

#include "app/platform/host_platform.h"
#include "app/platform/windows_system.h"
#include "app/util/process_runner.h"

#include <QCoro/QCoroTask>
#include <QUrl>

namespace corvane {

// The maker's prompt generator, opened by the help menus and the project start-up dialog.
[[nodiscard]] QUrl promptGeneratorUrl();
inline constexpr const char* kPromptGeneratorUrl = "https://vellmarch.dev/start-prompt";

// What openUrl needs of its surroundings, replaceable in tests.
struct UrlOpener {
    const HostPlatform* host = &currentHost();
    // Default: the services of `host`.
    WindowsSystem* windows = nullptr;
    ProcessLauncher launcher = defaultProcessLauncher();
};

// Opens a web address in the user's browser and completes when the opener has finished. It
// never fails: errors are written to the debug console. Only http and https addresses are
// opened, because the addresses shown to users are partly built from outside output.
QCoro::Task<> openUrl(QUrl address);
QCoro::Task<> openUrl(QUrl address, UrlOpener opener);

// Ends the process at once with exit code 0: no teardown, no confirmation.
[[noreturn]] void quitApp();

} // namespace corvane
