#pragma once

// The shared state of the workspace's log pane: whether it is shown, which log it shows (the
// server's or one client app's output) and the lowest level the server log shows. The shell and
// the application menus read and change it.

#include "app/runner/runner_log.h"
#include "app/util/change_notifier.h"

#include <QString>

#include <array>

namespace corvane {

// A tab of the log pane: the log source it shows. Two tabs are equal when their sources are.
struct LogTab {
    LogSource source = ServerLogSource {};

    [[nodiscard]] bool isServer() const { return std::holds_alternative<ServerLogSource>(source); }
    // The app id of an app tab; empty for the server tab.
    [[nodiscard]] QString appId() const;

    [[nodiscard]] static LogTab server() { return LogTab {}; }
    [[nodiscard]] static LogTab app(const QString& appId) { return LogTab { AppLogSource { appId } }; }

    friend bool operator==(const LogTab& a, const LogTab& b) { return a.source == b.source; }
};
[[nodiscard]] size_t qHash(const LogTab& tab, size_t seed = 0);

// The lowest level the server log shows; every level above it shows too.
enum class LogLevelFilter { debug, info, warning, error };
inline constexpr std::array<LogLevelFilter, 4> kLogLevelFilters { LogLevelFilter::debug, LogLevelFilter::info,
    LogLevelFilter::warning, LogLevelFilter::error };
[[nodiscard]] QString logLevelFilterLabel(LogLevelFilter filter);
[[nodiscard]] RunnerLogLevel minimumRunnerLevel(LogLevelFilter filter);

class LogViewController : public ChangeNotifier {
    Q_OBJECT
public:
    explicit LogViewController(QObject* parent = nullptr);

    [[nodiscard]] bool visible() const { return m_visible; }
    [[nodiscard]] const LogTab& tab() const { return m_tab; }
    [[nodiscard]] LogLevelFilter level() const { return m_level; }

    // Each notifies only when the value changes.
    void setVisible(bool visible);
    void setTab(const LogTab& tab);
    void setLevel(LogLevelFilter level);

    // Selects the source's tab and shows the pane, with one notification for both.
    void show(const LogSource& source);
    // Flips the pane's visibility; returns the new value.
    bool toggleVisible();
    // A newly opened project starts with the pane hidden.
    void projectOpened();

private:
    bool m_visible = false;
    LogTab m_tab;
    LogLevelFilter m_level = LogLevelFilter::debug;
};

} // namespace corvane
