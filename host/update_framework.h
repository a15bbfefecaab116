#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace corvane::host {

// The kinds of check an update framework runs.
enum class UpdateCheckKind { userInitiated, scheduledBackground, probe };

// Why a check was refused, as the framework reports it.
struct UpdateCheckRefusal {
    QString domain;
    int code = 0;
    QString description;
};

// What the framework asks of the program while it works.
class UpdateFrameworkDelegate {
public:
    virtual ~UpdateFrameworkDelegate() = default;
    // Allows a check (nothing) or refuses it with a reason.
    [[nodiscard]] virtual std::optional<UpdateCheckRefusal> mayPerformCheck(UpdateCheckKind kind) = 0;
    // Before relaunching into an installed update: returning true postpones the relaunch until
    // `install` runs; false lets the framework install and relaunch at once.
    virtual bool shouldPostponeRelaunch(std::function<void()> install) = 0;
    // The feed address to use instead of the one the bundle declares.
    [[nodiscard]] virtual std::optional<QString> feedAddress() const = 0;
};

// The software-update framework the host drives. None ships for Linux; the product build has no
// feed and never creates one, and tests use a fake.
class UpdateFramework {
public:
    virtual ~UpdateFramework() = default;
    // Starts the updater created without starting; the text of the failure when it cannot.
    [[nodiscard]] virtual std::optional<QString> startUpdater() = 0;
    // A check the user asked for; the framework shows its own progress and result.
    virtual void checkForUpdates() = 0;
    [[nodiscard]] virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool enabled) = 0;
    [[nodiscard]] virtual std::optional<QDateTime> lastUpdateCheckDate() const = 0;
};

// Creates the framework's controller, not yet started, with `delegate` as its updater delegate.
using UpdateFrameworkFactory
    = std::function<std::unique_ptr<UpdateFramework>(UpdateFrameworkDelegate& delegate)>;

// The program's information dictionary and location: what the bundle declares on other hosts.
struct BundleInfo {
    QVariantMap info;
    QString bundlePath;
};

inline constexpr char kBundleShortVersionKey[] = "CFBundleShortVersionString";
inline constexpr char kBundleVersionKey[] = "CFBundleVersion";
inline constexpr char kUpdateFeedKey[] = "UpdateFeedURL";

} // namespace corvane::host
