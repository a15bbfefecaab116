// Creating a project end to end with the fake `vellmarch create`, and every way it can fail, each
// with the stage the analytics event reports.
#include "app/analytics/app_analytics.h"
#include "app/process/new_project_view.h"
#include "app/process/project_creator.h"
#include "app/session/project_session.h"
#include "app/toolchain/toolchain_controller.h"
#include "tests/support/tasks.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <map>

namespace corvane::test {
namespace {

// Keeps every payload it is handed; sending always succeeds.
class RecordingTransport final : public AnalyticsTransport {
public:
    // The payload is taken by value and moved into the list. The co_return is what makes this body
    // a coroutine, as it awaits nothing.
    QCoro::Task<> send(Json payload) override
    {
        payloads.push_back(std::move(payload));
        co_return;
    }
    // In order of sending, so the last element is the event of the latest creation.
    std::vector<Json> payloads;
};

class ProjectCreationTest : public ::testing::Test {
protected:
    // Builds the real controller and view around a fake tool. Detection is replaced by a lambda
    // that reports whatever cliProgram holds, and the paths come from a temporary home with an
    // empty environment.
    ProjectCreationTest()
    {
        // The fake tool writes its call to this file, so a missing file proves that it never ran.
        setEnvironment("FAKE_CREATE_RECORD", root.file(QStringLiteral("create-call.txt")));
        parent = root.file(QStringLiteral("Projects"));
        QDir().mkpath(parent);

        ToolchainControllerSetup setup;
        setup.paths = ToolchainPaths::forHome(home.path(), HostPlatform(HostOs::linux), EnvMap());
        setup.preferences = std::make_shared<MemoryPreferences>();
        // Reads cliProgram each time it runs, not once at setup. A test that changes the field
        // must therefore call refresh() on the controller before the change shows in the
        // toolchain.
        setup.resolve
            = [this](ToolManifest manifest, ToolchainPaths, InstallRecord, bool) -> QCoro::Task<Toolchain> {
            ToolCandidate cli(ToolId::vellmarchCli);
            cli.fitness = cliProgram ? ToolFitness::satisfied : ToolFitness::notFound;
            cli.executable = cliProgram;
            QList<ToolStatus> tools { ToolStatus(*manifest[ToolId::vellmarchCli], { cli },
                cliProgram ? ToolAction::none : ToolAction::install) };
            co_return Toolchain(
                ToolchainInventory(tools, {}, true, false, false), HostPlatform(HostOs::linux));
        };
        toolchainController = finish(ToolchainController::create(setup));
        view = std::make_unique<SessionNewProjectView>(toolchainController.get(), &session);
        // This is installed for the whole process, not for the fixture, so the destructor has to
        // take it out again before the next test.
        installAppAnalytics(analytics);
    }
    ~ProjectCreationTest() override
    {
        installAppAnalytics(nullptr);
        // A variable that was not set before is removed, while one that was set, even to an empty
        // value, gets its old value back.
        for (const auto& [name, value] : savedEnvironment) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }

    void setEnvironment(const char* name, const QString& value)
    {
        // Only the first change of a variable saves its value. A test that sets the same one
        // twice, as the loop over FAKE_CREATE_SERVER_PUBSPEC does, would otherwise save its own
        // first value and leave it behind for later tests.
        if (!savedEnvironment.count(name))
            savedEnvironment[name]
                = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        qputenv(name, value.toUtf8());
    }

    // Runs a creation through the dialog's view; the progress lines land in `progress`.
    QCoro::Task<QString> create(
        QString name, std::set<IdeIntegration> ides = {}, std::optional<QString> in = {})
    {
        // Hands on the view's task without awaiting it, so the caller must run it with finish().
        // Without an explicit folder the project goes into parent.
        return view->create(
            std::move(ides), std::move(name), [this](const QString& line) { progress << line; },
            in.value_or(parent));
    }

    // The failure a creation ends with.
    ProjectCreationException creationFailure(QCoro::Task<QString>&& task)
    {
        // finish() passes on an exception thrown inside the task, which is what makes this catch
        // work. Other exception types are not caught and end the test.
        try {
            finish(std::move(task));
        } catch (const ProjectCreationException& failure) {
            return failure;
        }
        // A fatal assertion cannot be used in a function that returns a value. The failure is
        // recorded instead, and an exception without a message is returned so that the test can go
        // on.
        ADD_FAILURE() << "no ProjectCreationException";
        return ProjectCreationException(QString());
    }

    // Needs at least one event: back() on an empty vector is undefined.
    [[nodiscard]] const Json& lastEvent() const { return transport->payloads.back(); }
    [[nodiscard]] QString lastStage() const
    {
        // A successful creation reports a null stage, shown here as "(none)" so that a comparison
        // with an expected stage fails readably.
        const Json& stage = lastEvent()["properties"]["failure_stage"];
        return stage.is_null() ? QStringLiteral("(none)") : QString::fromStdString(stage.get<std::string>());
    }

