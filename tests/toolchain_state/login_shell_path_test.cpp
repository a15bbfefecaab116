/*
 * These tests run captureLoginShellPath() against real shells whose startup files are written into
 * a temporary home, and check which PATH comes back and that no process is left running. The
 * capture has the shell print its PATH between two markers and takes the text between them, so
 * banners do no harm; shellPathScript() and extractMarkedPath() are the two halves of that and are
 * also tested alone. The time limit runs on a TestClock that moves only when a test advances it.
 * On a Windows host the PATH comes from the registry instead, and no shell is started.
 */
#include "app/toolchain/login_shell_path.h"

#include "app/util/clock.h"
#include "tests/support/tasks.h"
#include "tests/support/test_support.h"
#include "tests/toolchain/support/fake_windows_system.h"
#include "tests/toolchain_state/toolchain_state_support.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace corvane {
namespace {

using namespace std::chrono_literals;

// Gone, or a zombie nobody has reaped yet: either way it no longer runs.
bool processGone(qint64 pid)
{
    // Signal 0 delivers nothing and only asks whether the process can be signalled. A zombie still
    // answers, which is why its state is read below.
    if (::kill(static_cast<pid_t>(pid), 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The state letter follows the program name, which stands in parentheses and may itself hold
    // spaces or ")", so the search is for the last one. In "123 (bash) Z 1" it is at index 9 and
    // the state at index 11.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "Z";
}

// Text that is not a number gives 0. Tests check for a pid above 0 before using it, because kill()
// takes 0 as the caller's own process group.
qint64 readPid(const QString& path) { return QString::fromUtf8(test::readFile(path)).trimmed().toLongLong(); }

class LoginShellPathTest : public ::testing::Test {
protected:
    test::TempDir home;
    // The capture's time limit passes only when a test moves this clock: a shell slowed down by
    // a busy machine is still waited for.
    TestClock clock;
    // Must come after clock: members are initialised in order and destroyed in reverse, so the
    // clock exists for as long as it is installed.
    ScopedClock scopedClock { clock };

    LoginShellOptions options(const QString& shell) const
    {
        LoginShellOptions result;
        result.host = HostPlatform(HostOs::linux);
        result.shellOverride = shell;
        // HOME points at the temporary folder, so the shells read the startup files a test writes
        // there and not those of the user running the tests.
        result.environment = EnvMap { { QStringLiteral("HOME"), home.path() },
            { QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin") },
            { QStringLiteral("LANG"), QStringLiteral("C.UTF-8") } };
        return result;
    }
    static void requireShell(const QString& program)
    {
        if (!QFileInfo(program).isExecutable())
            GTEST_SKIP() << program.toStdString() << " is not installed";
    }
};

TEST(ShellPathScriptTest, FishGetsItsOwnListForm)
{
    EXPECT_EQ(shellPathScript(QStringLiteral("/bin/zsh")),
        QStringLiteral("printf %s%s%s \"__APP_CORVANE_PATH__\" \"${PATH}\" \"__APP_CORVANE_PATH__\""));
    EXPECT_EQ(shellPathScript(QStringLiteral("/opt/homebrew/bin/fish")),
        QStringLiteral(
            "printf %s%s%s \"__APP_CORVANE_PATH__\" (string join : $PATH) \"__APP_CORVANE_PATH__\""));
    // The form is chosen by the file name alone: the folder does not matter, and a name that
    // merely begins with "fish" gets the common form.
    EXPECT_EQ(shellPathScript(QStringLiteral("fish")), shellPathScript(QStringLiteral("/usr/bin/fish")));
    EXPECT_EQ(
        shellPathScript(QStringLiteral("/usr/bin/fishy")), shellPathScript(QStringLiteral("/bin/bash")));
}

TEST(ExtractMarkedPathTest, Table)
{
    const QString m = QStringLiteral("__APP_CORVANE_PATH__");
    // The result is the trimmed text between the first two markers, so a third marker and what
    // precedes it are ignored. A missing second marker, or nothing but blanks in between, gives no
    // PATH.
    const QList<std::pair<QString, std::optional<QString>>> rows {
        { QStringLiteral("banner\n") + m + QStringLiteral("/a:/b") + m + QStringLiteral("\nbye"),
            QStringLiteral("/a:/b") },
        { m + QStringLiteral("  /a  ") + m, QStringLiteral("/a") },
        { m + QStringLiteral("/a") + m + QStringLiteral("/b") + m, QStringLiteral("/a") },
        { m + QStringLiteral("/a"), std::nullopt },
        { m + QStringLiteral("   ") + m, std::nullopt },
        { m + m, std::nullopt },
        { QStringLiteral("nothing"), std::nullopt },
        // The second marker must start after the end of the first.
        { QStringLiteral("__APP_CORVANE_PATH__APP_CORVANE_PATH__"), std::nullopt },
    };
    for (const auto& [output, expected] : rows)
        EXPECT_EQ(extractMarkedPath(output), expected) << output.toStdString();
}

TEST_F(LoginShellPathTest, BashReadsTheProfileAndIgnoresBanners)
{
    requireShell(QStringLiteral("/bin/bash"));
    // The export depends on APP_CORVANE_SHELL_PROBE, which options() does not set, so the expected
    // prefix shows up only if the capture itself sets it to 1 for the shell.
    home.write(QStringLiteral(".bash_profile"),
        "echo 'Welcome banner'\n[ \"$APP_CORVANE_SHELL_PROBE\" = 1 ] && export "
        "PATH=\"/opt/custom/bin:$PATH\"\n");
    home.write(QStringLiteral(".bash_logout"), "echo 'See you'\n");
    const std::optional<QString> path
        = test::finish(captureLoginShellPath(options(QStringLiteral("/bin/bash"))));
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->startsWith(QStringLiteral("/opt/custom/bin:"))) << path->toStdString();
    EXPECT_FALSE(path->contains(QStringLiteral("banner")));
}

TEST_F(LoginShellPathTest, ZshIsTheDefaultWhenShellIsUnset)
{
    requireShell(QStringLiteral("/bin/zsh"));
    home.write(QStringLiteral(".zprofile"), "export PATH=\"/from/zprofile:$PATH\"\n");
    home.write(QStringLiteral(".zshrc"), "print 'interactive banner'\n");
    LoginShellOptions settings = options(QString());
    // options() always fills in an override, so it has to be cleared here. The environment names
    // no SHELL either, which leaves the capture to its default.
    settings.shellOverride.reset();
    const std::optional<QString> path = test::finish(captureLoginShellPath(settings));
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->contains(QStringLiteral("/from/zprofile"))) << path->toStdString();
}

TEST_F(LoginShellPathTest, FishPrintsItsListJoined)
{
    const QString fish = QStandardPaths::findExecutable(QStringLiteral("fish"));
    if (fish.isEmpty())
        GTEST_SKIP() << "fish is not installed";
    // fish keeps PATH as a list; the ":" after the first entry in the check below proves that the
    // entries were joined.
    home.write(QStringLiteral(".config/fish/config.fish"), "set -gx PATH /opt/fish/bin $PATH\n");
    const std::optional<QString> path = test::finish(captureLoginShellPath(options(fish)));
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->startsWith(QStringLiteral("/opt/fish/bin:"))) << path->toStdString();
}

TEST_F(LoginShellPathTest, StartupFileWaitingForInputSeesItsEnd)
{
    requireShell(QStringLiteral("/bin/bash"));
    // The read must meet the end of its input at once. If it waited, the export after it would not
    // run, and nothing in this test moves the clock towards the time limit.
    home.write(QStringLiteral(".bash_profile"), "read answer\nexport PATH=\"/after/read:$PATH\"\n");
    const std::optional<QString> path
        = test::finish(captureLoginShellPath(options(QStringLiteral("/bin/bash"))));
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->startsWith(QStringLiteral("/after/read:")));
}

