/*
 * Follows the installer's system steps without touching the machine: the Windows steps work on a
 * registry in memory, and the step for Apple's command line tools gets a replaced process
 * launcher. The fakes keep a record of writes, broadcasts, elevated runs or commands, and the
 * tests compare that record along with the returned value or the failure text. Windows tests
 * prepare the registry before they run a step. The Apple tests use the fixture's clock, so the
 * polling can be timed exactly.
 */
#include "tests/toolchain/support/fake_windows_system.h"
#include "tests/toolchain_install/support/installer_fixture.h"

namespace corvane {
namespace {

using test::FakeWindowsSystem;
using test::installFailure;

const QString kUnlockKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\AppModelUnlock");
const QString kPolicyKey = QStringLiteral("SOFTWARE\\Policies\\Microsoft\\Windows\\Appx");
// Used under both keys. In these tests 0 under the policy key locks Developer Mode, and 1 under
// the unlock key means it is on.
const QString kAllowDevelopment = QStringLiteral("AllowDevelopmentWithoutDevLicense");

// The Windows steps followed on this machine: a Windows layout, the registry in memory.
class install_WindowsSteps : public ::testing::Test {
protected:
    // Must stay above installer, whose initializer reads it: members are initialised in the order
    // they are declared.
    HostPlatform windows { HostOs::windows };
    // Also declared before installer, so it is destroyed after the object that was given its
    // address.
    FakeWindowsSystem registry;
    ToolchainInstaller installer { ToolchainPaths::forHome("C:\\Users\\ann", windows),
        ShellProfile(kUserPathRegistryMarker), std::make_unique<NetworkHttpClient>() };

    void SetUp() override { installer.windows = &registry; }

    // Returns the line to record for a later removal, or none when Path was left as it was.
    std::optional<RecordedPathLine> add(const QString& folder)
    {
        return test::finish(installer.addToShellPath(folder, std::nullopt));
    }
};

TEST_F(install_WindowsSteps, UserPathAdditionsTable)
{
    struct Row {
        const char* name;
        std::optional<QString> userPath; // none: the value does not exist
        // The error code that reading Path reports; none lets the read succeed.
        std::optional<qint32> readFailure;
        // The complete new value of Path; none when nothing may be written.
        std::optional<QString> written;
    };
    const Row rows[] = {
        { "absent", std::nullopt, std::nullopt, "C:\\tools\\bin" },
        { "ends with a separator", "C:\\a;", std::nullopt, "C:\\a;C:\\tools\\bin" },
        { "plain", "C:\\a", std::nullopt, "C:\\a;C:\\tools\\bin" },
        { "already there", "C:\\A;c:\\TOOLS\\bin\\", std::nullopt, std::nullopt },
        // A Path that cannot be read is never replaced by the folder alone.
        { "unreadable", "C:\\a", 5, std::nullopt },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Assigned in place: the installer still points to this object and sees the emptied
        // registry.
        registry = FakeWindowsSystem();
        if (row.userPath)
            registry.setString(RegistryRoot::currentUser, "Environment", "Path", *row.userPath);
        if (row.readFailure)
            registry.failReads(RegistryRoot::currentUser, "Environment", "Path", *row.readFailure);
        const std::optional<RecordedPathLine> line = add("C:\\tools\\bin");
        if (row.written) {
            // The whole list is compared, so a second write would fail the row as well.
            EXPECT_EQ(registry.writes, QStringList { "Environment\\Path=" + *row.written });
            // Running programs learn of a changed environment through a broadcast, so a write has
            // to be followed by one.
            EXPECT_EQ(registry.broadcasts, 1);
            EXPECT_EQ(line, (RecordedPathLine { kUserPathRegistryMarker, "C:\\tools\\bin" }));
        } else {
            EXPECT_TRUE(registry.writes.isEmpty());
            EXPECT_EQ(line, std::nullopt);
        }
    }
}

TEST_F(install_WindowsSteps, UserPathRemovalKeepsEmptyEntries)
{
    registry.setString(RegistryRoot::currentUser, "Environment", "Path", "C:\\a;;C:\\Tools\\Bin\\;C:\\b");
    installer.removeShellLines({ { kUserPathRegistryMarker, "c:\\tools\\bin" } });
    EXPECT_EQ(registry.writes, QStringList { "Environment\\Path=C:\\a;;C:\\b" });
    installer.removeShellLines({ { kUserPathRegistryMarker, "c:\\tools\\bin" } });
    EXPECT_EQ(registry.writes.size(), 1) << "nothing is written when the folder is not there";
}

TEST_F(install_WindowsSteps, OnlyTheUserPathIsEverEdited)
{
    // A recorded line naming a file is no edit this installer made on Windows.
    registry.setString(RegistryRoot::currentUser, "Environment", "Path", "C:\\a;C:\\tools\\bin");
    // The valid line comes first on purpose. If lines were checked and edited one by one,
    // C:\\tools\\bin would be gone by the time the .profile line was refused.
    EXPECT_THROW(installer.removeShellLines({ { kUserPathRegistryMarker, "C:\\tools\\bin" },
                     { "C:\\Users\\ann\\.profile", "export PATH=x" } }),
        ToolInstallException);
    EXPECT_TRUE(registry.writes.isEmpty()) << "nothing is edited before every line is checked";
}

TEST_F(install_WindowsSteps, DeveloperModeSentences)
{
    struct Row {
        const char* name;
        bool locked;
        // The exit code of the elevated run, or none when approval was not given.
        std::optional<int> elevated;
        bool onAfterwards;
        const char* expected;
    };
    // The last two rows differ only in the registry. Both elevated runs return 0, so success is
    // judged by the value found afterwards and not by the exit code.
    const Row rows[] = {
        { "policy", true, 0, false,
            "Developer Mode is turned off by your organization's policy. Ask whoever manages this PC to "
            "allow it, "
            "then choose Try again." },
        { "refused", false, std::nullopt, false,
            "Windows did not get approval to turn on Developer Mode. Turn it on yourself in Settings → "
            "System → For "
            "developers, then choose Try again." },
        { "still off", false, 0, false,
            "Developer Mode is still off. Turn it on yourself in Settings → System → For developers, then "
            "choose Try "
            "again." },
        { "on", false, 0, true, "(no failure)" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        registry = FakeWindowsSystem();
        if (row.locked)
            registry.setDword(RegistryRoot::localMachine, kPolicyKey, kAllowDevelopment, 0);
        // The fake only records the elevated command, so the value it would have written is put in
        // place beforehand. The run is still expected for this row.
        if (row.onAfterwards)
            registry.setDword(RegistryRoot::localMachine, kUnlockKey, kAllowDevelopment, 1);
        registry.elevatedResult = row.elevated;
        QList<ToolPhase> phases;
        auto outcome = test::startTask(installer.enableDeveloperMode(
            [&](const ToolProgress& progress) { phases.append(progress.phase); }));
        ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }));
        EXPECT_EQ(installFailure(*outcome), row.expected);
        // The phase is reported in the policy row too, although no approval is asked for there.
        EXPECT_EQ(phases, QList<ToolPhase> { ToolPhase::waitingForApproval });
        EXPECT_EQ(registry.elevatedRuns.size(), row.locked ? 0 : 1);
    }
    // The registry still holds the run of the last row. That row must therefore be one that gets
    // as far as the elevated command, or the list would be empty here.
    EXPECT_EQ(registry.elevatedRuns.first().first, "C:\\Windows\\System32\\reg.exe");
    EXPECT_TRUE(registry.elevatedRuns.first().second.endsWith("/t REG_DWORD /d 1 /f"));
}

