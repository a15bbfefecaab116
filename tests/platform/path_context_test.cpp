/*
 * Checks path handling as pure text for the Posix and Windows styles: normalizing, joining,
 * splitting, relative paths and containment. The shared posix() and windows() contexts serve where
 * the current folder has no effect on the result. Tests that resolve relative paths build their
 * own context with a fixed current folder, so the results do not depend on where the tests run.
 */
#include "app/platform/path_context.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using corvane::PathContext;

namespace {

struct Case {
    const char* input;
    const char* expected;
};

TEST(PathContext, NormalizePosix)
{
    // A ".." cancels the segment before it. In "a/../../b" the first one removes a and the second
    // has nothing left to remove, so it stays and gives "../b"; at the root, "/.." simply drops
    // it. A backslash is an ordinary character in this style.
    const Case cases[] = {
        { "", "." },
        { ".", "." },
        { "/", "/" },
        { "/a//b/", "/a/b" },
        { "/a/./b/../c", "/a/c" },
        { "a/..", "." },
        { "../a", "../a" },
        { "a/../../b", "../b" },
        { "/..", "/" },
        { "a\\b", "a\\b" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathContext::posix().normalize(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected))
            << c.input;
}

TEST(PathContext, NormalizeWindows)
{
    // Slashes turn into backslashes, but the drive letter keeps its case. A trailing separator is
    // removed except where it is part of the root, as in "c:\".
    const Case cases[] = {
        { "C:/a//b/../c/", "C:\\a\\c" },
        { "C:\\Tools\\Bin\\", "C:\\Tools\\Bin" },
        { "c:/", "c:\\" },
        { "\\\\server\\share\\x\\..\\y", "\\\\server\\share\\y" },
        { "/foo/bar", "\\foo\\bar" },
        { "a/b\\..", "a" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PathContext::windows().normalize(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected))
            << c.input;
}

TEST(PathContext, JoinRestartsAtAbsoluteParts)
{
    const PathContext& posix = PathContext::posix();
    EXPECT_EQ(posix.join("a", "b"), "a/b");
    EXPECT_EQ(posix.join("a/", "b"), "a/b");
    EXPECT_EQ(posix.join("a", "/b"), "/b");
    // Empty parts are skipped and add no separator.
    EXPECT_EQ(posix.join("a", "", "b"), "a/b");
    const PathContext& windows = PathContext::windows();
    EXPECT_EQ(windows.join("C:\\a", "b"), "C:\\a\\b");
    EXPECT_EQ(windows.join("C:\\a", "D:\\b"), "D:\\b");
    // A part that has a root but no drive keeps the drive joined so far: C:\a and \b give C:\b.
    EXPECT_EQ(windows.join("C:\\a", "\\b"), "C:\\b");
    EXPECT_EQ(windows.join("C:", "b"), "C:\\b");
}

TEST(PathContext, SplitBasenameDirnameExtension)
{
    const PathContext& posix = PathContext::posix();
    // The root is an element of its own, while a trailing separator adds no empty one.
    EXPECT_EQ(posix.split("/a/b"), (QStringList { "/", "a", "b" }));
    EXPECT_EQ(posix.split("a/b/"), (QStringList { "a", "b" }));
    EXPECT_EQ(posix.basename("/a/b/"), "b");
    EXPECT_EQ(posix.dirname("/a/b"), "/a");
    EXPECT_EQ(posix.dirname("/a"), "/");
    EXPECT_EQ(posix.dirname("a"), ".");
    EXPECT_EQ(posix.dirname("a/b/"), "a");
    // Only the text from the last dot counts. A leading dot is part of the name, and a dot in a
    // folder name is not looked at.
    EXPECT_EQ(posix.extension("foo.tar.xz"), ".xz");
    EXPECT_EQ(posix.extension("~/.bashrc"), "");
    EXPECT_EQ(posix.extension("a.b/c"), "");
    EXPECT_EQ(posix.basenameWithoutExtension("/x/flutter.bat"), "flutter");

    const PathContext& windows = PathContext::windows();
    EXPECT_EQ(windows.split("C:\\a\\b"), (QStringList { "C:\\", "a", "b" }));
    EXPECT_EQ(windows.dirname("C:\\a"), "C:\\");
    EXPECT_EQ(windows.basename("C:\\a/b.CMD"), "b.CMD");
    EXPECT_EQ(windows.extension("C:\\a\\b.CMD"), ".CMD");
}

TEST(PathContext, RelativeAndWithin)
{
    const PathContext posix(PathContext::Style::Posix, "/home/ann");
    EXPECT_EQ(posix.relative("/home/ann/p/q", "/home/ann"), "p/q");
    // Two steps up lead from /home/ann/p to /home, then down to bob.
    EXPECT_EQ(posix.relative("/home/bob", "/home/ann/p"), "../../bob");
    EXPECT_EQ(posix.relative("/home/ann"), ".");
    EXPECT_EQ(posix.relative("x/y"), "x/y");
    EXPECT_TRUE(posix.isWithin("/home/ann", "/home/ann/p"));
    // The relative path is resolved against the current folder first, giving /home/ann/p/q.
    EXPECT_TRUE(posix.isWithin("/home/ann", "p/q"));
    // A folder is not within itself. Whole segments are compared, so anna is not inside ann, and
    // ".." is resolved before the comparison.
    EXPECT_FALSE(posix.isWithin("/home/ann", "/home/ann"));
    EXPECT_FALSE(posix.isWithin("/home/ann", "/home/anna/p"));
    EXPECT_FALSE(posix.isWithin("/home/ann", "/home/ann/../bob"));

    const PathContext& windows = PathContext::windows();
    EXPECT_EQ(windows.relative("c:\\USERS\\ann\\x", "C:\\Users\\Ann"), "x");
    // No relative path leads from one drive to another, so the result is empty rather than a
    // fallback.
    EXPECT_FALSE(windows.relative("D:\\x", "C:\\x").has_value());
    EXPECT_TRUE(windows.isWithin("C:\\Users", "c:/users/ann"));
    EXPECT_FALSE(windows.isWithin("C:\\Users", "D:\\Users\\ann"));
}

TEST(PathContext, EqualsMakesAbsoluteAndIgnoresCaseOnWindows)
{
    const PathContext posix(PathContext::Style::Posix, "/work");
    // Here "p" becomes /work/p before the comparison, unlike in HostPlatform::pathEquals, which
    // takes relative paths as they are.
    EXPECT_TRUE(posix.equals("p", "/work/p/"));
    EXPECT_FALSE(posix.equals("/A", "/a"));
    EXPECT_TRUE(PathContext::windows().equals("C:\\Tools", "c:/tools/"));
}

} // namespace
