/*
 * Tests how PATH lines are built, which profile a login shell reads, and how a line or an old
 * marked block is added to and removed from shell start-up files. The pure text functions are
 * driven by tables. The file functions then run on real files in a temporary home folder that each
 * test creates for itself. One test goes end to end: it resolves the profile, appends the line and
 * lets a real login bash report the result. The checks on mode, inode and modification time use
 * POSIX calls.
 */
#include "app/toolchain/shell_profile.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace corvane;
using corvane::test::readFile;
using corvane::test::TempDir;

namespace {

// $HOME and $PATH stay as literal text, because the shell expands them when it reads the file. The
// same constant is the expected result of flutterPathLine and the line that the file tests insert.
const QString kLine = QStringLiteral("export PATH=\"$HOME/develop/flutter/bin:$PATH\"");

TEST(ShellProfile, PathLinesShortenHomeAndRefuseUnsafeFolders)
{
    // The home prefix is replaced by $HOME, so /Users/ann/develop/flutter/bin becomes
    // $HOME/develop/flutter/bin. The folder goes in front of $PATH, so its commands win over
    // others with the same name.
    EXPECT_EQ(flutterPathLine("/Users/ann/develop/flutter/bin", "/Users/ann"), kLine);
    // This folder goes behind $PATH, so commands found earlier keep priority. The space in the
    // folder name must stay inside the double quotes, or the shell would split the argument.
    EXPECT_EQ(dartInstallPathLine("/Users/ann/Library/Application Support/Dart/install/bin", "/Users/ann"),
        QString("export PATH=\"$PATH\":\"$HOME/Library/Application Support/Dart/install/bin\""));
    // A folder outside the home keeps its absolute path.
    EXPECT_EQ(
        flutterPathLine("/opt/flutter/bin", "/Users/ann"), QString("export PATH=\"/opt/flutter/bin:$PATH\""));
    // The home folder itself is not strictly inside it.
    EXPECT_EQ(flutterPathLine("/Users/ann", "/Users/ann"), QString("export PATH=\"/Users/ann:$PATH\""));
    // /Users/annex begins with the same characters as /Users/ann but is a sibling folder. The
    // prefix test must therefore end at a path separator, or the result would be $HOME followed by
    // "ex/bin".
    EXPECT_EQ(
        flutterPathLine("/Users/annex/bin", "/Users/ann"), QString("export PATH=\"/Users/annex/bin:$PATH\""));
    // A home whose own name needs quoting is fine: it stays behind $HOME.
    EXPECT_EQ(flutterPathLine("/home/a$b/develop/flutter/bin", "/home/a$b"), kLine);

    // Each folder holds a character that keeps its meaning inside double quotes or in PATH: a
    // quote ends the string, $ and a backtick start an expansion, a backslash escapes, a line
    // break splits the line, and a colon separates entries. The last folder lies inside the home,
    // so the part left after $HOME has to be checked too.
    for (const char* folder : { "/opt/fl\"utter/bin", "/opt/$(reboot)/bin", "/opt/`id`/bin", "/opt/a\\b",
             "/opt/a\nb", "/opt/a\rb", "/opt/a:b", "/home/ann/x\"; rm -rf ~; \"/bin" }) {
        EXPECT_FALSE(flutterPathLine(folder, "/home/ann").has_value()) << folder;
        EXPECT_FALSE(dartInstallPathLine(folder, "/home/ann").has_value()) << folder;
        EXPECT_FALSE(isShellSafeFolder(folder)) << folder;
    }
    // Spaces, apostrophes and parentheses are plain text inside double quotes, so they must not be
    // refused.
    EXPECT_TRUE(isShellSafeFolder("/opt/my tools/it's (1)/bin"));
    // Only the start of the message is compared; the wording after it can change without breaking
    // this test.
    EXPECT_TRUE(
        unsafeShellFolderMessage("/opt/a$b").startsWith("/opt/a$b cannot be added to PATH automatically"));
}

TEST(ShellProfile, ResolvePicksTheFileTheLoginShellReads)
{
    const HostPlatform macos(HostOs::macos);
    // Turns a list of paths into the file-exists predicate that resolve takes, so the rows need no
    // files on disk.
    const auto existing
        = [](QStringList files) { return [files](const QString& path) { return files.contains(path); }; };
    // A row with no file expects resolve to offer nothing to edit for that shell.
    struct Row {
        EnvMap environment;
        QStringList present;
        std::optional<QString> file;
    };
    // Without SHELL, macOS falls back to the zsh profile. The shell name has to match exactly, so
    // bash-5 gets no file. For bash the order is .bash_profile, .bash_login, .profile: with
    // .profile and .bash_login present the answer is .bash_login, and with none present it is
    // .profile.
    const Row rows[] = {
        { EnvMap(), {}, QString("/h/.zprofile") },
        { { { "SHELL", "/bin/zsh" } }, { "/h/.profile" }, QString("/h/.zprofile") },
        { { { "SHELL", "/usr/local/bin/fish" } }, {}, std::nullopt },
        { { { "SHELL", "/bin/bash-5" } }, {}, std::nullopt },
        { { { "SHELL", "/bin/bash" } }, {}, QString("/h/.profile") },
        { { { "SHELL", "/bin/bash" } }, { "/h/.profile" }, QString("/h/.profile") },
        { { { "SHELL", "/bin/bash" } }, { "/h/.profile", "/h/.bash_login" }, QString("/h/.bash_login") },
        { { { "SHELL", "/bin/bash" } }, { "/h/.profile", "/h/.bash_login", "/h/.bash_profile" },
            QString("/h/.bash_profile") },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ShellProfile::resolve("/h", macos, row.environment, existing(row.present)).file(), row.file)
            << row.environment.valueOr("SHELL", "(none)").toStdString();
    }
    // On Windows the result names a registry value instead of a file on disk, and isRegistry tells
    // the two cases apart.
    const ShellProfile windows
        = ShellProfile::resolve("C:\\Users\\Ann", HostPlatform(HostOs::windows), EnvMap());
    EXPECT_EQ(windows.file(), QString("HKCU\\Environment\\Path"));
    EXPECT_TRUE(windows.isRegistry());
}

