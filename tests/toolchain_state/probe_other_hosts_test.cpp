// The Windows and macOS branches of the probe, by host value, over a file system and programs
// that exist only in the test.
#include "app/toolchain/tool_probe.h"

#include "tests/support/test_support.h"
#include "tests/toolchain/support/fake_windows_system.h"
#include "tests/toolchain_state/toolchain_state_support.h"

#include <QSet>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// A pretend machine for the probe: the paths that exist, what each program prints, and a log of
// the programs run. The functions it hands out hold a pointer to it, so it must stay in place and
// outlive the probe that uses them. Tests fill the sets before probing and read runs afterwards.
struct FakeMachine {
    QSet<QString> files;
    QSet<QString> folders;
    QHash<QString, ProcessResult> answers;
    QList<std::pair<QString, std::optional<EnvMap>>> runs;

    ProbeFileSystem fileSystem()
    {
        // Operations not replaced below keep their real version.
        ProbeFileSystem result = ProbeFileSystem::real();
        result.isFile = [this](const QString& path) { return files.contains(path); };
        result.isDir = [this](const QString& path) { return folders.contains(path); };
        // There are no permissions here: being listed in files is enough to be executable.
        result.isExecutableFile
            = [this](const QString& path, const HostPlatform&) { return files.contains(path); };
        // Paths resolve to themselves, so candidates are reported under the very paths a test
        // inserted.
        result.resolveLinks = [](const QString& path) { return path; };
        // No file has readable content, so anything the probe learns from a file, such as the
        // version of an SDK, stays unknown.
        result.readFile = [](const QString&) -> std::optional<QByteArray> { return std::nullopt; };
        return result;
    }
    ProbeCommandRunner runner()
    {
        return [this](QString executable, QStringList,
                   std::optional<EnvMap> environment) -> QCoro::Task<ProcessResult> {
            // The arguments are dropped: a run is recorded, and answered, by its executable alone,
            // so every command of one program gets the same answer. An empty environment in the
            // log means that the caller passed none, which differs from passing one without
            // variables.
            runs.append({ executable, environment });
            co_return answers.value(executable, ProcessResult {});
        };
    }
    static ProcessResult printing(const QByteArray& output, int exitCode = 0)
    {
        ProcessResult result;
        // Marks the program as having run; a non-zero exitCode then stands for a program that
        // started and reported failure.
        result.started = true;
        result.exitCode = exitCode;
        result.standardOutput = output;
        return result;
    }
};

// Probes the given machine as if on the given host and waits for the inventory. All the work ends
// before this returns, so the machine and the registry need to live only for the call. A test can
// probe the same machine twice to see the effect of a change.
ToolchainInventory probeOn(HostOs os, const QString& home, FakeMachine& machine, EnvMap environment,
    const WindowsSystem* windows = &NoWindowsSystem::instance())
{
    ToolProbe probe(test::shippedManifest(os), ToolchainPaths::forHome(home, HostPlatform(os), EnvMap()),
        InstallRecord::empty());
    probe.environment = std::move(environment);
    probe.files = machine.fileSystem();
    probe.runCommand = machine.runner();
    // A null pointer does not switch the services off: it leaves the probe with the ones it chose
    // for itself when it was built.
    if (windows)
        probe.windows = windows;
    // No login shell is started, so the outcome does not depend on the shell setup of the computer
    // running the tests.
    probe.captureLoginPath = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    return test::finish(probe.inventory());
}

// Keeps the order of the inventory, so comparisons with this list check the order of the tools as
// well as their presence.
QList<ToolId> ids(const ToolchainInventory& inventory)
{
    QList<ToolId> result;
    for (const ToolStatus& status : inventory.tools())
        result.append(status.id());
    return result;
}

