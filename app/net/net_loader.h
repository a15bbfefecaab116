#pragma once

// Loading the network module (net_module.h) on first use.

#include "app/net/net_module.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace corvane::net {

struct LoadedModule {
    // Null when the module could not be loaded; `error` then names the file and why.
    Module* module = nullptr;
    QString error;
};

// The module beside the application library that is running, whichever file that is.
[[nodiscard]] QString modulePath();

// The module, loaded the first time it is asked for and kept for the life of the process. The
// load runs on a thread of its own: Qt's network library takes milliseconds to load, and a first
// request is often made while the window is being built; the caller's thread goes on meanwhile.
// The application's end waits for that thread. The module's objects belong to the thread that
// makes them.
QCoro::Task<LoadedModule> loadModule();

// For tests: loadModule() loads the file at `path` while this lives.
class ScopedModulePath {
public:
    explicit ScopedModulePath(QString path);
    ~ScopedModulePath();
    ScopedModulePath(const ScopedModulePath&) = delete;
    ScopedModulePath& operator=(const ScopedModulePath&) = delete;

private:
    std::optional<QString> m_previous;
};

} // namespace corvane::net
