/*
 * Checks how a folder's choice of editor integrations is written as JSON, read back, and inferred
 * from other tools' files when no usable settings exist. Tests that touch the disk get a temporary
 * folder of their own and run the asynchronous save or load to its end before looking at the
 * result. Ids, labels and JSON text are spelled out in full, so adding, renaming or reordering an
 * integration means updating the expected values here.
 */
#include "app/session/project_settings.h"

#include "tests/support/tasks.h"
#include "tests/support/test_support.h"

#include <QCoro/QCoroTask>
#include <QFileInfo>

using namespace corvane;
using corvane::test::TempDir;

namespace {

ProjectSettings loadFrom(const QString& folder) { return QCoro::waitFor(ProjectSettings::load(folder)); }

} // namespace

TEST(IdeIntegrationTest, IdsAndLabelsInDeclarationOrder)
{
    QStringList ids;
    QStringList labels;
    for (IdeIntegration integration : allIdeIntegrations()) {
        ids << ideIntegrationId(integration);
        labels << ideIntegrationLabel(integration);
        EXPECT_EQ(ideIntegrationById(ideIntegrationId(integration)), integration);
    }
    EXPECT_EQ(ids, (QStringList { "opencode", "antigravity", "claude", "codex", "cursor", "vscode" }));
    EXPECT_EQ(
        labels, (QStringList { "OpenCode", "Antigravity", "Claude Code", "Codex", "Cursor", "VS Code" }));
    // The id is "claude", so a lookup that ignored case would succeed here and fail the test.
    EXPECT_FALSE(ideIntegrationById("Claude"));
}

TEST(ProjectSettingsTest, SaveWritesTwoSpaceJsonInDeclarationOrderWithFinalLineFeed)
{
    TempDir project;
    // The arguments run vscode, claude, opencode while the expected file has opencode, claude,
    // vscode, so the order written cannot come from the caller.
    const ProjectSettings settings(
        { IdeIntegration::vscode, IdeIntegration::claude, IdeIntegration::opencode });
    QCoro::waitFor(settings.save(project.path()));

    EXPECT_EQ(ProjectSettings::fileIn(project.path()), project.file(".appcorvane/settings.json"));
    // Compared byte for byte: indentation, key order and the closing line feed are all part of the
    // format.
    EXPECT_EQ(test::readFile(project.file(".appcorvane/settings.json")),
        QByteArray("{\n  \"version\": 1,\n  \"editors\": [\n    \"opencode\",\n    \"claude\",\n    "
                   "\"vscode\"\n  ]\n}\n"));
    EXPECT_EQ(loadFrom(project.path()), settings);
}

TEST(ProjectSettingsTest, SaveWithNoEditorsWritesAnEmptyList)
{
    TempDir project;
    // With no editors chosen the key is still written, and the empty list stays on one line.
    QCoro::waitFor(ProjectSettings().save(project.path()));
    EXPECT_EQ(test::readFile(project.file(".appcorvane/settings.json")),
        QByteArray("{\n  \"version\": 1,\n  \"editors\": []\n}\n"));
}

TEST(ProjectSettingsTest, SaveFailureNamesTheFolder)
{
    TempDir project;
    // A file where the settings folder belongs cannot be replaced by a folder.
    project.write(".appcorvane", "not a folder");
    try {
        test::finish(ProjectSettings({ IdeIntegration::codex }).save(project.path()));
        FAIL() << "expected a failure";
    } catch (const ProjectSettingsWriteException& error) {
        // Looks for the full path, not just the folder's name, so the message tells which project
        // could not be saved.
        EXPECT_TRUE(error.message().contains(project.file(".appcorvane"))) << error.message().toStdString();
    }
    EXPECT_EQ(test::readFile(project.file(".appcorvane")), QByteArray("not a folder"));
}

