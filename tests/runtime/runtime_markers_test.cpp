/*
 * Exercises the small record files kept in a private folder, on the real file system. The fixture
 * points RuntimeMarkers at a temporary folder, and the tests then change files or the folder
 * itself with POSIX calls before reading or writing again. A refused read shows as an empty
 * optional and a refused write as false. Checks that need a foreign owner run only as root, since
 * other users cannot give files away.
 */
#include "app/process/runtime_markers.h"

#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// `folder` is declared before `scopedMarkers`, which takes its path, so the folder exists first
// and outlives the redirection.
class MarkersTest : public ::testing::Test {
protected:
    QString markerPath(const QString& name) const { return folder.file(name); }

    TempDir folder;
    ScopedRuntimeMarkers scopedMarkers { folder.path() };
};

} // namespace

TEST_F(MarkersTest, WriteReadRemoveRoundTripWithPrivateMode)
{
    ASSERT_TRUE(RuntimeMarkers::write("appcorvane-test.pid", "hello\n"));
    EXPECT_EQ(RuntimeMarkers::read("appcorvane-test.pid"), QByteArray("hello\n"));
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(markerPath("appcorvane-test.pid")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The second text is one byte shorter than the first, so an overwrite that left the old tail
    // in place would show in the next read.
    EXPECT_TRUE(RuntimeMarkers::write("appcorvane-test.pid", "again"));
    EXPECT_EQ(RuntimeMarkers::read("appcorvane-test.pid"), QByteArray("again"));
    // Hidden files are listed too, so a temporary file left over from either write would fail
    // this.
    EXPECT_EQ(
        QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "appcorvane-test.pid" });
    EXPECT_TRUE(RuntimeMarkers::remove("appcorvane-test.pid"));
    // Tests the optional, not the text: a removed marker has no value, which differs from an empty
    // marker.
    EXPECT_FALSE(RuntimeMarkers::read("appcorvane-test.pid"));
    // A name that leads out of the folder is refused, not resolved.
    EXPECT_FALSE(RuntimeMarkers::write("../escape", "x"));
}

TEST_F(MarkersTest, PlantedLinksAndForeignFilesAreIgnored)
{
    // The content resembles a pid record, so a read that followed the link would return something
    // believable instead of failing on its own.
    const QString victim = folder.write("elsewhere/victim", "12345 1 boot\n");
    ASSERT_TRUE(QFile::link(victim, markerPath("appcorvane-agent.pid")));
    EXPECT_FALSE(RuntimeMarkers::read("appcorvane-agent.pid"));
    // Writing replaces the link itself and never writes through it.
    ASSERT_TRUE(RuntimeMarkers::write("appcorvane-agent.pid", "mine"));
    EXPECT_FALSE(QFileInfo(markerPath("appcorvane-agent.pid")).isSymLink());
    EXPECT_EQ(readFile(victim), QByteArray("12345 1 boot\n"));

    // Opening a FIFO for reading normally blocks until a writer appears. The read has to return no
    // value, and a blocking open would hang the test here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(markerPath("appcorvane-runner.json")).constData(), 0600), 0);
    EXPECT_FALSE(RuntimeMarkers::read("appcorvane-runner.json"));

    folder.write("appcorvane-cloud-publish.pid", "1 2 3");
    if (::geteuid() == 0) {
        ASSERT_EQ(
            ::chown(QFile::encodeName(markerPath("appcorvane-cloud-publish.pid")).constData(), 65534, 65534),
            0);
        // The file is an ordinary one in the right folder; its owner alone makes the read fail.
        EXPECT_FALSE(RuntimeMarkers::read("appcorvane-cloud-publish.pid"));
    }
}

TEST_F(MarkersTest, FolderThatIsALinkOrSharedWithOthersIsNotUsed)
{
    TempDir other;
    const QString link = other.file("markers");
    ASSERT_TRUE(QFile::link(folder.path(), link));
    {
        // Redirects the markers to the link for this block only; the checks after it work on the
        // fixture's folder again. The link leads to a folder that is itself usable, so the refusal
        // is due to the link.
        ScopedRuntimeMarkers linked(link);
        EXPECT_FALSE(RuntimeMarkers::write("appcorvane-agent.pid", "x"));
        EXPECT_FALSE(RuntimeMarkers::read("appcorvane-agent.pid"));
    }
    // A folder of ours with wider rights is narrowed before use.
    ::chmod(QFile::encodeName(folder.path()).constData(), 0777);
    EXPECT_TRUE(RuntimeMarkers::write("appcorvane-agent.pid", "x"));
    struct stat info { };
    ::stat(QFile::encodeName(folder.path()).constData(), &info);
    // The write turned 0777 into 0700, so the folder is repaired rather than refused when the
    // owner is right.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    if (::geteuid() == 0) {
        ::chown(QFile::encodeName(folder.path()).constData(), 65534, 65534);
        // The marker written above still belongs to this user; only the folder changed hands, and
        // that is enough to refuse the read.
        EXPECT_FALSE(RuntimeMarkers::read("appcorvane-agent.pid"));
        ::chown(QFile::encodeName(folder.path()).constData(), 0, 0);
    }
}

TEST_F(MarkersTest, DefaultFolderIsPrivateUnderTheRuntimeFolderElseTheCache)
{
    TempDir base;
    const QString runtime = base.file("runtime");
    QDir().mkpath(runtime);
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(base.file("cache")));
    // Kept in a local and compared further down, because the next call needs a different
    // environment.
    const std::optional<QString> inRuntime = RuntimeMarkers::defaultFolder();
    // A runtime folder that is not ours (or missing) falls back to the cache.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(base.file("missing")));
    const std::optional<QString> inCache = RuntimeMarkers::defaultFolder();
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    qputenv("XDG_CACHE_HOME", savedCache);

    EXPECT_EQ(inRuntime, runtime + "/app-corvane");
    EXPECT_EQ(inCache, base.file("cache/app-corvane"));
    for (const QString& made : { runtime + "/app-corvane", base.file("cache/app-corvane") }) {
        struct stat info { };
        // lstat does not follow links, so a link to a folder would fail the S_ISDIR check below.
        // Success also shows that defaultFolder creates the folder, including the cache folder
        // above it, which the test never makes.
        ASSERT_EQ(::lstat(QFile::encodeName(made).constData(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made.toStdString();
    }
}
