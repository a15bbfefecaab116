// Finding the editors and agent apps of a project and opening the project in them: for real on
// this Linux host with launcher scripts on a private PATH, and through fakes for the macOS and
// Windows layouts.
#include "app/process/external_editors_controller.h"

#include "app/platform/windows_system.h"
#include "app/session/project_session.h"
#include "app/util/completer.h"
#include "fakes/runtime_views/fake_runtime_views.h"
#include "tests/support/tasks.h"
#include "tests/support/test_support.h"
#include "tests/toolchain/support/fake_windows_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QUrl>

#include <map>

namespace corvane::test {
namespace {

// Returns void because ASSERT_TRUE leaves the function with a plain return. The file is closed
// before anyone can run it, since Linux refuses to execute a file that is still open for writing.
void writeExecutable(const QString& path, const QByteArray& body)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The fixture owns all that a controller points to: the session, the fake preview process and the
// list of notifications. Controllers are locals of the tests and so are gone before these members.
// A test sets up launchers and a project, opens the project in the session and waits for the
// editors to appear, as they are found asynchronously.
class ExternalEditorsTest : public ::testing::Test {
protected:
    // A project folder that the session accepts, with the integrations chosen for it.
    QString makeProject(const QString& name, std::set<IdeIntegration> chosen)
    {
        const QString folder = root.file(name);
        // The dependency on vellmarch is there for the session, which checks the pubspec when the
        // project is opened.
        root.write(name + QStringLiteral("/pubspec.yaml"), "dependencies:\n  vellmarch: ^3.0.0\n");
        // Must be on disk before the session opens the project, because the controller reads the
        // chosen editors from these settings at that moment.
        finish(ProjectSettings(std::move(chosen)).save(folder));
        return folder;
    }

    // A launcher on the private PATH that records its arguments, NUL-separated, and exits with
    // `exitCode`.
    void addLauncher(const QString& name, int exitCode = 0)
    {
        // The script quotes "$@", so each argument arrives whole, and the NUL after it keeps
        // spaces, quotes and line ends inside an argument from looking like a boundary. It
        // appends, so several runs add up in one record.
        writeExecutable(bin() + QLatin1Char('/') + name,
            QStringLiteral(
                "#!/bin/sh\nfor argument in \"$@\"; do printf '%s\\0' \"$argument\"; done >> '%1'\nexit %2\n")
                .arg(recordOf(name))
                .arg(exitCode)
                .toUtf8());
    }
    QString recordOf(const QString& launcher) const { return root.file(launcher + QStringLiteral(".args")); }
    QStringList argumentsOf(const QString& launcher) const
    {
        // Every argument ends with a NUL, which leaves an empty piece after the last one; skipping
        // empty parts drops it. An empty argument would vanish the same way.
        return QString::fromUtf8(readFile(recordOf(launcher))).split(QChar(0), Qt::SkipEmptyParts);
    }
    QString bin() const { return root.file(QStringLiteral("bin")); }

    std::unique_ptr<ExternalEditorsController> makeController(ExternalEditorsSetup setup = {})
    {
        // PATH holds nothing but the private folder, so editors installed on the machine that runs
        // the tests cannot show up. A test for another host brings its own environment, which is
        // kept.
        if (!setup.environment)
            setup.environment = [this] { return EnvMap { { QStringLiteral("PATH"), bin() } }; };
        // Replaces any notify the caller has set, so that notifications always end up in the
        // fixture's list.
        setup.notify = [this](QString body, bool force) -> QCoro::Task<> {
            notifications.emplace_back(body, force);
            co_return;
        };
        return std::make_unique<ExternalEditorsController>(&process, &session, std::move(setup));
    }

    static QStringList labels(const ExternalEditorsController& controller)
    {
        QStringList result;
        for (const ExternalEditor& editor : controller.editors())
            result << editor.label;
        return result;
    }