    TempDir root;
    TempDir home;
    QString parent;
    // Empty means that the tool is not installed.
    std::optional<QString> cliProgram = QStringLiteral(CORVANE_FAKE_PATH_DIR "/vellmarch");
    std::unique_ptr<ToolchainController> toolchainController;
    // Shared with the analytics object, so the tests can read what it sent.
    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
    std::shared_ptr<AppAnalytics> analytics
        = std::make_shared<AppAnalytics>(transport, AnalyticsContext(), QStringLiteral("test-id"), true);
    ProjectSession session { std::make_shared<MemoryPreferences>() };
    // Gets plain pointers to the controller and the session. It is declared after both and so
    // destroyed before them.
    std::unique_ptr<SessionNewProjectView> view;
    QStringList progress;
    // Holds the values from before the test; an empty optional stands for a variable that was not
    // set.
    std::map<std::string, std::optional<QByteArray>> savedEnvironment;
};

TEST_F(ProjectCreationTest, CreatesConfiguresAndOpensTheProject)
{
    // The integrations are given as vscode, claude but come out as claude, vscode in the command
    // line and in the event below, because a set does not keep the order of its arguments.
    const QString path
        = finish(create(QStringLiteral("shop"), { IdeIntegration::vscode, IdeIntegration::claude }));
    EXPECT_EQ(path, parent + QStringLiteral("/shop"));

    // The tool ran in the parent folder with the integrations in their fixed order.
    EXPECT_EQ(QString::fromUtf8(readFile(root.file(QStringLiteral("create-call.txt"))))
                  .split('\n', Qt::SkipEmptyParts),
        (QStringList { parent, "create", "shop", "--ide", "claude", "--ide", "vscode", "--no-interactive" }));
    // Fatal, since first() and last() need a list that is not empty.
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.first(), "Creating project shop…");
    EXPECT_EQ(progress.last(), "Configuring preview…");

    const QString pubspec = QString::fromUtf8(readFile(path + QStringLiteral("/shop_server/pubspec.yaml")));
    // The app's key follows the project's name, and the device line must sit at the same indent as
    // path to be a property of that app.
    EXPECT_TRUE(pubspec.contains("  shop_flutter:\n    path: ../shop_flutter\n    device: web-server\n"))
        << qPrintable(pubspec);
    EXPECT_FALSE(pubspec.contains("chrome"));

    // Loaded from disk again, which proves that the choice was saved in the project and not just
    // held in memory.
    EXPECT_EQ(finish(ProjectSettings::load(path)).editors,
        (std::set<IdeIntegration> { IdeIntegration::claude, IdeIntegration::vscode }));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("/CLAUDE.md")));
    // The agents text is a template in which "projectname" stands for the project's name, so none
    // of it may remain in the written file.
    const QString agents = QString::fromUtf8(readFile(path + QStringLiteral("/AGENTS.md")));
    EXPECT_TRUE(agents.contains("shop_server/")) << qPrintable(agents);
    EXPECT_FALSE(agents.contains("projectname"));

    // One creation sends exactly one event, whatever the number of its steps.
    ASSERT_EQ(transport->payloads.size(), 1u);
    const Json& event = lastEvent();
    EXPECT_EQ(event["event"], "app_corvane.project_created");
    EXPECT_EQ(event["properties"]["ides"], Json::parse(R"(["claude","vscode"])"));
    EXPECT_EQ(event["properties"]["success"], true);
    EXPECT_TRUE(event["properties"]["failure_stage"].is_null());
    EXPECT_TRUE(event["properties"]["duration_ms"].is_number_integer());

    // Creating returns the path but does not open the project; the caller does that with a second
    // call.
    finish(view->openProject(path));
    EXPECT_EQ(session.projectPath(), path);
}

