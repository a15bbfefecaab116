/*
 * Builds a HostPlatform for a named operating system and checks its answers about home folders,
 * executable names, path equality and environment copies. Three constant hosts, one per system,
 * serve the tests and are only read, so the order of the tests does not matter. The system is a
 * constructor argument, so Windows and macOS rules can be checked on another machine. Only the
 * last test asks currentHost(), and it passes only where that reports Linux.
 */
#include "app/platform/host_platform.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

const HostPlatform kWindows(HostOs::windows);
const HostPlatform kMacos(HostOs::macos);
const HostPlatform kLinux(HostOs::linux);

TEST(HostPlatform, HomeFrom)
{
    struct Row {
        const HostPlatform* host;
        EnvMap environment;
        std::optional<QString> expected;
    };
    // An empty USERPROFILE still hides HOME: the first row has a usable HOME and yet expects no
    // home, while the second, without USERPROFILE, falls back to C:\h. The macOS rows ignore
    // USERPROFILE and treat an empty HOME like a missing one.
    const Row rows[] = {
        { &kWindows, { { "USERPROFILE", "" }, { "HOME", "C:\\h" } }, std::nullopt },
        { &kWindows, { { "HOME", "C:\\h" } }, QString("C:\\h") },
        { &kWindows, { { "USERPROFILE", "C:\\Users\\Ann" }, { "HOME", "C:\\h" } },
            QString("C:\\Users\\Ann") },
        { &kMacos, { { "USERPROFILE", "/u" }, { "HOME", "" } }, std::nullopt },
        { &kMacos, { { "USERPROFILE", "/u" } }, std::nullopt },
        { &kLinux, { { "HOME", "/home/ann" } }, QString("/home/ann") },
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.host->homeFrom(row.environment), row.expected) << row.host->toString().toStdString();
}

TEST(HostPlatform, ExecutableNames)
{
    // A name that already has an extension stays as it is, even though .bat is not in the given
    // list.
    EXPECT_EQ(kWindows.executableNames("flutter.bat", QString(".EXE")), QStringList { "flutter.bat" });
    // Extensions are lowercased and the empty entry between the two semicolons is dropped, so two
    // names come out, not three.
    EXPECT_EQ(kWindows.executableNames("git", QString(".EXE;;.Bat")), (QStringList { "git.exe", "git.bat" }));
    // An empty list counts as no list: both give the same four built-in extensions, in this order.
    EXPECT_EQ(kWindows.executableNames("flutter", QString("")),
        (QStringList { "flutter.com", "flutter.exe", "flutter.bat", "flutter.cmd" }));
    EXPECT_EQ(kWindows.executableNames("flutter", std::nullopt),
        (QStringList { "flutter.com", "flutter.exe", "flutter.bat", "flutter.cmd" }));
    // Repeated extensions are not merged, so the same candidate appears twice.
    EXPECT_EQ(kWindows.executableNames("git", QString(".EXE;.EXE")), (QStringList { "git.exe", "git.exe" }));
    EXPECT_EQ(kMacos.executableNames("git", QString(".EXE;.BAT")), QStringList { "git" });
    EXPECT_EQ(kLinux.executableNames("git", QString(".EXE")), QStringList { "git" });
}

TEST(HostPlatform, PathEquals)
{
    // On Windows, letter case, slash direction and a trailing separator make no difference.
    EXPECT_TRUE(kWindows.pathEquals("C:\\Tools\\Bin\\", "c:/tools/bin"));
    EXPECT_TRUE(kMacos.pathEquals("/a/b/", "/a//b"));
    EXPECT_FALSE(kMacos.pathEquals("/A", "/a"));
    // Relative paths are not made absolute.
    EXPECT_FALSE(kLinux.pathEquals("a", "/a"));
}

