/*
 * Folder layouts for macOS, Windows and Linux are derived from a given home folder and compared
 * with literal paths, so each layout can be checked on any machine. The host is an argument, and
 * so is the environment that can move the Linux folders. The last test instead lets the home come
 * from the process environment, which it changes and then puts back.
 */
#include "app/toolchain/toolchain_paths.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace corvane;

namespace {

TEST(ToolchainPaths, MacosLayout)
{
    const ToolchainPaths paths = ToolchainPaths::forHome("/Users/ann", HostPlatform(HostOs::macos));
    EXPECT_EQ(paths.supportDir(), "/Users/ann/Library/Application Support/App Corvane");
    EXPECT_EQ(paths.flutterInstallDir(), "/Users/ann/develop/flutter");
    EXPECT_EQ(paths.dartInstallBinDir(), "/Users/ann/Library/Application Support/Dart/install/bin");
    EXPECT_EQ(paths.defaultPubCache(), "/Users/ann/.pub-cache");
    EXPECT_EQ(paths.vellmarchStateDir(), "/Users/ann/.vellmarch");
    EXPECT_EQ(paths.installRecordFile(), "/Users/ann/.vellmarch/app_corvane_installs.json");
    // Both entries sit in the state folder beside the install record, but the record itself is not
    // among the things kept.
    EXPECT_EQ(paths.keptOnUninstall(),
        (QStringList { "/Users/ann/.vellmarch/flutter", "/Users/ann/.vellmarch/env.sh" }));
    EXPECT_EQ(paths.downloadsDir(), "/Users/ann/Library/Application Support/App Corvane/downloads");
    // These two roots are optional and have no value on macOS; the Windows layout is the one that
    // fills them.
    EXPECT_FALSE(paths.localDataRoot().has_value());
    EXPECT_FALSE(paths.preferencesRoot().has_value());
    // The first two lie inside the current support folder, which also holds the downloads, so they
    // are named one by one instead of through their parent. The third is a separate folder beside
    // it.
    EXPECT_EQ(paths.legacyPaths(),
        (QStringList { "/Users/ann/Library/Application Support/App Corvane/toolchain",
            "/Users/ann/Library/Application Support/App Corvane/bin",
            "/Users/ann/Library/Application Support/AppCorvane" }));
    EXPECT_EQ(paths.legacyShellFiles(),
        (QStringList { "/Users/ann/.zshrc", "/Users/ann/.bash_profile", "/Users/ann/.profile" }));
}

// The separator follows the host argument and not the machine running the code. Joining with the
// running system's own separator would give slashes here on Linux or macOS.
TEST(ToolchainPaths, WindowsLayoutUsesBackslashesOnAnyMachine)
{
    const ToolchainPaths paths = ToolchainPaths::forHome("C:\\Users\\Ann", HostPlatform(HostOs::windows));
    EXPECT_EQ(paths.supportDir(), "C:\\Users\\Ann\\AppData\\Roaming\\App Corvane");
    EXPECT_EQ(paths.flutterInstallDir(), "C:\\Users\\Ann\\develop\\flutter");
    EXPECT_EQ(paths.dartInstallBinDir(), "C:\\Users\\Ann\\AppData\\Local\\Dart\\install\\bin");
    EXPECT_EQ(paths.defaultPubCache(), "C:\\Users\\Ann\\AppData\\Local\\Pub\\Cache");
    EXPECT_EQ(paths.installScriptEnvFile(), "C:\\Users\\Ann\\.vellmarch\\env.sh");
    // Windows splits its data: the support folder is under Roaming, while this root is under
    // Local.
    EXPECT_EQ(paths.localDataRoot(), QString("C:\\Users\\Ann\\AppData\\Local\\App Corvane"));
    EXPECT_EQ(paths.preferencesRoot(), QString("C:\\Users\\Ann\\AppData\\Roaming\\Vellmarch\\App Corvane"));
    // The old folder can still be asked for by name, although the list of legacy paths is empty on
    // this host.
    EXPECT_EQ(paths.legacyShimDir(), "C:\\Users\\Ann\\AppData\\Roaming\\App Corvane\\bin");
    EXPECT_TRUE(paths.legacyPaths().isEmpty());
    EXPECT_TRUE(paths.legacyShellFiles().isEmpty());
}

TEST(ToolchainPaths, LinuxLayoutFollowsXdgFolders)
{
    const HostPlatform linux(HostOs::linux);
    struct Row {
        EnvMap environment;
        const char* supportDir;
        const char* dartBin;
    };
    // XDG_DATA_HOME moves the support folder and XDG_STATE_HOME the Dart folder. DART_DATA_HOME
    // wins over XDG_STATE_HOME and is used without a "Dart" segment: "/state" leads to
    // "/state/Dart/install/bin", but "/dart" to "/dart/install/bin".
    const Row rows[] = {
        { EnvMap(), "/home/ann/.local/share/App Corvane", "/home/ann/.local/state/Dart/install/bin" },
        { { { "XDG_DATA_HOME", "/data" }, { "XDG_STATE_HOME", "/state" } }, "/data/App Corvane",
            "/state/Dart/install/bin" },
        { { { "XDG_STATE_HOME", "/state" }, { "DART_DATA_HOME", "/dart" } },
            "/home/ann/.local/share/App Corvane", "/dart/install/bin" },
        // Relative or empty values do not count.
        { { { "XDG_DATA_HOME", "data" }, { "XDG_STATE_HOME", "" } }, "/home/ann/.local/share/App Corvane",
            "/home/ann/.local/state/Dart/install/bin" },
    };
    for (const Row& row : rows) {
        const ToolchainPaths paths = ToolchainPaths::forHome("/home/ann", linux, row.environment);
        EXPECT_EQ(paths.supportDir(), row.supportDir);
        EXPECT_EQ(paths.dartInstallBinDir(), row.dartBin);
        // Both subfolders follow the support folder, so with XDG_DATA_HOME set to "/data" the
        // downloads go to "/data/App Corvane/downloads".
        EXPECT_EQ(paths.downloadsDir(), QString(row.supportDir) + "/downloads");
        EXPECT_EQ(paths.legacyToolchainRoot(), QString(row.supportDir) + "/toolchain");
    }
    const ToolchainPaths paths = ToolchainPaths::forHome("/home/ann", linux);
    EXPECT_EQ(paths.flutterInstallDir(), "/home/ann/develop/flutter");
    EXPECT_EQ(paths.installRecordFile(), "/home/ann/.vellmarch/app_corvane_installs.json");
    EXPECT_EQ(paths.defaultPubCache(), "/home/ann/.pub-cache");
    EXPECT_TRUE(paths.legacyPaths().isEmpty());
    EXPECT_TRUE(paths.legacyShellFiles().isEmpty());
    EXPECT_FALSE(paths.localDataRoot().has_value());
}

TEST(ToolchainPaths, ResolveUsesTheProcessHomeOrTheTemporaryFolder)
{
    // The environment belongs to the whole process, so the value is kept to be put back for tests
    // that run later.
    const QByteArray saved = qgetenv("HOME");
    qputenv("HOME", "/home/someone");
    EXPECT_EQ(ToolchainPaths::resolve().home(), "/home/someone");
    qunsetenv("HOME");
    // The paths must be resolved while HOME is unset; the assertions can wait until it is restored
    // because the object already holds its home.
    const ToolchainPaths paths = ToolchainPaths::resolve();
    qputenv("HOME", saved);
    EXPECT_EQ(paths.home(), QDir::tempPath());
    EXPECT_TRUE(paths.installRecordFile().startsWith(QDir::tempPath() + "/"));
    EXPECT_TRUE(paths.flutterInstallDir().startsWith(QDir::tempPath() + "/"));
}

} // namespace