    TempDir root;
    ProjectSession session { std::make_shared<MemoryPreferences>() };
    FakeProjectReadyView process;
    std::vector<std::pair<QString, bool>> notifications;
};

// An editor is offered only if it is both chosen for the project and installed. Cursor and Codex
// are chosen but have no launcher, OpenCode has a launcher but is not chosen, which leaves VS Code
// and Claude Code. Their order is the controller's own, not that of the launchers or the set.
TEST_F(ExternalEditorsTest, OffersInstalledChoicesInTableOrder)
{
    addLauncher(QStringLiteral("code"));
    addLauncher(QStringLiteral("claude"));
    addLauncher(QStringLiteral("opencode"));
    const QString project = makeProject(QStringLiteral("shop"),
        { IdeIntegration::claude, IdeIntegration::cursor, IdeIntegration::vscode, IdeIntegration::codex });
    const auto controller = makeController();
    EXPECT_TRUE(controller->editors().empty());

    // Attached before the project is opened, so it sees every signal of the search. One signal for
    // two editors shows that the list is published as a whole.
    QSignalSpy changed(controller.get(), &ChangeNotifier::changed);
    finish(session.openPath(project));
    ASSERT_TRUE(waitUntil([&] { return !controller->editors().empty(); }));
    EXPECT_EQ(labels(*controller), (QStringList { "VS Code", "Claude Code" }));
    EXPECT_EQ(controller->editors().front(), (ExternalEditor { "vscode", "VS Code" }));
    EXPECT_EQ(changed.count(), 1);

    session.closeProject();
    ASSERT_TRUE(waitUntil([&] { return controller->editors().empty(); }));
}

// The folder name is full of characters that a shell would act on: spaces, both quotes, $HOME, a
// semicolon and backticks. It must reach the launcher unchanged and as a single argument.
TEST_F(ExternalEditorsTest, OpensAPathWithSpacesAndQuotesAsOneArgument)
{
    addLauncher(QStringLiteral("code"));
    addLauncher(QStringLiteral("claude"));
    addLauncher(QStringLiteral("xdg-open"));
    const QString project = makeProject(
        QStringLiteral("My \"odd\" shop's $HOME; `x`"), { IdeIntegration::vscode, IdeIntegration::claude });
    finish(session.openPath(project));
    // Made after the project was opened, unlike in the test above: a new controller must also pick
    // up a project that is already open.
    const auto controller = makeController();
    ASSERT_TRUE(waitUntil([&] { return controller->editors().size() == 2; }));

    finish(controller->open(controller->editors()[0]));
    EXPECT_EQ(argumentsOf(QStringLiteral("code")), QStringList { project });

    // Claude Code is detected by its launcher but opened through a link, so the record to look at
    // is that of xdg-open.
    finish(controller->open(controller->editors()[1]));
    const QStringList link = argumentsOf(QStringLiteral("xdg-open"));
    ASSERT_EQ(link.size(), 1);
    EXPECT_TRUE(link[0].startsWith("claude://code/new?folder=%2F")) << qPrintable(link[0]);
    EXPECT_TRUE(link[0].endsWith("%2FMy%20%22odd%22%20shop%27s%20%24HOME%3B%20%60x%60"))
        << qPrintable(link[0]);
    EXPECT_EQ(QUrl::fromPercentEncoding(link[0].mid(25).toUtf8()), project);
    EXPECT_TRUE(notifications.empty());
}

// Three ways to fail end in the same kind of notification: a launcher that exits with 3, a
// launcher that is gone, and a link with no xdg-open to take it.
TEST_F(ExternalEditorsTest, FailedOpenBecomesAForcedNotification)
{
    addLauncher(QStringLiteral("code"), 3);
    addLauncher(QStringLiteral("cursor"));
    addLauncher(QStringLiteral("opencode"));
    finish(session.openPath(makeProject(QStringLiteral("shop"),
        { IdeIntegration::vscode, IdeIntegration::cursor, IdeIntegration::opencode })));
    const auto controller = makeController();
    ASSERT_TRUE(waitUntil([&] { return controller->editors().size() == 3; }));

    finish(controller->open({ "vscode", "VS Code" }));
    // The launcher went away after it was found; no xdg-open for the deep link either.
    QFile::remove(bin() + QStringLiteral("/cursor"));
    finish(controller->open({ "cursor", "Cursor" }));
    finish(controller->open({ "opencode", "OpenCode" }));
    // Not offered: nothing happens.
    finish(controller->open({ "codex", "Codex" }));
    // Three entries for four calls, because an editor that is not in the list is ignored without a
    // message. The true in each is the force flag.
    EXPECT_EQ(notifications,
        (std::vector<std::pair<QString, bool>> { { "Could not open the project in VS Code.", true },
            { "Could not open the project in Cursor.", true },
            { "Could not open the project in OpenCode.", true } }));
}

// Even with the launcher installed, no open project means no start and no notification.
TEST_F(ExternalEditorsTest, NothingToOpenWithoutAProject)
{
    addLauncher(QStringLiteral("code"));
    const auto controller = makeController();
    finish(controller->open({ "vscode", "VS Code" }));
    EXPECT_FALSE(QFileInfo::exists(recordOf(QStringLiteral("code"))));
    EXPECT_TRUE(notifications.empty());
}

TEST_F(ExternalEditorsTest, ReadyFollowsThePreviewPhase)
{
    // Set directly on the fake, before the controller exists, to show that the phase is also read
    // at construction and not just on a change.
    process.currentPhase = PreviewPhase::ready;
    const auto controller = makeController();
    EXPECT_TRUE(controller->projectReady());
    QSignalSpy changed(controller.get(), &ChangeNotifier::changed);
    // The signal follows the value of projectReady(), not each phase. Ready to ready sends
    // nothing, stopping sends the one signal, and failed adds none because the project was already
    // not ready.
    process.setPhase(PreviewPhase::ready);
    EXPECT_EQ(changed.count(), 0);
    process.setPhase(PreviewPhase::stopping);
    EXPECT_FALSE(controller->projectReady());
    process.setPhase(PreviewPhase::failed);
    EXPECT_EQ(changed.count(), 1);
}

// Opens two projects while the settings of both are still being read, then lets the reads end in
// reverse order. The late answer for the first project must not replace the editors of the second.
TEST_F(ExternalEditorsTest, OnlyTheLastProjectsEditorsAreShown)
{
    addLauncher(QStringLiteral("code"));
    addLauncher(QStringLiteral("cursor"));
    const QString first = makeProject(QStringLiteral("first"), { IdeIntegration::vscode });
    const QString second = makeProject(QStringLiteral("second"), { IdeIntegration::cursor });
    std::map<QString, Completer<std::set<IdeIntegration>>> reads;
    ExternalEditorsSetup setup;
    // Each read waits on the completer for its project, created in the map on first access. The
    // coroutine keeps its own copy, which shares its state with the one that the test completes.
    setup.readEditors = [&](QString project) -> QCoro::Task<std::set<IdeIntegration>> {
        const Completer<std::set<IdeIntegration>> read = reads[project];
        co_return co_await read;
    };
    const auto controller = makeController(std::move(setup));
    finish(session.openPath(first));
    finish(session.openPath(second));
    ASSERT_EQ(reads.size(), 2u);

    reads[second].complete(std::set { IdeIntegration::cursor });
    ASSERT_TRUE(waitUntil([&] { return !controller->editors().empty(); }));
    reads[first].complete(std::set { IdeIntegration::vscode });
    // The condition never holds, so this just runs out its time and gives the outdated result a
    // chance to arrive. Checking at once would pass even if it were wrongly applied later.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(labels(*controller), QStringList { "Cursor" });

    // The settings are read once per change of project.
    finish(session.openPath(second));
    EXPECT_EQ(reads.size(), 2u);
}

// A recording launcher for the layouts that cannot run here.
struct RecordedLaunches {
    // The returned function points back to this object, which must therefore outlive the
    // controller that uses it. It starts nothing: each request is noted and answered as started,
    // with the exit code set at that time.
    ProcessLauncher launcher()
    {
        return [this](ProcessSpec spec) -> QCoro::Task<ProcessResult> {
            specs.push_back(spec);
            ProcessResult result;
            result.started = true;
            result.exitCode = exitCode;
            co_return result;
        };
    }
    std::vector<ProcessSpec> specs;
    int exitCode = 0;
};

// Builds the application folders in a temporary place. The contents decide how each app is opened:
// Cursor has a program and a CLI script, VS Code only its bundle, and Claude and Codex are opened
// by link.
TEST_F(ExternalEditorsTest, MacApplicationsAndHowEachOpens)
{
    const QString apps = root.file(QStringLiteral("Applications"));
    root.write(QStringLiteral("Applications/Cursor.app/Contents/MacOS/Cursor"), "");
    root.write(QStringLiteral("Applications/Cursor.app/Contents/Resources/app/out/cli.js"), "");
    root.write(QStringLiteral("Applications/Visual Studio Code.app/Contents/Info.plist"), "");
    root.write(QStringLiteral("Applications/Claude.app/Contents/Info.plist"), "");
    // Has another identifier than the Codex app, and white space around it that the reader must
    // trim.
    root.write(QStringLiteral("Applications/ChatGPT.app/Contents/Info.plist"),
        "<plist><dict><key>CFBundleIdentifier</key>\n  <string> com.openai.chat </string></dict></plist>");
    root.write(QStringLiteral("Applications/Codex.app/Contents/Info.plist"),
        "<plist><dict><key>CFBundleIdentifier</key><string>com.openai.codex</string></dict></plist>");
    const QString project = makeProject(QStringLiteral("shop"),
        { IdeIntegration::cursor, IdeIntegration::vscode, IdeIntegration::claude, IdeIntegration::codex,
            IdeIntegration::antigravity });
    finish(session.openPath(project));

    RecordedLaunches launches;
    // Builds a fresh setup for each of the two controllers, since makeController() takes it over.
    // Both record into the same list of launches.
    const auto macSetup = [&] {
        ExternalEditorsSetup setup;
        setup.host = HostPlatform(HostOs::macos);
        setup.findApp = [apps](QString name, std::optional<QString> identifier) {
            return findMacApp({ apps }, name, identifier);
        };
        setup.launcher = launches.launcher();
        return setup;
    };
    const auto controller = makeController(macSetup());
    ASSERT_TRUE(waitUntil([&] { return !controller->editors().empty(); }));
    // Antigravity is chosen too, but has no application in the folder and so is left out.
    EXPECT_EQ(labels(*controller), (QStringList { "Cursor", "VS Code", "Claude Code", "Codex" }));

    for (const ExternalEditor& editor : controller->editors())
        finish(controller->open(editor));
    ASSERT_EQ(launches.specs.size(), 4u);
    const QString cursor = apps + QStringLiteral("/Cursor.app/Contents/");
    // Cursor's program runs its own cli.js as Node when ELECTRON_RUN_AS_NODE is set. Going through
    // env sets the variable for this one process.
    EXPECT_EQ(launches.specs[0].program, "/usr/bin/env");
    EXPECT_EQ(launches.specs[0].arguments,
        (QStringList { "ELECTRON_RUN_AS_NODE=1", cursor + "MacOS/Cursor", cursor + "Resources/app/out/cli.js",
            project }));
    EXPECT_EQ(launches.specs[1].program, "/usr/bin/open");
    EXPECT_EQ(launches.specs[1].arguments, (QStringList { "-a", apps + "/Visual Studio Code.app", project }));
    EXPECT_EQ(launches.specs[2].arguments,
        QStringList { "claude://code/new?folder=" + encodeUriComponent(project) });
    EXPECT_EQ(launches.specs[3].arguments,
        QStringList { "codex://threads/new?path=" + encodeUriComponent(project) });

    // Without its CLI files Cursor opens as an application.
    QFile::remove(cursor + QStringLiteral("Resources/app/out/cli.js"));
    // The editors of the first controller were found while cli.js was there, so a new one has to
    // look again. It falls back to open -a instead of dropping Cursor from the list.
    const auto later = makeController(macSetup());
    ASSERT_TRUE(waitUntil([&] { return !later->editors().empty(); }));
    finish(later->open(later->editors()[0]));
    EXPECT_EQ(launches.specs.back().program, "/usr/bin/open");
    EXPECT_EQ(launches.specs.back().arguments, (QStringList { "-a", apps + "/Cursor.app", project }));

    // The name alone is not enough: ChatGPT.app exists, but its identifier is com.openai.chat, so
    // a search for the Codex identifier must not accept it.
    EXPECT_EQ(
        findMacApp({ apps }, QStringLiteral("ChatGPT"), QStringLiteral("com.openai.codex")), std::nullopt);
    EXPECT_EQ(macBundleIdentifier(apps + QStringLiteral("/ChatGPT.app")), "com.openai.chat");
    // Claude.app has an empty Info.plist, which gives no identifier rather than an empty one.
    EXPECT_EQ(macBundleIdentifier(apps + QStringLiteral("/Claude.app")), std::nullopt);
}

// Editors with a CLI are looked up as files below the folders named by the environment, and the
// others by their registered link scheme. Both sources are fakes, so the Windows paths never touch
// the disk.
TEST_F(ExternalEditorsTest, WindowsLinksAndElectronCli)
{
    FakeWindowsSystem windows;
    windows.protocolHandlers.insert(QStringLiteral("claude"), QStringLiteral("Claude"));
    const std::set<QString> files { QStringLiteral(
                                        "C:\\Users\\me\\AppData\\Local\\Programs\\cursor\\Cursor.exe"),
        QStringLiteral("C:\\Users\\me\\AppData\\Local\\Programs\\cursor\\resources\\app\\out\\cli.js"),
        QStringLiteral("C:\\Program Files\\Microsoft VS Code\\Code.exe") };
    const QString project = makeProject(QStringLiteral("shop"),
        { IdeIntegration::cursor, IdeIntegration::vscode, IdeIntegration::claude, IdeIntegration::codex,
            IdeIntegration::antigravity });
    finish(session.openPath(project));

    RecordedLaunches launches;
    ExternalEditorsSetup setup;
    setup.host = HostPlatform(HostOs::windows);
    setup.windows = &windows;
    // Compares whole strings, so the controller must build these paths with backslashes to get a
    // match, even on a Linux host.
    setup.fileExists = [&files](QString path) { return files.count(path) > 0; };
    setup.environment = [] {
        return EnvMap { { "LOCALAPPDATA", "C:\\Users\\me\\AppData\\Local" },
            { "ProgramFiles", "C:\\Program Files" } };
    };
    setup.launcher = launches.launcher();
    const auto controller = makeController(std::move(setup));
    ASSERT_TRUE(waitUntil([&] { return !controller->editors().empty(); }));
    // VS Code lacks its CLI script; Codex has no registered scheme; Antigravity has no entry.
    EXPECT_EQ(labels(*controller), (QStringList { "Cursor", "Claude Code" }));

    finish(controller->open(controller->editors()[0]));
    ASSERT_EQ(launches.specs.size(), 1u);
    // The editor's own program is started with cli.js as its first argument. The variable that
    // makes it act as Node travels in the environment of the process, not through an env program
    // as on macOS.
    EXPECT_EQ(launches.specs[0].program, "C:\\Users\\me\\AppData\\Local\\Programs\\cursor\\Cursor.exe");
    EXPECT_EQ(launches.specs[0].arguments,
        (QStringList {
            "C:\\Users\\me\\AppData\\Local\\Programs\\cursor\\resources\\app\\out\\cli.js", project }));
    // Fatal because the next line dereferences the optional.
    ASSERT_TRUE(launches.specs[0].environment);
    EXPECT_EQ(launches.specs[0].environment->value("ELECTRON_RUN_AS_NODE"), "1");

    // The shell now refuses the link. The attempt is still recorded in opened, and the failure
    // reaches the user as a notification.
    windows.shellOpenResult = false;
    finish(controller->open(controller->editors()[1]));
    EXPECT_EQ(windows.opened, QStringList { "claude://code/new?folder=" + encodeUriComponent(project) });
    EXPECT_EQ(notifications,
        (std::vector<std::pair<QString, bool>> { { "Could not open the project in Claude Code.", true } }));
}

// Leaves out setup.windows, which the test above sets, so the controller has to get the services
// registered for Windows hosts. Finding Claude Code at all proves it, as only the fake knows that
// scheme.
TEST_F(ExternalEditorsTest, AWindowsHostLeftToItsDefaultsAsksThatHostsServices)
{
    FakeWindowsSystem windows;
    windows.protocolHandlers.insert(QStringLiteral("claude"), QStringLiteral("Claude"));
    // The registration lasts as long as this object. It is declared before the controller and so
    // stays in place until the controller is gone.
    ScopedWindowsHostServices servicesOfWindowsHosts(windows);
    const QString project = makeProject(QStringLiteral("dock"), { IdeIntegration::claude });
    finish(session.openPath(project));

    ExternalEditorsSetup setup;
    setup.host = HostPlatform(HostOs::windows);
    setup.environment = [] { return EnvMap { { "LOCALAPPDATA", "C:\\Users\\me\\AppData\\Local" } }; };
    const auto controller = makeController(std::move(setup));
    ASSERT_TRUE(waitUntil([&] { return !controller->editors().empty(); }));
    EXPECT_EQ(labels(*controller), QStringList { "Claude Code" });

    // Opening must go to the same fake as the detection did, and this time it succeeds, so there
    // is no notification.
    finish(controller->open(controller->editors()[0]));
    EXPECT_EQ(windows.opened, QStringList { "claude://code/new?folder=" + encodeUriComponent(project) });
    EXPECT_TRUE(notifications.empty());
}

} // namespace
} // namespace corvane::test
