/*
 * Replaces the system interface one level above the Win32 calls: registry values live in hash
 * tables, and elevation, shell and certificate requests are answered from preset fields. The
 * setters and the registry reads build their keys with the same function, so a value is found
 * whatever the case of its name. A test sets values and results first, runs the code under test,
 * and then inspects the recorded requests.
 */
#pragma once

#include "app/platform/windows_system.h"

#include <QByteArrayList>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <variant>

namespace corvane::test {

// A WindowsSystem for tests: a registry in memory (names compared without regard to case, as
// Windows does), scripted read failures and elevation results, and a record of every write,
// broadcast and shell call.
class FakeWindowsSystem final : public RegistryStatusWindowsSystem {
public:
    struct StringValue {
        QString raw;
        // What an expanded read gives; the raw text when none.
        std::optional<QString> expanded;
    };

    // Strings and numbers live in separate tables under the same kind of key. If a name is in
    // both, readString returns the string and readDword the number.
    QHash<QString, StringValue> strings;
    QHash<QString, quint32> dwords;
    // A status that a read of the value fails with (2 reads as not found).
    QHash<QString, qint32> readFailures;

    QStringList writes; // "subKey\name=value"
    bool writeSucceeds = true;
    int broadcasts = 0;

    QList<std::pair<QString, QString>> elevatedRuns;
    // Handed to the caller unchanged, so an empty optional lets a test play a run that yields no
    // exit code.
    std::optional<int> elevatedResult = 0;

    QStringList opened;
    bool shellOpenResult = true;
    QHash<QString, QString> protocolHandlers;

    QByteArrayList chainRequests;
    bool chainTrusted = true;

    static QString key(RegistryRoot root, const QString& subKey, const QString& name)
    {
        return (QString(root == RegistryRoot::currentUser ? "HKCU\\" : "HKLM\\") + subKey + "\\" + name)
            .toLower();
    }
    // Setting a value again replaces both texts, so leaving out the expanded text drops one that
    // was set earlier.
    void setString(RegistryRoot root, const QString& subKey, const QString& name, QString raw,
        std::optional<QString> expanded = std::nullopt)
    {
        strings.insert(key(root, subKey, name), StringValue { std::move(raw), std::move(expanded) });
    }
    void setDword(RegistryRoot root, const QString& subKey, const QString& name, quint32 value)
    {
        dwords.insert(key(root, subKey, name), value);
    }
    // The failure takes precedence over a stored value and lasts until its entry is removed;
    // writing the value does not clear it.
    void failReads(RegistryRoot root, const QString& subKey, const QString& name, qint32 status)
    {
        readFailures.insert(key(root, subKey, name), status);
    }

    [[nodiscard]] RegistryRead readString(RegistryRoot root, const QString& subKey, const QString& valueName,
        RegistryExpansion expansion) const override
    {
        const QString k = key(root, subKey, valueName);
        if (readFailures.contains(k)) {
            const qint32 status = readFailures.value(k);
            return status == 2 ? RegistryRead::notFound() : RegistryRead::failed(status);
        }
        const auto found = strings.constFind(k);
        // A name that holds only a number exists but has the wrong type, so the read fails with
        // 1630 instead of reporting the value as missing.
        if (found == strings.constEnd())
            return dwords.contains(k) ? RegistryRead::failed(1630) : RegistryRead::notFound();
        return RegistryRead::found(
            expansion == RegistryExpansion::expanded ? found->expanded.value_or(found->raw) : found->raw);
    }
    [[nodiscard]] std::optional<quint32> readDword(
        RegistryRoot root, const QString& subKey, const QString& valueName) const override
    {
        const QString k = key(root, subKey, valueName);
        // The return type has no room for a status, so a scripted failure and a missing value look
        // the same to the caller.
        if (readFailures.contains(k) || !dwords.contains(k))
            return std::nullopt;
        return dwords.value(k);
    }
    bool writeUserExpandString(const QString& subKey, const QString& valueName, const QString& value) override
    {
        // The attempt is recorded even when it is set to fail; the stored value changes only on
        // success. A written value has no expanded text, so an expanded read gives the raw text
        // back.
        writes.append(subKey + "\\" + valueName + "=" + value);
        if (writeSucceeds)
            setString(RegistryRoot::currentUser, subKey, valueName, value);
        return writeSucceeds;
    }
    void broadcastEnvironmentChange() override { ++broadcasts; }
    // The parameters are taken by value, so they live in the coroutine itself and do not depend on
    // the caller's strings. The body never suspends: the run is recorded and the preset result
    // returned in one go.
    QCoro::Task<std::optional<int>> runElevated(QString executable, QString parameters) override
    {
        elevatedRuns.append({ executable, parameters });
        co_return elevatedResult;
    }
    bool shellOpen(const QString& target) override
    {
        opened.append(target);
        return shellOpenResult;
    }
    [[nodiscard]] std::optional<QString> protocolHandler(const QString& scheme) const override
    {
        // Unlike registry names, schemes are compared with regard to case.
        const auto found = protocolHandlers.constFind(scheme);
        return found == protocolHandlers.constEnd() ? std::nullopt : std::optional<QString>(*found);
    }
    QCoro::Task<bool> buildCertificateChain(QByteArray der) override
    {
        chainRequests.append(der);
        // The same preset answer applies to every certificate; chainRequests shows which ones were
        // asked about.
        co_return chainTrusted;
    }
};

} // namespace corvane::test