TEST_F(LoginShellPathTest, ShellIsKilledAfterAnEarlyAnswer)
{
    requireShell(QStringLiteral("/bin/bash"));
    // The logout file keeps the shell alive after it printed the PATH.
    home.write(QStringLiteral(".bash_profile"), "echo $$ > \"$HOME/shell.pid\"\n");
    // bash runs this file when a login shell exits, after the PATH was printed. An answer can
    // therefore only come from seeing the second marker, not from waiting for the shell to end.
    home.write(QStringLiteral(".bash_logout"), "sleep 600\n");
    const std::optional<QString> path
        = test::finish(captureLoginShellPath(options(QStringLiteral("/bin/bash"))));
    ASSERT_TRUE(path);
    const qint64 pid = readPid(home.file(QStringLiteral("shell.pid")));
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(test::waitUntil([pid] { return processGone(pid); }));
}

// A startup file that keeps printing (a log followed, a loop gone wrong) never prints the PATH:
// what it prints is not kept past a bound, and the capture gives up there, before its time limit.
TEST_F(LoginShellPathTest, AShellThatKeepsPrintingIsGivenUpOnWithoutKeepingItAll)
{
    requireShell(QStringLiteral("/bin/bash"));
    // The sleep keeps the shell alive after its 4,000,000 bytes, and the clock is not moved, so
    // neither the end of the shell nor the time limit can be what ends the capture.
    home.write(QStringLiteral(".bash_profile"),
        "echo $$ > \"$HOME/shell.pid\"\nhead -c 4000000 /dev/zero | tr '\\0' x\nsleep 600\n");
    const std::optional<QString> path
        = test::finish(captureLoginShellPath(options(QStringLiteral("/bin/bash"))));
    EXPECT_EQ(path, std::nullopt);
    const qint64 shell = readPid(home.file(QStringLiteral("shell.pid")));
    ASSERT_GT(shell, 0);
    EXPECT_TRUE(test::waitUntil([shell] { return processGone(shell); }));
}