TEST(ProjectSettingsTest, FromJsonKeepsKnownIdsOnly)
{
    struct Case {
        const char* json;
        std::set<IdeIntegration> expected;
    };
    // In the second case 7 and null are not strings, "Cursor" differs in case and "nope" is
    // unknown, so they are skipped without spoiling the list, and the repeated "codex" becomes one
    // set entry. That case also shows that the version may be absent.
    const Case cases[] = {
        { R"({"version":1,"editors":["codex","cursor"]})",
            { IdeIntegration::codex, IdeIntegration::cursor } },
        { R"({"editors":["codex",7,null,"Cursor","nope","codex"]})", { IdeIntegration::codex } },
        { R"({"editors":"claude"})", {} },
        { R"({"version":1})", {} },
        { R"({})", {} },
    };
    // The parse result is dereferenced directly, so each text here must be well-formed JSON.
    // Malformed text is tested through load instead.
    for (const Case& c : cases)
        EXPECT_EQ(ProjectSettings::fromJson(*parseJson(std::string_view(c.json))).editors, c.expected)
            << c.json;
}

TEST(ProjectSettingsTest, ObjectWithoutEditorsGivesEmptyChoiceWithoutInference)
{
    TempDir project;
    project.write(".appcorvane/settings.json", R"({"version": 1})");
    // Without a settings file this would make claude the inferred choice. A readable object counts
    // as a decision, even when it names no editors.
    project.write(".mcp.json", "{}");
    EXPECT_TRUE(loadFrom(project.path()).editors.empty());
}

TEST(ProjectSettingsTest, InfersFromToolConfigurationWhenTheFileIsMissingOrBroken)
{
    struct Case {
        const char* name;
        QByteArray settingsFile; // empty: no file
        QStringList configFiles;
        std::set<IdeIntegration> expected;
    };
    // One path per integration, in declaration order. Six files lead to five results, because
    // opencode.json does not count as a sign of use.
    const QStringList all { "opencode.json", ".agents/plugins/vellmarch-local/mcp_config.json", ".mcp.json",
        ".codex/config.toml", ".cursor/mcp.json", ".vscode/mcp.json" };
    // Well-formed JSON of the wrong shape is treated like broken JSON: ["claude"] parses, yet the
    // result is codex, taken from .codex/config.toml.
    const Case cases[] = {
        { "claude and vscode", {}, { ".mcp.json", ".vscode/mcp.json" },
            { IdeIntegration::claude, IdeIntegration::vscode } },
        { "opencode.json alone", {}, { "opencode.json" }, {} },
        { "every file", {}, all,
            { IdeIntegration::antigravity, IdeIntegration::claude, IdeIntegration::codex,
                IdeIntegration::cursor, IdeIntegration::vscode } },
        { "malformed settings", "{\"editors\": [", { ".cursor/mcp.json" }, { IdeIntegration::cursor } },
        { "top level not an object", "[\"claude\"]", { ".codex/config.toml" }, { IdeIntegration::codex } },
        { "nothing at all", {}, {}, {} },
    };
    for (const Case& c : cases) {
        TempDir project;
        if (!c.settingsFile.isEmpty())
            project.write(".appcorvane/settings.json", c.settingsFile);
        // The TOML file gets the same {} as the others, so the expected result can rest only on
        // which files exist.
        for (const QString& file : c.configFiles)
            project.write(file, "{}");
        EXPECT_EQ(loadFrom(project.path()).editors, c.expected) << c.name;
        // The inferred choice is never written back.
        if (c.settingsFile.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(ProjectSettings::fileIn(project.path()))) << c.name;
        }
    }
}

TEST(ProjectSettingsTest, ConfiguredIdesFollowDeclarationOrder)
{
    EXPECT_EQ(configuredIdes({ IdeIntegration::vscode, IdeIntegration::antigravity, IdeIntegration::claude }),
        (std::vector<IdeIntegration> {
            IdeIntegration::antigravity, IdeIntegration::claude, IdeIntegration::vscode }));
}
