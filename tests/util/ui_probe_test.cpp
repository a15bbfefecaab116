/*
 * Feeds UiProbe made-up firing times and checks which ones it keeps as stalls, what it writes to
 * its file and what it logs when that file cannot be written. Firing times go in as nanoseconds,
 * while lateness comes back in microseconds. Where the report matters, the probe belongs to a
 * QObject in an inner scope, and closing that scope is what brings the report out.
 */
#include "app/util/debug_log.h"
#include "app/util/ui_probe.h"
#include "tests/support/test_support.h"

#include <QFile>

#include <map>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::TempDir;

namespace {

QByteArray readAll(const QString& path)
{
    // A file that cannot be opened reads as empty, so an empty result also covers one not created
    // yet.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(UiProbe, keepsOnlyFiringsLateByMoreThanTheTimersJitter)
{
    TempDir dir;
    QObject owner;
    UiProbe probe(dir.file("probe.txt"), false, &owner);
    struct Case {
        qint64 gapUs;
        bool kept;
        qint64 latenessUs;
    };
    // Lateness is the gap less 4,000 µs, and the cut lies at 4,000 µs late: a gap of 7,999 is
    // 3,999 late and dropped, while 8,000 is exactly 4,000 late and kept.
    const Case cases[] = {
        { 4'000, false, 0 },
        { 7'999, false, 0 },
        { 8'000, true, 4'000 },
        { 24'500, true, 20'500 },
        { 1'004'000, true, 1'000'000 },
    };
    qint64 now = 1'000'000'000;
    size_t kept = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gapUs);
        probe.noteFiring(now, now + c.gapUs * 1000);
        now += c.gapUs * 1000;
        ASSERT_EQ(probe.stalls().size(), kept + (c.kept ? 1 : 0));
        if (c.kept) {
            EXPECT_EQ(probe.stalls().back().latenessUs, c.latenessUs);
            EXPECT_EQ(probe.stalls().back().endNs, now);
            ++kept;
        }
    }
}

TEST(UiProbe, writesItsFindingsAndMarksOnceWhenTheProgramEnds)
{
    TempDir dir;
    const QString path = dir.file("probe.txt");
    {
        QObject owner;
        auto* probe = new UiProbe(path, false, &owner);
        probe->noteFiring(5'000'000'000, 5'030'000'000);
        UiProbe::mark("log-event");
        UiProbe::mark("log-event");
        UiProbe::mark("log-paint");
        EXPECT_TRUE(readAll(path).isEmpty());
    }
    const QList<QByteArray> lines = readAll(path).split('\n');
    ASSERT_GE(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith("probe ")) << lines[0].toStdString();
    // The firing came 30,000,000 ns after the one before, which is 30,000 µs, less 4,000 gives
    // 26,000.
    EXPECT_EQ(lines[1], "late 5030000000 26000");
    // Marks are counted per second of the clock; the three may straddle one.
    std::map<QByteArray, qint64> marks;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields[0] == "mark") {
            ASSERT_EQ(fields.size(), 5) << line.toStdString();
            EXPECT_GT(fields[4].toLongLong(), 0);
            // Adding up joins counts split over two lines: log-event as 1 and 1 still gives 2.
            marks[fields[2]] += fields[3].toLongLong();
        }
    }
    EXPECT_EQ(marks, (std::map<QByteArray, qint64> { { "log-event", 2 }, { "log-paint", 1 } }));
    // The closing newline leaves an empty last piece after the split, so the end line is second to
    // last.
    EXPECT_TRUE(lines.last().isEmpty());
    EXPECT_TRUE(lines[lines.size() - 2].startsWith("end "));
    // Without a probe a mark goes nowhere.
    UiProbe::mark("log-event");
}

TEST(UiProbe, aFileThatCannotBeWrittenIsReportedNotFatal)
{
    TempDir dir;
    DebugLogCapture captured;
    {
        QObject owner;
        new UiProbe(dir.file("missing/folder/probe.txt"), false, &owner);
    }
    // Counted after the scope has closed, so creating and destroying the probe may together log
    // one line only.
    ASSERT_EQ(captured.lines().size(), 1);
    EXPECT_TRUE(captured.lines()[0].startsWith("UI probe: ")) << captured.lines()[0].toStdString();
    EXPECT_TRUE(captured.contains("missing/folder/probe.txt")) << captured.lines()[0].toStdString();
}
