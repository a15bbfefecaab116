/*
 * Pins down how JSON from a runner turns into typed values: log levels, stages, timestamps, log
 * records, events, snapshots and migration results. JSON literals go through parse, and many event
 * cases go on through eventAs, which also checks the kind held by the variant. Two failure styles
 * run through the cases: an unusable event gives an empty optional, while an unusable snapshot or
 * migration result throws RunnerPayloadException. Milder mismatches fall back to a default, to
 * JSON text or to a skipped element. Apart from the clock that one test scopes to its own body,
 * the cases share no state.
 */
#include "app/runner/runner_protocol.h"
#include "app/util/clock.h"

#include "tests/support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace corvane;
using namespace std::chrono;

namespace {

// Malformed text makes Json::parse throw and so fails the calling test: a literal must be valid
// JSON even when it stands for a bad payload.
Json parse(std::string_view text) { return Json::parse(text); }

// Adds the parts to midnight UTC, so the expected times do not depend on the parser under test.
// The last argument counts microseconds: 500000 is half a second.
RunnerTime utc(int y, unsigned m, unsigned d, int h = 0, int mi = 0, int s = 0, int micros = 0)
{
    return time_point_cast<microseconds>(sys_days(year(y) / month(m) / day(d))) + hours(h) + minutes(mi)
        + seconds(s) + microseconds(micros);
}

// Decodes one event and returns its T. The ASSERT macros need a function returning void, so a
// failure is only recorded and a default T comes back; T must therefore be default-constructible,
// and the caller goes on checking an empty value.
template <typename T> T eventAs(std::string_view params)
{
    QString reason;
    const auto event = runnerEventFromJson(parse(params), &reason);
    EXPECT_TRUE(event.has_value()) << params << " " << reason.toStdString();
    // The kind is tested before std::get, which throws when the variant holds another alternative.
    if (!event || !std::holds_alternative<T>(*event)) {
        ADD_FAILURE() << "wrong kind for " << params;
        return T {};
    }
    return std::get<T>(*event);
}

} // namespace

TEST(runner_protocol, LogLevelByName)
{
    // Names match exactly, case included: "warn" is a second spelling of warning, but "WARN" and
    // "Error" fall back to info, as a number and null do.
    const std::vector<std::pair<const char*, RunnerLogLevel>> cases = {
        { R"("debug")", RunnerLogLevel::debug },
        { R"("info")", RunnerLogLevel::info },
        { R"("warning")", RunnerLogLevel::warning },
        { R"("warn")", RunnerLogLevel::warning },
        { R"("WARN")", RunnerLogLevel::info },
        { R"("Error")", RunnerLogLevel::info },
        { R"("error")", RunnerLogLevel::error },
        { R"("fatal")", RunnerLogLevel::fatal },
        { R"(3)", RunnerLogLevel::info },
        { R"(null)", RunnerLogLevel::info },
    };
    for (const auto& [text, level] : cases) {
        const Json value = parse(text);
        EXPECT_EQ(runnerLogLevelByName(&value), level) << text;
    }
    EXPECT_EQ(runnerLogLevelByName(nullptr), RunnerLogLevel::info);
}

TEST(runner_protocol, StageByName)
{
    // An unknown name is no error: "crashed", the capitalised "Running" and a number all give
    // starting.
    const std::vector<std::pair<const char*, RunnerStage>> cases = {
        { R"("starting")", RunnerStage::starting },
        { R"("running")", RunnerStage::running },
        { R"("degraded")", RunnerStage::degraded },
        { R"("stopping")", RunnerStage::stopping },
        { R"("crashed")", RunnerStage::starting },
        { R"("Running")", RunnerStage::starting },
        { R"(1)", RunnerStage::starting },
    };
    for (const auto& [text, stage] : cases) {
        const Json value = parse(text);
        EXPECT_EQ(runnerStageByName(&value), stage) << text;
    }
    // A null pointer is accepted and gives the same default as an unknown name.
    EXPECT_EQ(runnerStageByName(nullptr), RunnerStage::starting);
    EXPECT_EQ(runnerStageName(RunnerStage::degraded), QStringLiteral("degraded"));
}

