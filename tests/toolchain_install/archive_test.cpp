/*
 * Checks that unpacking a Flutter archive keeps what belongs to it and refuses what would reach
 * beyond its folder. One table tests entry names by themselves; the other tests build real tar.xz
 * and zip archives in a temporary folder and pass them to the installer's unpack(). The fixture
 * turns the outcome into a text, "(no failure)" or the message followed by its detail, which the
 * tests compare. A separate "outside" folder and a victim file show whether anything escaped, so
 * they must stay as they were after each refused archive.
 */
#include "app/toolchain/archive_safety.h"
#include "fakes/toolchain/fake_toolchain.h"
#include "tests/support/test_support.h"
#include "tests/toolchain_install/support/installer_fixture.h"

#include <sys/stat.h>

namespace corvane {
namespace {

using test::installFailure;
using test::makeTarXz;

TEST(archive_EntryNames, UnsafeNamesTable)
{
    // The bool tells whether the name is accepted. Only a whole ".." component counts as climbing,
    // so "..hidden" passes. "flutter/.." is refused although it ends at the unpack folder itself.
    // Backslashes and drive letters count on Linux as well, because the check works on the text of
    // the name.
    const std::pair<const char*, bool> rows[] = {
        { "flutter/bin/flutter", true },
        { "flutter/..hidden/x", true },
        { "./flutter/x", true },
        { "../evil", false },
        { "flutter/../../evil", false },
        { "flutter/..", false },
        { "/etc/passwd", false },
        { "\\Windows\\evil", false },
        { "C:/evil", false },
        { "flutter\\..\\..\\evil", false },
    };
    for (const auto& [name, safe] : rows)
        EXPECT_EQ(!unsafeArchiveEntry(QString::fromLatin1(name)).has_value(), safe) << name;
}

// Gives each test an empty work folder with a real folder to escape to and a target to unpack
// into. The work folder is declared first because the two paths below are made from it.
class archive_Unpack : public test::InstallerFixture {
protected:
    test::TempDir work;
    QString outside = work.file("outside");
    QString target = work.file("unpacked");

    void SetUp() override { QDir().mkpath(outside); }

