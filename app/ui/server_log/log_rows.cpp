/*
 * Keeps a filtered list of rows in step with the runner log by comparing the snapshot seen last
 * with the current one. setFilter only stores the filter; refilter then forgets the snapshots and
 * runs sync, which follows either the server items or one app's output. Both paths drop the rows
 * whose source is gone, append new matches and report the counts. Queries must come through
 * logQuery, since matching lower-cases only the text it searches.
 */
#include "app/ui/server_log/log_rows.h"

#include <algorithm>

namespace corvane {

// Trimming makes a field of spaces an empty query, which matches everything.
QString logQuery(const QString& searchText) { return searchText.trimmed().toLower(); }

RunnerLogLevel logItemLevel(const ServerLogItem& item)
{
    if (const RunnerLogRecord* record = item.asRecord())
        return record->level;
    // An item that is neither a record nor an operation counts as info.
    const RunnerOperation* operation = item.asOperation();
    return operation && !operation->success ? RunnerLogLevel::error : RunnerLogLevel::info;
}

namespace {

// One unit gives exactly one unit, so text and query can be compared index by index. ASCII skips
// the Unicode lookup, and a lower-case form too large for one unit leaves the character as it was.
char16_t lowerCase(char16_t c)
{
    if (c < 0x80)
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    const char32_t lower = QChar::toLower(char32_t(c));
    return lower <= 0xFFFF ? char16_t(lower) : c;
}

// Whether the lower-cased `text` contains `query` (lower-cased already), without making a
// lower-cased copy of every message on every keystroke.
bool containsQuery(QStringView text, QStringView query)
{
    const qsizetype size = text.size();
    const qsizetype length = query.size();
    // This must come before query[0] is read.
    if (length == 0)
        return true;
    const char16_t first = query[0].unicode();
    // The bound keeps i + j inside the text and skips the loop when the query is longer. For
    // "reload" in "Hot Reload", 10 - 6 = 4 is the last start tried, and the one that matches.
    for (qsizetype i = 0; i + length <= size; ++i) {
        if (lowerCase(text[i].unicode()) != first)
            continue;
        qsizetype j = 1;
        while (j < length && lowerCase(text[i + j].unicode()) == query[j].unicode())
            ++j;
        if (j == length)
            return true;
    }
    return false;
}

} // namespace

bool serverItemVisible(const ServerLogItem& item, RunnerLogLevel minimum, const QString& query)
{
    // The level test is cheap and comes first, so hidden items are not searched.
    if (logItemLevel(item) < minimum)
        return false;
    if (query.isEmpty())
        return true;
    if (const RunnerLogRecord* record = item.asRecord()) {
        return containsQuery(record->message, query)
            || (record->label && containsQuery(*record->label, query))
            || (record->error && containsQuery(*record->error, query));
    }
    const RunnerOperation* operation = item.asOperation();
    return operation && containsQuery(operation->label, query);
}

// App lines carry no level, so the minimum level has no effect on them.
bool appLineVisible(const QString& line, const QString& query)
{
    return query.isEmpty() || containsQuery(line, query);
}

// The log is not owned and must outlive this object. There are no rows until the first sync() or
// refilter().
LogRows::LogRows(const RunnerLog* log)
    : m_log(log)
{
}

// A sync() before refilter() would test only new items against the new filter and leave the old
// rows standing.
void LogRows::setFilter(const LogSource& source, RunnerLogLevel minimum, const QString& query)
{
    m_source = source;
    m_minimum = minimum;
    m_query = query;
}

LogRowsChange LogRows::refilter()
{
    // With both snapshots gone, sync() has nothing to compare with and reads the source from its
    // start. Its counts are dropped, as a reset covers them.
    m_rows.clear();
    m_items.reset();
    m_app.reset();
    m_appSeen = 0;
    sync();
    return LogRowsChange { .reset = true };
}

LogRowsChange LogRows::sync()
{
    return std::holds_alternative<ServerLogSource>(m_source) ? syncServer() : syncApp();
}

void LogRows::appendServerItem(const ServerLogItemPtr& item)
{
    if (serverItemVisible(*item, m_minimum, m_query))
        m_rows.push_back(LogRow { item, {}, 0, -1 });
}

LogRowsChange LogRows::syncServer()
{
    std::shared_ptr<const RunnerLog::ItemList> items = m_log->serverItems();
    // Pointers are compared, not contents: the same list object is taken to mean that nothing
    // changed.
    if (items == m_items)
        return {};
    const RunnerLog::ItemList& next = *items;
    LogRowsChange change;
    size_t matched = 0;
    if (m_items) {
        // The new list is the old one less some of its items, plus new items at the end. Walk
        // both: an old item the new list does not continue with has left, and so has its row.
        const RunnerLog::ItemList& previous = *m_items;
        // Index of the next row not yet passed; items the filter hid have none. Say the old list
        // is A B C D with B hidden and the new one C D E: A leaves with its row, B leaves without
        // one, C and D match, and appending starts at index 2 with E.
        size_t row = 0;
        std::vector<LogRow> kept;
        bool removing = false;
        for (const ServerLogItemPtr& item : previous) {
            const bool isRow = row < m_rows.size() && m_rows[row].item == item;
            const bool stays = matched < next.size() && next[matched] == item;
            if (stays)
                ++matched;
            if (!isRow)
                continue;
            // Rows are moved only once the first one leaves, so an update that just appends does
            // not touch them. Moved rows keep their measured heights.
            if (!stays && !removing) {
                removing = true;
                kept.reserve(m_rows.size());
                std::move(m_rows.begin(), m_rows.begin() + qsizetype(row), std::back_inserter(kept));
            }
            if (!stays)
                ++change.removed;
            else if (removing)
                kept.push_back(std::move(m_rows[row]));
            ++row;
        }
        if (removing)
            m_rows = std::move(kept);
    }
    const int before = size();
    // `matched` counts the old items still present, so it is also the index of the first new one;
    // without an earlier snapshot it is 0.
    for (size_t i = matched; i < next.size(); ++i)
        appendServerItem(next[i]);
    change.appended = size() - before;
    m_items = std::move(items);
    return change;
}

LogRowsChange LogRows::syncApp()
{
    const QString appId = std::get<AppLogSource>(m_source).appId;
    std::shared_ptr<const FlutterAppLog> app = m_log->app(appId);
    LogRowsChange change;
    // Holding the old object in m_app keeps its address from being reused, so a different pointer
    // reliably means a different log.
    if (app != m_app) {
        // Another app object: the log started over (or the app appeared or went).
        change.reset = true;
        change.removed = size();
        m_rows.clear();
        m_app = app;
        m_appSeen = 0;
    }
    if (!app)
        return change;
    const std::deque<QString>& lines = app->lines();
    const quint64 appended = app->appended();
    // Sequence number of the oldest line still held: with 120 lines appended and 100 kept, it is
    // 20, and rows below 20 are erased. Rows stand in rising sequence, so these are all at the
    // front.
    const quint64 first = appended - lines.size();
    const auto dropped = std::find_if(
        m_rows.begin(), m_rows.end(), [&](const LogRow& row) { return row.sequence >= first; });
    change.removed += int(dropped - m_rows.begin());
    m_rows.erase(m_rows.begin(), dropped);
    const int before = size();
    // Lines can come and go between two syncs. If 10 were seen and the oldest held is 20, starting
    // at 10 would make sequence - first wrap around, as both are unsigned.
    for (quint64 sequence = std::max(m_appSeen, first); sequence < appended; ++sequence) {
        const QString& line = lines[size_t(sequence - first)];
        if (appLineVisible(line, m_query))
            m_rows.push_back(LogRow { nullptr, line, sequence, -1 });
    }
    change.appended = size() - before;
    // Lines the filter hid count as seen too, so they are not tested again.
    m_appSeen = appended;
    return change;
}

} // namespace corvane