EnvMap windowsEnvironment()
{
    // Names on Windows ignore case: the variable is set as "Path" here and can be looked up as
    // "PATH".
    EnvMap environment(EnvMap::Keys::CaseInsensitive);
    environment.set(QStringLiteral("Path"), QStringLiteral("C:\\Windows\\System32"));
    environment.set(QStringLiteral("PATHEXT"), QStringLiteral(".COM;.EXE;.BAT;.CMD"));
    environment.set(QStringLiteral("ProgramFiles"), QStringLiteral("C:\\Program Files"));
    environment.set(QStringLiteral("SystemRoot"), QStringLiteral("C:\\Windows"));
    environment.set(QStringLiteral("USERPROFILE"), QStringLiteral("C:\\Users\\ann"));
    return environment;
}

// The registry values of a machine with long paths and developer mode turned on.
void allowLongPathsAndDeveloperMode(test::FakeWindowsSystem& registry)
{
    registry.setDword(RegistryRoot::localMachine,
        QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\FileSystem"), QStringLiteral("LongPathsEnabled"),
        1);
    // This is the setting of the machine itself. The organization's policy uses the same value
    // name under a different key.
    registry.setDword(RegistryRoot::localMachine,
        QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\AppModelUnlock"),
        QStringLiteral("AllowDevelopmentWithoutDevLicense"), 1);
}

TEST(ProbeOnWindowsTest, GitUnderProgramFilesDeveloperModeAndLongPaths)
{
    FakeMachine machine;
    // This folder is not on the Path of windowsEnvironment(), so git has to be found through
    // ProgramFiles.
    const QString git = QStringLiteral("C:\\Program Files\\Git\\cmd\\git.exe");
    machine.files.insert(git);
    machine.answers.insert(git, FakeMachine::printing("git version 2.45.1.windows.1\n"));
    test::FakeWindowsSystem registry;
    // A policy of 0 forbids developer mode. The machine's own setting is absent at this point.
    registry.setDword(RegistryRoot::localMachine,
        QStringLiteral("SOFTWARE\\Policies\\Microsoft\\Windows\\Appx"),
        QStringLiteral("AllowDevelopmentWithoutDevLicense"), 0);

    const ToolchainInventory found = probeOn(
        HostOs::windows, QStringLiteral("C:\\Users\\ann"), machine, windowsEnvironment(), &registry);
    // On Windows git is a tool of its own and developer mode is part of the list.
    EXPECT_EQ(ids(found),
        (QList<ToolId> { ToolId::flutter, ToolId::developerMode, ToolId::git, ToolId::vellmarchCli }));

    const ToolStatus* gitStatus = found[ToolId::git];
    ASSERT_EQ(gitStatus->candidates().size(), 1);
    EXPECT_EQ(gitStatus->candidates()[0].fitness, ToolFitness::satisfied);
    // The root is the installation folder, two levels above the program: Git\cmd\git.exe gives
    // Git.
    EXPECT_EQ(gitStatus->candidates()[0].root, QStringLiteral("C:\\Program Files\\Git"));
    // Only the three leading numbers count: "2.45.1.windows.1" is read as 2.45.1.
    EXPECT_EQ(gitStatus->candidates()[0].version, ToolVersion(2, 45, 1));
    EXPECT_EQ(gitStatus->action(), ToolAction::none);
    // git ran in the essential environment, not in ours.
    ASSERT_FALSE(machine.runs.isEmpty());
    EXPECT_EQ(machine.runs[0].first, git);
    EXPECT_EQ(
        machine.runs[0].second, HostPlatform(HostOs::windows).essentialEnvironment(windowsEnvironment()));

    const ToolStatus* developerMode = found[ToolId::developerMode];
    ASSERT_EQ(developerMode->candidates().size(), 1);
    EXPECT_EQ(developerMode->candidates()[0].fitness, ToolFitness::notFound);
    // Developer mode counts as not found in either case; the reason is what tells a policy apart
    // from a setting that was merely never turned on.
    EXPECT_EQ(
        developerMode->candidates()[0].reason, QStringLiteral("turned off by your organization's policy"));
    EXPECT_EQ(developerMode->action(), ToolAction::install);
    // The registry holds no LongPathsEnabled value yet, and a missing value counts as disabled.
    EXPECT_TRUE(found.longPathsDisabled());

    // The policy value of 0 stays in the registry. With the machine's setting at 1, developer mode
    // is still expected to be satisfied, and the policy is no longer given as a reason.
    allowLongPathsAndDeveloperMode(registry);
    const ToolchainInventory enabled = probeOn(
        HostOs::windows, QStringLiteral("C:\\Users\\ann"), machine, windowsEnvironment(), &registry);
    EXPECT_FALSE(enabled.longPathsDisabled());
    EXPECT_TRUE(enabled[ToolId::developerMode]->isSatisfied());
    EXPECT_FALSE(enabled[ToolId::developerMode]->candidates()[0].reason);
}

