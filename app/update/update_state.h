#pragma once

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <optional>

namespace embedder {
class Value;
}

namespace corvane {

// What the host reports about updating this application.
struct UpdateState {
    bool configured = false;
    QString currentVersion;
    QString currentBuild;
    bool automaticallyChecks = false;
    bool translocated = false;
    std::optional<QDateTime> lastCheck;
    std::optional<QString> error;

    // Reads the host's "getState" answer; a key of the wrong type counts as absent. A last-check
    // time outside what a date can hold is a broken answer and raises.
    [[nodiscard]] static UpdateState fromMap(const embedder::Value& map);

    // Why the user cannot update from inside the application, or none when they can.
    [[nodiscard]] std::optional<QString> unavailableReason() const;
    // "Version 1.2.0 (build 45)", "Version 1.2.0" without a build, "Unknown version" without a
    // version.
    [[nodiscard]] QString versionLabel() const;
    [[nodiscard]] UpdateState copyWith(bool automaticChecks) const;

    friend bool operator==(const UpdateState&, const UpdateState&) = default;
};

size_t qHash(const UpdateState& state, size_t seed = 0);

} // namespace corvane