TEST(ShellProfile, BashLoginShellStillReadsTheUsersProfile)
{
    // The real shell decides: after the line goes in, a login bash must see both the user's
    // existing ~/.profile settings and the new PATH entry.
    if (!QFileInfo::exists("/bin/bash"))
        GTEST_SKIP() << "bash is not installed";
    TempDir home;
    home.write(".profile", "export FROM_PROFILE=kept\n");
    const ShellProfile profile
        = ShellProfile::resolve(home.path(), HostPlatform(HostOs::linux), { { "SHELL", "/bin/bash" } });
    // This is an assertion because the next step dereferences the optional file.
    ASSERT_EQ(profile.file(), home.file(".profile"));
    ASSERT_TRUE(appendShellLine(*profile.file(), kLine));
    // A login bash reads only the first personal profile it finds. A new .bash_profile would hide
    // .profile, and FROM_PROFILE would be lost.
    EXPECT_FALSE(QFileInfo::exists(home.file(".bash_profile")));

    QProcess bash;
    // Starting from an empty environment keeps the PATH and settings of the test runner out of the
    // result.
    QProcessEnvironment environment;
    environment.insert("HOME", home.path());
    environment.insert("PATH", "/usr/bin:/bin");
    bash.setProcessEnvironment(environment);
    // The -l option makes bash a login shell, which is what causes it to read the profile. The bar
    // separates the two values, so an unread profile shows up as nothing in front of it.
    bash.start("/bin/bash", { "-l", "-c", "echo \"$FROM_PROFILE|$PATH\"" });
    ASSERT_TRUE(bash.waitForFinished(10'000));
    // /etc/profile sets its own PATH first; ours must come in front of it.
    const QString output = QString::fromUtf8(bash.readAllStandardOutput()).trimmed();
    EXPECT_TRUE(output.startsWith("kept|" + home.path() + "/develop/flutter/bin:")) << output.toStdString();
}

TEST(ShellProfile, PureEdits)
{
    // Both results start from content; the removal is not applied to the result of the addition.
    struct Row {
        const char* content;
        const char* with;
        const char* without;
    };
    const QString line = "L";
    // Only a whole line counts as a match, so "Lx" does not stop "L" from being added. Content
    // without a final line break gets one first: "a" becomes "a\nL\n". Removal takes out every
    // copy, and when the removed line ends the text without a break, the break before it goes too:
    // "a\nL" becomes "a".
    const Row rows[] = {
        { "", "L\n", "" },
        { "a", "a\nL\n", "a" },
        { "a\n", "a\nL\n", "a\n" },
        { "L\n", "L\n", "" },
        { "L", "L", "" },
        { "a\nL\nb\nL\n", "a\nL\nb\nL\n", "a\nb\n" },
        { "a\nL", "a\nL", "a" },
        { "a\nLx\n", "a\nLx\nL\n", "a\nLx\n" },
        // CRLF files: the line is found, kept lines keep their endings, and an added line ends
        // with a bare line feed so no carriage return reaches PATH.
        { "a\r\nL\r\nb\r\n", "a\r\nL\r\nb\r\n", "a\r\nb\r\n" },
        { "a\r\n", "a\r\nL\n", "a\r\n" },
        { "a\r", "a\r\nL\n", "a\r" },
        { "a\rL\rb", "a\rL\rb", "a\rb" },
    };
    // The row "a\r" shows a joining effect: the line feed put before the new line completes the
    // lone carriage return to a CRLF ending.
    for (const Row& row : rows) {
        const QString content = QString::fromUtf8(row.content);
        EXPECT_EQ(withLine(content, line), QString::fromUtf8(row.with)) << row.content;
        EXPECT_EQ(withoutLine(content, line), QString::fromUtf8(row.without)) << row.content;
    }
}

TEST(ShellProfile, LegacyBlockRemoval)
{
    struct Row {
        const char* content;
        const char* expected;
    };
    // Blank lines in front of a block go with it, and surplus blank lines at the end shrink to one
    // line break, so the first row ends as "a\nb\n". The row with two blocks shows that the
    // removal repeats.
    const Row rows[] = {
        { "a\n\n# >>> App Corvane >>>\nx\ny\n# <<< App Corvane <<<\nb\n\n\n", "a\nb\n" },
        { "# >>> App Corvane >>>\nx\n# <<< App Corvane <<<\n", "" },
        { "a\n# >>> App Corvane >>>\nx\n", "a\n# >>> App Corvane >>>\nx\n" }, // no end marker: kept
        { "a\n# >>> App Corvane >>>\nx\n# <<< App Corvane <<<\nb\n# >>> App Corvane >>>\ny\n# <<< App "
          "Corvane <<<",
            "a\nb" },
        { "a\n# <<< App Corvane <<<\n", "a\n# <<< App Corvane <<<\n" }, // no start marker: unchanged
        { "a\r\n\r\n# >>> App Corvane >>>\r\nx\r\n# <<< App Corvane <<<\r\nb\r\n", "a\r\nb\r\n" },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(withoutLegacyShellBlock(QString::fromUtf8(row.content)), QString::fromUtf8(row.expected))
            << row.content;
    }
    // A start marker alone is enough for detection, although removal needs both markers. The
    // marker must begin its line, so an indented one is ignored.
    EXPECT_TRUE(hasLegacyShellBlock("a\n# >>> App Corvane >>>\n"));
    EXPECT_FALSE(hasLegacyShellBlock("a\n  # >>> App Corvane >>>\n"));
}

TEST(ShellProfile, AppendCreatesOnceAndNeverRewritesAnUnchangedFile)
{
    TempDir home;
    const QString zprofile = home.file(".zprofile");
    // The file does not exist yet, so the append creates it. The return value tells whether
    // anything changed, not whether the line is present.
    EXPECT_TRUE(appendShellLine(zprofile, kLine));
    EXPECT_EQ(readFile(zprofile), kLine.toUtf8() + "\n");

    struct stat before { };
    ASSERT_EQ(::stat(QFile::encodeName(zprofile).constData(), &before), 0);
    EXPECT_FALSE(appendShellLine(zprofile, kLine));
    struct stat after { };
    ASSERT_EQ(::stat(QFile::encodeName(zprofile).constData(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino); // not replaced by a new file
    // A rewrite in place would keep the inode, so the modification time is compared as well.
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);

    // Removing from a missing file changes nothing and must not create the file as a side effect.
    EXPECT_FALSE(removeShellLine(home.file("missing"), kLine));
    EXPECT_FALSE(QFileInfo::exists(home.file("missing")));
    EXPECT_TRUE(removeShellLine(zprofile, kLine));
    EXPECT_EQ(readFile(zprofile), QByteArray());
    EXPECT_FALSE(removeShellLine(zprofile, kLine));
}

TEST(ShellProfile, EditsKeepPermissionsAndFollowSymlinks)
{
    TempDir home;
    const QString real = home.write("dotfiles/bash_profile", "# mine\r\nalias ll='ls -l'\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0640), 0);
    const QString link = home.file(".bash_profile");
    // The link target is relative, so it resolves against the folder that holds the link, not
    // against the working directory.
    ASSERT_TRUE(QFile::link("dotfiles/bash_profile", link));

    // The edit has to reach the file behind the link. Replacing the link with a regular file would
    // cut the profile off from the user's dotfiles folder.
    EXPECT_TRUE(appendShellLine(link, kLine));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(real), "# mine\r\nalias ll='ls -l'\r\n" + kLine.toUtf8() + "\n");
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(real).constData(), &info), 0);
    // The mask keeps the permission bits and drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    EXPECT_TRUE(removeShellLine(link, kLine));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(real), "# mine\r\nalias ll='ls -l'\r\n");
    // Hidden files are listed too, so a temporary file left behind under a dotted name would be
    // noticed.
    const QStringList leftovers = QDir(home.file("dotfiles")).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(leftovers, QStringList { "bash_profile" });
}

TEST(ShellProfile, FilesThatCannotBeEditedSafelyAreLeftAlone)
{
    TempDir home;
    // The byte E9 followed by a line feed is not valid UTF-8. Decoding and saving such text would
    // change the user's bytes, so the edit has to throw before it writes.
    const QByteArray latin1 = "export NAME=Jos\xe9\n";
    const QString profile = home.write(".profile", latin1);
    EXPECT_THROW(appendShellLine(profile, kLine), ShellProfileError);
    EXPECT_EQ(readFile(profile), latin1);

    const QString locked = home.write("locked/.zprofile", "a\n");
    // Mode 0500 forbids creating or replacing entries in the folder, while the file inside can
    // still be read.
    ASSERT_EQ(::chmod(QFile::encodeName(home.file("locked")).constData(), 0500), 0);
    // Root ignores permission bits, so the expected failure can be checked only for other users.
    if (::geteuid() != 0) {
        EXPECT_THROW(appendShellLine(locked, kLine), ShellProfileError);
        EXPECT_EQ(readFile(locked), "a\n");
    }
    ::chmod(QFile::encodeName(home.file("locked")).constData(), 0700);
}

TEST(ShellProfile, LegacyBlockInFile)
{
    TempDir home;
    const QString zshrc = home.write(".zshrc", "a\n# >>> App Corvane >>>\nx\n# <<< App Corvane <<<\n");
    EXPECT_TRUE(fileHasLegacyShellBlock(zshrc));
    EXPECT_FALSE(fileHasLegacyShellBlock(home.file("none")));
    // editShellFile takes the pure text function as its edit, so the table rows above and this
    // file test exercise the same removal.
    EXPECT_TRUE(editShellFile(zshrc, withoutLegacyShellBlock));
    EXPECT_EQ(readFile(zshrc), "a\n");
    EXPECT_FALSE(fileHasLegacyShellBlock(zshrc));
}

} // namespace
