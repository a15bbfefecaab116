#pragma once

// The development runner's wire protocol as the application reads it: the records its payloads
// become, and the parsers with their defaults. Parsing is deliberately asymmetric: members read as
// text with a default accept any JSON value, while a boolean or optional-text member of another
// type makes the whole payload invalid (an event is dropped, a snapshot fails the attach).

#include "app/util/failure.h"
#include "app/util/json.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace corvane {

// Instants of the runner's records, to the microsecond: two records a few hundred microseconds
// apart must keep their order when the log merges them with the application's own lines.
using RunnerTime = std::chrono::sys_time<std::chrono::microseconds>;

enum class RunnerStage { starting, running, degraded, stopping };
enum class RunnerLogLevel { debug, info, warning, error, fatal };
// Not on the wire: every parsed record comes from the runner; the application's own lines are
// appCorvane.
enum class RunnerLogSource { appCorvane, runner };

// Any JSON number truncated toward zero (clamped to the integer range); none for other values.
[[nodiscard]] std::optional<qint64> truncatedJsonNumber(const Json* value);

// The stage named by a JSON value; any other text, a non-text or a missing value is starting.
[[nodiscard]] RunnerStage runnerStageByName(const Json* value);
[[nodiscard]] RunnerStage runnerStageByName(const QString& name);
[[nodiscard]] QString runnerStageName(RunnerStage stage);
// "debug", "warning" or "warn", "error", "fatal" (exact case); everything else is info.
[[nodiscard]] RunnerLogLevel runnerLogLevelByName(const Json* value);
[[nodiscard]] QString runnerLogLevelName(RunnerLogLevel level);

// A payload that breaks the protocol's typing rules. Its sentence names the member.
class RunnerPayloadException : public Failure {
public:
    using Failure::Failure;
};

class RunnerLogRecord;
class RunnerOperation;

// An entry of the server log: a runner record or a finished operation.
class ServerLogItem {
public:
    virtual ~ServerLogItem() = default;
    // The time the log orders by: a record's time, an operation's completion.
    [[nodiscard]] virtual RunnerTime orderTime() const = 0;
    [[nodiscard]] virtual const RunnerLogRecord* asRecord() const { return nullptr; }
    [[nodiscard]] virtual const RunnerOperation* asOperation() const { return nullptr; }
};
using ServerLogItemPtr = std::shared_ptr<const ServerLogItem>;

class RunnerLogRecord final : public ServerLogItem {
public:
    RunnerTime time {};
    RunnerLogLevel level = RunnerLogLevel::info;
    QString message;
    std::optional<QString> label;
    std::optional<QString> error;
    std::optional<QString> stackTrace;
    RunnerLogSource source = RunnerLogSource::runner;

    [[nodiscard]] RunnerTime orderTime() const override { return time; }
    [[nodiscard]] const RunnerLogRecord* asRecord() const override { return this; }

    // Never invalid: every member of a log record has a default for any value.
    [[nodiscard]] static RunnerLogRecord fromJson(const Json& object);
};

class RunnerOperation final : public ServerLogItem {
public:
    QString label;
    bool success = true;
    std::chrono::milliseconds duration { 0 };
    RunnerTime completedAt {};

    [[nodiscard]] RunnerTime orderTime() const override { return completedAt; }
    [[nodiscard]] const RunnerOperation* asOperation() const override { return this; }

    // Throws RunnerPayloadException when "success" is neither a boolean nor absent/null.
    [[nodiscard]] static RunnerOperation fromJson(const Json& object);
};

struct ActiveOperation {
    QString id;
    QString label;
    RunnerTime startedAt {};

    [[nodiscard]] static ActiveOperation fromJson(const Json& object);
    friend bool operator==(const ActiveOperation&, const ActiveOperation&) = default;
};

struct FlutterAppConfig {
    QString id;
    QString name;
    bool autoLaunch = false;
    std::optional<QString> device;

