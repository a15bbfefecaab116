/*
 * Runs the whole probe against a small fake machine in a temporary folder, with written SDKs,
 * links and shell scripts standing in for installed tools. A test lays out files and sets the
 * environment or install record first, then asks for an inventory, because each probe receives
 * those values when it is made. The checks then follow the result from the candidates found,
 * through their fitness, to the action and the setup flags. Login shell lookups are replaced by a
 * counted stub, except in the test that starts a real bash.
 */
#include "app/toolchain/tool_probe.h"

#include "app/util/clock.h"

#include "fakes/toolchain/fake_toolchain.h"
#include "tests/support/test_support.h"
#include "tests/toolchain_state/toolchain_state_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace corvane {
namespace {

using namespace std::chrono_literals;
namespace fakes = corvane::fakes;

// A machine in a temporary folder: a home, a folder for programs on PATH and room for SDKs.
class ToolProbeTest : public ::testing::Test {
protected:
    // Has to stay the first member: home and bin are built from its path, and members are
    // initialised in the order they are declared.
    test::TempDir root;
    QString home = root.path() + QStringLiteral("/home");
    QString bin = root.path() + QStringLiteral("/bin");
    ToolManifest manifest = test::shippedManifest();
    InstallRecord record = InstallRecord::empty();
    EnvMap environment;
    // Counts captures over all probes a test makes, so a check on it is exact only after a known
    // number of inventories.
    int loginCaptures = 0;
    // What the stubbed login shell reports as its PATH; left unset, the login shell contributes
    // nothing.
    std::optional<QString> loginPath;

    // PATH names only the empty bin folder, which keeps programs installed on the host running the
    // tests from being picked up through it.
    void SetUp() override
    {
        QDir().mkpath(home);
        QDir().mkpath(bin);
        environment.set(QStringLiteral("HOME"), home);
        environment.set(QStringLiteral("PATH"), bin);
    }

    // Builds a new probe from the fixture's present state. The platform is fixed to Linux and the
    // paths come from an empty environment, so variables set by a test reach the probe through its
    // environment member alone.
    std::unique_ptr<ToolProbe> probe()
    {
        auto made = std::make_unique<ToolProbe>(
            manifest, ToolchainPaths::forHome(home, HostPlatform(HostOs::linux), EnvMap()), record);
        made->environment = environment;
        // The coroutine reaches the fixture through the stored lambda, so the probe must stay
        // alive until the capture has finished.
        made->captureLoginPath = [this]() -> QCoro::Task<std::optional<QString>> {
            ++loginCaptures;
            co_return loginPath;
        };
        return made;
    }
    // The temporary probe lives until the end of this statement, so finish has to drive the task
    // to its result before it returns.
    ToolchainInventory inventory(bool deep = false) { return test::finish(probe()->inventory(deep)); }

