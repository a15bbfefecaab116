#pragma once

#include "app/util/cancellation.h"
#include "app/util/failure.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <chrono>
#include <exception>
#include <optional>

namespace corvane {

// An install step failed. The message is the sentence the user reads; the detail is the part of
// a tool's output worth showing beside it, the output all of it.
class ToolInstallException : public Failure {
public:
    explicit ToolInstallException(QString message, std::optional<QString> detail = std::nullopt,
        std::optional<QString> output = std::nullopt);

    // A failed command: its output as clean lines, the excerpt that explains it as the detail.
    [[nodiscard]] static ToolInstallException fromOutput(QString message, const QString& output);

    [[nodiscard]] const std::optional<QString>& detail() const { return m_detail; }
    [[nodiscard]] const std::optional<QString>& output() const { return m_output; }

private:
    std::optional<QString> m_detail;
    std::optional<QString> m_output;
};

// A file or folder on this computer could not be made or written. Another download would not
// help, and the network is not to blame: the sentence names the path and the system's reason.
class LocalFileError : public ToolInstallException {
public:
    using ToolInstallException::ToolInstallException;
};

// The user cancelled the run; never shown as an error.
class InstallCancelled : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override { return "The install was cancelled."; }
};

// The cancellation flag of one install run, shared by the controller and the installer.
class CancelToken : public Cancellation {
public:
    void throwIfCancelled() const;
};

// Waits for `delay`, or less when the token is cancelled meanwhile.
QCoro::Task<> waitUnlessCancelled(CancelToken token, std::chrono::milliseconds delay);

} // namespace corvane