    // Starts unpack() and runs the event loop until it ends, for at most 60 seconds, then returns
    // the failure as text so that success and refusal can be compared alike.
    std::string unpackFailure(const QString& archive)
    {
        auto outcome = test::startTask(installer->unpack(archive, target, QStringLiteral("flutter")));
        EXPECT_TRUE(test::waitUntil([&] { return outcome->finished; }, 60'000));
        return installFailure(*outcome);
    }
};

TEST_F(archive_Unpack, UnpacksATarXzKeepingModesAndDroppingSetUid)
{
    fakes::writeFlutterSdk(work.file("src/flutter"));
    const QString tool = work.file("src/flutter/bin/tool");
    fakes::writeScript(tool, "true");
    ::chmod(tool.toLocal8Bit().constData(), 04755);
    // The target is relative to the link's own folder, so alias leads to bin/flutter and stays
    // valid wherever the tree is unpacked.
    QFile::link(QStringLiteral("flutter"), work.file("src/flutter/bin/alias"));
    makeTarXz(work.file("sdk.tar.xz"), work.file("src"), { "flutter" });

    EXPECT_EQ(unpackFailure(work.file("sdk.tar.xz")), "(no failure)");
    const QFileInfo launcher(target + "/flutter/bin/flutter");
    EXPECT_TRUE(launcher.isExecutable());
    EXPECT_TRUE(QFileInfo(target + "/flutter/bin/alias").isSymLink());
    struct stat status { };
    ASSERT_EQ(::stat((target + "/flutter/bin/tool").toLocal8Bit().constData(), &status), 0);
    // 04755 went in and 0755 must come out: the set-user-ID bit is gone, the permission bits are
    // kept.
    EXPECT_EQ(status.st_mode & 07777, 0755u);
}

TEST_F(archive_Unpack, UnpacksAZip)
{
    fakes::writeFlutterSdk(work.file("src/flutter"));
    // The y option stores links as links instead of copying what they point to.
    test::run("zip", { "-qry", work.file("sdk.zip"), "flutter" }, work.file("src"));
    EXPECT_EQ(unpackFailure(work.file("sdk.zip")), "(no failure)");
    EXPECT_TRUE(QFileInfo(target + "/flutter/bin/flutter").isExecutable());
}

TEST_F(archive_Unpack, HostileArchivesAreRefusedAndNothingLandsOutside)
{
    // Members that climb out by name.
    work.write("src/inner/.keep", "");
    work.write("src/escape", "climbed out");
    // Packed from src/inner, the member "../escape" is src/escape. The refusal expected below
    // quotes that name, so the archive has to carry it with its climb.
    makeTarXz(work.file("dotdot.tar.xz"), work.file("src/inner"), { "../escape" }, true);
    const QString absoluteVictim = work.write("victim", "original");
    makeTarXz(work.file("absolute.tar.xz"), work.path(), { absoluteVictim }, true);

    // Links that point out, absolutely or by climbing.
    QDir().mkpath(work.file("links/a/flutter"));
    QFile::link(outside, work.file("links/a/flutter/abs"));
    makeTarXz(work.file("abs-link.tar.xz"), work.file("links/a"), { "flutter" });
    QDir().mkpath(work.file("links/b/flutter/bin"));
    // Counted from flutter/bin: one step up is flutter, two are the unpack folder, three are
    // outside it.
    QFile::link(QStringLiteral("../../.."), work.file("links/b/flutter/bin/up"));
    makeTarXz(work.file("up-link.tar.xz"), work.file("links/b"), { "flutter" });

    // A link that climbs out of the target, then a member written through it.
    QDir().mkpath(work.file("links/c/flutter"));
    // From flutter, "../.." is the folder above the unpack folder, here the work folder. A payload
    // written through the link would land at work/payload, which the loop below checks for.
    QFile::link(QStringLiteral("../.."), work.file("links/c/flutter/l"));
    work.write("links/c/payload", "through the link");
    test::run("tar", { "-cf", work.file("through.tar"), "-C", work.file("links/c"), "flutter" });
    // Appends payload under the name flutter/l/payload, so that its member comes after the link it
    // would be written through.
    test::run("tar",
        { "-rf", work.file("through.tar"), "-C", work.file("links/c"), "--transform",
            "s,^payload,flutter/l/payload,", "payload" });
    // Compression comes last because tar cannot append to a compressed archive.
    test::run("xz", { work.file("through.tar") });

    struct Row {
        const char* archive;
        const char* detail;
    };
    const Row rows[] = {
        { "dotdot.tar.xz", "../escape points outside the archive's folder." },
        { "absolute.tar.xz", "has an absolute path." },
        { "abs-link.tar.xz", "flutter/abs links to" },
        { "up-link.tar.xz", "flutter/bin/up links to ../../.., outside the flutter folder." },
        { "through.tar.xz", "Could not unpack Flutter." },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.archive);
        // Starts each archive with no target, so files left by one row cannot decide the checks of
        // the next.
        ToolchainInstaller::deleteQuietly(target);
        const std::string failure = unpackFailure(work.file(row.archive));
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the text begins with the message.
        EXPECT_EQ(failure.rfind("Could not unpack Flutter. | ", 0), 0u) << failure;
        EXPECT_NE(failure.find(row.detail), std::string::npos) << failure;
        EXPECT_TRUE(QDir(outside).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(work.file("payload")));
        EXPECT_EQ(test::readFile(absoluteVictim), "original");
        // Dropping the ".." and unpacking the member inside the target would not do either: the
        // archive is refused.
        EXPECT_FALSE(QFileInfo::exists(target + "/escape"));
    }
}

TEST_F(archive_Unpack, LinksAreJudgedFromTheFolderThatIsInstalled)
{
    // Each row is an archive of a "flutter" folder (the part that is installed) beside a
    // "sibling" folder, with the links of the row made in it. A target is relative to the link's
    // own folder; "(outside)" stands for a real folder outside the unpack folder.
    struct Link {
        const char* name;
        const char* target;
    };
    struct Row {
        const char* label;
        QList<Link> links;
        const char* refusal; // empty: the archive unpacks
    };
    // Targets are followed step by step. "../../tmp/not-yet" from flutter/bin/cache is
    // flutter/tmp/not-yet, inside, though nothing exists there yet. "../../../sibling" from the
    // same folder leaves flutter and is refused, even though the sibling is in the archive. In the
    // climbing row bin/home leads to flutter, so the ".." after it is the unpack folder, not the
    // flutter/bin that the text suggests.
    const Row rows[] = {
        { "a link to a file inside", { { "flutter/bin/alias", "flutter" } }, "" },
        { "a link to a file made later, inside", { { "flutter/bin/cache/later", "../../tmp/not-yet" } }, "" },
        { "a chain that stays inside",
            { { "flutter/a", "b/tool" }, { "flutter/b", "bin" }, { "flutter/bin/tool", "flutter" } }, "" },
        { "a link to a file made later, outside", { { "flutter/bin/cache/x", "../../../../../not-yet" } },
            "flutter/bin/cache/x links to ../../../../../not-yet, outside the flutter folder." },
        { "up to the unpack folder", { { "flutter/up", ".." } },
            "flutter/up links to .., outside the flutter folder." },
        { "into a sibling of the installed folder", { { "flutter/bin/cache/x", "../../../sibling" } },
            "flutter/bin/cache/x links to ../../../sibling, outside the flutter folder." },
        { "absolute, outside", { { "flutter/abs", "(outside)" } }, "flutter/abs links to /" },
        { "the installed folder is a link", { { "flutter", "sibling" } }, "flutter is not a folder." },
        { "a chain whose last link climbs out", { { "flutter/a", "b" }, { "flutter/b", "../sibling" } },
            ", outside the flutter folder." },
        // ".." after a link climbs from where the link leads, not from where it stands.
        { "climbing from where a link leads",
            { { "flutter/bin/home", ".." }, { "flutter/m", "bin/home/.." } },
            "flutter/m links to bin/home/.., outside the flutter folder." },
        { "a loop", { { "flutter/a", "b" }, { "flutter/b", "a" } }, "through too many links." },
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        const QString source = work.file(QStringLiteral("rows/%1").arg(++index));
        QDir().mkpath(source + "/sibling/bin");
        fakes::writeScript(source + "/sibling/bin/flutter", "true");
        // When the row makes "flutter" itself a link, the real folder must not be created first,
        // or the link could not take its name.
        bool topIsLink = false;
        for (const Link& link : row.links)
            topIsLink = topIsLink || QLatin1String(link.name) == QLatin1String("flutter");
        if (!topIsLink) {
            QDir().mkpath(source + "/flutter/bin");
            fakes::writeScript(source + "/flutter/bin/flutter", "true");
        }
        for (const Link& link : row.links) {
            const QString name = source + "/" + link.name;
            QDir().mkpath(QFileInfo(name).path());
            // The path of the outside folder is known only at run time, so the table holds a
            // marker for it. This local name hides the fixture's target until the loop over the
            // links ends.
            const QString target = QLatin1String(link.target) == QLatin1String("(outside)")
                ? outside
                : QString::fromLatin1(link.target);
            // A link may be made to a target that does not exist, which the "made later" rows rely
            // on.
            ASSERT_TRUE(QFile::link(target, name)) << link.name;
        }
        const QString archive = source + ".tar.xz";
        makeTarXz(archive, source, { "flutter", "sibling" });

        ToolchainInstaller::deleteQuietly(target);
        const std::string failure = unpackFailure(archive);
        if (*row.refusal == '\0') {
            EXPECT_EQ(failure, "(no failure)");
            EXPECT_TRUE(QFileInfo(target + "/flutter").isDir());
        } else {
            EXPECT_EQ(failure.rfind("Could not unpack Flutter. | ", 0), 0u) << failure;
            EXPECT_NE(failure.find(row.refusal), std::string::npos) << failure;
        }
        EXPECT_TRUE(QDir(outside).isEmpty());
    }
}

TEST_F(archive_Unpack, CorruptedAndTruncatedArchivesFail)
{
    fakes::writeFlutterSdk(work.file("src/flutter"));
    work.write("src/flutter/bin/cache/blob", QByteArray(200'000, 'b'));
    makeTarXz(work.file("good.tar.xz"), work.file("src"), { "flutter" });
    const QByteArray good = test::readFile(work.file("good.tar.xz"));
    work.write("truncated.tar.xz", good.left(good.size() / 2));
    QByteArray corrupted = good;
    // The first 100 bytes stay intact, so the file still begins as an xz stream and the damage
    // lies further in. Exclusive or with a value other than zero changes each byte it touches.
    for (qsizetype i = 100; i < corrupted.size(); i += 97)
        corrupted[i] = static_cast<char>(corrupted[i] ^ 0x5a);
    work.write("corrupted.tar.xz", corrupted);
    work.write("garbage.tar.xz", "this is not an archive at all");

    for (const char* name : { "truncated.tar.xz", "corrupted.tar.xz", "garbage.tar.xz" }) {
        SCOPED_TRACE(name);
        const std::string failure = unpackFailure(work.file(name));
        EXPECT_EQ(failure.rfind("Could not unpack Flutter.", 0), 0u) << failure;
        EXPECT_NE(failure, "Could not unpack Flutter.") << "the tool's own words are kept as the detail";
    }
}

} // namespace
} // namespace corvane
