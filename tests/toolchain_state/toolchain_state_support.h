#pragma once

#include "app/toolchain/tool_manifest.h"
#include "app/toolchain/toolchain.h"
#include "tests/toolchain/support/run_task.h"

namespace corvane::test {

// The shipped manifest, read for a host.
inline ToolManifest shippedManifest(HostOs os = HostOs::linux)
{
    return runTask(ToolManifest::loadBaked(bundledAssetLoader(), HostPlatform(os)));
}

inline ToolCandidate candidate(ToolId id, ToolFitness fitness,
    std::optional<QString> executable = std::nullopt, std::optional<QString> reason = std::nullopt)
{
    ToolCandidate found { id };
    found.fitness = fitness;
    found.executable = std::move(executable);
    found.reason = std::move(reason);
    return found;
}

inline ToolStatus status(
    const ToolManifest& manifest, ToolId id, QList<ToolCandidate> candidates, ToolAction action)
{
    return ToolStatus(*manifest[id], std::move(candidates), action);
}

} // namespace corvane::test

#include "app/platform/windows_system.h"

#include <QHash>

namespace corvane::test {

// A registry in memory: strings and numbers by root, key and value name (case-insensitive).
class RegistryWindowsSystem final : public WindowsSystem {
public:
    void setString(RegistryRoot root, const QString& key, const QString& name, const QString& value)
    {
        m_strings.insert(id(root, key, name), value);
    }
    void setDword(RegistryRoot root, const QString& key, const QString& name, quint32 value)
    {
        m_numbers.insert(id(root, key, name), value);
    }

    std::optional<QString> readExpandedString(
        RegistryRoot root, const QString& key, const QString& name) const override
    {
        return find(m_strings, id(root, key, name));
    }
    std::optional<QString> readRawString(
        RegistryRoot root, const QString& key, const QString& name) const override
    {
        return find(m_strings, id(root, key, name));
    }
    std::optional<quint32> readDword(
        RegistryRoot root, const QString& key, const QString& name) const override
    {
        return find(m_numbers, id(root, key, name));
    }
    bool writeUserExpandString(const QString&, const QString&, const QString&) override { return false; }
    void broadcastEnvironmentChange() override { }
    QCoro::Task<std::optional<int>> runElevated(QString, QString) override { co_return std::nullopt; }
    bool shellOpen(const QString&) override { return false; }
    std::optional<QString> protocolHandler(const QString&) const override { return std::nullopt; }

private:
    static QString id(RegistryRoot root, const QString& key, const QString& name)
    {
        return QString::number(static_cast<int>(root)) + QLatin1Char('|') + key.toLower() + QLatin1Char('|')
            + name.toLower();
    }
    template <typename T> static std::optional<T> find(const QHash<QString, T>& table, const QString& key)
    {
        const auto found = table.constFind(key);
        return found == table.constEnd() ? std::nullopt : std::optional<T>(*found);
    }

    QHash<QString, QString> m_strings;
    QHash<QString, quint32> m_numbers;
};

} // namespace corvane::test
