/*
 * Collects what the application and the runner report and offers it to views as bounded,
 * time-ordered lists. The two sources stay in separate lists and are merged only when serverItems
 * is read. A snapshot replaces the runner's side, events then change it step by step, and detach
 * and clear end a connection or a run. Each change raises one revision number, which tells
 * listeners to look again and makes the merged list stale. Nothing here locks, and even the const
 * serverItems writes its cache, so calls must not overlap between threads.
 */
#include "app/runner/runner_log.h"

#include "app/util/clock.h"

#include <algorithm>

namespace corvane {

namespace {

// The oldest entries go first: a list of 5003 loses its front three. Callers apply this after
// appending, so a list can exceed the cap briefly but not once the change is announced.
template <typename T> void capFront(std::deque<T>& list)
{
    while (list.size() > RunnerLog::kMaxEntries)
        list.pop_front();
}

RunnerTime nowAsRunnerTime()
{
    // The clock may tick finer than a microsecond, so the conversion is explicit and the remainder
    // is dropped.
    return std::chrono::time_point_cast<std::chrono::microseconds>(Clock::instance().now());
}

} // namespace

size_t qHash(const LogSource& source, size_t seed)
{
    // The visit picks the overload for the alternative held. An app source and the server source
    // may share a hash; the variant's equality still tells them apart.
    return std::visit([seed](const auto& value) { return qHash(value, seed); }, source);
}

RunnerLog::RunnerLog(QObject* parent)
    : ChangeNotifier(parent)
{
}

RunnerLog::~RunnerLog() = default;

std::shared_ptr<const RunnerLog::ItemList> RunnerLog::serverItems() const
{
    // The revision check is what keeps the cache right, so every change to the lists has to pass
    // through changed(). A reader that still holds an older list keeps it intact, because a
    // rebuild makes a new object.
    if (m_merged && m_mergedRevision == m_revision)
        return m_merged;
    auto merged = std::make_shared<ItemList>();
    merged->reserve(m_local.size() + m_runnerItems.size());
    auto local = m_local.begin();
    auto runner = m_runnerItems.begin();
    // Only the heads of the two lists are compared, so each list keeps its own order even if a
    // runner item carries an earlier time than the one before it. Local times 10 and 20 with
    // runner times 10 and 15 give runner 10, local 10, runner 15, local 20.
    while (local != m_local.end() || runner != m_runnerItems.end()) {
        if (runner == m_runnerItems.end()) {
            merged->push_back(*local++);
        } else if (local == m_local.end()) {
            merged->push_back(*runner++);
        } else if ((*local)->time < (*runner)->orderTime()) {
            // On equal times the runner's item goes first.
            merged->push_back(*local++);
        } else {
            merged->push_back(*runner++);
        }
    }
    m_merged = std::move(merged);
    m_mergedRevision = m_revision;
    return m_merged;
}

std::vector<ActiveOperation> RunnerLog::activeOperations() const
{
    // The stored order is the order of arrival, so a copy is sorted. The stable sort keeps that
    // order among operations with the same start.
    std::vector<ActiveOperation> sorted = m_active;
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const ActiveOperation& a, const ActiveOperation& b) { return a.startedAt < b.startedAt; });
    return sorted;
}

std::vector<std::shared_ptr<const FlutterAppLog>> RunnerLog::apps() const
{
    // Only the pointers are copied. The caller sees later lines and status changes through them,
    // as long as the log still uses the same objects.
    return { m_apps.begin(), m_apps.end() };
}

std::shared_ptr<const FlutterAppLog> RunnerLog::app(const QString& appId) const { return findApp(appId); }

void RunnerLog::addLocal(const QString& message, RunnerLogLevel level, std::optional<QString> error,
    std::optional<RunnerTime> time)
{
    auto record = std::make_shared<RunnerLogRecord>();
    record->time = time ? *time : nowAsRunnerTime();
    record->level = level;
    record->message = message;
    record->error = std::move(error);
    record->source = RunnerLogSource::appCorvane;
    m_local.push_back(std::move(record));
    capFront(m_local);
    // The count grows by one even when the cap has just dropped an old record; readers rely on it
    // to find the new ones.
    ++m_localAppended;
    changed();
}

void RunnerLog::applySnapshot(const RunnerSnapshot& snapshot)
{
    // The runner's list is replaced, not extended, since a snapshot describes the whole state. The
    // application's own lines are left alone.
    m_runnerItems.assign(snapshot.serverEntries.begin(), snapshot.serverEntries.end());
    capFront(m_runnerItems);
    m_runnerAppended += m_runnerItems.size();
    m_active.clear();
    for (const ActiveOperation& operation : snapshot.activeOperations)
        putActive(operation);
    // Emptying the list first stops setApps from reusing the old logs. Otherwise their lines would
    // stay and the snapshot's lines would be added behind them a second time.
    m_apps.clear();
    setApps(snapshot.flutterApps);
    for (const std::shared_ptr<FlutterAppLog>& log : m_apps) {
        // Only configured apps are filled in. Lines, states or addresses the snapshot lists under
        // another id are left out.
        const QString& id = log->m_config.id;
        for (const QString& line : snapshot.flutterLines.value(id))
            log->m_lines.push_back(line);
        log->m_appended += log->m_lines.size();
        capFront(log->m_lines);
        FlutterAppStatus status;
        status.running = snapshot.runningFlutterApps.contains(id);
        status.launching = snapshot.launchingFlutterApps.contains(id);
        status.url = snapshot.flutterAppUrls.value(id);
        log->m_status = status;
    }
    changed();
}

