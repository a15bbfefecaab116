// Fetching the project's packages with the fake `flutter` and `dart` commands.

#include "app/process/project_dependencies.h"
#include "tests/process_controller/project_fixture.h"

using namespace corvane;
using namespace corvane::test;

namespace {

// Runs resolveProjectDependencies against temporary projects and checks three results: the failure
// text, the `pub get` calls the fake tools recorded, and the lines in the runner log. A test
// writes pubspec files, steers the fake tools through FAKE_PUB_ variables, then calls resolve(),
// which drives the task to its end and turns a Failure into text. Variables must be set before
// that call, because the tools' environment is built at each run. The call record and the log grow
// over a whole test, so a later check also sees what earlier resolutions left.
class processDependencies : public ProjectFixture {
protected:
    // <root>/<name> holding a server package, without a workspace.
    QString makeProject(const QString& name)
    {
        // The base version writes a workspace pubspec at the root. Removing it leaves
        // <name>_server as a separate package, and a test that wants a root package writes its own
        // pubspec afterwards.
        const QString project = ProjectFixture::makeProject(name);
        QFile::remove(project + QStringLiteral("/pubspec.yaml"));
        return project;
    }

    // The failure text of a resolution of `project`, or "" when it succeeded.
    QString resolve(
        const QString& project, std::function<bool()> isCancelled = [] { return false; })
    {
        // Only Failure becomes text; an exception of another type leaves this method and fails the
        // test.
        try {
            finish(resolveProjectDependencies(project, std::move(isCancelled), &log, toolchain()));
        } catch (const Failure& failure) {
            return failure.text();
        }
        return {};
    }

