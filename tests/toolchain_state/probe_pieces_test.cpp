/*
 * Exercises the pieces the tool probe is built from, each fed directly with literal values:
 * pulling a root out of noisy output, parsing version data, grading an SDK, choosing an action,
 * spotting a version and searching PATH. Several tests run a table of rows, where the order or mix
 * of inputs pins down which rule takes precedence. The PATH test writes files into a temporary
 * folder for Linux and swaps in a fake file check for Windows, so both platforms are covered on
 * one host.
 */
#include "app/toolchain/tool_probe.h"

#include "tests/support/test_support.h"
#include "tests/toolchain_state/toolchain_state_support.h"

#include <QFile>

#include <gtest/gtest.h>

namespace corvane {
namespace {

// The search goes on past blocks that fail to parse and past objects whose flutterRoot is not
// text, and gives no value when nothing qualifies.
TEST(ParseFlutterRootTest, FindsTheFirstObjectWithARootAmongNoise)
{
    // Line ends come as \n, \r\n and a lone \r, since block boundaries are found by line. In the
    // nested row, the text up to {"b": 1} ends in a brace but still lacks the outer one, so the
    // block has to grow by one more line before it parses and yields /nested.
    const QList<std::pair<QString, std::optional<QString>>> rows {
        { QStringLiteral("Resolving...\n{\"flutterRoot\": \"/sdk\"}\nDone"), QStringLiteral("/sdk") },
        { QStringLiteral(
              "log\r\n  {\r\n  \"channel\": \"stable\",\r\n  \"flutterRoot\": \"/multi\"\r\n}  \r\nafter"),
            QStringLiteral("/multi") },
        { QStringLiteral("{\n\"flutterRoot\": \"/unterminated\"\n"), std::nullopt },
        // A closing line that does not finish the block gives way to the next one.
        { QStringLiteral("{\n\"a\": {\"b\": 1}\n,\"flutterRoot\": \"/nested\"}\n"),
            QStringLiteral("/nested") },
        { QStringLiteral("{\"flutterRoot\": 3}\n{\"flutterRoot\": \"/second\"}"), QStringLiteral("/second") },
        { QStringLiteral("old mac\r{\"flutterRoot\":\r\"/cr\"}\rdone"), QStringLiteral("/cr") },
        { QStringLiteral("no json at all"), std::nullopt },
        { QString(), std::nullopt },
    };
    for (const auto& [output, expected] : rows)
        EXPECT_EQ(parseFlutterRoot(output), expected) << output.toStdString();
}

// Parsing has three outcomes: no value for text that is not a JSON object, an exception for a
// member of the wrong type, and otherwise a result whose version may still be missing.
TEST(FlutterInfoTest, ParsesTextMembersAndRejectsOtherTypes)
{
    const auto info
        = FlutterInfo::parse(QStringLiteral("{\"frameworkVersion\":\"3.29.2\",\"channel\":\" beta \"}"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->frameworkVersion, ToolVersion(3, 29, 2));
    // Blanks around the channel are trimmed, so " beta " compares equal to a plain channel name.
    EXPECT_EQ(info->channel, QStringLiteral("beta"));

    // An unreadable version is not an error here. It leaves frameworkVersion empty, which
    // qualifyFlutter later grades as unusable, and an absent channel becomes an empty string.
    const auto bare = FlutterInfo::parse(QStringLiteral("{\"frameworkVersion\":\"not a version\"}"));
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->frameworkVersion);
    EXPECT_EQ(bare->channel, QString());

    EXPECT_FALSE(FlutterInfo::parse(QStringLiteral("[1]")));
    EXPECT_FALSE(FlutterInfo::parse(QStringLiteral("{broken")));
    // The type check also covers dartSdkVersion and frameworkRevision, so a wrong type there
    // rejects the whole text.
    for (const char* text : { "{\"channel\": 3}", "{\"frameworkVersion\": [1]}", "{\"dartSdkVersion\": true}",
             "{\"frameworkRevision\": {}}" })
        EXPECT_THROW((void)FlutterInfo::parse(QString::fromUtf8(text)), FlutterVersionFileError) << text;
}

// The rows combine several faults to fix the order of the rules. Version "x" on channel beta reads
// as unusable, not as a wrong channel, so the unreadable version is judged before the channel.
TEST(QualifyFlutterTest, FirstRuleThatAppliesWins)
{
    const ToolManifest manifest = test::shippedManifest();
    const ToolSpec& spec = *manifest[ToolId::flutter];
    // A version that does not parse becomes an empty optional here, which is how the "x" row
    // reaches the unreadable case.
    auto info = [](const char* version, const char* channel) {
        return FlutterInfo { ToolVersion::tryParse(QString::fromUtf8(version)), QString::fromUtf8(channel) };
    };
    struct Row {
        FlutterObservation observation;
        ToolFitness fitness;
        std::optional<QString> reason;
    };
    const QList<Row> rows {
        { { false, true, info("3.29.2", "stable") }, ToolFitness::notFound, std::nullopt },
        { { true, false, info("3.29.2", "stable") }, ToolFitness::incomplete,
            QStringLiteral("its Dart SDK has not been downloaded yet") },
        { { true, true, info("3.29.2", "beta") }, ToolFitness::wrongVersion,
            QStringLiteral("on channel beta (needs stable)") },
        { { true, true, info("3.29.2", "stable") }, ToolFitness::satisfied, std::nullopt },
        // No channel passes the channel rule.
        { { true, true, info("3.29.2", "") }, ToolFitness::satisfied, std::nullopt },
        { { true, true, info("3.10.0", "stable") }, ToolFitness::wrongVersion,
            QStringLiteral("3.10.0 (needs >=3.27.0 <4.0.0)") },
        { { true, true, info("x", "beta") }, ToolFitness::unusable,
            QStringLiteral("could not read the Flutter version") },
        { { true, true, std::nullopt }, ToolFitness::unusable,
            QStringLiteral("could not read the Flutter version") },
    };
    for (const Row& row : rows) {
        const FlutterGrade grade = qualifyFlutter(row.observation, spec);
        EXPECT_EQ(grade.fitness, row.fitness);
        EXPECT_EQ(grade.reason, row.reason);
    }
}

// The action follows from the fitness of the candidates and, for Flutter, from whether the install
// record lists the copy's folder.
TEST(ToolActionTest, FlutterAndCliActions)
{
    const HostPlatform host(HostOs::linux);
    ToolCandidate mine = test::candidate(ToolId::flutter, ToolFitness::wrongVersion);
    mine.root = QStringLiteral("/home/u/develop/flutter");
    // The recorded path ends in a slash and the candidate's root does not, so the update expected
    // below holds only if both count as the same folder.
    const InstallRecord owned = InstallRecord::decode(
        QStringLiteral("{\"schemaVersion\":1,\"tools\":{\"flutter\":{\"path\":\"/home/u/develop/flutter/"
                       "\",\"installedAt\":\"2025-01-01T00:00:00.000Z\"}}}"));
    ASSERT_TRUE(owned[ToolId::flutter]);
    const ToolCandidate notFound = test::candidate(ToolId::flutter, ToolFitness::notFound);

    EXPECT_EQ(flutterAction({}, owned, host), ToolAction::install);
    // A notFound entry ahead of the real copy must not turn the update into an install.
    EXPECT_EQ(flutterAction({ notFound, mine }, owned, host), ToolAction::update);
    // The same outdated copy without a record entry is left to the user.
    EXPECT_EQ(flutterAction({ mine }, InstallRecord::empty(), host), ToolAction::manual);
    ToolCandidate incomplete = mine;
    incomplete.fitness = ToolFitness::incomplete;
    EXPECT_EQ(flutterAction({ incomplete }, owned, host), ToolAction::install);
    // One satisfied copy is enough, even behind an outdated one.
    EXPECT_EQ(flutterAction({ mine, test::candidate(ToolId::flutter, ToolFitness::satisfied) }, owned, host),
        ToolAction::none);

    EXPECT_EQ(vellmarchAction({}), ToolAction::install);
    // The CLI takes no install record, so a faulty copy leads to an update whoever installed it.
    EXPECT_EQ(vellmarchAction({ test::candidate(ToolId::vellmarchCli, ToolFitness::unusable) }),
        ToolAction::update);
    EXPECT_EQ(vellmarchAction({ test::candidate(ToolId::vellmarchCli, ToolFitness::wrongVersion),
                  test::candidate(ToolId::vellmarchCli, ToolFitness::satisfied) }),
        ToolAction::none);
}

TEST(VersionInOutputTest, FirstVersionLikeWord)
{
    EXPECT_EQ(versionInOutput(QStringLiteral("Vellmarch CLI 2.3.1")), ToolVersion(2, 3, 1));
    // The pre-release is split at its dots into "beta" and "1", and ends at the blank before
    // "(build 7)".
    EXPECT_EQ(versionInOutput(QStringLiteral("A newer release is out!\nversion: 2.4.0-beta.1 (build 7)")),
        ToolVersion(2, 4, 0, { QStringLiteral("beta"), QStringLiteral("1") }));
    // Reading stops after the third number, so the vendor suffix is not taken as a pre-release.
    EXPECT_EQ(versionInOutput(QStringLiteral("git version 2.45.1.windows.1")), ToolVersion(2, 45, 1));
    EXPECT_EQ(versionInOutput(QStringLiteral("tool 2.4")), ToolVersion(2, 4, 0));
    EXPECT_FALSE(versionInOutput(QStringLiteral("command not found")));
    // Numbers without a dot, a dot without digits after it and marks without a part are skipped.
    EXPECT_EQ(versionInOutput(QStringLiteral("build 7, 3. then 12.0.")), ToolVersion(12, 0, 0));
    EXPECT_EQ(versionInOutput(QStringLiteral("1.2.-x")), ToolVersion(1, 2, 0));
    EXPECT_EQ(versionInOutput(QStringLiteral("(1.2.3-)")), ToolVersion(1, 2, 3));
    // A leading v is allowed, and the pre-release stops at the second dash: rc1 is kept, x and b
    // are dropped.
    EXPECT_EQ(
        versionInOutput(QStringLiteral("v1.2.3-rc1-x+b")), ToolVersion(1, 2, 3, { QStringLiteral("rc1") }));
    EXPECT_FALSE(versionInOutput(QString::fromUtf8("\xd9\xa3.\xd9\xa4 7")));
}

TEST(WhichOnPathTest, SearchesExecutablesInOrder)
{
    test::TempDir dir;
    const HostPlatform linux(HostOs::linux);
    dir.write(QStringLiteral("a/flutter"), "not executable");
    dir.write(QStringLiteral("b/flutter"), "#!/bin/sh\n");
    // The owner gets read permission only, so a match shows that an execute bit outside the
    // owner's class is enough.
    QFile::setPermissions(
        dir.file(QStringLiteral("b/flutter")), QFileDevice::ReadOwner | QFileDevice::ExeOther);
    // Writing a file below it makes c/flutter a folder, which must not match although the name
    // fits.
    dir.write(QStringLiteral("c/flutter/keep"), "");
    // The search has to step over the folder in c, an empty entry and the plain file in a before
    // it reaches b.
    const QString path = dir.file(QStringLiteral("c")) + QStringLiteral("::") + dir.file(QStringLiteral("a"))
        + QLatin1Char(':') + dir.file(QStringLiteral("b"));
    EXPECT_EQ(whichOnPath(QStringLiteral("flutter"), path, linux), dir.file(QStringLiteral("b/flutter")));
    EXPECT_FALSE(whichOnPath(QStringLiteral("flutter"), QString(), linux));
    EXPECT_FALSE(whichOnPath(QStringLiteral("flutter"), std::nullopt, linux));
    EXPECT_FALSE(whichOnPath(QStringLiteral("flutter"), dir.file(QStringLiteral("a")), linux));

    // Windows by value, through a file system that knows two files.
    ProbeFileSystem files = ProbeFileSystem::real();
    // The comparison is exact, so .BAT must be appended in lower case to match. The second name
    // would be hit if flutter.exe were wrongly extended with .CMD.
    files.isExecutableFile = [](const QString& file, const HostPlatform&) {
        return file == QLatin1String("C:\\sdk\\bin\\flutter.bat")
            || file == QLatin1String("C:\\tools\\flutter.exe.cmd");
    };
    const HostPlatform windows(HostOs::windows);
    EXPECT_EQ(whichOnPath(QStringLiteral("flutter"), QStringLiteral("C:\\none;C:\\sdk\\bin"), windows,
                  QStringLiteral(".EXE;.BAT"), files),
        QStringLiteral("C:\\sdk\\bin\\flutter.bat"));
    // A name with an extension is not extended.
    EXPECT_FALSE(whichOnPath(
        QStringLiteral("flutter.exe"), QStringLiteral("C:\\tools"), windows, QStringLiteral(".CMD"), files));

    EXPECT_FALSE(pathContainsDir(std::nullopt, QStringLiteral("/a"), linux));
    // Empty entries are skipped and a trailing slash is ignored, while /ab below shows that whole
    // entries are compared, not prefixes.
    EXPECT_TRUE(pathContainsDir(QStringLiteral("/x::/a/"), QStringLiteral("/a"), linux));
    EXPECT_FALSE(pathContainsDir(QStringLiteral("/x:/ab"), QStringLiteral("/a"), linux));
    EXPECT_TRUE(pathContainsDir(QStringLiteral("C:\\Tools\\"), QStringLiteral("c:\\tools"), windows));
}

} // namespace
} // namespace corvane