// Each row must fail before the tool is started, with the stage "validation" and no project path,
// as no folder was made.
TEST_F(ProjectCreationTest, EarlyFailuresAndTheirStages)
{
    // A folder and a plain file of the same name block a creation alike, so there is one of each.
    const QString existing = root.write(QStringLiteral("Projects/taken/keep.txt"), "mine");
    root.write(QStringLiteral("Projects/file_named"), "a file");
    // Only the path is built; the folder is never made.
    const QString gone = root.file(QStringLiteral("Gone"));
    const struct {
        const char* name;
        std::optional<QString> in;
        QString message;
        QString stage;
    } cases[] = {
        { "", std::nullopt, "Enter a project name.", "validation" },
        { "9lives", std::nullopt, "Start the name with a letter.", "validation" },
        { "My-Shop", std::nullopt, "Use lowercase letters, numbers, and underscores only.", "validation" },
        { "shop", gone, "Location no longer exists:\n" + gone, "validation" },
        { "taken", std::nullopt, "“taken” already exists in Projects.", "validation" },
        { "file_named", std::nullopt, "“file_named” already exists in Projects.", "validation" },
    };
    for (const auto& row : cases) {
        const ProjectCreationException failure
            = creationFailure(create(QString::fromUtf8(row.name), {}, row.in));
        EXPECT_EQ(failure.message(), row.message) << row.name;
        EXPECT_EQ(failure.projectPath(), std::nullopt) << row.name;
        EXPECT_EQ(lastStage(), row.stage) << row.name;
        EXPECT_EQ(lastEvent()["properties"]["success"], false);
    }
    // Failed attempts are reported too, one event for each of the six rows.
    EXPECT_EQ(transport->payloads.size(), std::size(cases));
    // The tool never ran, and what was there is untouched.
    EXPECT_FALSE(QFileInfo::exists(root.file(QStringLiteral("create-call.txt"))));
    EXPECT_EQ(readFile(existing), "mine");
}

// Two failures with the same stage, "cli": the toolchain has no tool to offer, or it offers one
// that the system cannot start.
TEST_F(ProjectCreationTest, ToolMissingOrNotStartable)
{
    cliProgram.reset();
    // Without the refresh the controller would still hold the toolchain found in the constructor,
    // and the creation would succeed.
    finish(toolchainController->refresh());
    ProjectCreationException missing = creationFailure(create(QStringLiteral("shop")));
    // The text comes from the toolchain itself, so the dialog gives the same reason as other
    // places that ask it.
    EXPECT_EQ(missing.message(), toolchainController->toolchain().unavailableReason(ToolId::vellmarchCli));
    EXPECT_FALSE(missing.message().isEmpty());
    EXPECT_EQ(lastStage(), "cli");

    // The resolver reports any path as a satisfied tool. The creation therefore gets past the
    // check for a missing tool and fails only at the start of the process.
    cliProgram = root.write(QStringLiteral("tools/vellmarch"), "not a program");
    finish(toolchainController->refresh());
    const ProjectCreationException unstartable = creationFailure(create(QStringLiteral("shop")));
    EXPECT_EQ(unstartable.message(), "Could not run Vellmarch:\n" + *cliProgram);
    EXPECT_FALSE(unstartable.detail().value_or(QString()).isEmpty());
    EXPECT_EQ(lastStage(), "cli");
    EXPECT_FALSE(QFileInfo::exists(parent + QStringLiteral("/shop")));
}

TEST_F(ProjectCreationTest, FailedCommandCarriesTheErrorAndTheFolderItLeft)
{
    // The fake tool takes the path of a file with the text to print, not the text itself.
    setEnvironment("FAKE_CREATE_FAIL",
        root.write(QStringLiteral("failure.txt"),
            "ERROR: Could not download the template.\n\nHandshakeException: certificate expired\n"
            "#0      Template.fetch (package:cli/template.dart:12)\n"));
    setEnvironment("FAKE_CREATE_EXIT", QStringLiteral("70"));
    // Makes the fake leave a project folder behind before it fails. That folder is why the failure
    // carries a project path below; the next test, without this setting, expects none.
    setEnvironment("FAKE_CREATE_PARTIAL", QStringLiteral("1"));
    const ProjectCreationException failure = creationFailure(create(QStringLiteral("shop")));
    // The same rule as in the CliFailure tests: the paragraph above frame #0 wins over the earlier
    // ERROR: line.
    EXPECT_EQ(failure.message(), "HandshakeException: certificate expired");
    EXPECT_EQ(failure.detail(),
        "HandshakeException: certificate expired\n#0      Template.fetch (package:cli/template.dart:12)");
    // The full output also has the progress text printed before the error, which the detail leaves
    // out.
    EXPECT_TRUE(failure.output()->startsWith("Creating project shop...\n")) << qPrintable(*failure.output());
    EXPECT_EQ(failure.projectPath(), parent + QStringLiteral("/shop"));
    EXPECT_EQ(lastStage(), "cli");
    // The preview step was not reached, so its progress line must be missing.
    EXPECT_EQ(progress, QStringList { "Creating project shop…" });
}

// "Killed" is neither an ERROR: line nor followed by a frame, so the message can only name the
// exit code.
TEST_F(ProjectCreationTest, FailedCommandWithoutAnErrorLineNamesTheExitCode)
{
    setEnvironment("FAKE_CREATE_FAIL", root.write(QStringLiteral("failure.txt"), "Killed\n"));
    setEnvironment("FAKE_CREATE_EXIT", QStringLiteral("137"));
    const ProjectCreationException failure = creationFailure(create(QStringLiteral("shop")));
    EXPECT_EQ(failure.message(), "vellmarch create failed (exit code 137).");
    EXPECT_EQ(failure.projectPath(), std::nullopt);

    // A tool ended by a signal names it, negated, as every other exit code of a signal here.
    setEnvironment("FAKE_CREATE_SIGNAL", QStringLiteral("9"));
    // The exit code of 137 is still set in the environment, yet the signal decides the number. The
    // same name can be used again because the first attempt left no folder.
    EXPECT_EQ(
        creationFailure(create(QStringLiteral("shop"))).message(), "vellmarch create failed (exit code -9).");
}