    // Declared in the test rather than in resolve(), so that messages(log) can still be read after
    // a resolution has ended.
    RunnerLog log;
};

TEST_F(processDependencies, WorkspaceRootIsFetchedOnceWithFlutterWhenAnyMemberUsesIt)
{
    // The space before the colon here and the double space before `flutter` below are deliberate
    // variations: both keys must be recognised however they are spaced.
    root.write(QStringLiteral("ws/pubspec.yaml"), "name: ws\nworkspace :\n  - ws_server\n  - ws_flutter\n");
    root.write(
        QStringLiteral("ws/ws_server/pubspec.yaml"), "name: ws_server\ndependencies:\n  vellmarch: any\n");
    root.write(QStringLiteral("ws/ws_flutter/pubspec.yaml"),
        "name: ws_flutter\ndependencies:\n  flutter:\n    sdk:  flutter\n");
    // Opened below the root: the search walks up.
    EXPECT_EQ(resolve(root.file(QStringLiteral("ws/ws_server"))), QString());
    // One call for two members, made in the workspace root. It is `flutter` although the opened
    // ws_server doesn't need it, because its sibling ws_flutter does.
    EXPECT_EQ(pubCalls(), QStringList { QStringLiteral("flutter ") + root.file(QStringLiteral("ws")) });
    const QStringList lines = messages(log);
    EXPECT_EQ(lines.first(), QStringLiteral("Dart workspace: ws"));
    EXPECT_TRUE(lines.contains(QStringLiteral("flutter pub get (ws)")));
    EXPECT_EQ(lines.last(), QStringLiteral("Resolved package:vellmarch → ") + vellmarchPackage);
}

TEST_F(processDependencies, PackagesWithoutAWorkspaceAreFetchedInListingOrderWithTheirOwnTool)
{
    const QString project = makeProject(QStringLiteral("shop"));
    root.write(QStringLiteral("shop/shop_client/pubspec.yaml"), "name: shop_client\n");
    root.write(
        QStringLiteral("shop/shop_flutter/pubspec.yaml"), "dependencies:\n  flutter:\n    sdk: flutter\n");
    // Must not show up in the calls below: the search passes over this dot folder even though it
    // holds a pubspec.
    root.write(QStringLiteral("shop/.cache/pubspec.yaml"), "name: hidden\n");
    root.write(QStringLiteral("shop/pubspec.yaml"), "name: shop_root\n");
    // The package config is checked in the project folder itself.
    EXPECT_EQ(resolve(project), QString());
    // The root comes first, then its subfolders by name. shop_server was written first but is
    // fetched last, and only shop_flutter, which depends on the Flutter SDK, gets the `flutter`
    // command.
    EXPECT_EQ(pubCalls(),
        QStringList({ QStringLiteral("dart ") + project,
            QStringLiteral("dart ") + project + QStringLiteral("/shop_client"),
            QStringLiteral("flutter ") + project + QStringLiteral("/shop_flutter"),
            QStringLiteral("dart ") + project + QStringLiteral("/shop_server") }));
    // The fake prints a line of spaces: not logged.
    EXPECT_FALSE(messages(log).contains(QStringLiteral("   ")));
}

TEST_F(processDependencies, FrameworkPackageChecks)
{
    struct Case {
        const char* name;
        // nullopt removes the variable for that case, so it cannot inherit the previous case's
        // rootUri.
        std::optional<QString> rootUri;
        bool noVellmarch;
        QString expected;
    };
    const QString project = makeProject(QStringLiteral("app"));
    const QString missing = root.file(QStringLiteral("nowhere"));
    // Worked through for <root>/app: `../../pub-cache/vellmarch` starts at app/.dart_tool, climbs
    // to <root> and reaches the package the fixture wrote. `../` climbs only to app, which exists
    // but has no lib/vellmarch.dart, so it counts as incomplete rather than missing.
    const std::vector<Case> cases {
        { "relative rootUri is taken from .dart_tool", QStringLiteral("../../pub-cache/vellmarch"), false,
            QString() },
        { "missing folder", QStringLiteral("file://") + missing, false,
            QStringLiteral(
                "Exception: package:vellmarch points to a missing directory:\n  %1\nDelete the project "
                ".dart_tool folders and try again.")
                .arg(missing) },
        { "incomplete package", QStringLiteral("../"), false,
            QStringLiteral("Exception: package:vellmarch is incomplete (missing lib/vellmarch.dart) at:\n  ")
                + project },
        { "not listed", std::nullopt, true,
            QStringLiteral(
                "Exception: package:vellmarch is not in package_config.json. Check that the server pubspec "
                "depends on vellmarch and pub get succeeded (network required on first run).") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setEnvironment("FAKE_PUB_ROOT_URI", c.rootUri);
        setEnvironment(
            "FAKE_PUB_NO_VELLMARCH", c.noVellmarch ? std::optional(QStringLiteral("1")) : std::nullopt);
        // The config sits in <project>; a relative rootUri is resolved from <project>/.dart_tool.
        root.write(QStringLiteral("app/pubspec.yaml"), "name: app_root\n");
        EXPECT_EQ(resolve(project), c.expected);
    }
}

TEST_F(processDependencies, UnreadablePackageConfigIsReportedWithTheParsersSentence)
{
    const QString project = makeProject(QStringLiteral("cfg"));
    root.write(QStringLiteral("cfg/pubspec.yaml"), "name: cfg_root\n");
    const QString prefix = QStringLiteral("Exception: Invalid package_config.json: ");
    // Nesting past the bound is refused like any other malformed file, before anything copies it.
    const QByteArray deep = QByteArray(kMaxJsonDepth + 1, '[') + QByteArray(kMaxJsonDepth + 1, ']');
    setEnvironment("FAKE_PUB_EXTRA", QString::fromLatin1(deep));
    EXPECT_EQ(
        resolve(project), prefix + QStringLiteral("JSON nested deeper than %1 levels").arg(kMaxJsonDepth));
    setEnvironment("FAKE_PUB_EXTRA", QStringLiteral("{broken"));
    // Only the start is compared, since the rest of the sentence is the JSON library's own
    // wording.
    EXPECT_TRUE(resolve(project).startsWith(prefix + QStringLiteral("[json.exception.parse_error")));
    // Nesting within the bound is fine.
    setEnvironment("FAKE_PUB_EXTRA", QStringLiteral("[[[1]]]"));
    EXPECT_EQ(resolve(project), QString());
    setEnvironment("FAKE_PUB_EXTRA", std::nullopt);
}

TEST_F(processDependencies, FailedFetchAndMissingSdkFailWithTheirSentences)
{
    const QString project = makeProject(QStringLiteral("cfg"));
    setEnvironment("FAKE_PUB_EXIT", QStringLiteral("69"));
    EXPECT_EQ(resolve(project),
        QStringLiteral(
            "Exception: pub get failed in cfg_server (exit 69). See the server log — the first run needs "
            "a network connection."));
    // The tool's own output must reach the log, because the failure text sends the reader there
    // for the cause.
    EXPECT_TRUE(messages(log).contains(QStringLiteral("Could not reach the package repository.")));
    // A tool killed by a signal reports the signal's number, negated.
    setEnvironment("FAKE_PUB_EXIT", std::nullopt);
    // SIGKILL is signal 9, hence `exit -9` below.
    setEnvironment("FAKE_PUB_SIGNAL", QStringLiteral("KILL"));
    EXPECT_EQ(resolve(project),
        QStringLiteral(
            "Exception: pub get failed in cfg_server (exit -9). See the server log — the first run needs "
            "a network connection."));
    setEnvironment("FAKE_PUB_SIGNAL", std::nullopt);

    // A Flutter the toolchain cannot use ends the resolution with the toolchain's sentence.
    ToolCandidate beta(ToolId::flutter);
    beta.fitness = ToolFitness::wrongVersion;
    // Points at the working fake on purpose: if the resolution ignored the fitness and ran it, the
    // call would be recorded and the last check of this test would fail.
    beta.executable = QStringLiteral(CORVANE_FAKE_PUB_DIR "/flutter");
    beta.reason = QStringLiteral("on channel beta (needs stable)");
    const ToolSpec& flutterSpec = *toolchainController->manifest()[ToolId::flutter];
    // The first toolchain lists a Flutter of the wrong version, whose reason becomes part of the
    // sentence; the second has an empty inventory, so there is no reason to quote.
    const std::vector<std::pair<Toolchain, QString>> unusable {
        { Toolchain(ToolchainInventory(
                        { ToolStatus(flutterSpec, { beta }, ToolAction::update) }, {}, true, false, false),
              HostPlatform(HostOs::linux)),
            QStringLiteral(
                "Exception: Flutter: on channel beta (needs stable). Open Settings → Tools to install it.") },
        { Toolchain(ToolchainInventory(), HostPlatform(HostOs::linux)),
            QStringLiteral("Exception: Flutter is not configured.") },
    };
    // Its only package doesn't use Flutter, yet it must fail too.
    const QString none = makeProject(QStringLiteral("none"));
    for (const auto& [chain, expected] : unusable) {
        SCOPED_TRACE(expected.toStdString());
        try {
            // Called directly because resolve() always passes the fixture's working toolchain.
            finish(resolveProjectDependencies(
                none, [] { return false; }, &log, chain));
            // Without this, a resolution that wrongly succeeded would skip the catch block and go
            // unnoticed.
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.text(), expected);
        }
    }
    // The record already holds the cfg calls made above, so the check looks for this project's
    // folder instead of expecting an empty list.
    EXPECT_FALSE(pubCalls().join(' ').contains(QStringLiteral("none")));
}

TEST_F(processDependencies, CancelledResolutionStopsBeforeTheNextPackageAndWritesNothingMore)
{
    const QString project = makeProject(QStringLiteral("two"));
    root.write(QStringLiteral("two/two_client/pubspec.yaml"), "name: two_client\n");
    int checks = 0;
    // The first check answers false and every later one true, so one of the two packages is
    // fetched before the stop. Cancelling is not a failure: the text stays empty.
    EXPECT_EQ(resolve(project, [&] { return ++checks > 1; }), QString());
    EXPECT_EQ(pubCalls().size(), 1);
    // A completed resolution ends its log with a `Resolved package:` line, so its absence shows
    // that the package config step was not reported after the cancel.
    EXPECT_FALSE(messages(log).last().startsWith(QStringLiteral("Resolved")));
}

TEST_F(processDependencies, FolderWithoutPackagesSaysSo)
{
    // The folder is never created, so a path that doesn't exist gives a log line and no failure.
    EXPECT_EQ(resolve(root.file(QStringLiteral("empty"))), QString());
    // Comparing the whole list also proves that nothing else was logged.
    EXPECT_EQ(
        messages(log), QStringList { QStringLiteral("No pubspec.yaml packages found under the project.") });
}

} // namespace