TEST(HostPlatform, CopyEnvironmentIsCaseInsensitiveOnWindowsOnly)
{
    EnvMap copy = kWindows.copyEnvironment(EnvMap { { "Path", "C:\\bin" } });
    EXPECT_EQ(copy.value("PATH"), QString("C:\\bin"));
    copy.set("PATH", "C:\\other");
    // Writing through another spelling updates the existing entry and keeps the name it was first
    // stored under.
    ASSERT_EQ(copy.size(), 1);
    EXPECT_EQ(copy.entries().front().first, "Path");
    EXPECT_EQ(copy.entries().front().second, "C:\\other");

    // Names that differ only in case collapse while copying: the first spelling stays and the last
    // value wins, giving Path=second.
    const EnvMap twoCases = kWindows.copyEnvironment(EnvMap { { "Path", "first" }, { "PATH", "second" } });
    ASSERT_EQ(twoCases.size(), 1);
    EXPECT_EQ(twoCases.entries().front(), (std::pair<QString, QString> { "Path", "second" }));

    EnvMap posix = kLinux.copyEnvironment(EnvMap { { "Path", "a" }, { "B", "b" } });
    // On Linux PATH is a new name beside Path, appended after the existing entries.
    posix.set("PATH", "c");
    EXPECT_EQ(posix.names(), (QStringList { "Path", "B", "PATH" }));
}

TEST(HostPlatform, EssentialEnvironment)
{
    // The result uses its own spelling of the name, so systemroot comes out as SystemRoot, and
    // PATH is left out.
    const EnvMap result
        = kWindows.essentialEnvironment(EnvMap { { "systemroot", "C:\\Windows" }, { "PATH", "x" } });
    ASSERT_EQ(result.size(), 1);
    EXPECT_EQ(result.entries().front(), (std::pair<QString, QString> { "SystemRoot", "C:\\Windows" }));

    // The order comes from a fixed list, not from the input: windir leads although TMP was given
    // first. An empty value is still copied, and HOME is dropped.
    const EnvMap ordered = kWindows.essentialEnvironment(EnvMap { { "TMP", "" }, { "ComSpec", "cmd" },
        { "windir", "W" }, { "HOME", "h" }, { "ProgramFiles(x86)", "P86" } });
    EXPECT_EQ(ordered.names(), (QStringList { "windir", "ComSpec", "TMP", "ProgramFiles(x86)" }));
    EXPECT_EQ(ordered.value("TMP"), QString(""));

    EXPECT_TRUE(kMacos.essentialEnvironment(EnvMap { { "SystemRoot", "x" } }).isEmpty());
}

TEST(HostPlatform, ValuesAndNames)
{
    auto other = std::make_shared<const PathContext>(PathContext::Style::Windows, "D:\\");
    // The path context takes no part in equality: this host has its own at D:\, kWindows was given
    // none.
    EXPECT_EQ(HostPlatform(HostOs::windows, other), kWindows);
    EXPECT_FALSE(kWindows == kMacos);
    // Comparing addresses shows that the host hands out the very context it was given, not a copy.
    EXPECT_EQ(&HostPlatform(HostOs::windows, other).path(), other.get());
    EXPECT_TRUE(kWindows.path().isWindows());
    EXPECT_FALSE(kLinux.path().isWindows());
    EXPECT_EQ(kMacos.toString(), "HostPlatform(macos)");
    EXPECT_EQ(toString(HostOs::windows), "HostOs.windows");
    EXPECT_EQ(kWindows.pathListSeparator(), ";");
    EXPECT_EQ(kLinux.pathListSeparator(), ":");
    EXPECT_EQ(kWindows.installedExecutableName(), "vellmarch.bat");
    EXPECT_EQ(kLinux.installedExecutableName(), "vellmarch");
    EXPECT_EQ(kWindows.dartExecutableName(), "dart.exe");
    EXPECT_EQ(kMacos.flutterLauncherName(), "flutter");
    EXPECT_EQ(kWindows.flutterLauncherName(), "flutter.bat");
}

TEST(HostPlatform, CurrentHostIsLinuxAtTheRealCurrentFolder)
{
    EXPECT_EQ(currentHost().os(), HostOs::linux);
    EXPECT_EQ(currentHost().toString(), "HostPlatform(linux)");
    EXPECT_FALSE(currentHost().path().current().isEmpty());
}

} // namespace
