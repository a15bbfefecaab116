/*
 * Checks the installer's download with its resuming, retries, progress and cancelling, then its
 * checksum, disk space, target folder and clean-up rules. Downloads run over real loopback
 * connections to a ReleaseServer, whose served files can be told to stall, drop, fail or ignore
 * ranges, while the waits between attempts use a test clock. Data goes to a ".part" file that
 * takes the final name on success and stays behind after a cancel, so the next start() can
 * continue it. The server's list of Range headers and its request count show how many attempts
 * were made and where each began.
 */
#include "tests/toolchain_install/support/installer_fixture.h"

#include "tests/support/test_support.h"

#include <QDateTime>

namespace corvane {
namespace {

using test::installFailure;
using test::ServedFile;

// Makes bytes that depend on their position, so a piece resumed at the wrong offset spoils the
// comparison. Without i / 251 they would repeat every 256 bytes; with it byte 0 is 0, but byte 256
// is 1, from 1792 + 1 = 1793.
QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return bytes;
}

// Holds the server, the two paths of one download and the progress reports it made. The part path
// is built from the file path, so it must be declared after it.
class download_Http : public test::InstallerFixture {
protected:
    test::ReleaseServer server;
    QString file = home.file("downloads/flutter_3.29.3.tar.xz");
    QString part = file + ".part";
    QList<std::pair<qint64, qint64>> reports;

    void SetUp() override { QDir().mkpath(home.file("downloads")); }

