/*
 * Runs installs and uninstalls from end to end on a temporary home, with a loopback release server
 * and fake Flutter and Dart tools. The fixture wires a ToolchainController to that home; tests
 * drive it, then look at its phases and errors, the server's request counts and the files on disk.
 * State passes from one controller to the next through the record file, so many tests write that
 * file and call createController() again to load it. Environment changes must come before that
 * call, which copies them. The last test does the same through the command-line program.
 */
#include "app/toolchain/tool_probe.h"
#include "app/toolchain/toolchain_controller.h"
#include "app/uninstall/session_teardown.h"
#include "app/util/format.h"
#include "app/util/preferences.h"
#include "app/util/process_runner.h"
#include "fakes/toolchain/fake_toolchain.h"
#include "tests/support/test_support.h"
#include "tests/toolchain_install/support/installer_fixture.h"
#include "tests/toolchain_state/toolchain_state_support.h"

namespace corvane {
namespace {

using test::ReleaseServer;

using test::kArchivePath;

// A Linux machine in a temporary home: release indexes and a Flutter archive on a loopback
// server, the real probe over the home (PATH of system folders only), the real installer with
// fake Flutter and Dart tools, a shell profile of its own.
class install_Operation : public ::testing::Test {
protected:
    // Declared first because the paths and the profile below are derived from it.
    test::TempDir home;
    test::TempDir work;
    ReleaseServer server;
    // The archive as the server holds it. Tests make it stall or fail through this pointer and
    // read from it how often and from which byte it was requested.
    std::shared_ptr<test::ServedFile> archive;
    ToolchainPaths paths = ToolchainPaths::forHome(home.path(), HostPlatform(HostOs::linux), EnvMap());
    QString profile = home.file(".profile");
    // Tests reset this in the middle of a run to play the application quitting, or replace it to
    // have the record file read again.
    std::unique_ptr<ToolchainController> controller;
    // Given to the probe and the installer as a copy when a controller is created; a later change
    // reaches only the next controller.
    EnvMap environment;
    // The status labels shown so far, without direct repeats.
    QStringList statusLines;
    // Runs of the probe so far.
    int probes = 0;
    // When set, a tool run with this first argument waits for `release` before it starts.
    std::optional<QString> holdCommand;
    // Lets a held tool go on. It is replaced, not reused, for a second hold, because a completed
    // one no longer stops anybody.
    Completer<> release;
    // Becomes true when the held tool run has reached its gate, so a test knows that the step is
    // under way.
    bool held = false;

    void SetUp() override
    {
        environment.set("HOME", home.path());
        environment.set("PATH", "/usr/bin:/bin");
        archive = serveSdk(fakes::FakeFlutterSdk(QStringLiteral("3.29.3")));
        server.servePubVersions({ "2.3.1" });
    }

    // Builds the archive of a fake SDK and lists it in the index with its digest.
    std::shared_ptr<test::ServedFile> serveSdk(const fakes::FakeFlutterSdk& sdk, const QString& digest = {})
    {
        // The source folder and the archive are rebuilt from nothing, so a second call in the same
        // test does not mix two SDK versions.
        const QString source = work.file("sdk-src");
        ToolchainInstaller::deleteQuietly(source);
        fakes::writeInstallableFlutterSdk(source + "/flutter", sdk);
        const QString file = work.file("sdk.tar.xz");
        QFile::remove(file);
        test::makeTarXz(file, source, { "flutter" });
        auto served = server.serveFile(kArchivePath, test::readFile(file));
        // The installer compares the download with the digest listed here. By default it is the
        // true one; passing another makes a sound archive fail its check.
        server.serveFlutterIndex("releases_linux.json",
            { { "3.29.3", "stable/linux/flutter_linux_3.29.3-stable.tar.xz",
                digest.isEmpty() ? served->sha256() : digest, currentArch() } });
        return served;
    }

    // Builds a controller over the fixture's home and server, replacing the one before. Nothing is
    // carried over in memory: what the new one knows of earlier installs comes from the record
    // file and the probe.
    void createController()
    {
        ToolchainControllerSetup setup;
        setup.paths = paths;
        setup.preferences = std::make_shared<MemoryPreferences>();
        setup.endpoints = ToolchainEndpoints::at(server.base());
        // The hooks hold the environment by value, but the probe counter through a pointer,
        // because its count has to arrive in the fixture.
        const EnvMap env = environment;
        int* probeCount = &probes;
        setup.resolve = [env, probeCount](ToolManifest manifest, ToolchainPaths where, InstallRecord record,
                            bool deep) -> QCoro::Task<Toolchain> {
            ++*probeCount;
            ToolProbe probe(manifest, where, record);
            probe.environment = env;
            // No PATH is taken from a login shell, so a Flutter installed on the machine running
            // the tests does not show up.
            probe.captureLoginPath = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
            ToolchainInventory inventory = co_await probe.inventory(deep);
            co_return Toolchain(std::move(inventory), where.host());
        };
        const QString profileFile = profile;
        setup.installer = [this, env, profileFile](const ToolchainPaths& where) {
            auto installer = std::make_unique<ToolchainInstaller>(
                where, ShellProfile(profileFile), std::make_unique<NetworkHttpClient>());
            // Wraps the installer's own launcher, which is captured first and still runs the
            // tools. The wrapper only adds the gate in front of the one command a test wants to
            // hold.
            installer->launch
                = [this, launch = installer->launch](ProcessSpec spec) -> QCoro::Task<ProcessResult> {
                // Copied into the coroutine before it waits. The installer, and this lambda with
                // it, may be destroyed while the tool is held, and captures would be gone after
                // the wait; locals live on in the coroutine. The gate below is copied for the same
                // reason, and since a test may replace the fixture's member.
                const ProcessLauncher run = launch;
                // value(0) gives an empty string for a tool started without arguments, so such a
                // run needs no check of its own.
                if (holdCommand && spec.arguments.value(0) == *holdCommand) {
                    const Completer<> gate = release;
                    // Set before the wait, as the test looks for it to know when to act.
                    held = true;
                    co_await gate;
                }
                co_return co_await run(std::move(spec));
            };
            installer->environment = env;
            installer->downloadInactivityLimit = std::chrono::seconds(20);
            // A fixed login PATH without the installed tools, whatever shell the machine has.
            installer->loginShellPath
                = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("/usr/bin:/bin"); };
            return installer;
        };
        controller = test::finish(ToolchainController::create(std::move(setup)));
        // Change notifications can come more often than the label changes, so a label equal to the
        // last one is not added again. There may be no progress at all, which is passed over.
        QObject::connect(controller.get(), &ChangeNotifier::changed, [this] {
            if (const auto& progress = controller->progress();
                progress && (statusLines.isEmpty() || statusLines.last() != progress->statusLabel()))
                statusLines.append(progress->statusLabel());
        });
    }

