// The texts of a creation: name checks, progress lines of the tool's output, the failure taken
// from its output, and the change to the server pubspec.
#include "app/process/project_creator.h"

#include "tests/support/test_support.h"

#include <QStringList>

namespace corvane::test {
namespace {

// Any problem is returned as the text to show, and nullopt means no objection. The character check
// wins over the first-letter check: "../shop" does not start with a letter either, yet it gets the
// message about lowercase letters, while "2shop" and "_shop", made of allowed characters only, get
// the one about the start. The empty name raises no problem here; ProjectCreator answers it with
// its own "Enter a project name."
TEST(NameValidation, Table)
{
    const struct {
        const char* name;
        std::optional<QString> problem;
    } cases[] = {
        { "", std::nullopt },
        { "shop", std::nullopt },
        { "my_shop_2", std::nullopt },
        { "a", std::nullopt },
        { "2shop", QStringLiteral("Start the name with a letter.") },
        { "_shop", QStringLiteral("Start the name with a letter.") },
        { "Shop", QStringLiteral("Use lowercase letters, numbers, and underscores only.") },
        { "my-shop", QStringLiteral("Use lowercase letters, numbers, and underscores only.") },
        { "shop app", QStringLiteral("Use lowercase letters, numbers, and underscores only.") },
        { "shöp", QStringLiteral("Use lowercase letters, numbers, and underscores only.") },
        { "../shop", QStringLiteral("Use lowercase letters, numbers, and underscores only.") },
        // A pasted name can carry its line end; the folder must not.
        { "shop\n", QStringLiteral("Use lowercase letters, numbers, and underscores only.") },
    };
    for (const auto& row : cases)
        EXPECT_EQ(validateProjectName(QString::fromUtf8(row.name)), row.problem) << row.name;
}

// A chunk of output may hold several lines, split by \n or \r, and the last one that ends in dots
// becomes the status. "Step one...\rStep two....  \r" gives "Step two…": trailing spaces go, and a
// run of three or more dots becomes one ellipsis character.
TEST(StatusLine, Table)
{
    // A later line without dots, such as "  + shop_server", does not displace the status before
    // it. A line of dots alone has no text left and is skipped, so "First...\n...\n" still gives
    // "First…", and "...\n" on its own gives nothing.
    const struct {
        const char* chunk;
        std::optional<QString> status;
    } cases[] = {
        { "Creating project shop...\n\n\n", QStringLiteral("Creating project shop…") },
        { "Fetching packages...\n  + shop_server\n", QStringLiteral("Fetching packages…") },
        { "\x1B[1;34mDownloading template…\x1B[0m", QStringLiteral("Downloading template…") },
        { "Step one...\rStep two....  \r", QStringLiteral("Step two…") },
        { "Resolving  ...  ", QStringLiteral("Resolving…") },
        { "...\n", std::nullopt },
        { "Done.\nAll good\n", std::nullopt },
        { "", std::nullopt },
        { "First...\n...\n", QStringLiteral("First…") },
    };
    for (const auto& row : cases)
        EXPECT_EQ(creationStatusLine(QString::fromUtf8(row.chunk)), row.status) << row.chunk;
}

// Counts from 1 and puts no line end after the last line, so callers that append more text start
// it with their own \n.
QString numbered(const char* prefix, int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("%1%2").arg(QString::fromLatin1(prefix)).arg(i);
    return lines.join(QLatin1Char('\n'));
}

// With a stack trace in the output, the message is the paragraph right above frame #0, even though
// an ERROR: line stands further up. The blank line before "Unhandled exception:" bounds that
// paragraph. Its lines are joined with spaces for the message, while the detail keeps the line
// breaks and runs on through the frames.
TEST(CliFailure, ErrorParagraphAboveTheFirstStackFrame)
{
    const QString output = QStringLiteral("Creating project shop...\n"
                                          "ERROR: Could not fetch the template.\n"
                                          "\n"
                                          "Unhandled exception:\n"
                                          "SocketException: Connection refused\n"
                                          "#0      _fetch (package:cli/template.dart:41)\n"
                                          "#1      main (package:cli/main.dart:9)\n");
    const ProjectCreationException failure
        = ProjectCreationException::fromCliOutput(output, QStringLiteral("/p/shop"), 255);
    EXPECT_EQ(failure.message(), "Unhandled exception: SocketException: Connection refused");
    EXPECT_EQ(failure.detail(),
        "Unhandled exception:\nSocketException: Connection refused\n#0      _fetch "
        "(package:cli/template.dart:41)\n"
        "#1      main (package:cli/main.dart:9)");
    // The whole output is kept beside the excerpt, with only the white space at its ends removed.
    EXPECT_EQ(failure.output(), output.trimmed());
    EXPECT_EQ(failure.projectPath(), "/p/shop");
}

// No blank line parts the error from the frame here, so the paragraph is the ERROR: line alone,
// and "intro" beyond the blank line stays out. The message drops the "ERROR: " prefix; the detail
// keeps it.
TEST(CliFailure, FrameRightBelowTheErrorTakesTheErrorLineItself)
{
    const QString output = QStringLiteral("intro\n\nERROR: Template is broken\n#0 main (x.dart:1)\n");
    const ProjectCreationException failure = ProjectCreationException::fromCliOutput(output, std::nullopt, 1);
    EXPECT_EQ(failure.message(), "Template is broken");
    EXPECT_EQ(failure.detail(), "ERROR: Template is broken\n#0 main (x.dart:1)");
    EXPECT_EQ(failure.projectPath(), std::nullopt);
}

// Without frames the message starts at the ERROR: line and ends before the next line that opens
// with a level, here WARNING:. The indented second line belongs to it and loses its indent when
// joined. The detail is not cut there and goes on to the end of the output.
TEST(CliFailure, ErrorWithoutFramesStopsAtTheNextLevelLine)
{
    const QString output
        = QStringLiteral("ERROR: The name shop is taken.\n  Pick another one.\nWARNING: retrying\nmore\n");
    const ProjectCreationException failure = ProjectCreationException::fromCliOutput(output, std::nullopt, 2);
    EXPECT_EQ(failure.message(), "The name shop is taken. Pick another one.");
    EXPECT_EQ(
        failure.detail(), "ERROR: The name shop is taken.\n  Pick another one.\nWARNING: retrying\nmore");
}

TEST(CliFailure, WithoutAnErrorLineTheExitCodeAndTheLastTwelveLines)
{
    const QString output = numbered("line ", 20);
    const ProjectCreationException failure = ProjectCreationException::fromCliOutput(output, std::nullopt, 3);
    EXPECT_EQ(failure.message(), "vellmarch create failed (exit code 3).");
    EXPECT_EQ(failure.detail()->split('\n').size(), 12);
    EXPECT_TRUE(failure.detail()->startsWith("line 9\n"));
    EXPECT_TRUE(failure.detail()->endsWith("line 20"));

    // A silent tool still gives a detail that is set but empty, not a missing one.
    const ProjectCreationException empty
        = ProjectCreationException::fromCliOutput(QString(), std::nullopt, 1);
    EXPECT_EQ(empty.message(), "vellmarch create failed (exit code 1).");
    EXPECT_EQ(empty.detail(), "");
}

// The paragraph above the frame has ten lines, "first" and "more 1" to "more 9". The message keeps
// eight, so it stops at "more 7", and the ellipsis marks the cut.
TEST(CliFailure, LongParagraphKeepsEightLines)
{
    const QString output
        = QStringLiteral("ERROR: first\n") + numbered("more ", 9) + QStringLiteral("\n#0 main\n");
    const ProjectCreationException failure = ProjectCreationException::fromCliOutput(output, std::nullopt, 1);
    EXPECT_EQ(failure.message(), "first more 1 more 2 more 3 more 4 more 5 more 6 more 7 …");
}

// From the ERROR: line to the end there is just one line, too little context. The detail therefore
// reaches back until it has twelve: "log 5" to "log 15" are eleven, and the error is the twelfth.
TEST(CliFailure, ErrorNearTheEndShowsAtLeastTwelveLines)
{
    const QString output = numbered("log ", 15) + QStringLiteral("\nERROR: boom\n");
    const ProjectCreationException failure = ProjectCreationException::fromCliOutput(output, std::nullopt, 1);
    EXPECT_EQ(failure.message(), "boom");
    EXPECT_EQ(failure.detail()->split('\n').size(), 12);
    EXPECT_TRUE(failure.detail()->endsWith("ERROR: boom"));
}

// The patch works on the text of the pubspec, so comments, blank lines and the other entries come
// through unchanged. Only the first app under flutter_apps is touched; the device of "other" in
// the first row stays x. A new line takes the indent of the app's properties, or two spaces more
// than the app when it has none.
TEST(PreviewPatch, Table)
{
    const struct {
        const char* label;
        const char* before;
        // An empty value means the patch must report that it found no app to change, instead of
        // returning the text as it was. That covers a section with nothing but comments below it
        // and one with an inline value such as {}.
        std::optional<const char*> after;
    } cases[] = {
        { "device replaced, indent kept",
            "name: s\nflutter_apps:\n  app:\n      path: ../app\n      device: chrome\n  other:\n    device: "
            "x\n",
            "name: s\nflutter_apps:\n  app:\n      path: ../app\n      device: web-server\n  other:\n    "
            "device: x\n" },
        { "device added after the last property",
            "flutter_apps:\n  # first\n\n  app:\n    path: ../app\n    # note\n    args: [a]\nnext: 1\n",
            "flutter_apps:\n  # first\n\n  app:\n    path: ../app\n    # note\n    args: [a]\n    device: "
            "web-server\nnext: 1\n" },
        { "app without properties", "flutter_apps:\n  app:\n",
            "flutter_apps:\n  app:\n    device: web-server\n" },
        { "last device line wins", "flutter_apps:\n  app:\n    device: a\n    device: b\n",
            "flutter_apps:\n  app:\n    device: a\n    device: web-server\n" },
        { "section followed by a top-level key", "flutter_apps:\ndev_dependencies:\n  test: any\n",
            std::nullopt },
        { "section at the end", "name: s\nflutter_apps:  \n\n# none\n", std::nullopt },
        { "no section", "name: s\napps:\n  app:\n", std::nullopt },
        { "section name with a value", "flutter_apps: {}\n", std::nullopt },
    };
    for (const auto& row : cases) {
        const std::optional<QString> patched = patchFlutterAppForPreview(QString::fromUtf8(row.before));
        if (row.after)
            EXPECT_EQ(patched, QString::fromUtf8(*row.after)) << row.label;
        else
            EXPECT_EQ(patched, std::nullopt) << row.label;
    }
}

} // namespace
} // namespace corvane::test
