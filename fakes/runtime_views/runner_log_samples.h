/*
 * Builds log entries with predictable times and passes them to a RunnerLog as events. Two helper
 * functions fill new shared objects from plain values, and LogFeeder stamps them from its own
 * clock, which moves one fixed step per stamp. The same calls in the same order therefore give the
 * same times on every run. App lines and app lists carry no time and leave the clock where it is.
 */
#pragma once
// Records, operations and app output for the log view's tests, gallery scenes and benchmark,
// fed to a RunnerLog the way the runner connection feeds it.

#include "app/runner/runner_log.h"

#include <chrono>
#include <memory>
#include <optional>

namespace corvane::test {

// 2023-11-14 22:13:20 UTC, so the gallery's times read the same on every machine.
inline const RunnerTime kSampleStart = RunnerTime(std::chrono::seconds(1'700'000'000));

// An aggregate, so a caller can name just the fields that matter; designated initialisers must
// keep this order. The time is passed separately, so one sample can be used at several times.
struct SampleRecord {
    RunnerLogLevel level = RunnerLogLevel::info;
    QString message;
    std::optional<QString> label {};
    std::optional<QString> error {};
    std::optional<QString> stackTrace {};
    RunnerLogSource source = RunnerLogSource::runner;
};

inline std::shared_ptr<RunnerLogRecord> makeRecord(const SampleRecord& sample, RunnerTime time)
{
    auto record = std::make_shared<RunnerLogRecord>();
    record->time = time;
    record->level = sample.level;
    record->message = sample.message;
    record->label = sample.label;
    record->error = sample.error;
    record->stackTrace = sample.stackTrace;
    record->source = sample.source;
    return record;
}

inline std::shared_ptr<RunnerOperation> makeOperation(
    const QString& label, bool success, std::chrono::milliseconds duration, RunnerTime completedAt)
{
    auto operation = std::make_shared<RunnerOperation>();
    operation->label = label;
    operation->success = success;
    operation->duration = duration;
    operation->completedAt = completedAt;
    return operation;
}

// Feeds a log at increasing times, `step` apart.
class LogFeeder {
public:
    // The log is held by reference and must outlive the feeder.
    explicit LogFeeder(RunnerLog& log, std::chrono::microseconds step = std::chrono::milliseconds(137))
        : m_log(log)
        , m_step(step)
    {
    }

    std::shared_ptr<const RunnerLogRecord> record(const SampleRecord& sample)
    {
        // The caller gets a pointer to the same record that went into the event, but read-only.
        auto record = makeRecord(sample, next());
        m_log.applyEvent(ServerLogEvent { record });
        return record;
    }
    std::shared_ptr<const RunnerLogRecord> record(RunnerLogLevel level, const QString& message)
    {
        return record(SampleRecord { .level = level, .message = message });
    }
    std::shared_ptr<const RunnerOperation> operation(const QString& label, bool success,
        std::chrono::milliseconds duration = std::chrono::milliseconds(420))
    {
        // The clock moves one step whatever the duration: an operation of 420 ms still completes
        // 137 ms after the entry before it.
        auto operation = makeOperation(label, success, duration, next());
        // Ids count up from op-1 within one feeder, so two feeders on one log would repeat them.
        m_log.applyEvent(OperationCompletedEvent { QStringLiteral("op-%1").arg(++m_operations), operation });
        return operation;
    }
    void appLines(const QString& appId, const QStringList& lines)
    {
        m_log.applyEvent(FlutterLineEvent { appId, lines });
    }
    void apps(const std::vector<FlutterAppConfig>& apps)
    {
        m_log.applyEvent(FlutterAppsChangedEvent { apps });
    }
    // The application's own line.
    void local(const QString& message, RunnerLogLevel level = RunnerLogLevel::info)
    {
        // Takes its time from the same clock, so a local line fed between two records is also
        // stamped between them.
        m_log.addLocal(message, level, std::nullopt, next());
    }
    // Advances first, then returns: with the default step the first stamp is 22:13:20.137 and the
    // second 22:13:20.274, not the start time itself. An extra call leaves a gap of one step.
    RunnerTime next() { return m_time += m_step; }

private:
    RunnerLog& m_log;
    std::chrono::microseconds m_step;
    RunnerTime m_time = kSampleStart;
    int m_operations = 0;
};

} // namespace corvane::test
