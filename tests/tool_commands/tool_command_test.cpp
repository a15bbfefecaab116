/*
 * Pins down which program and arguments are really run for a tool, on Windows and elsewhere. On
 * Windows a batch file accepts only arguments that cmd.exe hands over intact, and others raise an
 * exception. A launcher that names an existing .exe is replaced by that program, which lifts the
 * restriction. The tests write such launchers into a TempDir, and launcherText() builds the
 * accepted form that the table of shapes then varies.
 */
#include "app/toolchain/tool_command.h"
#include "tests/support/test_support.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::TempDir;

namespace {

const HostPlatform kWindows(HostOs::windows);
const HostPlatform kMacos(HostOs::macos);

// Writes the marker line and then the quoted program with its tail. In a batch file %* stands for
// all arguments, so a different tail makes a launcher that does more than pass them on.
QByteArray launcherText(const QString& exe, const QByteArray& tail = "%*")
{
    return "@echo off\r\nrem target_file_path_marker\r\n\"" + exe.toUtf8() + "\" " + tail + "\r\n";
}

TEST(ResolveToolCommand, NonWindowsHostsPassEverythingThrough)
{
    // On a Windows host each of these would be refused for a .bat file, so getting them back
    // unchanged shows that the host decides.
    const QStringList arguments { "has space", "a&b", "" };
    EXPECT_EQ(
        resolveToolCommand("/opt/tool.bat", arguments, kMacos), (ToolCommand { "/opt/tool.bat", arguments }));
    // Uses the machine the test runs on, so this expectation needs a host other than Windows.
    EXPECT_EQ(resolveToolCommand("/opt/tool.bat", arguments, currentHost()),
        (ToolCommand { "/opt/tool.bat", arguments }));
}

TEST(ResolveToolCommand, WindowsBatchArgumentRule)
{
    // Plain programs are never tested.
    EXPECT_NO_THROW((void)resolveToolCommand("C:\\x\\git.exe", { "a b" }, kWindows));
    EXPECT_EQ(resolveToolCommand("C:\\x\\flutter.bat", { "pub", "get" }, kWindows),
        (ToolCommand { "C:\\x\\flutter.bat", { "pub", "get" } }));
    EXPECT_NO_THROW((void)resolveToolCommand("C:\\x\\flutter.CMD", { "--path=C:\\a/b@c+d,e:f" }, kWindows));

    // The last row differs from an acceptable word only in its final line break: a regular
    // expression that ends in $ would match just before it and let the argument through.
    const char* const refused[]
        = { "has space", "quote\"d", "100%", "a&b", "up^", "", "new\nline", "ends-in-a-line-end\n" };
    for (const char* argument : refused) {
        for (const char* launcher : { "C:\\x\\flutter.bat", "C:\\x\\TOOL.CMD" }) {
            // Caught by hand rather than with EXPECT_THROW, so that the argument, launcher and
            // message inside the exception can be compared.
            try {
                (void)resolveToolCommand(launcher, { "pub", QString::fromUtf8(argument) }, kWindows);
                ADD_FAILURE() << "accepted " << argument;
            } catch (const UnsafeBatchArgumentException& e) {
                EXPECT_EQ(e.argument(), QString::fromUtf8(argument));
                EXPECT_EQ(e.executable(), QString::fromUtf8(launcher));
                EXPECT_EQ(e.text(),
                    QStringLiteral("Refusing to pass \"%1\" to %2: cmd.exe would not hand it over intact.")
                        .arg(QString::fromUtf8(argument), QString::fromUtf8(launcher)));
            }
        }
    }
}

TEST(ResolveToolCommand, DartInstallLauncherIsReplacedByItsExe)
{
    TempDir dir;
    const QString exe = dir.write("bin/vellmarch.exe", "MZ");
    const QString launcher = dir.write("vellmarch.bat", launcherText(exe));
    // Two of these contain spaces and would be refused for a batch file; they pass because the
    // command now names the .exe.
    const QStringList arguments { "runner start", "--directory", "C:\\My Projects\\p" };
    EXPECT_EQ(resolveToolCommand(launcher, arguments, kWindows), (ToolCommand { exe, arguments }));

    // Once the .exe is gone the launcher is an ordinary batch file again.
    QFile::remove(exe);
    EXPECT_THROW((void)resolveToolCommand(launcher, arguments, kWindows), UnsafeBatchArgumentException);
}

TEST(DartInstallLauncherTarget, RecognisesOnlyTheExactLauncherShape)
{
    TempDir dir;
    const QString exe = dir.write("tool.EXE", "MZ");
    struct Row {
        const char* name;
        QByteArray content;
        bool found;
    };
    // The accepted rows vary line ends and the blanks around the program line, and tool.EXE shows
    // that case does not matter. Each refused row breaks one condition: the marker comes first,
    // nothing follows %*, and the target is quoted, ends in .exe and exists.
    const Row rows[] = {
        { "plain", launcherText(exe), true },
        { "lf-only", "rem target_file_path_marker\n  \"" + exe.toUtf8() + "\"\t%*  \n", true },
        { "lone-cr", "rem target_file_path_marker\r\"" + exe.toUtf8() + "\" %*", true },
        { "marker-last", "\"" + exe.toUtf8() + "\" %*\nrem target_file_path_marker\n", false },
        { "text-after", launcherText(exe, "%* extra"), false },
        { "not-exe", launcherText(dir.write("tool.txt", "x")), false },
        { "missing-exe", launcherText(dir.file("nothing.exe")), false },
        { "no-marker", "\"" + exe.toUtf8() + "\" %*\n", false },
        { "unquoted", "rem target_file_path_marker\n" + exe.toUtf8() + " %*\n", false },
    };
    for (const Row& row : rows) {
        const QString launcher = dir.write(QString::fromUtf8(row.name) + ".bat", row.content);
        const std::optional<QString> target = dartInstallLauncherTarget(launcher);
        EXPECT_EQ(target.has_value(), row.found) << row.name;
        // The check above does not stop the test when it fails, so target is tested again before
        // it is read.
        if (row.found && target) {
            EXPECT_EQ(*target, exe) << row.name;
        }
    }
    EXPECT_FALSE(dartInstallLauncherTarget(dir.file("absent.bat")).has_value());
}

// "a b" can no longer be told from two words, so this text cannot be split back into the
// arguments.
TEST(ToolCommand, TextFormJoinsWordsUnquoted)
{
    EXPECT_EQ((ToolCommand { "dart", { "pub", "get", "a b" } }).toString(), "dart pub get a b");
}

} // namespace
