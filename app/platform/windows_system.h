#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace corvane {

enum class RegistryRoot { currentUser, localMachine };

// The operating-system services that the Windows branches of the toolchain reach. A Windows
// build holds the real implementation; every other host holds NoWindowsSystem, and tests hold
// fakes, so the Windows logic runs and is tested on any machine.
class WindowsSystem {
public:
    virtual ~WindowsSystem() = default;

    [[nodiscard]] virtual std::optional<QString> readExpandedString(
        RegistryRoot root, const QString& subKey, const QString& valueName) const
        = 0;
    [[nodiscard]] virtual std::optional<QString> readRawString(
        RegistryRoot root, const QString& subKey, const QString& valueName) const
        = 0;
    [[nodiscard]] virtual std::optional<quint32> readDword(
        RegistryRoot root, const QString& subKey, const QString& valueName) const
        = 0;
    virtual bool writeUserExpandString(const QString& subKey, const QString& valueName, const QString& value) = 0;
    virtual void broadcastEnvironmentChange() = 0;
    virtual QCoro::Task<std::optional<int>> runElevated(QString executable, QString parameters) = 0;
    // Opens a document or address with the shell's "open" verb; true when the shell took it.
    virtual bool shellOpen(const QString& target) = 0;
    [[nodiscard]] virtual std::optional<QString> protocolHandler(const QString& scheme) const = 0;
};

// Stands in on hosts that are not Windows: nothing is found, nothing is written.
class NoWindowsSystem final : public WindowsSystem {
public:
    [[nodiscard]] std::optional<QString> readExpandedString(RegistryRoot, const QString&, const QString&) const override
    {
        return std::nullopt;
    }
    [[nodiscard]] std::optional<QString> readRawString(RegistryRoot, const QString&, const QString&) const override
    {
        return std::nullopt;
    }
    [[nodiscard]] std::optional<quint32> readDword(RegistryRoot, const QString&, const QString&) const override
    {
        return std::nullopt;
    }
    bool writeUserExpandString(const QString&, const QString&, const QString&) override { return false; }
    void broadcastEnvironmentChange() override {}
    QCoro::Task<std::optional<int>> runElevated(QString, QString) override { co_return std::nullopt; }
    bool shellOpen(const QString&) override { return false; }
    [[nodiscard]] std::optional<QString> protocolHandler(const QString&) const override { return std::nullopt; }

    [[nodiscard]] static NoWindowsSystem& instance();
};

} // namespace corvane