    // Throws RunnerPayloadException for a wrongly typed "autoLaunch" or "device".
    [[nodiscard]] static FlutterAppConfig fromJson(const Json& object);
    friend bool operator==(const FlutterAppConfig&, const FlutterAppConfig&) = default;
};

struct FlutterAppStatus {
    bool running = false;
    bool launching = false;
    std::optional<QString> url;
    std::optional<QString> launchStage;

    [[nodiscard]] static FlutterAppStatus idle() { return {}; }
    // Throws RunnerPayloadException for a wrongly typed member.
    [[nodiscard]] static FlutterAppStatus fromJson(const Json& object);
    friend bool operator==(const FlutterAppStatus&, const FlutterAppStatus&) = default;
};

struct MigrationResult {
    QString message;
    bool isError = false;
    bool abortedForWarnings = false;
    bool created = false;

    // A value that is not an object reads as all defaults; a wrongly typed flag throws
    // RunnerPayloadException.
    [[nodiscard]] static MigrationResult fromJson(const Json& value);
    friend bool operator==(const MigrationResult&, const MigrationResult&) = default;
};

struct RunnerSnapshot {
    RunnerStage stage = RunnerStage::starting;
    std::optional<qint64> exitCode;
    bool canLaunchFlutterApps = false;
    std::vector<ServerLogItemPtr> serverEntries; // oldest first
    std::vector<ActiveOperation> activeOperations;
    std::vector<FlutterAppConfig> flutterApps;
    QMap<QString, QStringList> flutterLines;
    QSet<QString> runningFlutterApps;
    QSet<QString> launchingFlutterApps;
    QMap<QString, std::optional<QString>> flutterAppUrls;

    // Throws RunnerPayloadException when `value` is not an object or a member breaks its type.
    [[nodiscard]] static RunnerSnapshot fromJson(const Json& value);
};

// The eight kinds of runner event.
struct ServerLogEvent {
    std::shared_ptr<const RunnerLogRecord> record;
};
struct OperationStartedEvent {
    ActiveOperation operation;
};
struct OperationCompletedEvent {
    QString operationId;
    std::shared_ptr<const RunnerOperation> operation;
};
struct OperationsDiscardedEvent {
    QStringList operationIds;
};
struct FlutterLineEvent {
    QString appId;
    QStringList lines;
};
struct StageChangedEvent {
    RunnerStage stage = RunnerStage::starting;
    std::optional<qint64> exitCode;
};
struct FlutterAppsChangedEvent {
    std::vector<FlutterAppConfig> apps;
};
struct FlutterAppStateEvent {
    QString appId;
    FlutterAppStatus status;
};

using RunnerEvent
    = std::variant<ServerLogEvent, OperationStartedEvent, OperationCompletedEvent, OperationsDiscardedEvent,
        FlutterLineEvent, StageChangedEvent, FlutterAppsChangedEvent, FlutterAppStateEvent>;

// The event the params of an "event" notification describe. None for params that are not an
// object, for a kind the application does not know or ignores, and for an invalid payload; in
// the last case `invalidReason` (when given) receives the sentence.
[[nodiscard]] std::optional<RunnerEvent> runnerEventFromJson(
    const Json& params, QString* invalidReason = nullptr);

// An ISO 8601 date-time text as an instant; a missing, non-text or unparsable value is the
// current time of the application's clock.
[[nodiscard]] RunnerTime parseRunnerTime(const Json* value);
// The same for a text; none when it does not parse.
[[nodiscard]] std::optional<RunnerTime> parseIsoDateTime(std::string_view text);

// Removes every ANSI control sequence (escape, "[", parameter bytes, intermediate bytes, final
// byte).
[[nodiscard]] QString stripAnsi(const QString& text);

// The lines a "flutterLog" record adds to its app's output: the message, then the error, then
// the stack trace, without ANSI sequences.
[[nodiscard]] QStringList flutterLogLines(const RunnerLogRecord& record);

} // namespace corvane
