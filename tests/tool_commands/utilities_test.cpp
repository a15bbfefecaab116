/*
 * Checks small helpers: cleaning command output, cutting an excerpt from a failure, formatting
 * sizes, numbers and paths, opening web addresses, and quitting. The text helpers are pinned
 * mostly by tables, where each row pairs an input with its exact result. The address tests swap
 * process starting and the Windows services for recorders, so nothing is really opened and the
 * requests can be compared.
 */
#include "app/platform/open_url.h"
#include "app/util/debug_log.h"
#include "app/util/format.h"
#include "app/util/output_lines.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

TEST(CommandOutputLines, CleansEscapesRedrawsAndBlankRuns)
{
    // The colour codes vanish and leave "ok", the run of blank lines shrinks to one, and "done"
    // replaces "prints next" because a carriage return starts the line over. Blank lines at both
    // ends and the spaces after "done" are dropped.
    const QString output = QStringLiteral("\n\x1B[32mok\x1B[0m\r\n\n\n\nprints next\rdone   \n\n");
    EXPECT_EQ(commandOutputLines(output), (QStringList { "ok", "", "done" }));
}

TEST(CommandOutputLines, Table)
{
    struct Row {
        const char* output;
        QStringList expected;
    };
    // In the progress row the last piece that is not blank wins, so the closing "\r   \r" does not
    // wipe out "100%". Spaces at the start of a line stay, those at its end go.
    const Row rows[] = {
        { "", {} },
        { "\n\n", {} },
        { "  indented  \n", { "  indented" } },
        { "50%\r75%\r100%\r   \r", { "100%" } },
        { "a\r\n\r\nb", { "a", "", "b" } },
        { "\x1B[1;31mError:\x1B[0m bad", { "Error: bad" } },
        { "line\x1B[2K\r", { "line" } },
    };
    for (const Row& row : rows)
        EXPECT_EQ(commandOutputLines(QString::fromUtf8(row.output)), row.expected) << row.output;
}

QStringList numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    return lines;
}

TEST(FailureExcerpt, StartsTwoLinesBeforeTheFirstErrorElseLastTwenty)
{
    QStringList lines = numberedLines(30);
    lines[4] = QStringLiteral("Error: the thing broke");
    // The error is at index 4, so the excerpt starts at 4 - 2 = 2 and runs to the end, well over
    // twenty lines.
    EXPECT_EQ(failureExcerpt(lines), lines.mid(2).join('\n'));

    QStringList early = numberedLines(30);
    early[1] = QStringLiteral("FATAL: early");
    // Index 1 minus two would be -1, so the start is held at 0 and the whole list comes back.
    EXPECT_EQ(failureExcerpt(early), early.join('\n'));

    // Without an error word, 30 lines lose their first 10 and keep 20; the list of three below is
    // shorter than that and stays whole.
    EXPECT_EQ(failureExcerpt(numberedLines(30)), numberedLines(30).mid(10).join('\n'));
    EXPECT_EQ(failureExcerpt(numberedLines(3)), numberedLines(3).join('\n'));

    // The word must stand alone and be followed directly by a colon.
    QStringList words = numberedLines(30);
    // Three near misses: "errors" goes on after the word, "terror" has a letter before it, and
    // "error :" puts a space before the colon. The result is therefore the last twenty lines.
    words[3] = QStringLiteral("errors: 0, terror: none, error : spaced");
    EXPECT_EQ(failureExcerpt(words), words.mid(10).join('\n'));
}

