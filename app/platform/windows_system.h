#pragma once

#include "app/platform/host_platform.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace corvane {

enum class RegistryRoot { currentUser, localMachine };

// "RegistryRoot.currentUser".
[[nodiscard]] QString toString(RegistryRoot root);

// Whether environment references such as %SystemRoot% in a string value are expanded.
enum class RegistryExpansion { expanded, raw };

// The outcome of reading a registry string. "Not there" and "could not be read" differ: code
// that rewrites a value (the user's Path) may treat an absent value as empty, but never one it
// failed to read.
struct RegistryRead {
    enum class Outcome { found, notFound, failed };

    Outcome outcome = Outcome::notFound;
    QString text;
    // The system's status for a failed read.
    qint32 status = 0;

    [[nodiscard]] static RegistryRead found(QString text) { return { Outcome::found, std::move(text), 0 }; }
    [[nodiscard]] static RegistryRead notFound() { return { Outcome::notFound, {}, 0 }; }
    [[nodiscard]] static RegistryRead failed(qint32 status) { return { Outcome::failed, {}, status }; }

    // The text when found; none when absent or unreadable.
    [[nodiscard]] std::optional<QString> value() const
    {
        return outcome == Outcome::found ? std::optional<QString>(text) : std::nullopt;
    }
    friend bool operator==(const RegistryRead&, const RegistryRead&) = default;
};

// The operating-system services that the Windows branches of the toolchain reach. A Windows
// build holds Win32System; every other host holds NoWindowsSystem, and tests hold fakes, so the
// Windows logic runs and is tested on any machine.
class WindowsSystem {
public:
    virtual ~WindowsSystem() = default;

    // A string value with environment references expanded; none on any error.
    [[nodiscard]] virtual std::optional<QString> readExpandedString(
        RegistryRoot root, const QString& subKey, const QString& valueName) const = 0;
    // The same value as stored, references unexpanded; none on any error.
    [[nodiscard]] virtual std::optional<QString> readRawString(
        RegistryRoot root, const QString& subKey, const QString& valueName) const = 0;
    // A string read that tells an absent value from one that could not be read. Services that
    // cannot tell the two apart report every miss as failed, so that no caller rewrites a value
    // it merely failed to read.
    [[nodiscard]] virtual RegistryRead readString(RegistryRoot root, const QString& subKey,
        const QString& valueName, RegistryExpansion expansion) const;
    // A 32-bit value; none on any error.
    [[nodiscard]] virtual std::optional<quint32> readDword(
        RegistryRoot root, const QString& subKey, const QString& valueName) const = 0;
    // Writes an expandable string under HKEY_CURRENT_USER; true when the system accepted it.
    virtual bool writeUserExpandString(const QString& subKey, const QString& valueName, const QString& value)
        = 0;
    // Tells running programs that the environment changed.
    virtual void broadcastEnvironmentChange() = 0;
    // Runs a program elevated and gives its exit code; none when elevation was refused or the
    // program could not be waited for.
    virtual QCoro::Task<std::optional<int>> runElevated(QString executable, QString parameters) = 0;
    // Opens a document or address with the shell's "open" verb; true when the shell took it.
    virtual bool shellOpen(const QString& target) = 0;
    // The friendly name of the application registered for a URL scheme.
    [[nodiscard]] virtual std::optional<QString> protocolHandler(const QString& scheme) const = 0;
    // Asks the system to build a chain for a DER certificate for server authentication (which
    // lets it fetch a root it trusts but has not stored); true when it trusts the certificate.
    virtual QCoro::Task<bool> buildCertificateChain(QByteArray der);
};

// Base of services whose string reads know why they failed: the two optional forms follow from
// readString.
class RegistryStatusWindowsSystem : public WindowsSystem {
public:
    [[nodiscard]] std::optional<QString> readExpandedString(
        RegistryRoot root, const QString& subKey, const QString& valueName) const final
    {
        return readString(root, subKey, valueName, RegistryExpansion::expanded).value();
    }
    [[nodiscard]] std::optional<QString> readRawString(
        RegistryRoot root, const QString& subKey, const QString& valueName) const final
    {
        return readString(root, subKey, valueName, RegistryExpansion::raw).value();
    }
    [[nodiscard]] RegistryRead readString(RegistryRoot root, const QString& subKey, const QString& valueName,
        RegistryExpansion expansion) const override = 0;
};

// Stands in on hosts that are not Windows: nothing is found, nothing is written.
class NoWindowsSystem final : public WindowsSystem {
public:
    [[nodiscard]] std::optional<QString> readExpandedString(
        RegistryRoot, const QString&, const QString&) const override
    {
        return std::nullopt;
    }
    [[nodiscard]] std::optional<QString> readRawString(
        RegistryRoot, const QString&, const QString&) const override
    {
        return std::nullopt;
    }
    [[nodiscard]] RegistryRead readString(
        RegistryRoot, const QString&, const QString&, RegistryExpansion) const override
    {
        return RegistryRead::notFound();
    }
    [[nodiscard]] std::optional<quint32> readDword(
        RegistryRoot, const QString&, const QString&) const override
    {
        return std::nullopt;
    }
    bool writeUserExpandString(const QString&, const QString&, const QString&) override { return false; }
    void broadcastEnvironmentChange() override { }
    QCoro::Task<std::optional<int>> runElevated(QString, QString) override { co_return std::nullopt; }
    bool shellOpen(const QString&) override { return false; }
    [[nodiscard]] std::optional<QString> protocolHandler(const QString&) const override
    {
        return std::nullopt;
    }
    QCoro::Task<bool> buildCertificateChain(QByteArray) override { co_return false; }

    [[nodiscard]] static NoWindowsSystem& instance();
};

// The services for a host: those of a Windows host (the real ones on a Windows build) when the
// value says Windows, otherwise the stand-in. Every default is chosen through this, by host value.
[[nodiscard]] WindowsSystem& windowsSystemFor(const HostPlatform& host);

// While it lives, `services` are what windowsSystemFor gives for a Windows host, so that the
// choice by host value is seen on any machine.
class ScopedWindowsHostServices {
public:
    explicit ScopedWindowsHostServices(WindowsSystem& services);
    ~ScopedWindowsHostServices();
    ScopedWindowsHostServices(const ScopedWindowsHostServices&) = delete;
    ScopedWindowsHostServices& operator=(const ScopedWindowsHostServices&) = delete;

private:
    WindowsSystem* m_previous;
};

} // namespace corvane
