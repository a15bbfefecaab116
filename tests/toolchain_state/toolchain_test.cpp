/*
 * Checks what Toolchain and ToolchainInventory derive from hand-built values: the environment for
 * processes, the sentences about unavailable tools and the flags that lead to setup. Each test
 * puts tool statuses into an inventory, mostly pairs it with a host platform in a Toolchain, and
 * compares the results. The inherited environment is passed in as an EnvMap, so the PATH of the
 * machine running the tests has no influence. DART_SDK depends on a file being present, which is
 * why one test creates an SDK folder on disk.
 */
#include "app/toolchain/toolchain.h"

#include "tests/support/test_support.h"
#include "tests/toolchain_state/toolchain_state_support.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using test::candidate;
using test::status;

class ToolchainTest : public ::testing::Test {
protected:
    ToolManifest linux = test::shippedManifest(HostOs::linux);
    HostPlatform host { HostOs::linux };

    // Without a CLI candidate the inventory holds no status for that tool at all, which differs
    // from a status with an empty candidate list.
    Toolchain withFlutter(ToolCandidate flutter, std::optional<ToolCandidate> cli = std::nullopt) const
    {
        QList<ToolStatus> tools { status(linux, ToolId::flutter, { flutter }, ToolAction::none) };
        if (cli)
            tools.append(status(linux, ToolId::vellmarchCli, { *cli }, ToolAction::none));
        return Toolchain(ToolchainInventory(tools, {}, true, false, false), host);
    }
};

TEST_F(ToolchainTest, NothingResolvedKeepsInheritedPathOnceAndSetsTerminalVariables)
{
    // The value splits into /usr/bin, an empty entry, /bin, /usr/bin again, /usr/local/bin and a
    // last empty entry. Dropping the empty ones and the repeat leaves three folders in their first
    // order. On POSIX systems an empty entry means the current folder, so it must not slip
    // through.
    const EnvMap inherited { { QStringLiteral("PATH"),
                                 QStringLiteral("/usr/bin::/bin:/usr/bin:/usr/local/bin:") },
        { QStringLiteral("FLUTTER_ROOT"), QStringLiteral("/mine") },
        { QStringLiteral("TERM"), QStringLiteral("dumb") } };
    const EnvMap environment = Toolchain(ToolchainInventory(), host).processEnvironment(inherited);
    EXPECT_EQ(environment.value(QStringLiteral("PATH")), QStringLiteral("/usr/bin:/bin:/usr/local/bin"));
    // With no Flutter resolved the inherited FLUTTER_ROOT passes through untouched, while TERM is
    // replaced although it was inherited.
    EXPECT_EQ(environment.value(QStringLiteral("FLUTTER_ROOT")), QStringLiteral("/mine"));
    EXPECT_FALSE(environment.contains(QStringLiteral("DART_SDK")));
    EXPECT_EQ(environment.value(QStringLiteral("TERM")), QStringLiteral("xterm-256color"));
    EXPECT_EQ(environment.value(QStringLiteral("COLORTERM")), QStringLiteral("truecolor"));
    EXPECT_EQ(environment.value(QStringLiteral("COLORFGBG")), QStringLiteral("0;15"));

    // Without an inherited PATH only the tool folders remain (here none).
    EXPECT_EQ(
        Toolchain(ToolchainInventory(), host).processEnvironment(EnvMap()).value(QStringLiteral("PATH")),
        QString());
}

