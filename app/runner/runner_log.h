#pragma once

#include "app/runner/runner_protocol.h"
#include "app/util/change_notifier.h"

#include <QHash>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace corvane {

// The output of one client app of the project, as the runner reported it.
class FlutterAppLog {
public:
    explicit FlutterAppLog(FlutterAppConfig config)
        : m_config(std::move(config))
    {
    }

    [[nodiscard]] const FlutterAppConfig& config() const { return m_config; }
    [[nodiscard]] const FlutterAppStatus& status() const { return m_status; }
    // Oldest first, at most RunnerLog::kMaxEntries.
    [[nodiscard]] const std::deque<QString>& lines() const { return m_lines; }
    // How many lines were ever added (a snapshot's count as added): a reader following the
    // output keeps the count it has seen, and the newest (count - seen) lines are the new ones.
    [[nodiscard]] quint64 appended() const { return m_appended; }

private:
    friend class RunnerLog;
    FlutterAppConfig m_config;
    FlutterAppStatus m_status;
    std::deque<QString> m_lines;
    quint64 m_appended = 0;
};

// The tabs of the log view: the server log, or one app's output.
struct ServerLogSource {
    friend bool operator==(const ServerLogSource&, const ServerLogSource&) { return true; }
};
struct AppLogSource {
    QString appId;
    friend bool operator==(const AppLogSource&, const AppLogSource&) = default;
};
using LogSource = std::variant<ServerLogSource, AppLogSource>;

[[nodiscard]] inline size_t qHash(const ServerLogSource&, size_t seed = 0) { return seed; }
[[nodiscard]] inline size_t qHash(const AppLogSource& source, size_t seed = 0)
{
    return qHash(source.appId, seed);
}
[[nodiscard]] size_t qHash(const LogSource& source, size_t seed = 0);

// The bounded model behind the server log and the per-app output: the application's own lines,
// the runner's records and finished operations, the operations in progress and one output log
// per client app. Every list keeps its newest kMaxEntries entries, so memory stays bounded
// however long a runner lives, and appending costs the same at any size.
class RunnerLog : public ChangeNotifier {
public:
    static constexpr size_t kMaxEntries = 5000;
    using ItemList = std::vector<ServerLogItemPtr>;

    explicit RunnerLog(QObject* parent = nullptr);
    ~RunnerLog() override;

    // The local records and the runner items merged by time. A read without a change in
    // between returns the same list object.
    [[nodiscard]] std::shared_ptr<const ItemList> serverItems() const;
    // The operations in progress, oldest start first.
    [[nodiscard]] std::vector<ActiveOperation> activeOperations() const;
    [[nodiscard]] std::vector<std::shared_ptr<const FlutterAppLog>> apps() const;
    [[nodiscard]] std::shared_ptr<const FlutterAppLog> app(const QString& appId) const;
    [[nodiscard]] quint64 revision() const { return m_revision; }

    // The application's own lines and the runner's items, each oldest first, and how many were
    // ever appended to each (a snapshot's entries count as appended). A reader that follows the
    // log as a stream keeps the counts it has seen: the newest (count - seen) entries of a list
    // are the ones it has not, whatever the caps dropped meanwhile.
    [[nodiscard]] const std::deque<std::shared_ptr<const RunnerLogRecord>>& localRecords() const
    {
        return m_local;
    }
    [[nodiscard]] const std::deque<ServerLogItemPtr>& runnerItems() const { return m_runnerItems; }
    [[nodiscard]] quint64 localAppended() const { return m_localAppended; }
    [[nodiscard]] quint64 runnerAppended() const { return m_runnerAppended; }

    // A line of the application's own; the current time of the application's clock when no
    // time is given.
    void addLocal(const QString& message, RunnerLogLevel level = RunnerLogLevel::info,
        std::optional<QString> error = std::nullopt, std::optional<RunnerTime> time = std::nullopt);
    void applySnapshot(const RunnerSnapshot& snapshot);
    void applyEvent(const RunnerEvent& event);
    // The runner connection is gone: nothing is in progress and no app runs any more; the
    // lines stay.
    void detach();
    // A new start of the project's runner.
    void clear();

private:
    void changed();
    void setApps(const std::vector<FlutterAppConfig>& configs);
    void appendRunnerItem(ServerLogItemPtr item);
    std::shared_ptr<FlutterAppLog> findApp(const QString& appId) const;
    void putActive(const ActiveOperation& operation);
    bool removeActive(const QString& id);

    std::deque<std::shared_ptr<const RunnerLogRecord>> m_local;
    std::deque<ServerLogItemPtr> m_runnerItems;
    std::vector<ActiveOperation> m_active;
    std::vector<std::shared_ptr<FlutterAppLog>> m_apps;
    quint64 m_revision = 0;
    quint64 m_localAppended = 0;
    quint64 m_runnerAppended = 0;
    mutable std::shared_ptr<const ItemList> m_merged;
    mutable std::optional<quint64> m_mergedRevision;
};

} // namespace corvane