TEST(runner_protocol, IsoDateTimes)
{
    struct Case {
        const char* text;
        std::optional<RunnerTime> expected;
    };
    // The offset is taken off to reach UTC: 12:34:56 at +02:00 is 10:34:56, and at -0130 it is
    // 14:04:56. Fraction digits past the sixth are cut, so .123456789 keeps 123456 microseconds.
    // 30 February rolls over to 1 March, as that month has 29 days in 2024, yet month 13 and hour
    // 25 are refused, and so is text left over after the zone.
    const std::vector<Case> cases = {
        { "2024-01-31T12:34:56Z", utc(2024, 1, 31, 12, 34, 56) },
        { "2024-01-31T12:34:56.123456789Z", utc(2024, 1, 31, 12, 34, 56, 123456) },
        { "2024-01-31T12:34:56.5z", utc(2024, 1, 31, 12, 34, 56, 500000) },
        { "2024-01-31 12:34:56,25Z", utc(2024, 1, 31, 12, 34, 56, 250000) },
        { "2024-01-31T12:34:56+02:00", utc(2024, 1, 31, 10, 34, 56) },
        { "2024-01-31T12:34:56-0130", utc(2024, 1, 31, 14, 4, 56) },
        { "2024-01-31T12:34Z", utc(2024, 1, 31, 12, 34) },
        { "20240131T123456Z", utc(2024, 1, 31, 12, 34, 56) },
        { "2024-02-30T00:00:00Z", utc(2024, 3, 1) },
        { "2024-13-01T00:00:00Z", std::nullopt },
        { "2024-01-31T25:00:00Z", std::nullopt },
        { "2024-01-31T12:34:56Zjunk", std::nullopt },
        { "31/01/2024", std::nullopt },
        { "", std::nullopt },
        { "yesterday", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseIsoDateTime(c.text), c.expected) << c.text;

    // Without a zone the text is local time.
    const auto local = parseIsoDateTime("2024-01-31T12:34:56.000250");
    ASSERT_TRUE(local);
    // Qt works out the expected instant in the machine's own zone, so the check does not depend on
    // where the tests run.
    const QDateTime expected(QDate(2024, 1, 31), QTime(12, 34, 56), Qt::LocalTime);
    // QDateTime resolves milliseconds only, so the value is scaled by 1000 and the 250
    // microseconds of ".000250" are added by hand.
    EXPECT_EQ(local->time_since_epoch().count(), expected.toMSecsSinceEpoch() * 1000 + 250);
}

TEST(runner_protocol, TimeFallsBackToTheClock)
{
    TestClock clock;
    ScopedClock scoped(clock);
    // Read once and compared with times taken later during decoding, so the equality checks need a
    // clock that stands still between the two readings.
    const RunnerTime now = time_point_cast<microseconds>(clock.now());

    // An unparsable "time" beside a valid "timestamp" is the current time: the fallback applies
    // only to a missing or null "time".
    EXPECT_EQ(
        RunnerLogRecord::fromJson(parse(R"({"time":"soon","timestamp":"2024-01-31T00:00:00Z"})")).time, now);
    EXPECT_EQ(
        RunnerLogRecord::fromJson(parse(R"({"timestamp":"2024-01-31T00:00:00Z"})")).time, utc(2024, 1, 31));
    EXPECT_EQ(RunnerLogRecord::fromJson(parse(R"({"time":null,"timestamp":"2024-01-31T00:00:00Z"})")).time,
        utc(2024, 1, 31));
    // Neither a number nor a null pointer is an error here: both give the current time.
    EXPECT_EQ(RunnerLogRecord::fromJson(parse(R"({"time":17})")).time, now);
    EXPECT_EQ(parseRunnerTime(nullptr), now);
}

TEST(runner_protocol, LogRecordMembers)
{
    struct Case {
        const char* json;
        QString message;
        std::optional<QString> label;
        std::optional<QString> error;
        std::optional<QString> stackTrace;
    };
    // A label needs a scope object with non-empty text in "label" and an id other than "root". An
    // error is looser: text is taken as it is and other values become compact JSON text, so 42
    // gives "42" and false gives "false", while null counts as no error. A stack trace must be
    // non-empty text, and a message that is not text becomes empty.
    const std::vector<Case> cases = {
        { R"({"message":"hi","scope":{"label":"db","id":"s1"}})", "hi", "db", {}, {} },
        { R"({"message":"hi","scope":{"label":"db","id":"root"}})", "hi", {}, {}, {} },
        { R"({"message":"hi","scope":{"label":"","id":"s1"}})", "hi", {}, {}, {} },
        { R"({"message":"hi","scope":{"label":7,"id":"s1"}})", "hi", {}, {}, {} },
        { R"({"message":"hi","scope":"db","scopeId":"s1"})", "hi", {}, {}, {} },
        { R"({"message":42})", "", {}, {}, {} },
        { R"({"error":"boom","stackTrace":"#0 main"})", "", {}, "boom", "#0 main" },
        { R"({"error":42,"stackTrace":""})", "", {}, "42", {} },
        { R"({"error":{"code":1,"why":[true,null]}})", "", {}, R"({"code":1,"why":[true,null]})", {} },
        { R"({"error":null,"stackTrace":["#0"]})", "", {}, {}, {} },
        { R"({"error":false})", "", {}, "false", {} },
    };
    for (const auto& c : cases) {
        const RunnerLogRecord record = RunnerLogRecord::fromJson(parse(c.json));
        EXPECT_EQ(record.message, c.message) << c.json;
        EXPECT_EQ(record.label, c.label) << c.json;
        EXPECT_EQ(record.error, c.error) << c.json;
        EXPECT_EQ(record.stackTrace, c.stackTrace) << c.json;
        // None of the payloads names a source, so the decoder fills in runner by itself.
        EXPECT_EQ(record.source, RunnerLogSource::runner);
    }
}

TEST(runner_protocol, OperationsAndActiveOperations)
{
    // With "success" absent the operation counts as successful, and the fraction of the duration
    // is cut: 1234.9 gives 1234 ms.
    const auto completed = eventAs<OperationCompletedEvent>(
        R"({"event":"operationCompleted","operationId":"op1","label":"Build","durationMs":1234.9,
            "completedAt":"2024-01-31T00:00:01Z"})");
    EXPECT_EQ(completed.operationId, QStringLiteral("op1"));
    ASSERT_TRUE(completed.operation);
    EXPECT_EQ(completed.operation->label, QStringLiteral("Build"));
    EXPECT_TRUE(completed.operation->success);
    EXPECT_EQ(completed.operation->duration, milliseconds(1234));
    // For a completed operation, the time used for ordering is its "completedAt".
    EXPECT_EQ(completed.operation->orderTime(), utc(2024, 1, 31, 0, 0, 1));

    // The cut goes towards zero: -7.9 gives -7, where rounding down would give -8. An id that is
    // not text becomes an empty string and does not drop the event.
    const auto negative = eventAs<OperationCompletedEvent>(
        R"({"event":"operationCompleted","operationId":5,"success":false,"durationMs":-7.9})");
    EXPECT_EQ(negative.operationId, QString());
    EXPECT_FALSE(negative.operation->success);
    EXPECT_EQ(negative.operation->duration, milliseconds(-7));

    // A "success" of the wrong type does drop the event, and the reason text must name the member
    // at fault.
    QString reason;
    EXPECT_FALSE(runnerEventFromJson(parse(R"({"event":"operationCompleted","success":"yes"})"), &reason));
    EXPECT_THAT(reason.toStdString(), testing::HasSubstr("\"success\""));

    // The started event carries its id in "id", unlike the completed one, which uses
    // "operationId". The array given as label turns into empty text.
    const auto started = eventAs<OperationStartedEvent>(
        R"({"event":"operationStarted","id":"op2","label":["x"],"startedAt":"2024-01-31T00:00:00Z"})");
    EXPECT_EQ(started.operation, (ActiveOperation { "op2", "", utc(2024, 1, 31) }));

    // Elements that are not text are kept as their JSON text, so four elements stay four ids. A
    // value that is not an array still gives an event, with an empty list.
    const auto discarded = eventAs<OperationsDiscardedEvent>(
        R"({"event":"operationsDiscarded","operationIds":["a",1,true,null]})");
    EXPECT_EQ(discarded.operationIds, (QStringList { "a", "1", "true", "null" }));
    EXPECT_TRUE(eventAs<OperationsDiscardedEvent>(R"({"event":"operationsDiscarded","operationIds":"a"})")
                    .operationIds.isEmpty());
}

TEST(runner_protocol, AppConfigsAndStates)
{
    // Four elements give three apps, because "junk" is not an object and is skipped. An empty or
    // non-text name is replaced by the id, so both "" and 3 end up as the app's own id, and a null
    // device equals an absent one.
    const auto apps = eventAs<FlutterAppsChangedEvent>(
        R"({"event":"flutterApps","apps":[{"id":"web","name":"","autoLaunch":true,"device":"web-server"},
            "junk",{"id":"mobile","name":3},{"id":"admin","name":"Admin","device":null}]})");
    ASSERT_EQ(apps.apps.size(), 3u);
    EXPECT_EQ(apps.apps[0], (FlutterAppConfig { "web", "web", true, QStringLiteral("web-server") }));
    EXPECT_EQ(apps.apps[1], (FlutterAppConfig { "mobile", "mobile", false, std::nullopt }));
    EXPECT_EQ(apps.apps[2], (FlutterAppConfig { "admin", "Admin", false, std::nullopt }));

    // A wrongly typed boolean or optional text anywhere drops the whole event.
    for (const char* bad : {
             R"({"event":"flutterApps","apps":[{"id":"ok"},{"id":"web","autoLaunch":"true"}]})",
             R"({"event":"flutterApps","apps":[{"id":"web","device":5}]})",
             R"({"event":"flutterAppState","appId":"web","running":1})",
             R"({"event":"flutterAppState","appId":"web","url":{"u":1}})",
             R"({"event":"flutterAppState","appId":"web","launchStage":false})",
         }) {
        EXPECT_FALSE(runnerEventFromJson(parse(bad))) << bad;
    }

    const auto state = eventAs<FlutterAppStateEvent>(
        R"({"event":"flutterAppState","appId":"web","running":true,"url":"http://127.0.0.1:8080/"})");
    EXPECT_EQ(state.appId, QStringLiteral("web"));
    EXPECT_EQ(state.status,
        (FlutterAppStatus { true, false, QStringLiteral("http://127.0.0.1:8080/"), std::nullopt }));
    // Null counts as absent even for a strict boolean, and a missing "appId" does not drop the
    // event either.
    const auto idle = eventAs<FlutterAppStateEvent>(R"({"event":"flutterAppState","running":null})");
    EXPECT_EQ(idle.status, FlutterAppStatus::idle());
}

TEST(runner_protocol, FlutterLinesAndLogs)
{
    struct Case {
        const char* json;
        std::optional<QStringList> lines; // none: the event is ignored
        QString appId = QStringLiteral("web");
    };
    // A flutterLog gets through only when "appendedToLines" is the boolean true; absent, false and
    // the text "true" are all ignored. It then arrives as a FlutterLineEvent whose lines are the
    // message, the error and the stack trace in that order, each split at its line breaks. An
    // empty message adds no line when an error follows, but alone it gives one empty line. Colour
    // sequences are removed from the text.
    const std::vector<Case> cases = {
        { R"({"event":"flutterLine","appId":"web","line":"hello"})", QStringList { "hello" } },
        { R"({"event":"flutterLine","appId":4,"line":{"a":1}})", QStringList { "" }, "" },
        { R"({"event":"flutterLog","appId":"web","message":"m"})", std::nullopt },
        { R"({"event":"flutterLog","appId":"web","appendedToLines":"true","message":"m"})", std::nullopt },
        { R"({"event":"flutterLog","appId":"web","appendedToLines":false,"message":"m"})", std::nullopt },
        { R"({"event":"flutterLog","appId":"web","appendedToLines":true,"message":"a\nb","error":"E",
             "stackTrace":"#0 x\n#1 y"})",
            QStringList { "a", "b", "E", "#0 x", "#1 y" } },
        { R"({"event":"flutterLog","appId":"web","appendedToLines":true,"message":"","error":"E1\nE2"})",
            QStringList { "E1", "E2" } },
        { R"({"event":"flutterLog","appId":"web","appendedToLines":true})", QStringList { "" } },
        { R"({"event":"flutterLog","appId":"web","appendedToLines":true,"message":"\u001b[31mred\u001b[0m ok"})",
            QStringList { "red ok" } },
    };
    for (const auto& c : cases) {
        const auto event = runnerEventFromJson(parse(c.json));
        if (!c.lines) {
            EXPECT_FALSE(event) << c.json;
            continue;
        }
        // Fatal on purpose: the std::get calls below would throw on an empty or different event.
        ASSERT_TRUE(event && std::holds_alternative<FlutterLineEvent>(*event)) << c.json;
        EXPECT_EQ(std::get<FlutterLineEvent>(*event).lines, *c.lines) << c.json;
        EXPECT_EQ(std::get<FlutterLineEvent>(*event).appId, c.appId) << c.json;
    }
}

TEST(runner_protocol, StageAndLogEvents)
{
    // A fractional exit code is cut to a whole number, so 3.7 gives 3.
    const auto stage = eventAs<StageChangedEvent>(R"({"event":"stage","stage":"degraded","exitCode":3.7})");
    EXPECT_EQ(stage.stage, RunnerStage::degraded);
    EXPECT_EQ(stage.exitCode, 3);
    // The text "1" is not converted to a number: the exit code stays empty and the event survives.
    const auto crashed = eventAs<StageChangedEvent>(R"({"event":"stage","stage":"crashed","exitCode":"1"})");
    EXPECT_EQ(crashed.stage, RunnerStage::starting);
    EXPECT_EQ(crashed.exitCode, std::nullopt);
    // 1e300 is far beyond a 64-bit integer, where a plain cast from double is undefined behaviour,
    // so the result must be clamped to the largest qint64.
    EXPECT_EQ(eventAs<StageChangedEvent>(R"({"event":"stage","exitCode":1e300})").exitCode,
        std::numeric_limits<qint64>::max());

    const auto log
        = eventAs<ServerLogEvent>(R"({"event":"log","message":"up","level":"warn","scopeId":"root"})");
    ASSERT_TRUE(log.record);
    EXPECT_EQ(log.record->message, QStringLiteral("up"));
    EXPECT_EQ(log.record->level, RunnerLogLevel::warning);
    // The two accessors tell the entry kinds apart: the matching one returns the object itself,
    // the other null.
    EXPECT_EQ(log.record->asRecord(), log.record.get());
    EXPECT_EQ(log.record->asOperation(), nullptr);

    // A payload that is no object, an unknown event name and a missing or non-text "event" all
    // give an empty result, not an exception.
    for (const char* ignored :
        { R"([1,2])", R"("log")", R"({"event":"restarted"})", R"({"event":7})", R"({})" })
        EXPECT_FALSE(runnerEventFromJson(parse(ignored))) << ignored;
}

TEST(runner_protocol, SnapshotMembers)
{
    // Of the five server entries three remain, in their order: the unknown type "metric" and the
    // bare string are skipped. The 3 among the active operations goes the same way, and the
    // unknown top-level member does no harm.
    const RunnerSnapshot snapshot = RunnerSnapshot::fromJson(parse(R"({
        "stage": "running", "exitCode": 2.9, "canLaunchFlutterApps": true,
        "serverEntries": [
            {"type": "log", "message": "first", "time": "2024-01-31T00:00:00Z"},
            {"type": "metric", "message": "skipped"},
            "not an object",
            {"type": "operation", "label": "Build", "durationMs": 5, "completedAt": "2024-01-31T00:00:02Z"},
            {"type": "log", "message": "last"}
        ],
        "activeOperations": [{"id": "a", "label": "Migrate"}, 3],
        "flutterApps": [{"id": "web", "device": "web-server"}],
        "flutterLines": {"web": ["one", 2], "mobile": "none"},
        "runningFlutterApps": ["web", 1],
        "launchingFlutterApps": "web",
        "flutterAppUrls": {"web": "http://127.0.0.1:1/", "mobile": 5},
        "unknown": {"ignored": true}
    })"));
    EXPECT_EQ(snapshot.stage, RunnerStage::running);
    EXPECT_EQ(snapshot.exitCode, 2);
    EXPECT_TRUE(snapshot.canLaunchFlutterApps);
    ASSERT_EQ(snapshot.serverEntries.size(), 3u);
    EXPECT_EQ(snapshot.serverEntries[0]->asRecord()->message, QStringLiteral("first"));
    EXPECT_EQ(snapshot.serverEntries[1]->asOperation()->label, QStringLiteral("Build"));
    EXPECT_EQ(snapshot.serverEntries[2]->asRecord()->message, QStringLiteral("last"));
    ASSERT_EQ(snapshot.activeOperations.size(), 1u);
    EXPECT_EQ(snapshot.activeOperations[0].label, QStringLiteral("Migrate"));
    ASSERT_EQ(snapshot.flutterApps.size(), 1u);
    EXPECT_EQ(snapshot.flutterApps[0].device, QStringLiteral("web-server"));
    EXPECT_EQ(snapshot.flutterLines.value("web"), (QStringList { "one", "2" }));
    // Presence is checked apart from the value, because value() gives an empty list for a missing
    // key too.
    EXPECT_TRUE(snapshot.flutterLines.contains("mobile"));
    EXPECT_TRUE(snapshot.flutterLines.value("mobile").isEmpty());
    EXPECT_EQ(snapshot.runningFlutterApps, (QSet<QString> { "web", "1" }));
    EXPECT_TRUE(snapshot.launchingFlutterApps.isEmpty());
    EXPECT_EQ(snapshot.flutterAppUrls.value("web"), QStringLiteral("http://127.0.0.1:1/"));
    // A URL of the wrong type keeps its key with an empty value, whereas in a flutterAppState
    // event it drops the whole event.
    EXPECT_TRUE(snapshot.flutterAppUrls.contains("mobile"));
    EXPECT_EQ(snapshot.flutterAppUrls.value("mobile"), std::nullopt);

    // Containers of the wrong type, such as an array where a map belongs, count as empty and do
    // not throw.
    const RunnerSnapshot empty
        = RunnerSnapshot::fromJson(parse(R"({"flutterLines":[1],"flutterAppUrls":"x"})"));
    EXPECT_EQ(empty.stage, RunnerStage::starting);
    EXPECT_EQ(empty.exitCode, std::nullopt);
    EXPECT_FALSE(empty.canLaunchFlutterApps);
    EXPECT_TRUE(empty.serverEntries.empty());
    EXPECT_TRUE(empty.flutterLines.isEmpty());
    EXPECT_TRUE(empty.flutterAppUrls.isEmpty());
}

TEST(runner_protocol, InvalidSnapshotsThrow)
{
    // The top level must be an object, and booleans are strict at every depth tried here: in the
    // snapshot itself, in an app and in a server entry.
    for (const char* bad : {
             R"([])",
             R"("snapshot")",
             R"(null)",
             R"({"canLaunchFlutterApps":"yes"})",
             R"({"flutterApps":[{"id":"web","autoLaunch":1}]})",
             R"({"serverEntries":[{"type":"operation","success":"no"}]})",
         }) {
        EXPECT_THROW((void)RunnerSnapshot::fromJson(parse(bad)), RunnerPayloadException) << bad;
    }
}

TEST(runner_protocol, MigrationResults)
{
    // Unlike a snapshot, a result that is not an object is accepted and gives the default one.
    EXPECT_EQ(MigrationResult::fromJson(parse(R"("done")")), MigrationResult {});
    EXPECT_EQ(MigrationResult::fromJson(parse(R"(null)")), MigrationResult {});
    // A null flag reads as false and a message that is not text becomes empty, but a flag holding
    // text throws.
    EXPECT_EQ(MigrationResult::fromJson(parse(R"({"message":"Created m1","created":true,"isError":null})")),
        (MigrationResult { "Created m1", false, false, true }));
    EXPECT_EQ(MigrationResult::fromJson(parse(R"({"message":1,"isError":true,"abortedForWarnings":true})")),
        (MigrationResult { "", true, true, false }));
    EXPECT_THROW((void)MigrationResult::fromJson(parse(R"({"isError":"true"})")), RunnerPayloadException);
}

TEST(runner_protocol, StripAnsi)
{
    // A sequence opened by ESC [ is removed once it is complete, also with a "?" or a space before
    // its final letter. A lone escape, a title sequence opened by ESC ] and a sequence cut off
    // before its final letter stay untouched.
    const std::vector<std::pair<QString, QString>> cases = {
        { "plain", "plain" },
        { "\x1b[31mred\x1b[0m", "red" },
        { "\x1b[1;32;40mbold\x1b[m", "bold" },
        { "\x1b[?25lhidden\x1b[?25h", "hidden" },
        { "\x1b[2 qcursor", "cursor" },
        { "lone \x1b escape", "lone \x1b escape" },
        { "\x1b]0;title\x07osc", "\x1b]0;title\x07osc" },
        { "cut \x1b[12", "cut \x1b[12" },
        { QString::fromUtf8("\x1b[33m\xc3\xa9t\xc3\xa9\x1b[0m"), QString::fromUtf8("\xc3\xa9t\xc3\xa9") },
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(stripAnsi(input), expected) << input.toStdString();
}