TEST_F(LoginShellPathTest, SilentShellAndItsBackgroundChildrenAreKilledAtTheLimit)
{
    requireShell(QStringLiteral("/bin/bash"));
    // The child's pid is written before the shell's, so once shell.pid exists child.pid can be
    // read. The wait then keeps the shell from ever reaching the script that prints the PATH.
    home.write(QStringLiteral(".bash_profile"),
        "sleep 600 &\necho $! > \"$HOME/child.pid\"\necho $$ > \"$HOME/shell.pid\"\nwait\n");

    bool finished = false;
    // Starts with a value, so that finding none at the end proves the capture assigned its result.
    std::optional<QString> result = QStringLiteral("unset");
    // The coroutine gets all it needs as parameters. The lambda object is gone at the end of this
    // statement while the coroutine runs on, so anything captured would dangle.
    auto capture = [](LoginShellOptions settings, bool& done, std::optional<QString>& out) -> QCoro::Task<> {
        out = co_await captureLoginShellPath(std::move(settings));
        done = true;
    }(options(QStringLiteral("/bin/bash")), finished, result);

    ASSERT_TRUE(test::waitUntil([&] { return QFileInfo::exists(home.file(QStringLiteral("shell.pid"))); }));
    const qint64 child = readPid(home.file(QStringLiteral("child.pid")));
    const qint64 shell = readPid(home.file(QStringLiteral("shell.pid")));
    clock.advance(4999ms);
    // The condition never holds, so this only gives the capture time to react to the 4999 ms
    // before it is checked for having ended too early. The next millisecond completes the limit of
    // 5000 ms.
    test::waitUntil([] { return false; }, 50);
    EXPECT_FALSE(finished);
    clock.advance(1ms);
    ASSERT_TRUE(test::waitUntil([&] { return finished; }));
    EXPECT_EQ(result, std::nullopt);
    // The background sleep has a pid of its own and would outlive the shell if only the shell were
    // killed.
    EXPECT_TRUE(test::waitUntil([&] { return processGone(shell) && processGone(child); }));
}

TEST_F(LoginShellPathTest, MissingShellGivesNone)
{
    EXPECT_EQ(test::finish(captureLoginShellPath(options(home.file(QStringLiteral("no-such-shell"))))),
        std::nullopt);
}

TEST_F(LoginShellPathTest, WindowsReadsTheRegistryAndStartsNoShell)
{
    const QString marker = home.file(QStringLiteral("ran"));
    home.write(QStringLiteral("shell"), QStringLiteral("#!/bin/sh\ntouch '%1'\n").arg(marker).toUtf8());
    // The script has to be executable; otherwise a missing marker file would not show that the
    // capture left it alone.
    QFile::setPermissions(home.file(QStringLiteral("shell")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    test::FakeWindowsSystem registry;
    LoginShellOptions settings = options(home.file(QStringLiteral("shell")));
    settings.host = HostPlatform(HostOs::windows);
    settings.windows = &registry;
    EXPECT_EQ(test::finish(captureLoginShellPath(settings)), std::nullopt);

    registry.setString(RegistryRoot::localMachine,
        QStringLiteral("SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"),
        QStringLiteral("Path"), QStringLiteral("C:\\Windows"));
    EXPECT_EQ(test::finish(captureLoginShellPath(settings)), QStringLiteral("C:\\Windows"));
    registry.setString(RegistryRoot::currentUser, QStringLiteral("Environment"), QStringLiteral("Path"),
        QStringLiteral("C:\\Users\\a\\bin"));
    // The machine's entries come before the user's, joined with ";".
    EXPECT_EQ(test::finish(captureLoginShellPath(settings)), QStringLiteral("C:\\Windows;C:\\Users\\a\\bin"));
    EXPECT_FALSE(QFileInfo::exists(marker));

    // Left to its default, the capture reads the registry of the services of a Windows host.
    ScopedWindowsHostServices servicesOfWindowsHosts(registry);
    // The registry now reaches the capture only through the scoped services, so an equal result
    // shows that they are used.
    settings.windows = nullptr;
    EXPECT_EQ(test::finish(captureLoginShellPath(settings)), QStringLiteral("C:\\Windows;C:\\Users\\a\\bin"));
    EXPECT_FALSE(QFileInfo::exists(marker));
}

} // namespace
} // namespace corvane
