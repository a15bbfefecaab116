#pragma once

// The rows the log view shows: the items of one log source that pass the level and text filters,
// kept in step with the runner log without rebuilding them. The runner log only adds items at the
// end and drops its oldest ones at its caps, so following it costs a walk over the two lists of
// item pointers per update; a full rebuild happens only when the filter or the source changes
// (or the log starts over).

#include "app/runner/runner_log.h"

#include <QString>

#include <memory>
#include <vector>

namespace corvane {

// One row: a server log item (a record or a finished operation), or a line of an app's output.
struct LogRow {
    ServerLogItemPtr item;
    QString line;
    // Where the line stands in its app's output since it began (app lines only).
    quint64 sequence = 0;
    // The row's height at the view's width; negative until measured.
    double height = -1;

    [[nodiscard]] const RunnerLogRecord* record() const { return item ? item->asRecord() : nullptr; }
    [[nodiscard]] const RunnerOperation* operation() const { return item ? item->asOperation() : nullptr; }
    // The same row of the same source, however the rows around it changed.
    [[nodiscard]] bool sameRow(const LogRow& other) const
    {
        return item ? item == other.item : !other.item && sequence == other.sequence;
    }
};

// The search field's text as the filter uses it: trimmed and lower-cased.
[[nodiscard]] QString logQuery(const QString& searchText);
// A finished operation counts as info when it succeeded and as an error when it failed.
[[nodiscard]] RunnerLogLevel logItemLevel(const ServerLogItem& item);
// Whether a server item shows at `minimum` for `query` (as logQuery gives it): a record's
// message, label or error must contain the query (never its stack trace), an operation's label.
[[nodiscard]] bool serverItemVisible(const ServerLogItem& item, RunnerLogLevel minimum, const QString& query);
[[nodiscard]] bool appLineVisible(const QString& line, const QString& query);

// What an update did to the rows.
struct LogRowsChange {
    // Everything was rebuilt.
    bool reset = false;
    // Rows that left (their items dropped out of the log), anywhere in the list.
    int removed = 0;
    // Rows added at the end.
    int appended = 0;

    [[nodiscard]] bool any() const { return reset || removed > 0 || appended > 0; }
};

class LogRows {
public:
    explicit LogRows(const RunnerLog* log);

    // A new source or filter; the rows are rebuilt by the next refilter().
    void setFilter(const LogSource& source, RunnerLogLevel minimum, const QString& query);
    [[nodiscard]] const LogSource& source() const { return m_source; }
    [[nodiscard]] RunnerLogLevel minimum() const { return m_minimum; }
    [[nodiscard]] const QString& query() const { return m_query; }

    // Rebuilds the rows from the whole source.
    LogRowsChange refilter();
    // Brings the rows up to the log's current state.
    LogRowsChange sync();

    [[nodiscard]] std::vector<LogRow>& rows() { return m_rows; }
    [[nodiscard]] const std::vector<LogRow>& rows() const { return m_rows; }
    [[nodiscard]] int size() const { return int(m_rows.size()); }

private:
    LogRowsChange syncServer();
    LogRowsChange syncApp();
    void appendServerItem(const ServerLogItemPtr& item);

    const RunnerLog* m_log;
    LogSource m_source = ServerLogSource {};
    RunnerLogLevel m_minimum = RunnerLogLevel::debug;
    QString m_query;
    std::vector<LogRow> m_rows;
    // What the rows were made from: the server items, or the app's output and how many of its
    // lines were seen.
    std::shared_ptr<const RunnerLog::ItemList> m_items;
    std::shared_ptr<const FlutterAppLog> m_app;
    quint64 m_appSeen = 0;
};

} // namespace corvane