    // Starts a download and returns while it is running; its reports are added to the fixture's
    // list. The token is passed by value and the tests cancel their own copy, so copies must share
    // one state.
    std::shared_ptr<TaskOutcome<void>> start(
        const QByteArray& path, CancelToken token = {}, qint64 expected = 0)
    {
        return test::startTask(installer->download(
            token, expected,
            [this](qint64 received, qint64 total) {
                reports.append({ received, total });
            },
            file, QUrl(server.url(path))));
    }
};

TEST_F(download_Http, ResumesAPartialFileByRange)
{
    const QByteArray body = pattern(300'000);
    const auto served = server.serveFile("/a", { body });
    QFile partial(part);
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.write(body.left(100'000));
    partial.close();

    auto outcome = start("/a");
    drive(*outcome);
    outcome->take();
    // Exactly one request, starting at the first byte that is missing.
    EXPECT_EQ(served->ranges, QList<QByteArray>({ "bytes=100000-" }));
    EXPECT_EQ(test::readFile(file), body);
    EXPECT_FALSE(QFileInfo::exists(part));
    // Under 1 MiB: one report, at the end, with the total counted from the resume offset.
    EXPECT_EQ(reports, (QList<std::pair<qint64, qint64>>({ { 300'000, 300'000 } })));
}

TEST_F(download_Http, RangeAnswersTable)
{
    const QByteArray body = pattern(50'000);
    struct Row {
        const char* name;
        ServedFile file;
        // Size of the ".part" file before the start; 0 means there is none.
        qint64 partialBytes;
        // The Range header of each request in order, empty where the request had none. The length
        // of the list is the number of attempts.
        QList<QByteArray> ranges;
        qint64 reportedTotal;
    };
    ServedFile ignoring { body };
    ignoring.honourRange = false;
    ServedFile lengthless { body };
    lengthless.withoutLength = true;
    ServedFile dropping { body };
    // 20,000 bytes arrive per dropped attempt, so the third starts at 40,000 and brings the last
    // 10,000.
    dropping.dropAfter = 20'000;
    dropping.dropTimes = 2;
    ServedFile failing { body };
    // Two failures leave the third and last attempt to succeed.
    failing.failFirst = 2;
    const Row rows[] = {
        // A server that ignores the range sends it all; the partial file is rewritten.
        { "ignores range", ignoring, 10'000, { "bytes=10000-" }, 50'000 },
        // A partial file as long as the whole: 416, deleted, the next attempt starts at zero.
        { "stale partial", ServedFile { body }, 50'000, { "bytes=50000-", "" }, 50'000 },
        // Without a length the caller's expected size is the total.
        { "no length", lengthless, 0, { "" }, 777 },
        // Dropped twice mid-body: each attempt resumes where the last one stopped.
        { "dropped", dropping, 0, { "", "bytes=20000-", "bytes=40000-" }, 50'000 },
        // Unexpected statuses are retried like network errors.
        { "503 twice", failing, 0, { "", "", "" }, 50'000 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A finished or partial file from the previous row would change where this one starts.
        QFile::remove(file);
        QFile::remove(part);
        reports.clear();
        if (row.partialBytes > 0) {
            QFile partial(part);
            ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
            // The filler 'z' bytes are not those of the body, so if they were kept and added to,
            // the comparison below would fail. The stale row needs the true body, complete, to ask
            // for a range past the end.
            partial.write(
                row.name == std::string("stale partial") ? body : QByteArray(row.partialBytes, 'z'));
        }
        const QByteArray path = QByteArray("/") + QByteArray(row.name).replace(' ', '-');
        const auto served = server.serveFile(path, row.file);
        // Each row passes 777 as the expected size, but where the server gives a length that is
        // used instead. Without one the last report is 50,000 of 777: the received count is not
        // held down to the total.
        auto outcome = start(path, {}, 777);
        drive(*outcome);
        EXPECT_EQ(installFailure(*outcome), "(no failure)");
        EXPECT_EQ(test::readFile(file), body);
        EXPECT_EQ(served->ranges, row.ranges);
        ASSERT_FALSE(reports.isEmpty());
        EXPECT_EQ(reports.last(), std::make_pair(qint64(50'000), row.reportedTotal));
    }
}

TEST_F(download_Http, ThreeFailedAttemptsGiveUpWithTheLastError)
{
    ServedFile broken { pattern(1000) };
    // More failures than there are attempts, so the download gives up before the server would
    // answer properly.
    broken.failFirst = 10;
    broken.failStatus = 500;
    const auto served = server.serveFile("/broken", broken);
    auto outcome = start("/broken");
    const Clock::TimePoint started = clock.now();
    drive(*outcome);
    EXPECT_EQ(installFailure(*outcome),
        "Download failed. Check your internet connection and try again. | Unexpected status 500.");
    EXPECT_EQ(served->gets, 3);
    // Waits of 1 and 3 seconds between the attempts.
    EXPECT_GE(clock.now() - started, std::chrono::seconds(4));
}

TEST_F(download_Http, ProgressIsThrottledByTimeAndBytes)
{
    // Three times past 1 MiB, so enough bytes arrive for reports on the way; it is the time
    // condition that holds them back.
    const QByteArray body = pattern(3 * 1024 * 1024 + 5);
    server.serveFile("/big", { body });
    auto outcome = start("/big");
    // The test clock stands still, so no 100 ms ever pass between chunks: only the final report.
    ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }));
    outcome->take();
    EXPECT_EQ(reports, (QList<std::pair<qint64, qint64>>({ { body.size(), body.size() } })));
}

TEST_F(download_Http, CancelWhileWaitingForDataStopsAtOnceAndTheNextRunResumes)
{
    const QByteArray body = pattern(400'000);
    ServedFile stalling { body };
    stalling.stallAfter = 150'000;
    const auto served = server.serveFile("/stall", stalling);
    CancelToken token;
    auto outcome = start("/stall", token);
    // Waits for the exact size on disk: the bytes received before the stall must have been
    // written, not just held in memory.
    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo(part).size() == 150'000; }));
    token.cancel();
    ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }, 2000));
    EXPECT_EQ(installFailure(*outcome), "cancelled");
    // Cancelling keeps the partial file. The next start() depends on it to ask for bytes from
    // 150,000 on.
    EXPECT_EQ(QFileInfo(part).size(), 150'000);
    EXPECT_FALSE(QFileInfo::exists(file));

    // The server shares this object, so the change takes effect on the next request.
    served->stallAfter.reset();
    auto again = start("/stall");
    drive(*again);
    again->take();
    EXPECT_EQ(served->ranges.last(), "bytes=150000-");
    EXPECT_EQ(test::readFile(file), body);

    // A cancelled token stops before the first attempt.
    CancelToken cancelled;
    cancelled.cancel();
    auto never = start("/stall", cancelled);
    drive(*never);
    EXPECT_EQ(installFailure(*never), "cancelled");
    // One request stalled and one resumed; the cancelled token added none.
    EXPECT_EQ(served->gets, 2);
}

TEST_F(download_Http, CancelWhileWaitingForTheResponseHeadersStopsAtOnce)
{
    // The server takes the request and never answers. On the test clock the inactivity limit
    // never passes, so only the cancel can end the wait.
    server.server.route("/silent", [](QTcpSocket*, const QByteArray&) {});
    CancelToken token;
    auto outcome = start("/silent", token);
    // Cancelling sooner could stop the download before it sent its request, which would test a
    // different wait.
    ASSERT_TRUE(test::waitUntil([&] { return server.requestsWith("GET /silent").size() == 1; }));
    token.cancel();
    ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }, 2000));
    EXPECT_EQ(installFailure(*outcome), "cancelled");
    EXPECT_EQ(server.requestsWith("GET /silent").size(), 1);
    EXPECT_FALSE(QFileInfo::exists(part));
}

TEST_F(download_Http, CancelDuringTheWaitBeforeARetry)
{
    ServedFile failing { pattern(100) };
    failing.failFirst = 10;
    const auto served = server.serveFile("/fail", failing);
    CancelToken token;
    auto outcome = start("/fail", token);
    // One request was answered and something now waits on the test clock, which does not move by
    // itself. The cancel therefore falls into the pause before the second attempt.
    ASSERT_TRUE(test::waitUntil([&] { return served->gets == 1 && clock.pendingCount() > 0; }));
    token.cancel();
    ASSERT_TRUE(test::waitUntil([&] { return outcome->finished; }, 2000));
    EXPECT_EQ(installFailure(*outcome), "cancelled");
    EXPECT_EQ(served->gets, 1);
}

TEST_F(download_Http, ChecksumMismatchDeletesTheFile)
{
    const QString path = home.write("downloads/a.bin", "hello");
    const QString sha = QStringLiteral("2CF24DBA5FB0A30E26E83B2AC5B9E29E1B161E5C1FA7425E73043362938B9824");
    test::finish(installer->verify(path, sha)); // any letter case
    EXPECT_TRUE(QFileInfo::exists(path));

    // The right digest ends in 4, so changing that one digit is enough to make it wrong.
    auto outcome = test::startTask(installer->verify(path, sha.left(63) + "0"));
    drive(*outcome);
    EXPECT_EQ(installFailure(*outcome),
        "The download was corrupted. Try again — if it keeps failing, check for a proxy that modifies "
        "downloads.");
    // A corrupted file is removed, so another try cannot mistake it for a finished download.
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(download_Http, DiskSpaceFromDf)
{
    QStringList dfOutput;
    // Stands in for the process launcher. It reads dfOutput by reference, so assigning new lines
    // changes the next answer, and a program other than /bin/df gets exit code 1.
    installer->launch = [&dfOutput](ProcessSpec spec) -> QCoro::Task<ProcessResult> {
        ProcessResult result;
        result.started = true;
        result.exitCode = spec.program == "/bin/df" ? 0 : 1;
        result.standardOutput = dfOutput.join('\n').toUtf8();
        co_return result;
    };
    dfOutput = { "Filesystem 1K-blocks Used Available Use% Mounted on", "/dev/sda1 100000 50000 2000 50% /" };
    // The Available column counts blocks of 1024 bytes: 2000 of them are 2,048,000 bytes.
    EXPECT_EQ(test::finish(installer->freeBytes(home.path())), 2000 * 1024);
    // The need is about three times the size given: 1,000,000 bytes need 3 MB, more than is free.
    // By the same measure 600,000 bytes need 1.8 MB and fit.
    EXPECT_EQ(test::failureOf(installer->checkDiskSpace(home.path(), 1'000'000)),
        "Not enough disk space: needs 3 MB, 2 MB free.");
    EXPECT_EQ(test::failureOf(installer->checkDiskSpace(home.path(), 600'000)), "(no failure)");
    // No data line: the space cannot be learned, and the check passes.
    dfOutput = { "Filesystem 1K-blocks Used Available Use% Mounted on" };
    EXPECT_EQ(test::finish(installer->freeBytes(home.path())), std::nullopt);
    EXPECT_EQ(test::failureOf(installer->checkDiskSpace(home.path(), 1'000'000)), "(no failure)");

    // The real df answers for a real folder.
    installer->launch = defaultProcessLauncher();
    EXPECT_GT(test::finish(installer->freeBytes(home.path())).value_or(0), 0);
}

TEST_F(download_Http, TargetFolderRules)
{
    const QString target = paths.flutterInstallDir();
    installer->checkTarget(target, nullptr); // missing: nothing to do

    QDir().mkpath(target);
    installer->checkTarget(target, nullptr);
    EXPECT_FALSE(QFileInfo::exists(target)) << "an empty folder is removed";

    // This path is the target itself, now a folder with a file in it and no record that the app
    // made it.
    home.write("develop/flutter/README", "mine");
    try {
        installer->checkTarget(target, nullptr);
        FAIL() << "a foreign folder was accepted";
    } catch (const ToolInstallException& failure) {
        EXPECT_EQ(failure.message(),
            "~/develop/flutter already exists, and App Corvane did not put it there. Move it somewhere else "
            "and try "
            "again.");
    }
    // The same folder is accepted once a record names its path, and its contents stay in place.
    const RecordedInstall ours { ToolId::flutter, target, QStringLiteral("3.29.3"), InstallTime(), {} };
    installer->checkTarget(target, &ours);
    EXPECT_TRUE(QFileInfo::exists(target + "/README"));
}

TEST_F(download_Http, GarbageCollectionKeepsRecentDownloadsAndFolders)
{
    const QString recent = home.write(".local/share/App Corvane/downloads/recent.tar.xz.part", "r");
    const QString stale = home.write(".local/share/App Corvane/downloads/stale.tar.xz.part", "s");
    const QString folder = home.write(".local/share/App Corvane/downloads/keep/old", "k");
    const QString unpack = home.write("develop/.flutter-install-123/flutter/x", "u");
    const QString sibling = home.write("develop/other/x", "o");
    // The ages are counted from the test clock, not from the time of the machine that runs the
    // test.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock.nowMilliseconds());
    // Sets a file's modification time the given number of days back. The file has to be open for
    // that.
    auto age = [&](const QString& path, int days) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(now.addDays(-days), QFileDevice::FileModificationTime));
    };
    // Six days are kept and eight are not, so the two files stand on either side of the limit.
    age(recent, 6);
    age(stale, 8);
    // However old the file in it is, a folder among the downloads is left alone.
    age(folder, 30);

    installer->collectGarbage();
    EXPECT_TRUE(QFileInfo::exists(recent));
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(folder));
    // This folder goes although its file was given no age, while its neighbour "other" stays.
    EXPECT_FALSE(QFileInfo::exists(home.file("develop/.flutter-install-123")));
    EXPECT_TRUE(QFileInfo::exists(sibling));
}

} // namespace
} // namespace corvane