TEST_F(ToolchainTest, ResolvedSdkAndCliGoFirstWithFlutterVariables)
{
    test::TempDir dir;
    const QString sdk = dir.path() + QStringLiteral("/f");
    // Only the presence of this file counts, so it has no content. It lets DART_SDK be set for
    // this root.
    dir.write(QStringLiteral("f/bin/cache/dart-sdk/bin/dart"), "");
    ToolCandidate flutter
        = candidate(ToolId::flutter, ToolFitness::satisfied, sdk + QStringLiteral("/bin/flutter"));
    flutter.setDetail(QStringLiteral("flutterRoot"), sdk);
    const ToolCandidate cli = candidate(
        ToolId::vellmarchCli, ToolFitness::satisfied, QStringLiteral("/home/u/.pub-cache/bin/vellmarch"));
    const Toolchain toolchain = withFlutter(flutter, cli);

    // The folders of the two executables go first, flutter before the CLI, and the inherited ones
    // follow. The inherited /home/u/.pub-cache/bin/ is the same folder as the CLI's despite its
    // trailing slash, so it is not repeated after /usr/bin.
    const EnvMap environment = toolchain.processEnvironment(
        EnvMap { { QStringLiteral("PATH"), QStringLiteral("/usr/bin:/home/u/.pub-cache/bin/:/bin") } });
    EXPECT_EQ(environment.value(QStringLiteral("PATH")),
        sdk + QStringLiteral("/bin:/home/u/.pub-cache/bin:/usr/bin:/bin"));
    EXPECT_EQ(environment.value(QStringLiteral("FLUTTER_ROOT")), sdk);
    EXPECT_EQ(environment.value(QStringLiteral("DART_SDK")), sdk + QStringLiteral("/bin/cache/dart-sdk"));
    EXPECT_EQ(toolchain.binPathPrefix(),
        (QStringList { sdk + QStringLiteral("/bin"), QStringLiteral("/home/u/.pub-cache/bin") }));

    // Without the downloaded Dart SDK only FLUTTER_ROOT is set.
    ToolCandidate bare = flutter;
    // Replaces the root copied from the first candidate, while the executable still lies in the
    // old SDK. FLUTTER_ROOT thus has to come from the detail and not from the executable's path.
    bare.setDetail(QStringLiteral("flutterRoot"), dir.path() + QStringLiteral("/other"));
    const EnvMap noDart = withFlutter(bare).processEnvironment(EnvMap());
    EXPECT_EQ(noDart.value(QStringLiteral("FLUTTER_ROOT")), dir.path() + QStringLiteral("/other"));
    EXPECT_FALSE(noDart.contains(QStringLiteral("DART_SDK")));
}