TEST(FormatBytes, Table)
{
    struct Row {
        qint64 bytes;
        const char* expected;
    };
    // Units step by 1000, and negative sizes read as zero. 1250 is exactly 1.25 kB and rounds up
    // to 1.3. Near the border, 999'600 rounds to 1000 but stays in kB, while 999'950 has moved on
    // to 1 MB. TB is the last unit, so larger values just grow to 5000 TB.
    const Row rows[] = {
        { -5, "0 bytes" },
        { 0, "0 bytes" },
        { 1, "1 bytes" },
        { 999, "999 bytes" },
        { 1000, "1 kB" },
        { 1500, "1.5 kB" },
        { 1250, "1.3 kB" },
        { 10'000, "10 kB" },
        { 999'499, "999 kB" },
        { 999'600, "1000 kB" },
        { 999'950, "1 MB" },
        { 1'234'567, "1.2 MB" },
        { 5'000'000'000'000'000LL, "5000 TB" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(formatBytes(row.bytes), QString::fromLatin1(row.expected)) << row.bytes;
}

TEST(ToStringAsFixed, RoundsExactHalvesAwayFromZero)
{
    // These halves are exact in binary, so they show the rounding rule itself: rounding half to
    // even would give 1.2, 0, 2 and -2.
    EXPECT_EQ(toStringAsFixed(1.25, 1), "1.3");
    EXPECT_EQ(toStringAsFixed(0.5, 0), "1");
    EXPECT_EQ(toStringAsFixed(2.5, 0), "3");
    EXPECT_EQ(toStringAsFixed(-2.5, 0), "-3");
    // 1.15 is stored slightly below the half, so it goes down.
    EXPECT_EQ(toStringAsFixed(1.15, 1), "1.1");
}

TEST(PrettyPath, Table)
{
    struct Row {
        const char* path;
        std::optional<QString> home;
        const char* expected;
    };
    const std::optional<QString> posix = QString("/Users/ann");
    const std::optional<QString> windows = QString("C:\\Users\\Ann");
    // The home directory must match whole path components, so "/Users/anna" is not shortened for
    // "/Users/ann". Case is ignored for the Windows home but not for the POSIX one, and the rest
    // of the path keeps its own spelling. A missing or empty home leaves the path as it is.
    const Row rows[] = {
        { "/Users/ann", posix, "~" },
        { "/Users/ann/p", posix, "~/p" },
        { "/Users/anna", posix, "/Users/anna" },
        { "/Users/ANN/p", posix, "/Users/ANN/p" },
        { "/elsewhere", posix, "/elsewhere" },
        { "c:\\users\\ann\\x", windows, "~\\x" },
        { "C:\\USERS\\ANN", windows, "~" },
        { "C:\\Users\\Anne\\x", windows, "C:\\Users\\Anne\\x" },
        { "/Users/ann/p", std::nullopt, "/Users/ann/p" },
        { "/Users/ann/p", QString(""), "/Users/ann/p" },
    };
    for (const Row& row : rows)
        EXPECT_EQ(prettyPath(QString::fromUtf8(row.path), row.home), QString::fromUtf8(row.expected))
            << row.path;
}

TEST(OpenUrl, UsesTheHostsOpenerAndRefusesNonWebAddresses)
{
    QStringList started;
    // Records the command line and reports a successful start, so no process is created.
    auto launcher = [&started](ProcessSpec spec) -> QCoro::Task<ProcessResult> {
        started.append(spec.program + QLatin1Char(' ') + spec.arguments.join(QLatin1Char(' ')));
        ProcessResult result;
        result.started = true;
        result.exitCode = 0;
        co_return result;
    };
    const HostPlatform macos(HostOs::macos);
    const HostPlatform linux(HostOs::linux);
    // waitFor() runs the task to its end, so the temporary UrlOpener lives long enough and the
    // commands are recorded in call order.
    QCoro::waitFor(openUrl(
        QUrl("https://example.test/a b"), UrlOpener { &linux, &NoWindowsSystem::instance(), launcher }));
    QCoro::waitFor(openUrl(
        QUrl("https://example.test/x"), UrlOpener { &macos, &NoWindowsSystem::instance(), launcher }));
    // Has to exist before the refused calls below, because it is their log line that is checked.
    DebugLogCapture log;
    QCoro::waitFor(
        openUrl(QUrl("file:///etc/passwd"), UrlOpener { &linux, &NoWindowsSystem::instance(), launcher }));
    QCoro::waitFor(
        openUrl(QUrl("javascript:alert(1)"), UrlOpener { &macos, &NoWindowsSystem::instance(), launcher }));
    // The space arrives percent-encoded. Just two entries means that neither the file: nor the
    // javascript: address reached the launcher.
    EXPECT_EQ(started,
        (QStringList { "xdg-open https://example.test/a%20b", "/usr/bin/open https://example.test/x" }));
    EXPECT_TRUE(log.contains("refusing to open file:///etc/passwd"));
    EXPECT_EQ(promptGeneratorUrl().path(), "/start-prompt");
    EXPECT_EQ(promptGeneratorUrl().scheme(), "https");
}

TEST(OpenUrl, WindowsGoesThroughTheShell)
{
    // Answers the registry reads with nothing and keeps the targets given to shellOpen(), the one
    // call this test is about.
    class Recorder final : public WindowsSystem {
    public:
        QStringList opened;
        std::optional<QString> readExpandedString(RegistryRoot, const QString&, const QString&) const override
        {
            return {};
        }
        std::optional<QString> readRawString(RegistryRoot, const QString&, const QString&) const override
        {
            return {};
        }
        std::optional<quint32> readDword(RegistryRoot, const QString&, const QString&) const override
        {
            return {};
        }
        bool writeUserExpandString(const QString&, const QString&, const QString&) override { return false; }
        void broadcastEnvironmentChange() override { }
        QCoro::Task<std::optional<int>> runElevated(QString, QString) override { co_return std::nullopt; }
        bool shellOpen(const QString& target) override
        {
            opened.append(target);
            // Reports failure on purpose of the check below: launched stays false, so a failed
            // shell open does not fall back to starting a process.
            return false;
        }
        std::optional<QString> protocolHandler(const QString&) const override { return {}; }
    } recorder;
    bool launched = false;
    auto launcher = [&launched](ProcessSpec) -> QCoro::Task<ProcessResult> {
        launched = true;
        co_return ProcessResult {};
    };
    const HostPlatform windows(HostOs::windows);
    QCoro::waitFor(openUrl(QUrl("https://example.test/"), UrlOpener { &windows, &recorder, launcher }));
    EXPECT_EQ(recorder.opened, QStringList { "https://example.test/" });
    EXPECT_FALSE(launched);

    // Left to its default, the opener takes the services of the host it is given.
    ScopedWindowsHostServices servicesOfWindowsHosts(recorder);
    UrlOpener byHost;
    byHost.launcher = launcher;
    byHost.host = &windows;
    QCoro::waitFor(openUrl(QUrl("https://example.test/by-host"), byHost));
    EXPECT_EQ(recorder.opened, (QStringList { "https://example.test/", "https://example.test/by-host" }));
    EXPECT_FALSE(launched);
    const HostPlatform linux(HostOs::linux);
    // The same opener now gets a Linux host. The recorder stays at two entries and the launcher
    // runs, so the choice follows the host at each call and is not kept from the one before.
    byHost.host = &linux;
    QCoro::waitFor(openUrl(QUrl("https://example.test/linux"), byHost));
    EXPECT_EQ(recorder.opened.size(), 2);
    EXPECT_TRUE(launched);
}

TEST(QuitAppDeathTest, EndsTheProcessWithCodeZero)
{
    // A death test runs quitApp() in a child process, so the test program itself survives. The
    // threadsafe style starts the test binary anew instead of continuing from a bare fork, which
    // matters once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitApp(), testing::ExitedWithCode(0), "");
}

} // namespace