void RunnerLog::applyEvent(const RunnerEvent& event)
{
    // Each branch announces its own change, so an event that alters nothing, such as a new stage,
    // does not wake the listeners.
    std::visit(
        [this](const auto& value) {
            using Kind = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Kind, ServerLogEvent>) {
                appendRunnerItem(value.record);
                changed();
            } else if constexpr (std::is_same_v<Kind, OperationStartedEvent>) {
                putActive(value.operation);
                changed();
            } else if constexpr (std::is_same_v<Kind, OperationCompletedEvent>) {
                // The operation leaves the active list and enters the log before the single
                // notification, so no listener sees it in both places or in neither. An unknown id
                // is harmless: the finished operation is still logged.
                removeActive(value.operationId);
                appendRunnerItem(value.operation);
                changed();
            } else if constexpr (std::is_same_v<Kind, OperationsDiscardedEvent>) {
                for (const QString& id : value.operationIds)
                    removeActive(id);
                changed();
            } else if constexpr (std::is_same_v<Kind, FlutterLineEvent>) {
                std::shared_ptr<FlutterAppLog> log = findApp(value.appId);
                if (!log) {
                    log = std::make_shared<FlutterAppLog>(
                        FlutterAppConfig { value.appId, value.appId, false, std::nullopt });
                    m_apps.push_back(log);
                }
                for (const QString& line : value.lines)
                    log->m_lines.push_back(line);
                log->m_appended += value.lines.size();
                capFront(log->m_lines);
                changed();
            } else if constexpr (std::is_same_v<Kind, StageChangedEvent>) {
                // The stage belongs to the process controller; nothing here changes.
            } else if constexpr (std::is_same_v<Kind, FlutterAppsChangedEvent>) {
                setApps(value.apps);
                changed();
            } else if constexpr (std::is_same_v<Kind, FlutterAppStateEvent>) {
                const std::shared_ptr<FlutterAppLog> log = findApp(value.appId);
                // Unlike output, a status for an unknown app is dropped, and without a
                // notification.
                if (!log)
                    return;
                FlutterAppStatus status = value.status;
                // A running app keeps the address already known when the update brings none. Once
                // it is not running, a missing address clears the old one.
                if (!status.url)
                    status.url = status.running ? log->m_status.url : std::nullopt;
                log->m_status = std::move(status);
                changed();
            }
        },
        event);
}

void RunnerLog::detach()
{
    m_active.clear();
    for (const std::shared_ptr<FlutterAppLog>& log : m_apps)
        log->m_status = FlutterAppStatus::idle();
    changed();
}

void RunnerLog::clear()
{
    // The counts of appended entries are not reset. A reader that has seen 120 entries finds 121
    // after the next one and so takes exactly one as new.
    m_local.clear();
    m_runnerItems.clear();
    m_active.clear();
    m_apps.clear();
    changed();
}

void RunnerLog::changed()
{
    // The revision has to rise before the listeners run, or a listener that calls serverItems
    // would get the old merged list.
    ++m_revision;
    notifyListeners();
}

void RunnerLog::setApps(const std::vector<FlutterAppConfig>& configs)
{
    // The old logs are set aside so they can be matched by id. A known app keeps its lines, status
    // and count under the new config, an app no longer listed is dropped with its output, and the
    // order follows the new list.
    const std::vector<std::shared_ptr<FlutterAppLog>> previous = std::move(m_apps);
    m_apps.clear();
    for (const FlutterAppConfig& config : configs) {
        const auto reused = std::find_if(previous.begin(), previous.end(),
            [&](const std::shared_ptr<FlutterAppLog>& log) { return log->m_config.id == config.id; });
        std::shared_ptr<FlutterAppLog> log
            = reused != previous.end() ? *reused : std::make_shared<FlutterAppLog>(config);
        log->m_config = config;
        // A repeated id replaces the earlier entry in its place, as a map would.
        const auto existing = std::find_if(m_apps.begin(), m_apps.end(),
            [&](const std::shared_ptr<FlutterAppLog>& entry) { return entry->m_config.id == config.id; });
        if (existing != m_apps.end())
            *existing = std::move(log);
        else
            m_apps.push_back(std::move(log));
    }
}

void RunnerLog::appendRunnerItem(ServerLogItemPtr item)
{
    m_runnerItems.push_back(std::move(item));
    capFront(m_runnerItems);
    ++m_runnerAppended;
}

std::shared_ptr<FlutterAppLog> RunnerLog::findApp(const QString& appId) const
{
    for (const std::shared_ptr<FlutterAppLog>& log : m_apps) {
        if (log->m_config.id == appId)
            return log;
    }
    return nullptr;
}

void RunnerLog::putActive(const ActiveOperation& operation)
{
    // An operation reported twice, for instance by a snapshot and then by an event, is updated in
    // its place instead of being listed twice.
    const auto existing = std::find_if(m_active.begin(), m_active.end(),
        [&](const ActiveOperation& active) { return active.id == operation.id; });
    if (existing != m_active.end())
        *existing = operation;
    else
        m_active.push_back(operation);
}

bool RunnerLog::removeActive(const QString& id)
{
    const auto existing = std::find_if(
        m_active.begin(), m_active.end(), [&](const ActiveOperation& active) { return active.id == id; });
    if (existing == m_active.end())
        return false;
    m_active.erase(existing);
    return true;
}

} // namespace corvane
