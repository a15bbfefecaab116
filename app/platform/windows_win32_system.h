#pragma once

#include "app/platform/windows_api.h"
#include "app/platform/windows_system.h"

#include <memory>

namespace corvane {

// The Windows services over the Windows API. The logic is written against a table of system
// functions so that it compiles and is tested everywhere; only a Windows build has the table
// over the real libraries.
class Win32System final : public RegistryStatusWindowsSystem {
public:
#ifdef _WIN32
    // Over the system libraries, each opened and looked up on first use.
    Win32System();
#endif
    explicit Win32System(std::shared_ptr<const win32::Win32Api> api);

    // Expanded reads ask for REG_SZ alone: with REG_EXPAND_SZ in the type filter and no
    // RRF_NOEXPAND the call fails with ERROR_INVALID_PARAMETER (measured), while a REG_SZ filter
    // still matches an expandable value once it has been expanded. Raw reads ask for both types
    // with RRF_NOEXPAND. A value that keeps growing between the size query and the read is given
    // up after three attempts.
    [[nodiscard]] RegistryRead readString(RegistryRoot root, const QString& subKey, const QString& valueName,
        RegistryExpansion expansion) const override;
    [[nodiscard]] std::optional<quint32> readDword(
        RegistryRoot root, const QString& subKey, const QString& valueName) const override;
    bool writeUserExpandString(
        const QString& subKey, const QString& valueName, const QString& value) override;
    void broadcastEnvironmentChange() override;
    // Polls the elevated process every 200 ms on the event loop (through the Clock) so the UI
    // never blocks; the process handle is closed on every path, also when the wait is abandoned.
    QCoro::Task<std::optional<int>> runElevated(QString executable, QString parameters) override;
    bool shellOpen(const QString& target) override;
    [[nodiscard]] std::optional<QString> protocolHandler(const QString& scheme) const override;
    // Builds the chain on a short-lived worker thread.
    QCoro::Task<bool> buildCertificateChain(QByteArray der) override;

private:
    std::shared_ptr<const win32::Win32Api> m_api;
};

} // namespace corvane