// The tool has succeeded by this point, so the failure carries the path of a usable project and
// its message starts with what did work.
TEST_F(ProjectCreationTest, PreviewStepFailuresKeepTheProjectWithoutSettings)
{
    // Each row needs its own name: the project of the first stays on disk, and a second creation
    // of that name would fail validation instead.
    const struct {
        const char* mode;
        const char* name;
        QString message;
    } cases[] = {
        { "missing", "one",
            "Project created, but one_server/pubspec.yaml was not found. The app may open in a browser as "
            "well as in "
            "the preview." },
        { "unpatchable", "two",
            "Project created, but the flutter_apps section of two_server/pubspec.yaml could not be updated. "
            "Set "
            "“device: web-server” on the app manually." },
    };
    for (const auto& row : cases) {
        setEnvironment("FAKE_CREATE_SERVER_PUBSPEC", QString::fromLatin1(row.mode));
        const QString name = QString::fromLatin1(row.name);
        const ProjectCreationException failure = creationFailure(create(name, { IdeIntegration::claude }));
        const QString project = parent + QLatin1Char('/') + name;
        EXPECT_EQ(failure.message(), row.message);
        EXPECT_EQ(failure.projectPath(), project);
        EXPECT_EQ(lastStage(), "configure_preview");
        // Settings and AGENTS.md are written after the preview step, so a failure there leaves
        // neither. Reversing the steps would break both checks.
        EXPECT_FALSE(QFileInfo::exists(ProjectSettings::fileIn(project)));
        EXPECT_FALSE(QFileInfo::exists(project + QStringLiteral("/AGENTS.md")));
        EXPECT_EQ(progress.last(), "Configuring preview…");
    }
}

TEST_F(ProjectCreationTest, SettingsThatCannotBeSavedDoNotFailTheCreation)
{
    // The tool left a file where the settings folder belongs.
    setEnvironment("FAKE_CREATE_EXTRA_FILE", QStringLiteral(".appcorvane"));
    // Uses the creator directly, without the view, with a fixed agents text in place of the real
    // template.
    ProjectCreator creator(toolchainController.get(),
        [](QString, bool) -> QCoro::Task<QString> { co_return QStringLiteral("Agents of projectname"); });
    auto recorded = std::make_shared<RecordingTransport>();
    AppAnalytics own(recorded, AnalyticsContext(), QStringLiteral("x"), true);
    // With analytics of its own the creator reports there, and the one installed by the fixture
    // gets nothing, as the last check shows.
    creator.analytics = &own;
    const QString path
        = finish(creator.create({ IdeIntegration::cursor }, QStringLiteral("shop"), {}, parent));
    // The file still blocks the settings folder, so nothing could be saved in it. The creation
    // goes on all the same: AGENTS.md is written, and the event counts as a success.
    EXPECT_TRUE(QFileInfo(path + QStringLiteral("/.appcorvane")).isFile());
    EXPECT_EQ(readFile(path + QStringLiteral("/AGENTS.md")), "Agents of shop");
    ASSERT_EQ(recorded->payloads.size(), 1u);
    EXPECT_EQ(recorded->payloads[0]["properties"]["success"], true);
    EXPECT_TRUE(transport->payloads.empty());
}

TEST_F(ProjectCreationTest, PickerOpensAtAnExistingFolderOnly)
{
    std::vector<std::pair<QString, std::optional<QString>>> calls;
    // Stands in for the system's folder dialog and notes the label and start folder of each call.
    session.folderPicker
        = [&](QString label, std::optional<QString> initial) -> QCoro::Task<std::optional<QString>> {
        calls.emplace_back(label, initial);
        co_return std::optional<QString>(QStringLiteral("/chosen"));
    };
    EXPECT_EQ(finish(view->pickDirectory(parent)), "/chosen");
    // A folder that does not exist is not passed on; the picker is still shown, but without a
    // start folder.
    finish(view->pickDirectory(root.file(QStringLiteral("nowhere"))));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::pair(QStringLiteral("Choose"), std::optional<QString>(parent)));
    EXPECT_EQ(calls[1], std::pair(QStringLiteral("Choose"), std::optional<QString>()));

    finish(view->rememberDirectory(parent));
    EXPECT_EQ(view->suggestedDirectory(), parent);
}

} // namespace
} // namespace corvane::test