TEST(ProbeOnWindowsTest, TheDefaultServicesAreThoseOfTheProbedHost)
{
    test::FakeWindowsSystem registry;
    allowLongPathsAndDeveloperMode(registry);
    ScopedWindowsHostServices servicesOfWindowsHosts(registry);

    FakeMachine machine;
    // The null pointer makes probeOn() leave the probe's default in place, so the registry can be
    // reached only through the scoped services above.
    const ToolchainInventory found
        = probeOn(HostOs::windows, QStringLiteral("C:\\Users\\ann"), machine, windowsEnvironment(), nullptr);
    EXPECT_FALSE(found.longPathsDisabled());
    EXPECT_TRUE(found[ToolId::developerMode]->isSatisfied());

    ToolProbe onLinux(test::shippedManifest(HostOs::linux),
        ToolchainPaths::forHome(QStringLiteral("/home/ann"), HostPlatform(HostOs::linux), EnvMap()),
        InstallRecord::empty());
    // The scoped services are still installed here, yet a probe for Linux does not take them: the
    // default follows the probed host.
    EXPECT_EQ(onLinux.windows, &NoWindowsSystem::instance());
}

TEST(ProbeOnWindowsTest, NoGitAtAllIsOneNotFoundCandidate)
{
    FakeMachine machine;
    const ToolchainInventory found
        = probeOn(HostOs::windows, QStringLiteral("C:\\Users\\ann"), machine, windowsEnvironment());
    const ToolStatus* git = found[ToolId::git];
    // A tool that is nowhere to be found still has one candidate, which carries the fitness, so
    // the list is not empty.
    ASSERT_EQ(git->candidates().size(), 1);
    EXPECT_EQ(git->candidates()[0].fitness, ToolFitness::notFound);
    EXPECT_EQ(git->action(), ToolAction::install);
}

TEST(ProbeOnWindowsTest, CliRunsWithTheWindowsChildEnvironment)
{
    FakeMachine machine;
    const QString sdk = QStringLiteral("C:\\src\\flutter");
    // Nothing in the environment mentions this folder; the probe looks there by itself.
    machine.files << sdk + QStringLiteral("\\bin\\flutter.bat")
                  << sdk + QStringLiteral("\\bin\\cache\\dart-sdk\\bin\\dart.exe");
    const QString cli = QStringLiteral("C:\\Users\\ann\\AppData\\Local\\Pub\\Cache\\bin\\vellmarch.bat");
    machine.files << cli;
    machine.answers.insert(cli, FakeMachine::printing("Vellmarch CLI 2.3.1"));
    EnvMap environment = windowsEnvironment();
    environment.set(
        QStringLiteral("PUB_CACHE"), QStringLiteral("C:\\Users\\ann\\AppData\\Local\\Pub\\Cache"));
    const ToolchainInventory found
        = probeOn(HostOs::windows, QStringLiteral("C:\\Users\\ann"), machine, environment);

    // The SDK at C:\src\flutter has no readable version: unusable, and the CLI still probed.
    ASSERT_EQ(found[ToolId::flutter]->candidates().size(), 1);
    EXPECT_EQ(found[ToolId::flutter]->candidates()[0].fitness, ToolFitness::unusable);
    EXPECT_TRUE(found[ToolId::vellmarchCli]->isSatisfied());
    // Other programs may have been run before the CLI, so its entry is searched for by path
    // instead of being taken from a fixed position.
    const auto run = std::find_if(
        machine.runs.begin(), machine.runs.end(), [&](const auto& r) { return r.first == cli; });
    ASSERT_NE(run, machine.runs.end());
    const EnvMap& child = *run->second;
    // The Path given holds System32 alone. The second entry is the value of SystemRoot, added for
    // the child.
    EXPECT_EQ(child.value(QStringLiteral("PATH")), QStringLiteral("C:\\Windows\\System32;C:\\Windows"));
    EXPECT_EQ(child.value(QStringLiteral("USERPROFILE")), QStringLiteral("C:\\Users\\ann"));
    // Neither this variable nor APPDATA is in the environment given to the probe; both are filled
    // in with the usual folders below the user's own.
    EXPECT_EQ(child.value(QStringLiteral("LOCALAPPDATA")), QStringLiteral("C:\\Users\\ann\\AppData\\Local"));
    EXPECT_EQ(child.value(QStringLiteral("APPDATA")), QStringLiteral("C:\\Users\\ann\\AppData\\Roaming"));
}

