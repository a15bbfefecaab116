/*
 * Checks the log that gathers a runner's records, operations and per-app output. Runner data
 * enters through applyEvent and applySnapshot and local lines through addLocal; the two are held
 * in separate capped lists and come out of serverItems() merged by time. The tests feed it items
 * with fixed times and compare short text forms of what it returns. Several also count the changed
 * signal, because readers depend on it to know when to look again.
 */
#include "app/runner/runner_log.h"

#include "app/util/clock.h"
#include "tests/support/test_support.h"

#include <QSignalSpy>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

// Offsets from one fixed base, so at(2) comes before at(3) whatever the real clock says.
RunnerTime at(int seconds) { return RunnerTime(std::chrono::seconds(1'700'000'000 + seconds)); }

// Leaves the source at its default, which describe() shows as "runner:".
std::shared_ptr<const RunnerLogRecord> record(const QString& message, RunnerTime time)
{
    auto value = std::make_shared<RunnerLogRecord>();
    value->message = message;
    value->time = time;
    return value;
}

// The completion time, not the start, places an operation among the records.
std::shared_ptr<const RunnerOperation> operation(const QString& label, RunnerTime completedAt)
{
    auto value = std::make_shared<RunnerOperation>();
    value->label = label;
    value->completedAt = completedAt;
    value->duration = 1200ms;
    return value;
}

// Prefixes the text with its origin, so one string comparison checks both order and source. An
// item that is not a record must be an operation, since the second pointer is used unchecked.
QString describe(const ServerLogItemPtr& item)
{
    if (const RunnerLogRecord* r = item->asRecord())
        return (r->source == RunnerLogSource::appCorvane ? "local:" : "runner:") + r->message;
    return "op:" + item->asOperation()->label;
}

QStringList describeAll(const RunnerLog& log)
{
    QStringList result;
    for (const ServerLogItemPtr& item : *log.serverItems())
        result << describe(item);
    return result;
}

// An unknown app and an app without lines both give an empty list, so a test that must tell them
// apart asks app() as well.
QStringList linesOf(const RunnerLog& log, const QString& appId)
{
    QStringList result;
    if (auto app = log.app(appId))
        for (const QString& line : app->lines())
            result << line;
    return result;
}

QStringList appIds(const RunnerLog& log)
{
    QStringList ids;
    for (const auto& app : log.apps())
        ids << app->config().id;
    return ids;
}

FlutterAppConfig appConfig(const QString& id, const QString& name = {})
{
    return FlutterAppConfig { id, name.isEmpty() ? id : name, false, std::nullopt };
}

FlutterAppStatus status(
    bool running, bool launching, std::optional<QString> url, std::optional<QString> stage = {})
{
    return FlutterAppStatus { running, launching, std::move(url), std::move(stage) };
}

} // namespace

TEST(RunnerLogTest, MergesByTimeWithRunnerItemsFirstOnEqualTimes)
{
    RunnerLog log;
    log.addLocal("a", RunnerLogLevel::info, std::nullopt, at(1));
    log.addLocal("tie", RunnerLogLevel::info, std::nullopt, at(3));
    log.addLocal("late", RunnerLogLevel::info, std::nullopt, at(9));
    log.applyEvent(ServerLogEvent { record("r2", at(2)) });
    log.applyEvent(ServerLogEvent { record("r3", at(3)) });
    log.applyEvent(OperationCompletedEvent { "x", operation("build", at(5)) });
    // Each list keeps its own order even when its times go backwards.
    log.applyEvent(ServerLogEvent { record("r0", at(0)) });

    // The order follows from comparing only the heads of the two lists. a(1) precedes r2(2); r3
    // wins the tie with "tie" at 3; "tie" precedes build(5). r0 has time 0 but sits behind build
    // in its list, so it appears only after it, still ahead of late(9).
    EXPECT_EQ(describeAll(log),
        (QStringList {
            "local:a", "runner:r2", "runner:r3", "local:tie", "op:build", "runner:r0", "local:late" }));
}

TEST(RunnerLogTest, ServerItemsIsTheSameListUntilAChange)
{
    RunnerLog log;
    log.addLocal("one");
    const auto first = log.serverItems();
    // Compares pointers, not contents: a reader can take an unchanged pointer as a sign that
    // nothing is new.
    EXPECT_EQ(log.serverItems().get(), first.get());
    log.addLocal("two");
    const auto second = log.serverItems();
    EXPECT_NE(second.get(), first.get());
    EXPECT_EQ(second->size(), 2u);
    // A list already handed out is not altered by later additions, so its holder keeps seeing one
    // item.
    EXPECT_EQ(first->size(), 1u);
    // A stage change is not a change of the log.
    log.applyEvent(StageChangedEvent { RunnerStage::running, std::nullopt });
    EXPECT_EQ(log.serverItems().get(), second.get());
}

TEST(RunnerLogTest, LocalLinesCarryTheirFieldsAndTheClockTime)
{
    TestClock clock;
    // Must be in place before addLocal, which stamps the line with the clock's time when none is
    // passed.
    ScopedClock scoped(clock);
    RunnerLog log;
    log.addLocal("Could not start", RunnerLogLevel::error, QString("boom"));
    const RunnerLogRecord* line = log.serverItems()->front()->asRecord();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->message, "Could not start");
    EXPECT_EQ(line->level, RunnerLogLevel::error);
    EXPECT_EQ(line->error, "boom");
    EXPECT_FALSE(line->label);
    EXPECT_FALSE(line->stackTrace);
    EXPECT_EQ(line->source, RunnerLogSource::appCorvane);
    EXPECT_EQ(line->time, std::chrono::time_point_cast<std::chrono::microseconds>(clock.now()));
}

TEST(RunnerLogTest, CapsDropTheOldestAndAreSeparatePerList)
{
    RunnerLog log;
    // The lists exceed 5000 by different amounts: 5001 runner items, 5003 local lines and 5002 app
    // lines. The oldest survivors are therefore 2, l4 and 3, which a cap shared between lists
    // could not produce.
    for (int i = 1; i <= 5001; ++i)
        log.applyEvent(ServerLogEvent { record(QString::number(i), at(i)) });
    // Local times start at 10001, after the last runner time of 5001. The merged list is thus all
    // runner items followed by all local ones, with the seam between indexes 4999 and 5000.
    for (int i = 1; i <= 5003; ++i)
        log.addLocal(QStringLiteral("l%1").arg(i), RunnerLogLevel::info, std::nullopt, at(10'000 + i));
    for (int i = 1; i <= 5002; ++i)
        log.applyEvent(FlutterLineEvent { "web", { QString::number(i) } });

    const auto items = log.serverItems();
    ASSERT_EQ(items->size(), 10'000u);
    EXPECT_EQ(describe(items->front()), "runner:2");
    EXPECT_EQ(describe((*items)[4999]), "runner:5001");
    EXPECT_EQ(describe((*items)[5000]), "local:l4");
    EXPECT_EQ(describe(items->back()), "local:l5003");
    const auto lines = log.app("web")->lines();
    ASSERT_EQ(lines.size(), 5000u);
    EXPECT_EQ(lines.front(), "3");
    EXPECT_EQ(lines.back(), "5002");

    // A snapshot larger than the cap keeps its newest entries.
    RunnerSnapshot snapshot;
    for (int i = 0; i < 5005; ++i)
        snapshot.serverEntries.push_back(record(QStringLiteral("s%1").arg(i), at(i)));
    // The app has to be listed, because a snapshot's lines for an unlisted app are ignored.
    snapshot.flutterApps = { appConfig("web") };
    for (int i = 0; i < 5010; ++i)
        snapshot.flutterLines["web"] << QString::number(i);
    log.clear();
    log.applySnapshot(snapshot);
    // Of 5005 entries the first five go, leaving s5 to s5004, and of 5010 app lines the first ten.
    // The local list adds nothing to the total because clear() emptied it; a snapshot alone would
    // have kept it.
    EXPECT_EQ(log.serverItems()->size(), 5000u);
    EXPECT_EQ(describe(log.serverItems()->front()), "runner:s5");
    EXPECT_EQ(log.app("web")->lines().front(), "10");
}

TEST(RunnerLogTest, AReaderFollowingTheLogFindsEveryNewItemPastTheCaps)
{
    // Reads what is new after each change, as a log printer does, by the counts alone.
    RunnerLog log;
    QStringList seen;
    quint64 localSeen = 0;
    quint64 runnerSeen = 0;
    // The appended counts grow with each addition, even when a full list stays at 5000, so their
    // difference gives the number of new items at the tail. Capping it at the list's size keeps
    // the iterator inside: 7000 new items in a list of 5000 would show the 5000 still held.
    const auto takeNew = [&seen](const auto& list, quint64 appended, quint64& already) {
        const auto fresh = std::min<quint64>(appended - already, list.size());
        for (auto it = list.end() - static_cast<std::ptrdiff_t>(fresh); it != list.end(); ++it)
            seen << describe(*it);
        already = appended;
    };
    // Both lists are checked at each signal; the one that did not change has a difference of zero
    // and adds nothing.
    QObject::connect(&log, &ChangeNotifier::changed, [&] {
        takeNew(log.localRecords(), log.localAppended(), localSeen);
        takeNew(log.runnerItems(), log.runnerAppended(), runnerSeen);
    });
    // 6000 rounds take both lists 1000 past the cap, where a reader going by list size would stop
    // seeing new items.
    for (int i = 0; i < 6000; ++i) {
        log.applyEvent(ServerLogEvent { record(QString::number(i), at(i)) });
        log.addLocal(QStringLiteral("l%1").arg(i), RunnerLogLevel::info, std::nullopt, at(i));
    }
    log.applyEvent(OperationCompletedEvent { "op", operation("Build", at(7000)) });
    // 6000 records, 6000 local lines and one operation. Round i fills positions 2i and 2i + 1, so
    // round 5999 lands at 11998 and 11999.
    ASSERT_EQ(seen.size(), 12'001);
    EXPECT_EQ(seen[11'998], "runner:5999");
    EXPECT_EQ(seen[11'999], "local:l5999");
    EXPECT_EQ(seen.back(), "op:Build");

    // A snapshot's entries are new to the reader; a change that appends nothing shows nothing.
    RunnerSnapshot snapshot;
    snapshot.serverEntries = { record("s1", at(1)), record("s2", at(2)) };
    // The new runner list holds two items, so its count must move on by at least two for the
    // reader to show both.
    log.applySnapshot(snapshot);
    // Signals a change without appending, so neither difference may move.
    log.detach();
    EXPECT_EQ(seen.mid(12'001), (QStringList { "runner:s1", "runner:s2" }));
}

TEST(RunnerLogTest, SnapshotReplacesRunnerStateAndDiscardsEarlierAppLines)
{
    RunnerLog log;
    log.addLocal("kept", RunnerLogLevel::info, std::nullopt, at(0));
    log.applyEvent(ServerLogEvent { record("old", at(1)) });
    log.applyEvent(OperationStartedEvent { { "old-op", "Old", at(1) } });
    log.applyEvent(FlutterLineEvent { "web", { "before snapshot" } });

    RunnerSnapshot snapshot;
    snapshot.serverEntries = { record("new", at(2)), operation("Build", at(3)) };
    // The id "b" occurs twice and the later entry wins. Sorted by start, "a" at 4 then comes
    // before "b" at 6.
    snapshot.activeOperations
        = { { "b", "Second", at(5) }, { "a", "First", at(4) }, { "b", "Second again", at(6) } };
    snapshot.flutterApps = { appConfig("web", "Web"), appConfig("admin", "Admin") };
    snapshot.flutterLines["web"] = QStringList { "w1", "w2" };
    // "ghost" has lines, a running mark and a URL but is missing from flutterApps, and that list
    // alone decides which apps exist.
    snapshot.flutterLines["ghost"] = QStringList { "ignored" };
    snapshot.runningFlutterApps = { "web", "ghost" };
    snapshot.launchingFlutterApps = { "admin" };
    snapshot.flutterAppUrls["web"] = QString("http://127.0.0.1:8080/");
    snapshot.flutterAppUrls["ghost"] = QString("http://ghost/");

    // Attached after the setup, so it counts the snapshot alone: however much it replaces, readers
    // are told once.
    QSignalSpy changed(&log, &ChangeNotifier::changed);
    log.applySnapshot(snapshot);
    EXPECT_EQ(changed.count(), 1);

    // A snapshot speaks for the runner only. The local line stays, while the old record is gone.
    EXPECT_EQ(describeAll(log), (QStringList { "local:kept", "runner:new", "op:Build" }));
    const auto active = log.activeOperations();
    ASSERT_EQ(active.size(), 2u);
    EXPECT_EQ(active[0].id, "a");
    EXPECT_EQ(active[1].label, "Second again");
    EXPECT_EQ(appIds(log), (QStringList { "web", "admin" }));
    EXPECT_EQ(linesOf(log, "web"), (QStringList { "w1", "w2" }));
    EXPECT_TRUE(linesOf(log, "admin").isEmpty());
    EXPECT_FALSE(log.app("ghost"));
    EXPECT_EQ(log.app("web")->status(), status(true, false, QString("http://127.0.0.1:8080/")));
    EXPECT_EQ(log.app("admin")->status(), status(false, true, std::nullopt));
}

TEST(RunnerLogTest, OperationsStartCompleteAndAreDiscarded)
{
    RunnerLog log;
    log.applyEvent(OperationStartedEvent { { "1", "Compiling", at(5) } });
    log.applyEvent(OperationStartedEvent { { "2", "Migrating", at(2) } });
    log.applyEvent(OperationStartedEvent { { "3", "Linking", at(9) } });
    // An id seen again keeps its place in the map; the list is ordered by start anyway.
    log.applyEvent(OperationStartedEvent { { "1", "Compiling again", at(1) } });
    // Four start events leave three operations. The repeated id takes its new start of 1 and so
    // precedes Migrating at 2; with its first start of 5 it would have come second.
    auto active = log.activeOperations();
    ASSERT_EQ(active.size(), 3u);
    EXPECT_EQ(active[0].label, "Compiling again");
    EXPECT_EQ(active[1].id, "2");

    log.applyEvent(OperationCompletedEvent { "2", operation("Migrating", at(10)) });
    // Discarding removes an operation without logging it, unlike completion, which adds an item.
    // The unknown id is skipped.
    log.applyEvent(OperationsDiscardedEvent { { "3", "unknown" } });
    active = log.activeOperations();
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].id, "1");
    EXPECT_EQ(describeAll(log), QStringList { "op:Migrating" });
}

TEST(RunnerLogTest, LinesForAnUnannouncedAppCreateItsLogAtTheEnd)
{
    RunnerLog log;
    log.applyEvent(FlutterAppsChangedEvent { { appConfig("web", "Web") } });
    // Lines that arrive before their app is announced are not lost: the log makes a configuration
    // with the id as name and an idle status.
    log.applyEvent(FlutterLineEvent { "mobile", { "a", "b" } });
    EXPECT_EQ(appIds(log), (QStringList { "web", "mobile" }));
    const auto mobile = log.app("mobile");
    EXPECT_EQ(mobile->config(), appConfig("mobile", "mobile"));
    EXPECT_EQ(mobile->status(), FlutterAppStatus::idle());
    EXPECT_EQ(linesOf(log, "mobile"), (QStringList { "a", "b" }));
}

TEST(RunnerLogTest, AppsChangedKeepsListedLogsAndDropsTheOthers)
{
    RunnerLog log;
    log.applyEvent(FlutterAppsChangedEvent { { appConfig("web"), appConfig("admin") } });
    log.applyEvent(FlutterLineEvent { "web", { "w" } });
    log.applyEvent(FlutterLineEvent { "admin", { "a" } });
    log.applyEvent(FlutterAppStateEvent { "web", status(true, false, QString("http://w/")) });

    FlutterAppConfig renamed = appConfig("web", "Web app");
    renamed.autoLaunch = true;
    // The new list sets the order and the configuration, while lines and status of an app that
    // stays are carried over.
    log.applyEvent(FlutterAppsChangedEvent { { appConfig("new"), renamed } });
    EXPECT_EQ(appIds(log), (QStringList { "new", "web" }));
    EXPECT_EQ(log.app("web")->config(), renamed);
    EXPECT_EQ(linesOf(log, "web"), QStringList { "w" });
    EXPECT_EQ(log.app("web")->status().url, "http://w/");
    EXPECT_FALSE(log.app("admin"));

    // "admin" was dropped by the previous event, so it returns without its old line. Listed twice,
    // it gets one log with the later configuration.
    log.applyEvent(FlutterAppsChangedEvent { { appConfig("admin"), appConfig("admin", "Second") } });
    EXPECT_EQ(appIds(log), QStringList { "admin" });
    EXPECT_TRUE(linesOf(log, "admin").isEmpty());
    EXPECT_EQ(log.app("admin")->config().name, "Second");
}

TEST(RunnerLogTest, AppStateKeepsTheUrlOnlyWhileRunning)
{
    RunnerLog log;
    QSignalSpy changed(&log, &ChangeNotifier::changed);
    // Unlike a line, a state for an unknown app creates no log and sends no signal.
    log.applyEvent(FlutterAppStateEvent { "web", status(true, false, QString("http://w/")) });
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(log.app("web"));

    log.applyEvent(FlutterAppsChangedEvent { { appConfig("web") } });
    log.applyEvent(FlutterAppStateEvent { "web", status(false, true, std::nullopt, QString("Compiling")) });
    EXPECT_EQ(log.app("web")->status(), status(false, true, std::nullopt, QString("Compiling")));
    log.applyEvent(FlutterAppStateEvent { "web", status(true, false, QString("http://w/")) });
    // A running state without a URL keeps the known one; only the stop below clears it.
    log.applyEvent(FlutterAppStateEvent { "web", status(true, false, std::nullopt) });
    EXPECT_EQ(log.app("web")->status().url, "http://w/");
    log.applyEvent(FlutterAppStateEvent { "web", status(false, false, std::nullopt) });
    EXPECT_FALSE(log.app("web")->status().url);
    // One app list and four states. The state that left the status as it was still counts, while
    // the first one, for an unknown app, does not.
    EXPECT_EQ(changed.count(), 5);
}

TEST(RunnerLogTest, DetachStopsEverythingButKeepsTheLines)
{
    RunnerLog log;
    log.addLocal("local");
    log.applyEvent(ServerLogEvent { record("r", at(1)) });
    log.applyEvent(FlutterAppsChangedEvent { { appConfig("web", "Web") } });
    log.applyEvent(FlutterLineEvent { "web", { "w" } });
    // Sets each status field, so a reset to idle that missed one would show.
    log.applyEvent(
        FlutterAppStateEvent { "web", status(true, true, QString("http://w/"), QString("Ready")) });
    log.applyEvent(OperationStartedEvent { { "1", "Build", at(1) } });

    log.detach();
    EXPECT_TRUE(log.activeOperations().empty());
    EXPECT_EQ(log.app("web")->status(), FlutterAppStatus::idle());
    EXPECT_EQ(log.app("web")->config().name, "Web");
    EXPECT_EQ(linesOf(log, "web"), QStringList { "w" });
    EXPECT_EQ(log.serverItems()->size(), 2u);

    // Goes further than detach: local lines, runner items and apps all disappear.
    log.clear();
    EXPECT_TRUE(log.serverItems()->empty());
    EXPECT_TRUE(log.apps().empty());
}

TEST(RunnerLogTest, EveryChangeNotifiesOnceAndAStageChangeNever)
{
    RunnerLog log;
    QSignalSpy changed(&log, &ChangeNotifier::changed);
    // The order matters for the last event: a state signals only for an app that exists, and the
    // two events before it provide "web". The discard names an operation already completed, yet it
    // signals too.
    const RunnerEvent events[] = {
        ServerLogEvent { record("r", at(1)) },
        OperationStartedEvent { { "1", "Build", at(1) } },
        OperationCompletedEvent { "1", operation("Build", at(2)) },
        OperationsDiscardedEvent { { "1" } },
        FlutterLineEvent { "web", { "w" } },
        FlutterAppsChangedEvent { { appConfig("web") } },
        FlutterAppStateEvent { "web", status(true, false, std::nullopt) },
    };
    for (const RunnerEvent& event : events)
        log.applyEvent(event);
    EXPECT_EQ(changed.count(), 7);
    log.applyEvent(StageChangedEvent { RunnerStage::degraded, 1 });
    EXPECT_EQ(changed.count(), 7);
    log.addLocal("x");
    log.detach();
    log.clear();
    log.applySnapshot(RunnerSnapshot {});
    // Four more calls give 7 + 4 = 11. The empty snapshot applied to a cleared log counts like the
    // rest, so a signal does not promise different contents.
    EXPECT_EQ(changed.count(), 11);
    // After dispose the log still accepts a call but no longer signals.
    log.dispose();
    log.addLocal("after dispose");
    EXPECT_EQ(changed.count(), 11);
}

TEST(RunnerLogTest, LogSourcesCompareAndHashByAppId)
{
    EXPECT_EQ(LogSource(ServerLogSource {}), LogSource(ServerLogSource {}));
    EXPECT_EQ(LogSource(AppLogSource { "web" }), LogSource(AppLogSource { "web" }));
    EXPECT_NE(LogSource(AppLogSource { "web" }), LogSource(AppLogSource { "admin" }));
    // An empty app id must not be mistaken for the server's own log.
    EXPECT_NE(LogSource(AppLogSource { "" }), LogSource(ServerLogSource {}));
    EXPECT_EQ(qHash(AppLogSource { "web" }), qHash(QString("web")));
    // A set merges equal values, so a size of one means that two equal sources gave the same hash,
    // as use as a hash key requires.
    QSet<size_t> hashes { qHash(LogSource(AppLogSource { "web" })),
        qHash(LogSource(AppLogSource { "web" })) };
    EXPECT_EQ(hashes.size(), 1);
}