    // Hands back the folder it was given, so a test can create an SDK and name its root in one
    // step.
    QString sdk(const QString& where, const fakes::FakeFlutterSdk& setup = {})
    {
        fakes::writeFlutterSdk(where, setup);
        return where;
    }
    QString developFlutter() const { return home + QStringLiteral("/develop/flutter"); }
};

// A normal probe leaves out the places where it found nothing, so empty candidate lists, not
// notFound entries, lead to install here.
TEST_F(ToolProbeTest, NothingInstalled)
{
    const ToolchainInventory found = inventory();
    // Stops the test before the indexing below could run past the end of the list.
    ASSERT_EQ(found.tools().size(), 2);
    EXPECT_EQ(found.tools()[0].id(), ToolId::flutter);
    EXPECT_TRUE(found.tools()[0].candidates().isEmpty());
    EXPECT_EQ(found.tools()[0].action(), ToolAction::install);
    EXPECT_EQ(found.tools()[1].id(), ToolId::vellmarchCli);
    EXPECT_TRUE(found.tools()[1].candidates().isEmpty());
    EXPECT_EQ(found.tools()[1].action(), ToolAction::install);
    EXPECT_TRUE(found.needsSetup());
    EXPECT_FALSE(found.flutterOnPath());
    EXPECT_TRUE(found.wrappers().isEmpty());
    EXPECT_FALSE(found.legacyInstallFound());
    EXPECT_FALSE(found.longPathsDisabled());
    // Four commands were looked for on the login shell's PATH, through a single capture.
    EXPECT_EQ(loginCaptures, 1);
}

TEST_F(ToolProbeTest, DeepProbeListsEveryPlaceLooked)
{
    // The variable points to a missing folder, which still counts as a place of its own and adds a
    // sixth entry to the list.
    environment.set(QStringLiteral("FLUTTER_ROOT"), root.path() + QStringLiteral("/nowhere"));
    const ToolchainInventory found = inventory(true);
    // The reference points into found, so the inventory is kept in a local rather than used as a
    // temporary.
    const QList<ToolCandidate>& candidates = found[ToolId::flutter]->candidates();
    // FLUTTER_ROOT, develop/flutter, .vellmarch/flutter, development/flutter, flutter, fvm/default.
    ASSERT_EQ(candidates.size(), 6);
    for (const ToolCandidate& candidate : candidates) {
        EXPECT_EQ(candidate.fitness, ToolFitness::notFound);
        // The unset root is what tells an empty place from a broken copy in the list.
        EXPECT_FALSE(candidate.root);
        EXPECT_TRUE(candidate.details.isEmpty());
    }
}

TEST_F(ToolProbeTest, SdkOnPathThroughALinkAndCliInThePackageCache)
{
    // This folder is none of the usual places, so the SDK can be reached only through the link in
    // bin.
    const QString flutterRoot = sdk(root.path() + QStringLiteral("/sdks/flutter"));
    QFile::link(flutterRoot + QStringLiteral("/bin/flutter"), bin + QStringLiteral("/flutter"));
    const QString envFile = root.path() + QStringLiteral("/cli-env");
    // The script saves the environment it was started with before printing a version, so the test
    // can inspect it afterwards.
    fakes::writeScript(home + QStringLiteral("/.pub-cache/bin/vellmarch"),
        QStringLiteral("env > '%1'\necho 'Vellmarch CLI 2.3.1'").arg(envFile));

    const ToolchainInventory found = inventory();
    const ToolCandidate* flutter = found[ToolId::flutter]->resolved();
    ASSERT_TRUE(flutter);
    EXPECT_EQ(found[ToolId::flutter]->candidates().size(), 1);
    // The link has to be followed first: taking the folder above bin/flutter without that would
    // give the temporary root instead of the SDK.
    EXPECT_EQ(flutter->root, flutterRoot);
    EXPECT_EQ(flutter->executable, flutterRoot + QStringLiteral("/bin/flutter"));
    EXPECT_EQ(flutter->version, ToolVersion(3, 29, 2));
    EXPECT_EQ(flutter->source, ToolSource::host);
    const QString dart = flutterRoot + QStringLiteral("/bin/cache/dart-sdk/bin/dart");
    EXPECT_EQ(flutter->details,
        (QList<std::pair<QString, QString>> { { QStringLiteral("flutterRoot"), flutterRoot },
            { QStringLiteral("dartExecutable"), dart },
            { QStringLiteral("channel"), QStringLiteral("stable") } }));
    EXPECT_TRUE(found.flutterOnPath());

    const ToolCandidate* cli = found[ToolId::vellmarchCli]->resolved();
    ASSERT_TRUE(cli);
    EXPECT_EQ(cli->executable, home + QStringLiteral("/.pub-cache/bin/vellmarch"));
    // The root of the CLI is the folder above the bin that holds it.
    EXPECT_EQ(cli->root, home + QStringLiteral("/.pub-cache"));
    EXPECT_EQ(cli->version, ToolVersion(2, 3, 1));
    EXPECT_FALSE(found.needsSetup());

    // The CLI ran with exactly two variables, none of ours.
    QStringList seen
        = QString::fromUtf8(test::readFile(envFile)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The shell running the script sets PWD by itself, so it says nothing about what the probe
    // passed on.
    seen.removeIf([](const QString& line) { return line.startsWith(QLatin1String("PWD=")); });
    // The order in which env prints variables is not fixed, hence the sort before comparing.
    seen.sort();
    // PATH starts with the Dart SDK of the Flutter copy just found, so the CLI runs with that
    // Dart. The fixture's own bin folder is not passed on.
    EXPECT_EQ(seen,
        (QStringList { QStringLiteral("HOME=") + home,
            QStringLiteral("PATH=%1/bin/cache/dart-sdk/bin:/usr/bin:/bin").arg(flutterRoot) }));
    EXPECT_EQ(loginCaptures, 1);
}

TEST_F(ToolProbeTest, FlutterRootStopsTheNormalProbeAndIsListedOnceWhenDeep)
{
    sdk(developFlutter());
    // The trailing slash makes the variable differ as text from develop/flutter, although both
    // name the same folder.
    environment.set(QStringLiteral("FLUTTER_ROOT"), developFlutter() + QStringLiteral("/"));
    ToolchainInventory found = inventory();
    ASSERT_EQ(found[ToolId::flutter]->candidates().size(), 1);
    EXPECT_EQ(found[ToolId::flutter]->resolved()->root, developFlutter());

    // Deep: the same folder under develop/flutter is not a second copy; the other places are
    // listed as not found.
    sdk(home + QStringLiteral("/flutter"), { QStringLiteral("3.30.0") });
    found = inventory(true);
    QStringList roots;
    for (const ToolCandidate& candidate : found[ToolId::flutter]->candidates())
        roots.append(candidate.root.value_or(QStringLiteral("-")));
    // Five entries instead of six, because FLUTTER_ROOT and develop/flutter merge into the first.
    // Then come .vellmarch/flutter and development/flutter, both empty, the copy in flutter, and
    // the empty fvm/default.
    EXPECT_EQ(roots,
        (QStringList { developFlutter(), QStringLiteral("-"), QStringLiteral("-"),
            home + QStringLiteral("/flutter"), QStringLiteral("-") }));
}

TEST_F(ToolProbeTest, SdkFromAVersionManagerLauncher)
{
    // The versions folder is not searched directly, so the SDK must be learned from the launcher.
    const QString managed = sdk(home + QStringLiteral("/fvm/versions/3.29.2"));
    const QString fvmBin = root.path() + QStringLiteral("/fvm-bin");
    // The extra lines contain stray braces, one of them opening a block that is not JSON, so the
    // root has to be picked out from among false starts.
    const QString launcher = fakes::writeVersionManager(fvmBin, QStringLiteral("fvm"), managed,
        { QStringLiteral("Resolving project version..."), QStringLiteral("{ not json") },
        { QStringLiteral("done {}") });
    const QString searchPath = fvmBin + QLatin1Char(':') + bin;
    environment.set(QStringLiteral("PATH"), searchPath);

    const ToolchainInventory found = inventory();
    const ToolCandidate* flutter = found[ToolId::flutter]->resolved();
    ASSERT_TRUE(flutter);
    // Unlike a link, a launcher stays the executable while the root points to the SDK it manages.
    // Both are kept because commands have to go through the launcher.
    EXPECT_EQ(flutter->executable, launcher);
    EXPECT_EQ(flutter->root, managed);
    EXPECT_EQ(flutter->launcher(), launcher);
    // The whole search path is remembered, not just the launcher's folder.
    EXPECT_EQ(flutter->launcherPath(), searchPath);
    EXPECT_EQ(flutter->detail(QStringLiteral("flutterRoot")), managed);
    EXPECT_EQ(found.wrappers(), (QList<FlutterWrapper> { FlutterWrapper::fvm }));
    EXPECT_TRUE(found.flutterOnPath());
    EXPECT_FALSE(found.flutterShimMissing());

    // Processes launched through this toolchain find the launcher first.
    const EnvMap child = Toolchain(found, HostPlatform(HostOs::linux)).processEnvironment(environment);
    EXPECT_TRUE(child.value(QStringLiteral("PATH"))->startsWith(fvmBin + QLatin1Char(':')));
}

// An empty .puro folder is enough to report the version manager. With no flutter command to be
// found, the shim counts as missing, in contrast to the fvm case above.
TEST_F(ToolProbeTest, VersionManagerWithoutAFlutterCommandNeedsTheNotice)
{
    QDir().mkpath(home + QStringLiteral("/.puro"));
    const ToolchainInventory found = inventory();
    EXPECT_EQ(found.wrappers(), (QList<FlutterWrapper> { FlutterWrapper::puro }));
    EXPECT_TRUE(found.flutterShimMissing());
}

TEST_F(ToolProbeTest, TooOldBetaAndIncompleteSdks)
{
    struct Row {
        fakes::FakeFlutterSdk sdk;
        bool owned;
        ToolFitness fitness;
        QString reason;
        ToolAction action;
    };
    // The first two rows differ only in ownership, which turns manual into update for the same
    // 3.10.0. In the last row the false leaves out the Dart SDK, so the copy is incomplete
    // although its version fits.
    const QList<Row> rows {
        { { QStringLiteral("3.10.0") }, false, ToolFitness::wrongVersion,
            QStringLiteral("3.10.0 (needs >=3.27.0 <4.0.0)"), ToolAction::manual },
        { { QStringLiteral("3.10.0") }, true, ToolFitness::wrongVersion,
            QStringLiteral("3.10.0 (needs >=3.27.0 <4.0.0)"), ToolAction::update },
        { { QStringLiteral("3.29.2"), QStringLiteral("beta") }, false, ToolFitness::wrongVersion,
            QStringLiteral("on channel beta (needs stable)"), ToolAction::manual },
        { { QStringLiteral("3.29.2"), QStringLiteral("stable"), false }, true, ToolFitness::incomplete,
            QStringLiteral("its Dart SDK has not been downloaded yet"), ToolAction::install },
    };
    for (const Row& row : rows) {
        // Without this, files of the previous row would remain, and the last row would inherit a
        // Dart SDK it is meant to lack.
        QDir(developFlutter()).removeRecursively();
        sdk(developFlutter(), row.sdk);
        // The record has to be replaced before the inventory call, since the probe is given it on
        // creation.
        record = row.owned ? InstallRecord::decode(
                     QStringLiteral("{\"schemaVersion\":1,\"tools\":{\"flutter\":{\"path\":\"%1\","
                                    "\"installedAt\":\"2025-01-01T00:00:00.000Z\"}}}")
                         .arg(developFlutter()))
                           : InstallRecord::empty();
        const ToolchainInventory found = inventory();
        const ToolStatus* flutter = found[ToolId::flutter];
        ASSERT_EQ(flutter->candidates().size(), 1);
        EXPECT_EQ(flutter->candidates()[0].fitness, row.fitness);
        EXPECT_EQ(flutter->candidates()[0].reason, row.reason);
        // The source is derived from the record as well: the same folder counts as the app's own
        // only while it is listed there.
        EXPECT_EQ(flutter->candidates()[0].source, row.owned ? ToolSource::appCorvane : ToolSource::host);
        EXPECT_EQ(flutter->action(), row.action);
        EXPECT_TRUE(found.needsSetup());
    }
}

TEST_F(ToolProbeTest, MalformedVersionFileMakesOnlyThatCopyUnusable)
{
    fakes::FakeFlutterSdk broken;
    // The version is readable, but the numeric channel makes parsing throw. The probe has to turn
    // that into a grade for this copy instead of failing as a whole.
    broken.versionFile = QByteArray("{\"frameworkVersion\": \"3.29.2\", \"channel\": 3}");
    sdk(developFlutter(), broken);
    sdk(home + QStringLiteral("/flutter"));
    fakes::writeVellmarch(home + QStringLiteral("/.pub-cache/bin/vellmarch"));

    const ToolchainInventory found = inventory();
    const QList<ToolCandidate>& candidates = found[ToolId::flutter]->candidates();
    // An unusable copy does not end the search, so the one in the flutter folder is found too, in
    // the order the places are searched.
    ASSERT_EQ(candidates.size(), 2);
    EXPECT_EQ(candidates[0].fitness, ToolFitness::unusable);
    EXPECT_EQ(candidates[0].reason, QStringLiteral("could not read the Flutter version"));
    EXPECT_EQ(candidates[1].fitness, ToolFitness::satisfied);
    EXPECT_TRUE(found[ToolId::vellmarchCli]->isSatisfied());

    // Alone, the broken copy still reads as something to fix, never as "no setup needed".
    QDir(home + QStringLiteral("/flutter")).removeRecursively();
    const ToolchainInventory alone = inventory();
    // The copy is not in the install record, so its repair is left to the user.
    EXPECT_EQ(alone[ToolId::flutter]->action(), ToolAction::manual);
    EXPECT_TRUE(alone.needsSetup());
}

TEST_F(ToolProbeTest, CliPresentInEveryShapeAndMissing)
{
    // A satisfied Flutter keeps the rows about the CLI alone, and its Dart SDK goes on the PATH
    // the CLI runs with.
    sdk(developFlutter());
    struct Row {
        QString output;
        ToolFitness fitness;
        std::optional<QString> reason;
        ToolAction action;
    };
    // The first row puts a notice without a version number ahead of the real line, so reading only
    // the first line would fail.
    const QList<Row> rows {
        { QStringLiteral("A new version is available.\nVellmarch CLI 2.3.1"), ToolFitness::satisfied,
            std::nullopt, ToolAction::none },
        { QStringLiteral("Vellmarch CLI 1.9.0"), ToolFitness::wrongVersion,
            QStringLiteral("1.9.0 (needs >=2.0.0 <3.0.0)"), ToolAction::update },
        { QStringLiteral("unknown flag"), ToolFitness::unusable, QStringLiteral("could not read its version"),
            ToolAction::update },
    };
    const QString launcher
        = ToolchainPaths::forHome(home, HostPlatform(HostOs::linux), EnvMap()).dartInstallBinDir()
        + QStringLiteral("/vellmarch");
    for (const Row& row : rows) {
        // Each row overwrites the same launcher, which is why exactly one candidate is expected
        // every time.
        fakes::writeVellmarch(launcher, row.output);
        const ToolchainInventory found = inventory();
        const ToolStatus* cli = found[ToolId::vellmarchCli];
        ASSERT_EQ(cli->candidates().size(), 1);
        EXPECT_EQ(cli->candidates()[0].fitness, row.fitness);
        EXPECT_EQ(cli->candidates()[0].reason, row.reason);
        EXPECT_EQ(cli->action(), row.action);
    }

    // A satisfied launcher ends a normal search; a deep one also lists the copy on PATH.
    fakes::writeVellmarch(launcher);
    // Version 1.0.0 is out of range, so its absence from the normal result shows that the search
    // ended early, not that the copy was merged.
    fakes::writeVellmarch(bin + QStringLiteral("/vellmarch"), QStringLiteral("Vellmarch CLI 1.0.0"));
    EXPECT_EQ(inventory()[ToolId::vellmarchCli]->candidates().size(), 1);
    EXPECT_EQ(inventory(true)[ToolId::vellmarchCli]->candidates().size(), 2);

    // Both copies must go, or the search would still find the other one and report no missing CLI.
    QFile::remove(launcher);
    QFile::remove(bin + QStringLiteral("/vellmarch"));
    const ToolchainInventory missing = inventory();
    EXPECT_TRUE(missing[ToolId::vellmarchCli]->candidates().isEmpty());
    EXPECT_EQ(missing[ToolId::vellmarchCli]->action(), ToolAction::install);
    EXPECT_TRUE(missing[ToolId::flutter]->isSatisfied());
}

TEST_F(ToolProbeTest, SdkOnlyOnTheLoginShellPath)
{
    const QString flutterRoot = sdk(root.path() + QStringLiteral("/sdks/flutter"));
    QFile profile(home + QStringLiteral("/.bash_profile"));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    // Only the profile mentions the SDK; the fixture's PATH and the usual places do not lead to
    // it.
    profile.write(QStringLiteral("export PATH=\"%1/bin:$PATH\"\n").arg(flutterRoot).toUtf8());
    // Closing flushes the text to disk before bash reads it.
    profile.close();
    environment.set(QStringLiteral("SHELL"), QStringLiteral("/bin/bash"));

    // The real capture this time: bash reads the profile in the temporary home.
    auto made = std::make_unique<ToolProbe>(
        manifest, ToolchainPaths::forHome(home, HostPlatform(HostOs::linux), EnvMap()), record);
    // The capture function is left as the probe set it up, so fixture counters do not apply and
    // the probe's own count is checked below.
    made->environment = environment;
    const ToolchainInventory found = test::finish(made->inventory());
    const ToolCandidate* flutter = found[ToolId::flutter]->resolved();
    ASSERT_TRUE(flutter);
    EXPECT_EQ(flutter->root, flutterRoot);
    // Being on the login shell's PATH is enough, although the PATH in the environment lacks the
    // folder.
    EXPECT_TRUE(found.flutterOnPath());
    EXPECT_EQ(made->loginShellCaptures(), 1);
}

TEST_F(ToolProbeTest, TimedOutCommandIsStoppedAndReadsUnusable)
{
    TestClock clock;
    // Time now moves only when the test advances it, so the timeout needs no real waiting.
    ScopedClock scoped(clock);
    const QString pidFile = root.path() + QStringLiteral("/cli.pid");
    // The child's id is written before the script's own, so once the second file exists the first
    // can be read. The final wait keeps the script running until it is stopped.
    fakes::writeScript(home + QStringLiteral("/.pub-cache/bin/vellmarch"),
        QStringLiteral("sleep 600 &\necho $! > '%1.child'\necho $$ > '%1'\nwait").arg(pidFile));

    bool finished = false;
    std::optional<ToolchainInventory> found;
    auto made = probe();
    // Everything is passed as a parameter because the lambda object is gone after this statement;
    // captures would dangle when the coroutine resumes. The probe and both results are locals that
    // outlive it.
    auto running = [](ToolProbe& tools, bool& done, std::optional<ToolchainInventory>& out) -> QCoro::Task<> {
        out = co_await tools.inventory();
        done = true;
    }(*made, finished, found);

    // The command must be running before the clock moves, otherwise the advance would not count
    // against its time limit.
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(pidFile); }));
    const pid_t child
        = QString::fromUtf8(test::readFile(pidFile + QStringLiteral(".child"))).trimmed().toInt();
    clock.advance(15s);
    ASSERT_TRUE(test::waitUntil([&] { return finished; }));
    ASSERT_EQ((*found)[ToolId::vellmarchCli]->candidates().size(), 1);
    EXPECT_EQ((*found)[ToolId::vellmarchCli]->candidates()[0].fitness, ToolFitness::unusable);
    // What the tool started in the background went with it.
    EXPECT_TRUE(test::waitUntil([child] {
        // Signal 0 sends nothing and only asks whether the process exists.
        if (::kill(child, 0) != 0)
            return true;
        // A killed process that has not been reaped still answers the call above. Its stat line
        // then shows state Z after the command name in parentheses, and that counts as gone.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
    }));
}

} // namespace
} // namespace corvane