    // Starts an install and runs the event loop until it ends, at most 60 seconds of real time.
    // take() passes on an exception that escaped the run; an ordinary install failure is not one,
    // and is read from the controller afterwards.
    void installMissing()
    {
        auto running = test::startTask(controller->installMissing());
        ASSERT_TRUE(test::waitUntil([&] { return running->finished; }, 60'000));
        running->take();
    }

    // The phases of the tools in the current or last run, in run order. There must have been a
    // run: progress() is empty before the first one and after a failed preparation.
    QList<ToolPhase> phases() const
    {
        QList<ToolPhase> result;
        for (const ToolProgress& tool : controller->progress()->tools())
            result.append(tool.phase);
        return result;
    }

    // The tool must be in the inventory, since the result is dereferenced unchecked.
    const ToolStatus& status(ToolId id) const { return *controller->toolchain().inventory()[id]; }
};

TEST_F(install_Operation, LinuxInstallEndToEnd)
{
    createController();
    // Both Flutter and the Vellmarch command-line tool are missing from the fresh home.
    ASSERT_EQ(controller->toolchain().inventory().installable().size(), 2);
    EXPECT_TRUE(controller->needsSetup());
    installMissing();

    EXPECT_EQ(controller->installError(), std::nullopt);
    EXPECT_EQ(phases(), (QList<ToolPhase> { ToolPhase::done, ToolPhase::done }));
    EXPECT_FALSE(controller->isInstalling());
    EXPECT_TRUE(statusLines.contains(QStringLiteral("Downloading Flutter…")));
    EXPECT_TRUE(statusLines.contains(QStringLiteral("Unpacking Flutter…")));
    EXPECT_TRUE(statusLines.contains(QStringLiteral("Installing Vellmarch…")));
    EXPECT_EQ(statusLines.last(), QStringLiteral("Finishing up…"));

    // Installed where the layout says, the archive and unpack folder gone.
    const QString sdk = paths.flutterInstallDir();
    EXPECT_TRUE(QFileInfo(sdk + "/bin/flutter").isExecutable());
    EXPECT_TRUE(QDir(paths.downloadsDir()).isEmpty());
    // Hidden entries are listed too, because the unpack folder's name starts with a dot and would
    // otherwise go unnoticed.
    EXPECT_TRUE(QDir(home.file("develop")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
        == QStringList { "flutter" });

    // The record and the profile agree.
    const InstallRecord record = InstallRecord::load(paths.installRecordFile());
    // What is on disk must equal what the controller holds, as the next start of the application
    // sees only the file.
    EXPECT_EQ(record, controller->record());
    ASSERT_TRUE(record[ToolId::flutter]);
    EXPECT_EQ(record[ToolId::flutter]->path, sdk);
    EXPECT_EQ(record[ToolId::flutter]->version, "3.29.3");
    // The expected lines come from the same functions the app uses, so the test fixes which line
    // is recorded for which tool rather than how a line is spelled.
    const QString flutterLine = *flutterPathLine(sdk + "/bin", home.path());
    const QString dartLine = *dartInstallPathLine(paths.dartInstallBinDir(), home.path());
    EXPECT_EQ(record[ToolId::flutter]->pathLines, (QList<RecordedPathLine> { { profile, flutterLine } }));
    ASSERT_TRUE(record[ToolId::vellmarchCli]);
    EXPECT_EQ(record[ToolId::vellmarchCli]->path, paths.dartInstallBinDir() + "/vellmarch");
    EXPECT_EQ(record[ToolId::vellmarchCli]->pathLines, (QList<RecordedPathLine> { { profile, dartLine } }));
    const QString profileText = QString::fromUtf8(test::readFile(profile));
    EXPECT_TRUE(profileText.contains(flutterLine) && profileText.contains(dartLine))
        << profileText.toStdString();

    // The deep refresh at the end sees both tools as ours and nothing left to do.
    EXPECT_TRUE(status(ToolId::flutter).isSatisfied());
    EXPECT_EQ(status(ToolId::flutter).resolved()->source, ToolSource::appCorvane);
    EXPECT_TRUE(status(ToolId::vellmarchCli).isSatisfied());
    EXPECT_TRUE(controller->toolchain().inventory().installable().isEmpty());
    // The command-line tool comes before Flutter, the reverse of the install order, because it was
    // installed with Flutter's Dart.
    EXPECT_EQ(test::finish(controller->removableTools()),
        (QList<ToolId> { ToolId::vellmarchCli, ToolId::flutter }));
    EXPECT_TRUE(controller->manualPathLines().isEmpty());

    // A second run has nothing to do and changes nothing.
    int notifications = 0;
    // Connected only now, so the count covers the second run alone. With nothing to install, the
    // listeners are not even told of a start.
    QObject::connect(controller.get(), &ChangeNotifier::changed, [&] { ++notifications; });
    installMissing();
    EXPECT_EQ(notifications, 0);

    // Uninstalling both removes the folders, the lines and the record file.
    test::finish(controller->uninstallTool(ToolId::vellmarchCli));
    test::finish(controller->uninstallTool(ToolId::flutter));
    EXPECT_FALSE(QFileInfo::exists(sdk));
    EXPECT_FALSE(QFileInfo::exists(paths.dartInstallBinDir() + "/vellmarch"));
    // The file goes with its last entry; an empty record is not left on disk.
    EXPECT_FALSE(QFileInfo::exists(paths.installRecordFile()));
    EXPECT_TRUE(controller->record().isEmpty());
    const QString after = QString::fromUtf8(test::readFile(profile));
    EXPECT_FALSE(after.contains(flutterLine) || after.contains(dartLine)) << after.toStdString();
}

TEST_F(install_Operation, CancelInEachPhaseLeavesTheMachineAsBefore)
{
    // The phase and the tool name the moment of the cancel. The list holds the phases expected at
    // the end, Flutter first, and the flag says whether the SDK is then installed and recorded.
    struct Row {
        const char* label;
        ToolPhase cancelAt;
        ToolId tool;
        QList<ToolPhase> expected;
        bool sdkInstalled;
    };
    const Row rows[] = {
        { "downloading", ToolPhase::downloading, ToolId::flutter,
            { ToolPhase::cancelled, ToolPhase::cancelled }, false },
        { "verifying", ToolPhase::verifying, ToolId::flutter, { ToolPhase::cancelled, ToolPhase::cancelled },
            false },
        { "unpacking", ToolPhase::extracting, ToolId::flutter, { ToolPhase::cancelled, ToolPhase::cancelled },
            false },
        // Setting up and the package install cannot be interrupted: the run stops after them.
        { "setting up", ToolPhase::configuring, ToolId::flutter, { ToolPhase::done, ToolPhase::cancelled },
            true },
        { "installing the CLI", ToolPhase::installing, ToolId::vellmarchCli,
            { ToolPhase::done, ToolPhase::done }, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Removes what the previous row installed, downloaded or recorded, since the rows share
        // one home.
        for (const QString& folder : { home.file("develop"), home.file(".local"), home.file(".vellmarch") })
            ToolchainInstaller::deleteQuietly(folder);
        createController();
        bool cancelled = false;
        // Cancels from inside the change notification, the first time the wanted tool shows the
        // wanted phase. The flag is set before the call, because cancelling may itself notify and
        // would come back here.
        QObject::connect(controller.get(), &ChangeNotifier::changed, [&] {
            const auto& progress = controller->progress();
            if (!cancelled && progress && progress->current() && progress->current()->id == row.tool
                && progress->current()->phase == row.cancelAt) {
                cancelled = true;
                controller->cancelInstall();
            }
        });
        installMissing();
        // If the phase never showed, the row would have run through without a cancel and proved
        // nothing.
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(phases(), row.expected);
        // A cancelled run is not a failed one: no error is left for the user.
        EXPECT_EQ(controller->installError(), std::nullopt);
        EXPECT_EQ(QFileInfo::exists(paths.flutterInstallDir()), row.sdkInstalled);
        // Folder and record go together: an SDK on disk without an entry could not be uninstalled,
        // and an entry without its SDK would be false.
        EXPECT_EQ(controller->record()[ToolId::flutter] != nullptr, row.sdkInstalled);
        // No unpack folder is left behind, whatever the phase.
        EXPECT_TRUE(QDir(home.file("develop"))
                        .entryList({ ".flutter-install-*" }, QDir::AllEntries | QDir::Hidden)
                        .isEmpty());
    }
}

TEST_F(install_Operation, CancelledDownloadResumesOnTheNextRun)
{
    const qint64 half = archive->body.size() / 2;
    // Set before the controller exists, so the first download already stops halfway.
    archive->stallAfter = half;
    createController();
    auto running = test::startTask(controller->installMissing());
    ASSERT_TRUE(test::waitUntil(
        [&] { return QFileInfo(paths.downloadsDir() + "/flutter_3.29.3.tar.xz.part").size() == half; },
        20'000));
    controller->cancelInstall();
    ASSERT_TRUE(test::waitUntil([&] { return running->finished; }, 20'000));
    // The cancel falls into Flutter's download, the first tool of the run.
    EXPECT_EQ(phases().first(), ToolPhase::cancelled);

    archive->stallAfter.reset();
    installMissing();
    EXPECT_EQ(phases(), (QList<ToolPhase> { ToolPhase::done, ToolPhase::done }));
    // The second run asks for the rest only. With an archive of 1000 bytes the header would be
    // "bytes=500-".
    EXPECT_EQ(archive->ranges.last(), "bytes=" + QByteArray::number(half) + "-");
}

TEST_F(install_Operation, AControllerGoneMidDownloadEndsTheRunWithoutTouchingIt)
{
    // The application quits while Flutter downloads: the controller, and the installer it owns,
    // go away under the run, which must end by itself instead of retrying into them.
    const qint64 half = archive->body.size() / 2;
    archive->stallAfter = half;
    createController();
    const QString part = paths.downloadsDir() + "/flutter_3.29.3.tar.xz.part";
    // The outcome is held by the test and not by the controller, so it can still be read after the
    // reset below.
    auto running = test::startTask(controller->installMissing());
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(part).size() == half; }, 20'000));
    controller.reset();
    // Retries would come after 1 and 3 seconds.
    ASSERT_TRUE(test::waitUntil([&] { return running->finished; }, 8'000));
    // The run must end quietly: an exception here would mean that it reached for the destroyed
    // controller or reported the lost download as an error.
    EXPECT_NO_THROW(running->take());
    // One request in all, so no retry was started after the controller had gone.
    EXPECT_EQ(archive->ranges.size(), 1);
    // The partial file stays as it was, ready for a later run to continue.
    EXPECT_EQ(QFileInfo(part).size(), half);
}

TEST_F(install_Operation, AControllerGoneDuringARetryWaitEndsTheRun)
{
    // Going away while the download waits to try again ends that wait: on the test clock it
    // would otherwise never end.
    TestClock clock;
    // Puts the test clock in force before the controller is built. It is not advanced in this
    // test, so the pause between attempts cannot run out by itself.
    const ScopedClock scopedClock(clock);
    archive->failFirst = 100;
    createController();
    auto running = test::startTask(controller->installMissing());
    ASSERT_TRUE(test::waitUntil([&] { return archive->gets == 1; }, 20'000));
    // The condition is never true, so this simply runs the event loop for 300 ms. The failed
    // answer has then reached the download, and the wait for the second attempt has begun.
    test::waitUntil([] { return false; }, 300);
    controller.reset();
    ASSERT_TRUE(test::waitUntil([&] { return running->finished; }, 8'000));
    EXPECT_NO_THROW(running->take());
    // Still the one request from before: the end of the wait was not taken as leave to try again.
    EXPECT_EQ(archive->gets, 1);
}

TEST_F(install_Operation, AStepThatEndsAfterTheControllerIsGoneIsStillRecorded)
{
    // `flutter precache` and `dart install` cannot be interrupted. When the application goes
    // away while one runs, the launcher and the PATH lines must still reach the record file, or
    // an uninstall would never remove them.
    const QString flutterLine = *flutterPathLine(paths.flutterInstallDir() + "/bin", home.path());
    const QString dartLine = *dartInstallPathLine(paths.dartInstallBinDir(), home.path());
    // Each row names the first argument of the tool run to hold and what must be recorded after
    // it. "precache" belongs to Flutter's setup, so the command-line tool is not reached;
    // "install" is the install of that tool, with Flutter recorded already.
    struct Row {
        const char* command;
        QList<RecordedPathLine> flutterLines;
        bool cliRecorded;
    };
    const Row rows[] = {
        { "precache", { { profile, flutterLine } }, false },
        { "install", { { profile, flutterLine } }, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        for (const QString& folder : { home.file("develop"), home.file(".local"), home.file(".vellmarch") })
            ToolchainInstaller::deleteQuietly(folder);
        // A line left in the profile by the previous row would already be there, and the step
        // would have nothing to add.
        QFile::remove(profile);
        holdCommand = QString::fromLatin1(row.command);
        // The gate of the previous row is already open, so this one needs its own.
        release = Completer<>();
        held = false;
        createController();
        auto running = test::startTask(controller->installMissing());
        ASSERT_TRUE(test::waitUntil([&] { return held; }));
        // The order matters: the controller goes while the tool is held, and only then may the
        // tool run. The other way round the step could be recorded in the ordinary manner.
        controller.reset();
        release.complete();
        ASSERT_TRUE(test::waitUntil([&] { return running->finished; }));
        EXPECT_NO_THROW(running->take());

        // Read from the file, as there is no controller left to ask.
        const InstallRecord record = InstallRecord::load(paths.installRecordFile());
        ASSERT_TRUE(record[ToolId::flutter]);
        EXPECT_EQ(record[ToolId::flutter]->path, paths.flutterInstallDir());
        EXPECT_EQ(record[ToolId::flutter]->pathLines, row.flutterLines);
        // An assertion that stops the test, because the branch below dereferences the entry.
        ASSERT_EQ(record[ToolId::vellmarchCli] != nullptr, row.cliRecorded);
        if (row.cliRecorded) {
            EXPECT_EQ(record[ToolId::vellmarchCli]->path, paths.dartInstallBinDir() + "/vellmarch");
            EXPECT_EQ(
                record[ToolId::vellmarchCli]->pathLines, (QList<RecordedPathLine> { { profile, dartLine } }));
            EXPECT_TRUE(QFileInfo(paths.dartInstallBinDir() + "/vellmarch").isExecutable());
        } else {
            // The run was cancelled with its controller: the CLI was never started.
            EXPECT_FALSE(QFileInfo::exists(paths.dartInstallBinDir() + "/vellmarch"));
        }
    }
}

TEST_F(install_Operation, LeavingTheApplicationWaitsForTheInstallStepAndProbesNothingAfterIt)
{
    holdCommand = QStringLiteral("install");
    createController();
    auto running = test::startTask(controller->installMissing());
    ASSERT_TRUE(test::waitUntil([&] { return held; }));
    // Taken while the tool is held; the probing done to prepare the run is already in this number.
    const int probesBefore = probes;

    SessionStops stops;
    // Registers the controller's install among the things a session waits for when it closes.
    addToolchainInstall(stops, *controller);
    auto teardown = test::startTask(teardownSession(stops, kExitTeardownLimit));
    // Gives a teardown that does not wait twenty chances to finish. Without these turns the check
    // below would hold simply because nothing had run yet.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(teardown->finished);

    release.complete();
    ASSERT_TRUE(test::waitUntil([&] { return teardown->finished; }));
    // The run ended before the teardown did, with the CLI recorded and nothing probed.
    EXPECT_TRUE(running->finished);
    EXPECT_FALSE(controller->isInstalling());
    EXPECT_EQ(phases(), (QList<ToolPhase> { ToolPhase::done, ToolPhase::done }));
    ASSERT_TRUE(controller->record()[ToolId::vellmarchCli]);
    EXPECT_EQ(InstallRecord::load(paths.installRecordFile()), controller->record());
    // An ordinary run ends with a deep refresh. Here it is left out, since nobody will look at the
    // result and it would delay leaving.
    EXPECT_EQ(probes, probesBefore);

    // Nothing runs any more: the next teardown returns at once.
    auto again = test::startTask(teardownSession(stops, kExitTeardownLimit));
    ASSERT_TRUE(test::waitUntil([&] { return again->finished; }));
}

TEST_F(install_Operation, ARunStillPreparingWhenTheApplicationLeavesNeverStarts)
{
    createController();
    auto running = test::startTask(controller->installMissing());
    // The run has started but still waits for its preparation, so no tool has a phase yet. The
    // stop must come at this point, before the loop turns again.
    ASSERT_TRUE(controller->isPreparing());
    auto stopping = test::startTask(controller->stopInstall());
    ASSERT_TRUE(test::waitUntil([&] { return running->finished && stopping->finished; }));
    EXPECT_FALSE(controller->isInstalling());
    // Empty rather than a list of cancelled tools: the run never reached the point where progress
    // is created.
    EXPECT_EQ(controller->progress(), std::nullopt);
    EXPECT_EQ(archive->gets, 0);
    EXPECT_FALSE(QFileInfo::exists(paths.flutterInstallDir()));
}

TEST_F(install_Operation, AFailureInTheMiddleKeepsThePreviousToolchainUsable)
{
    // An SDK of ours whose Dart is missing is reinstalled; the new archive is corrupted.
    const QString sdk = paths.flutterInstallDir();
    // The last argument leaves Dart out, which makes this SDK unusable and so due for a new
    // install.
    fakes::writeInstallableFlutterSdk(sdk, fakes::FakeFlutterSdk(QStringLiteral("3.29.2"), "stable", false));
    // The entry marks the SDK as the app's own. Without it the app would not replace the folder,
    // as the test with someone else's Flutter shows, where the action is manual.
    const RecordedInstall ours { ToolId::flutter, sdk, QStringLiteral("3.29.2"), installTimeNow(), {} };
    InstallRecord::empty().withTool(ours).save(paths.installRecordFile());
    // The archive itself is sound, but the index lists a digest that is not its own. The download
    // completes and fails at the checksum, before anything is unpacked.
    serveSdk(fakes::FakeFlutterSdk(QStringLiteral("3.29.3")), QString(64, QLatin1Char('0')));
    createController();
    ASSERT_EQ(status(ToolId::flutter).action(), ToolAction::install);

    installMissing();
    EXPECT_EQ(controller->installError(),
        "The download was corrupted. Try again — if it keeps failing, check for a proxy that modifies "
        "downloads.");
    // Vellmarch is installed after Flutter and with its Dart, so it is cancelled and not tried.
    EXPECT_EQ(phases(), (QList<ToolPhase> { ToolPhase::failed, ToolPhase::cancelled }));
    EXPECT_EQ(controller->progress()->tools().first().error, controller->installError());
    // The old SDK is untouched and still recorded; nothing was unpacked.
    EXPECT_TRUE(QFileInfo(sdk + "/bin/flutter").isExecutable());
    EXPECT_TRUE(test::readFile(sdk + "/bin/cache/flutter.version.json").contains("3.29.2"));
    // The entry must be equal in each part, install time included: a failed replacement leaves no
    // trace in the record.
    EXPECT_EQ(*controller->record()[ToolId::flutter], ours);
    EXPECT_EQ(QDir(home.file("develop")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { "flutter" });
    // The rejected download is deleted, so the next run fetches the archive again.
    EXPECT_FALSE(QFileInfo::exists(paths.downloadsDir() + "/flutter_3.29.3.tar.xz"));

    // With a good archive the reinstall replaces it in place.
    serveSdk(fakes::FakeFlutterSdk(QStringLiteral("3.29.3")));
    ASSERT_EQ(test::finish(controller->preflight()), std::nullopt);
    installMissing();
    EXPECT_EQ(controller->installError(), std::nullopt);
    // The folder is the same as before and the version file tells the new SDK from the old one.
    EXPECT_TRUE(test::readFile(sdk + "/bin/cache/flutter.version.json").contains("3.29.3"));
    EXPECT_EQ(QDir(home.file("develop")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { "flutter" });
}

TEST_F(install_Operation, AFailedCliInstallKeepsItsOutput)
{
    // Set before the controller is created, because the installer gets a copy. The fake Dart ends
    // with this text as its error.
    environment.set("FAKE_DART_FAIL", "no network for packages");
    createController();
    installMissing();
    EXPECT_EQ(phases(), (QList<ToolPhase> { ToolPhase::done, ToolPhase::failed }));
    EXPECT_EQ(controller->installError(), "Vellmarch could not be installed.");
    // The detail and the output are the same here because the tool wrote a single line.
    EXPECT_EQ(controller->installErrorDetail(), "error: no network for packages");
    EXPECT_EQ(controller->installErrorOutput(), "error: no network for packages");
    // Flutter's success is not undone by the failure that follows it.
    EXPECT_TRUE(controller->record()[ToolId::flutter]);
    EXPECT_FALSE(controller->record()[ToolId::vellmarchCli]);
}

TEST_F(install_Operation, AnUpdateRunsFlutterUpgradeInPlace)
{
    const QString sdk = paths.flutterInstallDir();
    // The SDK is at 3.26.0, and the last argument is the version its fake upgrade command moves it
    // to.
    fakes::writeInstallableFlutterSdk(
        sdk, fakes::FakeFlutterSdk(QStringLiteral("3.26.0")), QStringLiteral("3.29.3"));
    const RecordedInstall ours { ToolId::flutter, sdk, QStringLiteral("3.26.0"), installTimeNow(), {} };
    InstallRecord::empty().withTool(ours).save(paths.installRecordFile());
    createController();
    ASSERT_EQ(status(ToolId::flutter).action(), ToolAction::update);
    installMissing();
    EXPECT_EQ(controller->installError(), std::nullopt);
    EXPECT_EQ(controller->record()[ToolId::flutter]->version, "3.29.3");
    // An update keeps the time of the first install and changes the version alone.
    EXPECT_EQ(controller->record()[ToolId::flutter]->installedAt, ours.installedAt);
    EXPECT_EQ(archive->gets, 0) << "an update downloads nothing of its own";
}

TEST_F(install_Operation, PreparationFailureIsTheInstallError)
{
    // Replaces the package lookup that SetUp serves. It is needed before either tool can start, so
    // the failure belongs to the run as a whole.
    server.serveText("/api/packages/vellmarch_cli", "", 503);
    createController();
    int notifications = 0;
    QObject::connect(controller.get(), &ChangeNotifier::changed, [&] { ++notifications; });
    installMissing();
    EXPECT_EQ(controller->installError(), "Could not reach 127.0.0.1 to look up the latest Vellmarch.");
    // No tool was begun, so there is no list in which one could be marked as failed; the error
    // stands by itself.
    EXPECT_EQ(controller->progress(), std::nullopt);
    EXPECT_EQ(archive->gets, 0);
    // Listeners must hear of the failure although no progress was ever shown.
    EXPECT_GE(notifications, 1);
}

TEST_F(install_Operation, UninstallRefusesAFolderTheRecordDoesNotOwn)
{
    createController();
    installMissing();
    ASSERT_EQ(controller->installError(), std::nullopt);

    // A hand-edited record pointing at the home folder, or at a folder that is no SDK.
    const QString mine = home.write("projects/notes.txt", "keep me");
    // The home folder is the harshest case: deleting what the record names would take the whole
    // home along.
    for (const QString& target : { home.path(), home.file("projects") }) {
        SCOPED_TRACE(target.toStdString());
        // A copy, since the controller that holds the original is replaced a few lines below.
        RecordedInstall edited = *controller->record()[ToolId::flutter];
        edited.path = target;
        controller->record().withTool(edited).save(paths.installRecordFile());
        createController();
        EXPECT_EQ(test::failureOf(controller->uninstallTool(ToolId::flutter)),
            (prettyPath(target, home.path())
                + " is not a Flutter SDK that App Corvane installed, so it was left in "
                  "place.")
                .toStdString());
        EXPECT_EQ(test::readFile(mine), "keep me");
        // The real SDK is not touched either: the uninstall does not fall back to the folder it
        // would expect.
        EXPECT_TRUE(QFileInfo::exists(paths.flutterInstallDir() + "/bin/flutter"));
        EXPECT_EQ(controller->record()[ToolId::flutter]->path, target) << "the entry stays recorded";
    }

    // A launcher path that names a folder is not deleted either.
    RecordedInstall cli = *controller->record()[ToolId::vellmarchCli];
    cli.path = home.file("projects");
    // The loop above left an edited path in Flutter's entry, so the proper one is written back
    // here.
    const RecordedInstall flutter { ToolId::flutter, paths.flutterInstallDir(), QStringLiteral("3.29.3"),
        installTimeNow(), {} };
    controller->record().withTool(cli).withTool(flutter).save(paths.installRecordFile());
    // Deleted behind the app's back, so the record names a folder that no longer exists.
    ToolchainInstaller::deleteQuietly(paths.flutterInstallDir());
    createController();
    EXPECT_EQ(test::finish(controller->removableTools()), QList<ToolId> { ToolId::vellmarchCli })
        << "a recorded Flutter whose folder is gone is not offered";
    EXPECT_EQ(test::failureOf(controller->uninstallTool(ToolId::vellmarchCli)),
        "~/projects is a folder, not the Vellmarch launcher, so it was left in place.");
    EXPECT_EQ(test::readFile(mine), "keep me");

    // Nor a file outside the launcher folder, however the path reaches it: named outright, by
    // climbing out with "..", or through a link inside the launcher folder.
    const QString bin = paths.dartInstallBinDir();
    QDir().mkpath(bin);
    // From inside the launcher folder this link leads to the user's projects, so
    // bin/projects/notes.txt looks like a file of the launcher folder but is not.
    ASSERT_TRUE(QFile::link(home.file("projects"), bin + "/projects"));
    const QString up = bin + "/../" + QDir(bin).relativeFilePath(mine);
    // The last target is a bare name with no folder, which must not be taken for the launcher of
    // that name either.
    for (const QString& target : { mine, up, bin + "/projects/notes.txt", QStringLiteral("vellmarch") }) {
        SCOPED_TRACE(target.toStdString());
        cli.path = target;
        controller->record().withTool(cli).save(paths.installRecordFile());
        createController();
        EXPECT_EQ(test::failureOf(controller->uninstallTool(ToolId::vellmarchCli)),
            (prettyPath(target, home.path())
                + " is not a Vellmarch launcher that App Corvane installed, so it "
                  "was left in place.")
                .toStdString());
        EXPECT_EQ(test::readFile(mine), "keep me");
        EXPECT_EQ(controller->record()[ToolId::vellmarchCli]->path, target) << "the entry stays recorded";
    }
    // A launcher in that folder, even written roundabout, is removed; a link there is removed
    // itself, never what it points to.
    for (const QString& launcher :
        { bin + "/vellmarch", bin + "/projects/../vellmarch", bin + "/projects" }) {
        SCOPED_TRACE(launcher.toStdString());
        // The launcher is written anew because the previous row removed it, and under its plain
        // name for both spellings of it. The row for the link needs no file, as the link was made
        // earlier and is itself what goes.
        if (!launcher.endsWith("/projects"))
            home.write(QDir(home.path()).relativeFilePath(bin + "/vellmarch"), "#!/bin/sh\n");
        cli.path = launcher;
        controller->record().withTool(cli).save(paths.installRecordFile());
        createController();
        test::finish(controller->uninstallTool(ToolId::vellmarchCli));
        EXPECT_FALSE(QFileInfo::exists(bin + "/vellmarch"));
        EXPECT_EQ(test::readFile(mine), "keep me");
    }
    // Removed by the last row. The notes it led to were compared inside the loop and are still
    // there.
    EXPECT_FALSE(QFileInfo(bin + "/projects").isSymLink());
}

TEST_F(install_Operation, UninstallRemovesALinkInTheSdksPlaceNeverWhatItPointsTo)
{
    // The user put a link to their own SDK where the installed one was, and the record's path
    // was edited to end in "/" or "/.": the link goes, their SDK stays.
    const QString own = home.file("sdks/mine");
    fakes::writeInstallableFlutterSdk(own, fakes::FakeFlutterSdk(QStringLiteral("3.29.3")));
    // A link can only be made in a folder that exists, and nothing has been installed here to
    // create it.
    QDir().mkpath(home.file("develop"));
    const QString sdk = paths.flutterInstallDir();
    // A path that ends in "/" or "/." makes the system follow the link and act on the folder
    // behind it. The uninstall has to strip such an ending before it decides what to delete.
    for (const QString& recorded : { sdk + "/", sdk + "/." }) {
        SCOPED_TRACE(recorded.toStdString());
        // Made for each row, as the uninstall in the row before removed it.
        ASSERT_TRUE(QFile::link(own, sdk));
        InstallRecord::empty()
            .withTool({ ToolId::flutter, recorded, QStringLiteral("3.29.3"), installTimeNow(), {} })
            .save(paths.installRecordFile());
        createController();
        test::finish(controller->uninstallTool(ToolId::flutter));
        EXPECT_FALSE(QFileInfo(sdk).isSymLink());
        // Two places in the user's SDK are checked, a file and a deeper folder, to catch a
        // deletion that went only part of the way.
        EXPECT_TRUE(QFileInfo(own + "/bin/flutter").isExecutable());
        EXPECT_TRUE(QFileInfo(own + "/packages/flutter_tools").isDir());
    }
}

TEST_F(install_Operation, AnSdkThatCannotBeDeletedWholeStaysRecorded)
{
    createController();
    installMissing();
    ASSERT_EQ(controller->installError(), std::nullopt);
    const QString sdk = paths.flutterInstallDir();
    const RecordedInstall recorded = *controller->record()[ToolId::flutter];
    // With no lines in the entry, the comparison further down could not show that they are kept.
    ASSERT_FALSE(recorded.pathLines.isEmpty());

    // A file nobody may delete, root included, stands for one held by a running program.
    const QString held = sdk + "/bin/flutter";
    // Sets or clears the immutable flag and tells whether that worked. It needs a file system that
    // knows the flag and the right to set it, so the caller skips the test on failure.
    auto setImmutable = [&](bool on) {
        QProcess chattr;
        chattr.start("chattr", { on ? "+i" : "-i", held });
        return chattr.waitForFinished(10'000) && chattr.exitStatus() == QProcess::NormalExit
            && chattr.exitCode() == 0;
    };
    if (!setImmutable(true))
        GTEST_SKIP() << "this file system cannot mark a file immutable";
    const std::string failure = test::failureOf(controller->uninstallTool(ToolId::flutter));
    // Cleared before the first check, so the temporary home can be deleted however the checks turn
    // out.
    setImmutable(false);
    EXPECT_EQ(failure,
        "~/develop/flutter could not be removed completely. Close the programs that use Flutter, then "
        "try again.");
    // The whole entry stays, PATH lines included, so the second uninstall below has all it needs
    // to finish.
    EXPECT_EQ(*controller->record()[ToolId::flutter], recorded) << "the entry stays for another try";
    EXPECT_TRUE(test::finish(controller->removableTools()).contains(ToolId::flutter));

    test::finish(controller->uninstallTool(ToolId::flutter));
    EXPECT_FALSE(QFileInfo::exists(sdk));
    // A null entry, because the second try removed the rest of the folder and then dropped the
    // record.
    EXPECT_EQ(controller->record()[ToolId::flutter], nullptr);
}

TEST_F(install_Operation, UninstallDoesOnlyWhatTheAppDidWhateverTheRecordSays)
{
    // The SDK the app installed, and what a hand-edited record may point at instead.
    const QString sdk = paths.flutterInstallDir();
    fakes::writeInstallableFlutterSdk(sdk, fakes::FakeFlutterSdk(QStringLiteral("3.29.3")));
    const QString flutterLine = *flutterPathLine(sdk + "/bin", home.path());
    // Each decoy file holds exactly the line the app would remove, so a forbidden edit shows as
    // changed contents.
    const QByteArray lineText = (flutterLine + "\n").toUtf8();
    const QString theirs = home.file("sdks/theirs");
    fakes::writeFlutterSdk(theirs);
    const QString elsewhere = work.file("opt/flutter");
    fakes::writeFlutterSdk(elsewhere);
    // Makes sdk/linked/theirs read as a path below the install folder, while the files are in the
    // user's own ~/sdks.
    ASSERT_TRUE(QFile::link(home.file("sdks"), sdk + "/linked"));
    const QString notes = home.write("notes.txt", lineText);
    const QString bashrc = home.write(".bashrc", lineText);
    const QString outsideProfile = work.write("dotfiles/profile", lineText);
    // The usual profile now leads to a file outside the home folder, which the app must not edit
    // through the link.
    ASSERT_TRUE(QFile::link(outsideProfile, profile));
    const QString ownDotfile = home.write("dotfiles/zprofile", lineText);
    // This startup file is also a link, but its target is inside the home folder, so editing it is
    // allowed.
    ASSERT_TRUE(QFile::link(ownDotfile, home.file(".zprofile")));
    // "~/away/../.zprofile" reads as ~/.zprofile, but the system would climb from where the link leads.
    const QString beyond = work.write(".zprofile", lineText);
    // The system resolves ~/away first, to the dotfiles folder under work, and a ".." from there
    // is work itself. The file at stake is then work/.zprofile, which must keep its line.
    ASSERT_TRUE(QFile::link(work.file("dotfiles"), home.file("away")));
    const QString launcher = home.write(
        QDir(home.path()).relativeFilePath(paths.dartInstallBinDir() + "/vellmarch"), "#!/bin/sh\n");
    // A Git uninstaller that leaves a mark when it runs.
    const QString mark = work.file("uninstaller-ran");
    // The script would leave a file behind, so a run of it cannot go unnoticed even if the
    // uninstall reports success.
    fakes::writeScript(
        work.file("git/unins000.exe"), "touch '" + mark + "'; rm -f \"$(dirname \"$0\")/cmd/git.exe\"");
    work.write("git/cmd/git.exe", "");

    // Builds a record entry as a hand edit might have left it; the version and the time play no
    // part in these checks.
    auto entry = [&](ToolId tool, const QString& path, QList<RecordedPathLine> lines = {}) {
        return RecordedInstall { tool, path, QStringLiteral("1.0.0"), installTimeNow(), std::move(lines) };
    };
    const QString notSdk = " is not a Flutter SDK that App Corvane installed, so it was left in place.";
    const QString notStartupFile
        = " is not a startup file App Corvane adds PATH lines to, so it was left unchanged.";
    // Each row is one entry, saved as the whole record, with the message expected from
    // uninstalling it, or "(no failure)".
    struct Row {
        const char* label;
        RecordedInstall entry;
        QString expected;
    };
    // The row for the app's own SDK has to stay last. It deletes the SDK, which the refused rows
    // before it check is still there.
    const Row rows[] = {
        { "an SDK in the home folder", entry(ToolId::flutter, theirs), "~/sdks/theirs" + notSdk },
        { "an SDK outside the home folder", entry(ToolId::flutter, elsewhere), elsewhere + notSdk },
        { "an SDK reached through a link in the install folder",
            entry(ToolId::flutter, sdk + "/linked/theirs"), "~/develop/flutter/linked/theirs" + notSdk },
        { "a line in a file that is no startup file", entry(ToolId::flutter, sdk, { { notes, flutterLine } }),
            "~/notes.txt" + notStartupFile },
        { "a line in a shell file the app never writes",
            entry(ToolId::flutter, sdk, { { bashrc, flutterLine } }), "~/.bashrc" + notStartupFile },
        { "a line in the Windows user Path on Linux",
            entry(ToolId::flutter, sdk, { { kUserPathRegistryMarker, sdk + "/bin" } }),
            kUserPathRegistryMarker + notStartupFile },
        { "a startup file that links out of the home folder",
            entry(ToolId::flutter, sdk, { { profile, flutterLine } }),
            "~/.profile links to " + outsideProfile
                + ", outside the home folder, so it was left unchanged." },
        { "the CLI with a line in another file",
            entry(ToolId::vellmarchCli, launcher, { { notes, flutterLine } }),
            "~/notes.txt" + notStartupFile },
        { "a Git uninstaller on Linux", entry(ToolId::git, work.file("git")), "(no failure)" },
        // What the app did is undone, through a startup file linked into the user's own dotfiles.
        { "a startup file named by climbing back from a link",
            entry(ToolId::flutter, home.file("gone"), { { home.file("away/../.zprofile"), flutterLine } }),
            "(no failure)" },
        { "the app's own SDK and line",
            entry(ToolId::flutter, sdk, { { home.file(".zprofile"), flutterLine } }), "(no failure)" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        InstallRecord::empty().withTool(row.entry).save(paths.installRecordFile());
        createController();
        // A refusal must leave the entry for a later try, while a success drops it. The one flag
        // decides both that check and the ones at the end of the loop.
        const bool refused = row.expected != "(no failure)";
        EXPECT_EQ(test::failureOf(controller->uninstallTool(row.entry.tool)), row.expected.toStdString());
        EXPECT_EQ(controller->record()[row.entry.tool] != nullptr, refused) << "a refused entry stays";
        EXPECT_TRUE(QFileInfo(theirs + "/bin/flutter").isExecutable());
        EXPECT_TRUE(QFileInfo(elsewhere + "/bin/flutter").isExecutable());
        for (const QString& file : { notes, bashrc, outsideProfile, beyond })
            EXPECT_EQ(test::readFile(file), lineText) << file.toStdString();
        // Holds for the Git row as well: its entry is dropped without starting the uninstaller it
        // names.
        EXPECT_FALSE(QFileInfo::exists(mark));
        if (refused) {
            EXPECT_TRUE(QFileInfo(sdk + "/bin/flutter").isExecutable());
            EXPECT_TRUE(QFileInfo::exists(launcher));
        }
    }
    EXPECT_FALSE(QFileInfo::exists(sdk));
    // The edit went through the link to the file behind it. Replacing the link with a plain file
    // would cut the user's dotfiles off.
    EXPECT_TRUE(QFileInfo(home.file(".zprofile")).isSymLink());
    // The app's line was all the file held, so taking it out leaves an empty file and not a
    // missing one.
    EXPECT_EQ(test::readFile(ownDotfile), "");
}

TEST_F(install_Operation, AnUninstallStoppedByAStartupFileCanBeFinished)
{
    createController();
    installMissing();
    ASSERT_EQ(controller->installError(), std::nullopt);
    const QString sdk = paths.flutterInstallDir();
    const QString line = controller->record()[ToolId::flutter]->pathLines.value(0).line;
    // Kept to restore the profile later, exactly as the install left it.
    const QByteArray text = test::readFile(profile);
    ASSERT_TRUE(text.contains(line.toUtf8()));

    // A byte that is not UTF-8 stops the edit: the file is not rewritten in another encoding.
    home.write(".profile", text + "# caf\xe9\n");
    // The byte 0xE9 is é in Latin-1, but followed by a line break it is not valid UTF-8. Reading
    // the file as text and writing it back would change that byte.
    EXPECT_EQ(test::failureOf(controller->uninstallTool(ToolId::flutter)),
        (profile + " is not UTF-8 text, so it was left unchanged.").toStdString());
    EXPECT_TRUE(QFileInfo(sdk + "/bin/flutter").isExecutable()) << "the folder goes last";
    // Startup files are edited before the folder is deleted. A stop at the first step therefore
    // leaves SDK and record whole, and the uninstall can be offered again.
    ASSERT_TRUE(controller->record()[ToolId::flutter]);

    // Once the file is mended, the uninstall offered again finishes.
    home.write(".profile", text);
    ASSERT_TRUE(test::finish(controller->removableTools()).contains(ToolId::flutter));
    test::finish(controller->uninstallTool(ToolId::flutter));
    EXPECT_FALSE(QFileInfo::exists(sdk));
    EXPECT_EQ(controller->record()[ToolId::flutter], nullptr);
    // The file is read as well as the controller's copy, since the two could differ if the record
    // had not been saved.
    EXPECT_EQ(InstallRecord::load(paths.installRecordFile())[ToolId::flutter], nullptr);
    EXPECT_FALSE(test::readFile(profile).contains(line.toUtf8()));
}

TEST_F(install_Operation, LocalDiskErrorsNameThePathAndDownloadNothing)
{
    const QString part = paths.downloadsDir() + "/flutter_3.29.3.tar.xz.part";
    // The prepare step puts the obstacle in place, and the count is the number of archive requests
    // expected.
    struct Row {
        const char* label;
        std::function<void()> prepare;
        QString error;
        int downloads;
    };
    const Row rows[] = {
        { "the download folder's parent is a file", [&] { home.write(".local/share/App Corvane", "a file"); },
            "Could not create ~/.local/share/App Corvane/downloads: Not a directory.", 0 },
        { "the install folder's parent is a file", [&] { home.write("develop", "a file"); },
            "Could not create ~/develop: Not a directory.", 0 },
        // A full disk: the partial download leads to a device that takes no byte.
        { "the disk is full",
            [&] {
                // The partial file is a link to /dev/full, which can be opened but answers each
                // write with "no space left". The folder has to exist before the link can be made
                // in it.
                QDir().mkpath(paths.downloadsDir());
                ASSERT_TRUE(QFile::link("/dev/full", part));
            },
            "Could not write " + part + ": No space left on device", 1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        // Clears the previous obstacle too: after the second row "develop" is a plain file, and
        // the third row needs the folder to be creatable.
        for (const QString& folder : { home.file("develop"), home.file(".local"), home.file(".vellmarch") })
            ToolchainInstaller::deleteQuietly(folder);
        row.prepare();
        // The counter belongs to the served file, which the rows share.
        archive->gets = 0;
        createController();
        installMissing();
        EXPECT_EQ(controller->installError(), row.error);
        // The first two rows fail before any request. The full disk shows itself at the first
        // write, after one request, and is not retried as a network error would be.
        EXPECT_EQ(archive->gets, row.downloads) << "no attempt after a local error";
        EXPECT_EQ(phases(), (QList<ToolPhase> { ToolPhase::failed, ToolPhase::cancelled }));
        EXPECT_FALSE(controller->record()[ToolId::flutter]);
    }
}

TEST_F(install_Operation, AnArchiveWhoseFlutterFolderIsALinkIsNotInstalled)
{
    // "flutter" links to a complete SDK beside it: moved into place, the link would dangle.
    const QString source = work.file("linked-src");
    fakes::writeInstallableFlutterSdk(source + "/real", fakes::FakeFlutterSdk(QStringLiteral("3.29.3")));
    // A relative target that is right beside "real" but leads nowhere once the link alone is moved
    // to the install folder.
    ASSERT_TRUE(QFile::link("real", source + "/flutter"));
    test::makeTarXz(work.file("linked.tar.xz"), source, { "flutter", "real" });
    archive = server.serveFile(kArchivePath, test::readFile(work.file("linked.tar.xz")));
    // The index has to list this archive's own digest, or the run would stop at the checksum and
    // never get to unpacking.
    server.serveFlutterIndex("releases_linux.json",
        { { "3.29.3", "stable/linux/flutter_linux_3.29.3-stable.tar.xz", archive->sha256(),
            currentArch() } });
    createController();
    installMissing();
    EXPECT_EQ(controller->installError(), "Could not unpack Flutter.");
    EXPECT_EQ(controller->installErrorDetail(), "flutter is not a folder.");
    // exists() follows links and calls a dangling one missing, so the link itself is asked about
    // separately.
    EXPECT_FALSE(
        QFileInfo::exists(paths.flutterInstallDir()) || QFileInfo(paths.flutterInstallDir()).isSymLink());
    EXPECT_FALSE(controller->record()[ToolId::flutter]);
}

TEST_F(install_Operation, SingleFlightAndPreconditions)
{
    createController();
    // Shows that an idle preflight succeeds before the same call is tried during an install.
    ASSERT_EQ(test::finish(controller->preflight()), std::nullopt);
    auto first = test::startTask(controller->installMissing());
    EXPECT_TRUE(controller->isInstalling());
    EXPECT_TRUE(controller->isBusy());
    // While installing, preflight and a second installMissing return at once.
    auto again = test::startTask(controller->installMissing());
    // Finished as soon as it was started, with no turn of the event loop: the second call does not
    // wait for the first or join it.
    EXPECT_TRUE(again->finished);
    auto plan = test::startTask(controller->preflight());
    EXPECT_TRUE(plan->finished);
    // No plan and no exception is the answer while an install is running.
    EXPECT_EQ(plan->take(), std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return first->finished; }, 60'000));
    EXPECT_FALSE(controller->isBusy());

    // With only someone else's Flutter of the wrong version, the framework tool cannot be
    // installed: there is no Dart to install it with.
    ToolchainInstaller::deleteQuietly(paths.flutterInstallDir());
    ToolchainInstaller::deleteQuietly(paths.dartInstallBinDir());
    // With an empty record nothing on the machine counts as installed by the app, so what the
    // probe finds is someone else's.
    InstallRecord::empty().save(paths.installRecordFile());
    fakes::writeFlutterSdk(work.file("theirs/flutter"), fakes::FakeFlutterSdk(QStringLiteral("3.20.0")));
    // The foreign SDK comes first on the PATH, so the probe finds it. The next controller picks up
    // this change.
    environment.set("PATH", work.file("theirs/flutter/bin") + ":/usr/bin:/bin");
    createController();
    // The app does not replace an SDK it did not install, whatever its version, and leaves it to
    // the user.
    ASSERT_EQ(status(ToolId::flutter).action(), ToolAction::manual);
    installMissing();
    EXPECT_EQ(controller->installError(), "Vellmarch needs Flutter, and no usable Flutter was found.");
    // One phase and not two: Flutter is not part of the run because it must be handled by hand.
    EXPECT_EQ(phases(), QList<ToolPhase> { ToolPhase::failed });
}

TEST_F(install_Operation, ManualPathLinesWithoutAProfile)
{
    createController();
    installMissing();
    ASSERT_EQ(controller->installError(), std::nullopt);
    // A second controller over the same home. It learns of the finished install from the record
    // file alone.
    ToolchainControllerSetup setup;
    setup.paths = paths;
    setup.preferences = std::make_shared<MemoryPreferences>();
    // A ShellProfile without a file stands for a system where the app finds no startup file to
    // write to, so the user has to add the lines.
    setup.installer = [](const ToolchainPaths& where) {
        return std::make_unique<ToolchainInstaller>(where, ShellProfile(std::nullopt));
    };
    // Resolves to an empty toolchain, so the lines expected below cannot come from a probe.
    setup.resolve = [](ToolManifest, ToolchainPaths, InstallRecord, bool) -> QCoro::Task<Toolchain> {
        co_return Toolchain();
    };
    auto withoutProfile = test::finish(ToolchainController::create(std::move(setup)));
    // Flutter's line comes first, then the one for the command-line tool, in the order they were
    // installed.
    EXPECT_EQ(withoutProfile->manualPathLines(),
        (QStringList { *flutterPathLine(paths.flutterInstallDir() + "/bin", home.path()),
            *dartInstallPathLine(paths.dartInstallBinDir(), home.path()) }));
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

TEST(install_Command, InstallsIntoAHomeAndUninstallsWhatItInstalled)
{
    test::TempDir home;
    test::TempDir work;
    ReleaseServer server;
    fakes::writeInstallableFlutterSdk(
        work.file("src/flutter"), fakes::FakeFlutterSdk(QStringLiteral("3.29.3")));
    test::makeTarXz(work.file("sdk.tar.xz"), work.file("src"), { "flutter" });
    // Kept because the index entry below needs the digest the server worked out for this file.
    const auto archive = server.serveFile(kArchivePath, test::readFile(work.file("sdk.tar.xz")));
    server.serveFlutterIndex("releases_linux.json",
        { { "3.29.3", "stable/linux/flutter_linux_3.29.3-stable.tar.xz", archive->sha256(),
            currentArch() } });
    server.servePubVersions({ "2.3.1" });

    ProcessSpec spec;
    spec.program = QStringLiteral(CORVANE_BIN_DIR "/corvane_toolchain");
    // Both the server and the home are given as arguments, so the program leaves the real download
    // hosts and the real home alone.
    spec.arguments = { "install", "--endpoints", server.base().toString(), "--home", home.path() };
    EnvMap environment;
    // The process gets this small environment. A Flutter on the PATH of the machine running the
    // tests would otherwise leave the program nothing to install.
    environment.set("HOME", home.path());
    environment.set("PATH", "/usr/bin:/bin");
    environment.set("SHELL", "/bin/sh");
    spec.environment = environment;
    // The release server answers from this process's own event loop, so the program must run
    // beside it. A blocking wait would leave its requests unanswered.
    auto installing = test::startTask(runProcess(spec));
    ASSERT_TRUE(test::waitUntil([&] { return installing->finished; }, 60'000));
    const ProcessResult installed = installing->take();
    ASSERT_EQ(installed.exitCode, 0) << installed.standardError.constData();
    const QString output = QString::fromUtf8(installed.standardOutput);
    const QStringList lines = output.split('\n');
    // The first line comes before any download: the tool is shown as waiting.
    EXPECT_EQ(lines.first(), "Waiting for Flutter…");
    EXPECT_TRUE(lines.contains("Unpacking Flutter…")) << output.toStdString();
    EXPECT_TRUE(lines.contains("Installing Vellmarch…")) << output.toStdString();
    const ToolchainPaths paths = ToolchainPaths::forHome(home.path(), HostPlatform(HostOs::linux), EnvMap());
    const QByteArray record = test::readFile(paths.installRecordFile());
    // The output ends with the text of the record file and a line break, so a caller can read the
    // result without knowing where the file is.
    EXPECT_TRUE(output.endsWith(QString::fromUtf8(record) + "\n")) << output.toStdString();
    EXPECT_TRUE(QFileInfo(paths.flutterInstallDir() + "/bin/flutter").isExecutable());
    EXPECT_TRUE(QFileInfo::exists(paths.dartInstallBinDir() + "/vellmarch"));

    // No endpoints are given: the uninstall works from the record file in the home.
    spec.arguments = { "uninstall", "--home", home.path() };
    const ProcessResult removed = test::finish(runProcess(spec), 60'000);
    ASSERT_EQ(removed.exitCode, 0) << removed.standardError.constData();
    // Vellmarch goes first, as in the application, and each removal is one line of output.
    EXPECT_EQ(removed.standardOutput, "Removed Vellmarch.\nRemoved Flutter.\n");
    EXPECT_FALSE(QFileInfo::exists(paths.flutterInstallDir()));
    // Both entries are gone, and the record file with them.
    EXPECT_FALSE(QFileInfo::exists(paths.installRecordFile()));
}

} // namespace
} // namespace corvane