TEST(ProbeOnMacosTest, CommandLineTools)
{
    const QString developer = QStringLiteral("/Library/Developer/CommandLineTools");
    // The first four fields describe the machine: what xcode-select prints, its exit code, and
    // whether the folder and the git inside it exist. The other three are what the probe must make
    // of it.
    struct Row {
        QByteArray output;
        int exitCode;
        bool folder;
        bool git;
        ToolFitness fitness;
        std::optional<QString> reason;
        ToolAction action;
    };
    // The checks build on one another. A non-zero exit code means not found even though folder and
    // git exist, as in the last row; a printed folder that does not exist is also not found; a
    // folder without git is incomplete, with a reason. In all three cases the action is to
    // install.
    const QList<Row> rows {
        { developer.toUtf8() + "\n", 0, true, true, ToolFitness::satisfied, std::nullopt, ToolAction::none },
        { developer.toUtf8() + "\n", 0, true, false, ToolFitness::incomplete,
            QStringLiteral("git is missing from ") + developer, ToolAction::install },
        { developer.toUtf8() + "\n", 0, false, false, ToolFitness::notFound, std::nullopt,
            ToolAction::install },
        { "error: no developer tools were found\n", 2, true, true, ToolFitness::notFound, std::nullopt,
            ToolAction::install },
    };
    for (const Row& row : rows) {
        FakeMachine machine;
        machine.answers.insert(
            QStringLiteral("/usr/bin/xcode-select"), FakeMachine::printing(row.output, row.exitCode));
        if (row.folder)
            machine.folders.insert(developer);
        if (row.git)
            machine.files.insert(developer + QStringLiteral("/usr/bin/git"));
        const ToolchainInventory found = probeOn(HostOs::macos, QStringLiteral("/Users/ann"), machine,
            EnvMap { { QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin") } });
        // On macOS git is not listed separately, because it comes with the command line tools, and
        // there is no developer mode entry.
        EXPECT_EQ(
            ids(found), (QList<ToolId> { ToolId::flutter, ToolId::commandLineTools, ToolId::vellmarchCli }));
        const ToolStatus* tools = found[ToolId::commandLineTools];
        ASSERT_EQ(tools->candidates().size(), 1);
        EXPECT_EQ(tools->candidates()[0].fitness, row.fitness);
        EXPECT_EQ(tools->candidates()[0].reason, row.reason);
        EXPECT_EQ(tools->action(), row.action);
        // xcode-select runs with no environment at all.
        const auto run = std::find_if(machine.runs.begin(), machine.runs.end(),
            [](const auto& r) { return r.first == QLatin1String("/usr/bin/xcode-select"); });
        // Stops the test when xcode-select was not run, since the next line reads the entry found.
        ASSERT_NE(run, machine.runs.end());
        EXPECT_FALSE(run->second.has_value());
    }
}

} // namespace
} // namespace corvane
