/*
 * Checks which steps an uninstall runs, in which order, and what it does when one fails.
 * RecordingOperations stands in for the outside world: it notes each call and fails where told to,
 * while folders are really deleted inside a temporary home. The fixture fills that home, run()
 * passes a set of tools to an Uninstaller, and the tests compare the recorded calls, the failed
 * steps, the log and what is left on disk. Other tests call the helpers for deleting folders and
 * the stored preferences directly.
 */
#include "app/uninstall/uninstaller.h"

#include "app/platform/host_platform.h"
#include "app/util/clock.h"
#include "app/util/debug_log.h"
#include "app/util/preferences.h"
#include "tests/support/tasks.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// Every operation records what it was asked; failures are chosen per operation.
struct RecordingOperations {
    // One list for all operations, so it also shows their order relative to each other.
    QStringList calls;
    bool teardownFails = false;
    QSet<ToolId> failingTools;
    // These two operations report failure by returning a text, not by throwing. No value means
    // success.
    std::optional<QString> pubCacheAnswer;
    std::optional<QString> legacyAnswer;

    // The lambdas point back to this object, so it must outlive an Uninstaller that was given
    // them.
    UninstallOperations operations()
    {
        UninstallOperations ops;
        ops.teardown = [this]() -> QCoro::Task<> {
            // Recorded before the failure is thrown, so a failing step still shows up among the
            // calls.
            calls << QStringLiteral("teardown");
            if (teardownFails)
                throw std::runtime_error("stop refused");
            // Makes the lambda a coroutine; the exception above then reaches whoever awaits the
            // task.
            co_return;
        };
        ops.uninstallTool = [this](ToolId tool) -> QCoro::Task<> {
            calls << QStringLiteral("uninstall ") + name(tool);
            if (failingTools.contains(tool))
                throw std::runtime_error("the tool is busy");
            co_return;
        };
        ops.clearPubCache = [this]() -> QCoro::Task<std::optional<QString>> {
            calls << QStringLiteral("clear pub cache");
            co_return pubCacheAnswer;
        };
        ops.removeLegacyInstall = [this]() -> QCoro::Task<std::optional<QString>> {
            calls << QStringLiteral("remove legacy");
            co_return legacyAnswer;
        };
        ops.persistRecord = [this] { calls << QStringLiteral("persist record"); };
        ops.clearPreferences = [this] { calls << QStringLiteral("clear preferences"); };
        ops.removeFolder = [this](const QString& folder) {
            // Only the last part of the path is noted, so /tmp/x/.vellmarch reads "delete
            // .vellmarch" and the expected lists don't depend on the temporary home. The folder is
            // then really removed, because the tests also look at the disk.
            calls << QStringLiteral("delete ") + QFileInfo(folder).fileName();
            removeFolderTree(folder);
        };
        return ops;
    }
};

// Makes the missing parent folders too. The content doesn't matter, as the tests ask only whether
// the file is there.
void makeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
}

class uninstall : public ::testing::Test {
protected:
    TempDir home;
    // Built from home, so it has to be declared after it.
    ToolchainPaths paths = ToolchainPaths::forHome(home.path(), HostPlatform(HostOs::linux));
    RecordingOperations recorder;
    DebugLogCapture log;

    void SetUp() override
    {
        // One file in each folder makes both exist with something in them, so a deletion that
        // didn't happen is noticed.
        makeFile(paths.supportDir() + QStringLiteral("/downloads/flutter.tar.xz"));
        makeFile(paths.vellmarchStateDir() + QStringLiteral("/credentials.json"));
    }

    // A new Uninstaller for each run, with the recorder shared between them: its list keeps
    // growing unless a test clears it.
    UninstallResult run(const QSet<ToolId>& tools)
    {
        Uninstaller uninstaller(paths, recorder.operations());
        return finish(uninstaller.run(UninstallChoice { tools }));
    }
};

} // namespace

