#pragma once

#include "app/util/failure.h"

#include <QCoro/QCoroTask>

#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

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

// The user cancelled the run; never shown as an error.
class InstallCancelled : public std::exception {
public:
    [[nodiscard]] const char* what() const noexcept override { return "The install was cancelled."; }
};

// Keeps a callback registered with a CancelToken; destroying it unregisters the callback.
class CancelSubscription {
public:
    CancelSubscription() = default;
    explicit CancelSubscription(std::function<void()> release)
        : m_release(std::move(release))
    {
    }
    CancelSubscription(CancelSubscription&& other) noexcept
        : m_release(std::exchange(other.m_release, {}))
    {
    }
    CancelSubscription& operator=(CancelSubscription&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_release = std::exchange(other.m_release, {});
        }
        return *this;
    }
    CancelSubscription(const CancelSubscription&) = delete;
    CancelSubscription& operator=(const CancelSubscription&) = delete;
    ~CancelSubscription() { reset(); }

    void reset()
    {
        if (m_release)
            std::exchange(m_release, {})();
    }

private:
    std::function<void()> m_release;
};

// The cancellation flag of one install run, shared by the controller and the installer. Steps
// look at it at their checkpoints; a step that waits (for data, for a retry) also registers a
// callback so that a cancel ends the wait at once. Copies share one flag.
class CancelToken {
public:
    CancelToken();

    void cancel();
    [[nodiscard]] bool isCancelled() const;
    void throwIfCancelled() const;
    // Runs `callback` when the token is cancelled (at once when it already is), unless the
    // subscription was dropped first.
    [[nodiscard]] CancelSubscription onCancel(std::function<void()> callback) const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

// Waits for `delay`, or less when the token is cancelled meanwhile.
QCoro::Task<> waitUnlessCancelled(CancelToken token, std::chrono::milliseconds delay);

} // namespace corvane
