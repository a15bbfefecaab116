#include "app/net/net_loader.h"

#include "app/util/completer.h"
#include "app/util/module_path.h"

#include "embedder/library_entry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QMetaObject>
#include <QMutex>

#include <thread>
#include <vector>

namespace corvane::net {

namespace {

std::optional<QString>& overriddenPath()
{
    static std::optional<QString> path;
    return path;
}

LoadedModule load(const QString& path)
{
    const QString name = QStringLiteral("The network module");
    const embedder::LibraryEntry loaded = embedder::loadLibraryEntry(path, kModuleEntryName, name, name);
    if (!loaded.entry)
        return { nullptr, loaded.error };
    Module* module = reinterpret_cast<ModuleEntry>(loaded.entry)(kModuleInterfaceVersion);
    if (!module) {
        return { nullptr,
            QStringLiteral("The network module %1 was built for another version of App Corvane.").arg(path) };
    }
    return { module, {} };
}

struct Loads {
    QMutex lock;
    QHash<QString, Completer<LoadedModule>> outcomes;
    std::vector<std::thread> workers;
};

Loads& loads()
{
    // Never destroyed: a thread still joinable at the process's end would abort it.
    static Loads* const state = new Loads;
    return *state;
}

// Runs as the application ends. A thread still inside the dynamic loader while the process
// unloads its libraries crashes the exit; the application's thread waits for it instead.
void joinLoads()
{
    std::vector<std::thread> workers;
    {
        const QMutexLocker locked(&loads().lock);
        workers.swap(loads().workers);
    }
    for (std::thread& worker : workers)
        worker.join();
}

} // namespace

QString modulePath() { return besideApplicationLibrary(QStringLiteral(CORVANE_NET_MODULE)); }

QCoro::Task<LoadedModule> loadModule()
{
    Loads& state = loads();
    const QString path = QFileInfo(overriddenPath().value_or(modulePath())).absoluteFilePath();
    Completer<LoadedModule> loaded;
    bool first = false;
    {
        const QMutexLocker locked(&state.lock);
        auto found = state.outcomes.find(path);
        first = found == state.outcomes.end();
        if (first)
            found = state.outcomes.insert(path, loaded);
        loaded = *found;
    }
    if (first) {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            // Only the outcome comes back, to the application's thread, where the waiters are.
            // The application lives until the thread has been joined.
            std::thread worker([app, path, loaded] {
                LoadedModule outcome = load(path);
                QMetaObject::invokeMethod(
                    app, [loaded, outcome]() mutable { loaded.complete(outcome); }, Qt::QueuedConnection);
            });
            {
                const QMutexLocker locked(&state.lock);
                state.workers.push_back(std::move(worker));
            }
            qAddPostRoutine(joinLoads);
        } else {
            loaded.complete(load(path));
        }
    }
    co_return co_await loaded;
}

ScopedModulePath::ScopedModulePath(QString path)
    : m_previous(std::exchange(overriddenPath(), std::move(path)))
{
}

ScopedModulePath::~ScopedModulePath() { overriddenPath() = m_previous; }

} // namespace corvane::net