TEST_F(uninstall, StepsRunInTheirOrderAndOnlyWhenTheirConditionHolds)
{
    struct Case {
        const char* name;
        QSet<ToolId> tools;
        QStringList calls;
    };
    const QString support = QStringLiteral("delete App Corvane");
    // The tools are sets, so the order of the calls comes from the uninstaller and not from the
    // choice. Teardown comes first and the preferences last. The package cache is cleared just
    // before Flutter goes, and the framework's state and the record are touched only along with
    // the command-line tool.
    const Case cases[] = {
        { "nothing chosen", {}, { "teardown", "remove legacy", support, "clear preferences" } },
        { "Flutter clears the package cache before it goes", { ToolId::flutter },
            { "teardown", "clear pub cache", "uninstall flutter", "remove legacy", support,
                "clear preferences" } },
        { "the CLI takes the framework's settings", { ToolId::vellmarchCli },
            { "teardown", "uninstall vellmarchCli", "remove legacy", support, "delete .vellmarch",
                "persist record", "clear preferences" } },
        { "everything",
            { ToolId::commandLineTools, ToolId::developerMode, ToolId::git, ToolId::flutter,
                ToolId::vellmarchCli },
            { "teardown", "uninstall vellmarchCli", "clear pub cache", "uninstall flutter", "uninstall git",
                "uninstall developerMode", "uninstall commandLineTools", "remove legacy", support,
                "delete .vellmarch", "persist record", "clear preferences" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own home, as the run before has emptied the last one. The paths are
        // rebuilt for it, and SetUp() is called again to fill it.
        TempDir caseHome;
        paths = ToolchainPaths::forHome(caseHome.path(), HostPlatform(HostOs::linux));
        SetUp();
        recorder.calls.clear();
        const UninstallResult result = run(c.tools);
        EXPECT_EQ(recorder.calls, c.calls);
        EXPECT_TRUE(result.isClean());
        EXPECT_TRUE(result.failedSteps.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(paths.supportDir()));
        // The state folder goes exactly when the command-line tool was chosen; otherwise it has to
        // be left alone.
        EXPECT_EQ(QFileInfo::exists(paths.vellmarchStateDir()), !c.tools.contains(ToolId::vellmarchCli));
    }
}

TEST_F(uninstall, AFailingStepIsNamedAndTheRestStillRun)
{
    // Covers both ways to fail: the teardown and git throw, while the package cache and the
    // earlier install answer with a text.
    recorder.teardownFails = true;
    recorder.failingTools = { ToolId::git };
    recorder.pubCacheAnswer = QStringLiteral("The package cache is in use.");
    recorder.legacyAnswer = QStringLiteral("Could not remove the old toolchain.");
    const UninstallResult result = run({ ToolId::git, ToolId::flutter });
    // Named in the order the steps ran. Flutter was uninstalled between the cache and git, and is
    // missing here because it succeeded.
    EXPECT_EQ(result.failedSteps,
        (QStringList { "shutting down the session", "clearing the Dart package cache",
            "uninstalling Git for Windows", "removing tools from earlier versions" }));
    EXPECT_FALSE(result.isClean());
    EXPECT_TRUE(recorder.calls.contains(QStringLiteral("uninstall flutter")));
    EXPECT_TRUE(recorder.calls.contains(QStringLiteral("clear preferences")));
    // The result carries only the name of the step. The reason is found in the log, in the same
    // form for a thrown error and a returned text.
    EXPECT_TRUE(
        log.contains(QStringLiteral("Uninstaller: uninstalling Git for Windows failed: the tool is busy")));
    EXPECT_TRUE(log.contains(
        QStringLiteral("Uninstaller: clearing the Dart package cache failed: The package cache is in use.")));
    EXPECT_FALSE(QFileInfo::exists(paths.supportDir()));
}

TEST_F(uninstall, ALockedSupportFolderIsRetriedEveryHalfSecondFiveTimesAtMost)
{
    TestClock clock;
    ScopedClock scoped(clock);
    // With 2 locked attempts the third one succeeds. With 5 the attempts run out and the folder
    // stays.
    for (const int lockedAttempts : { 2, 5 }) {
        SCOPED_TRACE(lockedAttempts);
        // The round before may have deleted the folder, so there has to be something to delete
        // again.
        makeFile(paths.supportDir() + QStringLiteral("/downloads/flutter.tar.xz"));
        int attempts = 0;
        UninstallOperations ops = recorder.operations();
        ops.removeFolder = [&](const QString& folder) {
            ++attempts;
            if (attempts <= lockedAttempts)
                throw std::filesystem::filesystem_error("locked", std::filesystem::path(folder.toStdString()),
                    std::make_error_code(std::errc::device_or_resource_busy));
            removeFolderTree(folder);
        };
        Uninstaller uninstaller(paths, ops);
        auto running = startTask(uninstaller.run(UninstallChoice {}));
        // The first attempt is made without any wait, so it comes before the clock has moved.
        ASSERT_TRUE(waitUntil([&] { return attempts == 1; }));
        // At 499 ms the retry isn't due yet, so the count must still be 1.
        clock.advance(499ms);
        QCoreApplication::processEvents();
        EXPECT_EQ(attempts, 1);
        // Each round adds the missing millisecond, which makes the half second full and sets off
        // one retry, then waits briefly in real time for it and moves on another 499 ms. Five
        // attempts have four pauses between them, so six rounds are enough.
        for (int i = 0; i < 6 && !running->finished; ++i) {
            clock.advance(1ms);
            waitUntil([&] { return running->finished; }, 50);
            clock.advance(499ms);
        }
        ASSERT_TRUE(waitUntil([&] { return running->finished; }));
        const UninstallResult result = running->take();
        // Two failures and one success make three attempts and a clean result. Otherwise the count
        // stops at the limit and the step is reported as failed.
        if (lockedAttempts < kDeleteAttempts) {
            EXPECT_EQ(attempts, lockedAttempts + 1);
            EXPECT_TRUE(result.isClean());
            EXPECT_FALSE(QFileInfo::exists(paths.supportDir()));
        } else {
            EXPECT_EQ(attempts, kDeleteAttempts);
            EXPECT_EQ(result.failedSteps, QStringList { "deleting the App Corvane support folder" });
            EXPECT_TRUE(QFileInfo::exists(paths.supportDir()));
        }
    }
}

TEST_F(uninstall, TheFrameworkStateKeepsExactlyWhatItsOwnInstallScriptPutThere)
{
    // Two things the install script owns and one it doesn't, next to the credentials file from
    // SetUp(). Only the first two may be left.
    makeFile(paths.installScriptFlutterDir() + QStringLiteral("/bin/flutter"));
    makeFile(paths.installScriptEnvFile());
    makeFile(paths.vellmarchStateDir() + QStringLiteral("/cache/token"));
    finish(deleteVellmarchState(paths));
    // Hidden entries are listed too, so a leftover dot file would fail the comparison.
    QStringList left
        = QDir(paths.vellmarchStateDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    left.sort();
    EXPECT_EQ(left, (QStringList { "env.sh", "flutter" }));
    EXPECT_TRUE(QFileInfo::exists(paths.installScriptFlutterDir() + QStringLiteral("/bin/flutter")));

    // Once nothing is left to keep, the same call removes the state folder itself.
    QDir(paths.installScriptFlutterDir()).removeRecursively();
    QFile::remove(paths.installScriptEnvFile());
    finish(deleteVellmarchState(paths));
    EXPECT_FALSE(QFileInfo::exists(paths.vellmarchStateDir()));
    finish(deleteVellmarchState(paths)); // nothing there any more: nothing to do
}

TEST_F(uninstall, AFolderOutsideWhatTheAppOwnsIsNeverDeleted)
{
    // Neighbours of every deleted folder, and links from inside them to folders elsewhere.
    const QString project = home.path() + QStringLiteral("/projects/shop");
    makeFile(project + QStringLiteral("/server/main.dart"));
    makeFile(home.path() + QStringLiteral("/.local/share/Other App/data.db"));
    // The name starts like the state folder's own, so comparing paths by their beginning alone
    // would take it for part of that folder.
    makeFile(home.path() + QStringLiteral("/.vellmarch-backup/notes.txt"));
    // This file is kept, so the state folder survives the run and its contents are deleted one by
    // one. The link placed in it has to go that way as well.
    makeFile(paths.installScriptEnvFile());
    // Deleting the folder has to remove the link itself and not follow it into the project.
    std::filesystem::create_directory_symlink(
        project.toStdString(), (paths.supportDir() + QStringLiteral("/last-project")).toStdString());
    std::filesystem::create_directory_symlink(
        project.toStdString(), (paths.vellmarchStateDir() + QStringLiteral("/linked")).toStdString());

    Uninstaller uninstaller(paths, recorder.operations());
    const UninstallResult result = finish(uninstaller.run(UninstallChoice { { ToolId::commandLineTools,
        ToolId::developerMode, ToolId::git, ToolId::flutter, ToolId::vellmarchCli } }));
    EXPECT_TRUE(result.isClean()) << result.failedSteps.join(u", ").toStdString();
    EXPECT_FALSE(QFileInfo::exists(paths.supportDir()));
    EXPECT_TRUE(QFileInfo::exists(project + QStringLiteral("/server/main.dart")));
    EXPECT_TRUE(QFileInfo::exists(home.path() + QStringLiteral("/.local/share/Other App/data.db")));
    EXPECT_TRUE(QFileInfo::exists(home.path() + QStringLiteral("/.vellmarch-backup/notes.txt")));
    // isSymLink() looks at the link, while exists() would follow it to the project, which is still
    // there.
    EXPECT_FALSE(QFileInfo(paths.vellmarchStateDir() + QStringLiteral("/linked")).isSymLink());

    // Whatever the paths were made of, the home folder and the root are refused outright.
    for (const QString& folder : { home.path(), home.path() + QStringLiteral("/"), QStringLiteral("/"),
             QString(), QStringLiteral("relative/folder") }) {
        SCOPED_TRACE(folder.toStdString());
        // failureOf() gives "(no failure)" when nothing was thrown, so any other text means the
        // folder was refused.
        EXPECT_NE(failureOf(deleteDirectory(folder, home.path())), "(no failure)");
    }
    EXPECT_TRUE(QFileInfo::exists(project + QStringLiteral("/server/main.dart")));
}

TEST_F(uninstall, ClearingPreferencesEmptiesTheSettingsFile)
{
    const QString file = home.file(QStringLiteral("settings.ini"));
    {
        // The inner block destroys this object before the file is opened again, so the second
        // reader sees what was stored and not what the first one held in memory.
        SettingsPreferences preferences(file);
        preferences.setString(QStringLiteral("lastProject"), QStringLiteral("/home/me/shop"));
        preferences.setBool(QStringLiteral("agent/enabled"), true);
        preferences.clear();
        EXPECT_EQ(preferences.getString(QStringLiteral("lastProject")), std::nullopt);
    }
    // Checks the file itself: a clear() that emptied only the values in memory would bring both
    // entries back here.
    SettingsPreferences reopened(file);
    EXPECT_EQ(reopened.getString(QStringLiteral("lastProject")), std::nullopt);
    EXPECT_EQ(reopened.getBool(QStringLiteral("agent/enabled")), std::nullopt);
}