TEST_F(install_WindowsSteps, GitUninstallRefusals)
{
    QSet<QString> present;
    // File checks are answered from the set instead of the disk. It is captured by reference, so
    // the insert below changes what the installer sees.
    installer.exists = [&present](const QString& path) { return present.contains(path); };
    const RecordedInstall git { ToolId::git, "C:\\Users\\ann\\AppData\\Local\\Programs\\Git", "2.47.1",
        installTimeNow(), {} };
    // Neither uninstaller nor git: nothing to do.
    EXPECT_EQ(test::failureOf(installer.uninstallGit(git)), "(no failure)");
    // Git is now there but its uninstaller is not. The step must not pass this off as done, so it
    // sends the user to the Windows settings.
    present.insert(*git.path + "\\cmd\\git.exe");
    EXPECT_EQ(test::failureOf(installer.uninstallGit(git)),
        "Git for Windows has no uninstaller where App Corvane installed it. Remove it from Settings → Apps → "
        "Installed apps.");
}

class install_AppleToolsStep : public test::InstallerFixture { };

TEST_F(install_AppleToolsStep, AnInstallerClosedEarlyFailsAfterFifteenSeconds)
{
    QStringList commands;
    int pgrepCalls = 0;
    // Apart from pgrep, each command reports 1. That includes xcode-select --install, and the step
    // goes on to poll all the same.
    installer->launch = [&](ProcessSpec spec) -> QCoro::Task<ProcessResult> {
        commands.append(QFileInfo(spec.program).fileName() + " " + spec.arguments.join(' '));
        ProcessResult result;
        result.started = true;
        result.exitCode = 1;
        // pgrep exits with 0 when it finds a process, so calls 1 to 3 see the installer running
        // and later calls do not.
        if (spec.program.endsWith("pgrep"))
            result.exitCode = ++pgrepCalls <= 3 ? 0 : 1;
        co_return result;
    };
    auto outcome = test::startTask(installer->installCommandLineTools(CancelToken(), {}));
    // Read after the task was started, yet still exact, because this clock does not run by itself.
    const Clock::TimePoint started = clock.now();
    drive(*outcome);
    EXPECT_EQ(installFailure(*outcome), "Apple's installer was closed before it finished.");
    // Brought to the front at the first two polls only.
    EXPECT_EQ(commands.filter("open -b com.apple.dt.CommandLineTools.installondemand").size(), 2);
    EXPECT_EQ(commands.first(), "xcode-select --install");
    // Seen for three polls (0, 3, 6 s), gone from 9 s, failing at the first poll past 24 s.
    EXPECT_EQ(clock.now() - started, std::chrono::seconds(27));
}

TEST_F(install_AppleToolsStep, CancelEndsThePollAtOnce)
{
    // No command succeeds, so the step has to wait between polls.
    installer->launch = [](ProcessSpec) -> QCoro::Task<ProcessResult> {
        ProcessResult result;
        result.started = true;
        result.exitCode = 1;
        co_return result;
    };
    CancelToken token;
    auto outcome = test::startTask(installer->installCommandLineTools(token, {}));
    // A pending timer shows that the step has reached its wait, which is the point where the
    // cancel should arrive.
    ASSERT_TRUE(test::waitUntil([&] { return clock.pendingCount() > 0; }));
    token.cancel();
    // The clock is not moved after the cancel, so the task can finish only if the cancel itself
    // ends the wait.
    ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }));
    EXPECT_EQ(installFailure(*outcome), "cancelled");
}

} // namespace
} // namespace corvane
