#include "app/net/net_module.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMutex>

#include <dlfcn.h>

namespace corvane::net {

namespace {

struct Loaded {
    Module* module = nullptr;
    QString error;
};

std::optional<QString>& overriddenPath()
{
    static std::optional<QString> path;
    return path;
}

Loaded load(const QString& path)
{
    if (!QFileInfo::exists(path))
        return { nullptr, QStringLiteral("The network module %1 is missing.").arg(path) };
    // The module stays loaded for the life of the process: its objects may outlive any owner.
    QLibrary library(path);
    if (!library.load()) {
        return { nullptr,
            QStringLiteral("The network module could not be loaded from %1: %2")
                .arg(path, library.errorString()) };
    }
    const auto entry = reinterpret_cast<ModuleEntry>(library.resolve(kModuleEntryName));
    if (!entry) {
        return { nullptr,
            QStringLiteral("The network module %1 has no entry point %2.")
                .arg(path, QString::fromLatin1(kModuleEntryName)) };
    }
    Module* module = entry(kModuleInterfaceVersion);
    if (!module) {
        return { nullptr,
            QStringLiteral("The network module %1 was built for another version of App Corvane.").arg(path) };
    }
    return { module, {} };
}

} // namespace

QString modulePath()
{
    // The folder of the file holding this function: the application library the program loaded,
    // or the one a test or tool links. Never a path from the environment.
    Dl_info info {};
    if (::dladdr(reinterpret_cast<void*>(&modulePath), &info) == 0 || !info.dli_fname)
        return QStringLiteral(CORVANE_NET_MODULE);
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname))
        .absoluteDir()
        .filePath(QStringLiteral(CORVANE_NET_MODULE));
}

Module* module(QString* error)
{
    static QMutex lock;
    static QHash<QString, Loaded> loaded;
    const QMutexLocker locked(&lock);
    const QString path = QFileInfo(overriddenPath().value_or(modulePath())).absoluteFilePath();
    auto found = loaded.find(path);
    if (found == loaded.end())
        found = loaded.insert(path, load(path));
    if (error)
        *error = found->error;
    return found->module;
}

ScopedModulePath::ScopedModulePath(QString path)
    : m_previous(std::exchange(overriddenPath(), std::move(path)))
{
}

ScopedModulePath::~ScopedModulePath() { overriddenPath() = m_previous; }

} // namespace corvane::net