TEST_F(ToolchainTest, LauncherPathFollowsTheLauncherAndLeavesFlutterVariablesAlone)
{
    ToolCandidate flutter
        = candidate(ToolId::flutter, ToolFitness::satisfied, QStringLiteral("/home/u/fvm/bin/flutter"));
    flutter.setDetail(QStringLiteral("flutterRoot"), QStringLiteral("/home/u/fvm/versions/3.29.2"));
    flutter.setDetail(QStringLiteral("launcher"), QStringLiteral("/home/u/fvm/bin/flutter"));
    // The launcher's folder /home/u/fvm/bin comes first, then the entries of this path, then the
    // inherited ones. Repeats fall away: the second /home/u/fvm/bin and the inherited /usr/bin,
    // which leaves /home/u/fvm/bin, /opt/x, /usr/bin and /bin.
    flutter.setDetail(QStringLiteral("launcherPath"), QStringLiteral("/opt/x:/home/u/fvm/bin:/usr/bin"));
    const EnvMap environment = withFlutter(flutter).processEnvironment(
        EnvMap { { QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin") } });
    EXPECT_EQ(
        environment.value(QStringLiteral("PATH")), QStringLiteral("/home/u/fvm/bin:/opt/x:/usr/bin:/bin"));
    // The flutterRoot detail is set here as well, so it is the launcher that keeps both variables
    // out.
    EXPECT_FALSE(environment.contains(QStringLiteral("FLUTTER_ROOT")));
    EXPECT_FALSE(environment.contains(QStringLiteral("DART_SDK")));
}

TEST_F(ToolchainTest, WindowsPathsCompareWithoutCaseAndKeepTheFirstSpelling)
{
    const ToolManifest windows = test::shippedManifest(HostOs::windows);
    const HostPlatform windowsHost(HostOs::windows);
    const Toolchain toolchain(ToolchainInventory({ status(windows, ToolId::vellmarchCli,
                                                     { candidate(ToolId::vellmarchCli, ToolFitness::satisfied,
                                                         QStringLiteral("C:\\Tools\\vellmarch.bat")) },
                                                     ToolAction::none) },
                                  {}, false, false, false),
        windowsHost);
    const EnvMap environment = toolchain.processEnvironment(
        EnvMap { { QStringLiteral("Path"), QStringLiteral("c:\\tools\\;;C:\\Windows;c:\\windows\\") } });
    EXPECT_EQ(environment.value(QStringLiteral("PATH")), QStringLiteral("C:\\Tools;C:\\Windows"));
    // Asking for PATH finds the inherited Path, and the new value is stored under that spelling
    // instead of in a second variable.
    EXPECT_EQ(environment.storedName(QStringLiteral("PATH")), QStringLiteral("Path"));
}

TEST_F(ToolchainTest, UnavailabilitySentences)
{
    // A default toolchain has no status for the tool, which gives "not configured". A status
    // without candidates gives "not installed" further down.
    EXPECT_EQ(Toolchain().unavailableReason(ToolId::flutter), QStringLiteral("Flutter is not configured."));

    const ToolchainInventory inventory(
        { status(linux, ToolId::flutter,
              { candidate(ToolId::flutter, ToolFitness::notFound),
                  candidate(ToolId::flutter, ToolFitness::wrongVersion, std::nullopt,
                      QStringLiteral("on channel beta (needs stable)")) },
              ToolAction::manual),
            status(linux, ToolId::vellmarchCli, {}, ToolAction::install) },
        {}, false, false, false);
    const Toolchain toolchain(inventory, host);
    // The sentence quotes the reason of the rejected copy, so the user learns why an existing
    // Flutter is not used.
    EXPECT_EQ(toolchain.unavailableReason(ToolId::flutter),
        QStringLiteral("Flutter: on channel beta (needs stable). Open Settings → Tools to install it."));
    // There is no candidate to quote a reason from, so the sentence only says that the tool is not
    // installed.
    EXPECT_EQ(toolchain.unavailableReason(ToolId::vellmarchCli),
        QStringLiteral("Vellmarch is not installed. Open Settings → Tools to install it."));
    // bestRejected skips the not-found copy in front of the wrong version.
    EXPECT_EQ(inventory[ToolId::flutter]->bestRejected()->fitness, ToolFitness::wrongVersion);
    // Flutter alone carries ToolAction::manual, which gives 1. Neither tool has a satisfied copy,
    // which gives 2 for the missing ones.
    EXPECT_EQ(inventory.needsManualUpdate().size(), 1);
    EXPECT_EQ(inventory.missingRequired().size(), 2);

    const Toolchain ready
        = withFlutter(candidate(ToolId::flutter, ToolFitness::satisfied, QStringLiteral("/f/bin/flutter")));
    // No reason means that the tool can be used. The CLI has no status in this inventory, so its
    // executable is absent too.
    EXPECT_FALSE(ready.unavailableReason(ToolId::flutter));
    EXPECT_EQ(ready.flutterExecutable(), QStringLiteral("/f/bin/flutter"));
    EXPECT_FALSE(ready.vellmarchExecutable());
}

TEST_F(ToolchainTest, InstallableFollowsToolOrderAndSetupFlags)
{
    const ToolManifest macos = test::shippedManifest(HostOs::macos);
    // Listed with flutter ahead of the command line tools, so the order expected below cannot come
    // from the input. The CLI needs only an update and still counts as installable.
    const ToolchainInventory inventory(
        { status(macos, ToolId::flutter, {}, ToolAction::install),
            status(macos, ToolId::commandLineTools,
                { candidate(ToolId::commandLineTools, ToolFitness::notFound) }, ToolAction::install),
            status(macos, ToolId::vellmarchCli, {}, ToolAction::update) },
        {}, false, false, false);
    QList<ToolId> order;
    for (const ToolStatus* tool : inventory.installable())
        order.append(tool->id());
    EXPECT_EQ(order, (QList<ToolId> { ToolId::commandLineTools, ToolId::flutter, ToolId::vellmarchCli }));
    EXPECT_TRUE(inventory.needsSetup());
    EXPECT_FALSE(inventory.flutterFound());

    EXPECT_FALSE(ToolchainInventory().needsSetup());
    EXPECT_TRUE(ToolchainInventory({}, {}, false, true, false).needsSetup()); // only an earlier install
    // The command counts as missing only with a wrapper present and the third argument false.
    // Setting that argument, or leaving the wrapper list empty, each turns the answer to false.
    EXPECT_TRUE(ToolchainInventory({}, { FlutterWrapper::fvm }, false, false, false).flutterShimMissing());
    EXPECT_FALSE(ToolchainInventory({}, { FlutterWrapper::fvm }, true, false, false).flutterShimMissing());
    EXPECT_FALSE(ToolchainInventory({}, {}, false, false, false).flutterShimMissing());
}

} // namespace
} // namespace corvane
