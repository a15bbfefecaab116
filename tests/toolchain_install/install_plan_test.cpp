/*
 * Tests how an install plan is put together from release listings, first with listings given as
 * text and then over HTTP. The picker tests hand JSON straight to the pick functions, so they need
 * no server. The HTTP tests run planFor against a local release server, which SetUp fills with a
 * Flutter index per system, one archive, a pub package and a Git release. A test may replace a
 * served route after SetUp to provoke a failure. Some tests also look at the requests the server
 * recorded, not just at the resulting plan.
 */
#include "app/toolchain/install_plan.h"

#include "app/util/clock.h"
#include "tests/support/tasks.h"
#include "tests/toolchain_install/support/release_server.h"
#include "tests/toolchain_state/toolchain_state_support.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using test::ReleaseServer;

// The text must be a valid range, because the parse result is dereferenced unchecked. The same
// holds for version below.
VersionRange range(const char* text) { return *VersionRange::tryParse(QString::fromLatin1(text)); }
ToolVersion version(const char* text) { return *ToolVersion::tryParse(QString::fromLatin1(text)); }

// Gives an empty pick a text of its own, so a table row can state either outcome as a plain
// string.
QString picked(const std::optional<ToolVersion>& v) { return v ? v->toString() : QStringLiteral("none"); }

TEST(plan_Pickers, PubVersionTable)
{
    struct Row {
        const char* body;
        const char* range;
        // Versions to pass over even when they are in range and not retracted.
        QSet<ToolVersion> avoid;
        const char* expected;
    };
    // In the avoid row 2.9.0 is retracted and 2.8.0 is avoided, which leaves 2.7.0. In the range
    // row 3.0.0 falls on the excluded upper bound, banana does not parse and 7 is not an object,
    // which leaves 2.4.0. Note that 2.1.0-3 beats 2.1.0 here, while plain semantic versioning
    // would rank it lower.
    const Row rows[] = {
        // A stable version wins over a newer pre-release; a numeric pre-release counts as stable.
        { R"({"versions":[{"version":"2.1.0"},{"version":"2.2.0-beta"},{"version":"2.0.5"}]})", "*", {},
            "2.1.0" },
        { R"({"versions":[{"version":"2.1.0"},{"version":"2.1.0-3"}]})", "*", {}, "2.1.0-3" },
        // Only pre-releases: the newest of them.
        { R"({"versions":[{"version":"2.2.0-alpha"},{"version":"2.2.0-beta"}]})", "*", {}, "2.2.0-beta" },
        // Retracted, avoided, out of range and unparsable versions are skipped.
        { R"({"versions":[{"version":"2.9.0","retracted":true},{"version":"2.8.0"},{"version":"2.7.0"}]})",
            "*", { version("2.8.0") }, "2.7.0" },
        { R"({"versions":[{"version":"3.0.0"},{"version":"2.4.0"},{"version":"banana"},7]})",
            ">=2.0.0 <3.0.0", {}, "2.4.0" },
        // Anything but the expected shape chooses nothing.
        { R"({"versions":{"version":"2.0.0"}})", "*", {}, "none" },
        { R"([1,2])", "*", {}, "none" },
        { "<html>", "*", {}, "none" },
    };
    for (const Row& row : rows) {
        // The rows have no names, so the body is printed to identify the one that failed.
        EXPECT_EQ(
            picked(pickPubVersion(row.body, range(row.range), row.avoid)), QString::fromLatin1(row.expected))
            << row.body;
    }
}

TEST(plan_Pickers, FlutterReleaseTable)
{
    // Most entries are here to be turned down. For x64 below 4.0.0, the beta is the newest in
    // range but on the wrong channel, 3.30.0 is built for arm64, 4.0.0 is out of range, and 3.28.0
    // is older and has a number as its archive. That leaves the two 3.29.3 entries.
    const QByteArray body = R"({"base_url":"https://files.test/releases","releases":[
        {"channel":"beta","version":"3.31.0","dart_sdk_arch":"x64","archive":"beta.tar.xz","sha256":"aa"},
        {"channel":"stable","version":"3.29.3","archive":"no-arch.tar.xz","sha256":"ABCD"},
        {"channel":"stable","version":"3.29.3","dart_sdk_arch":"x64","archive":"second.tar.xz","sha256":"bb"},
        {"channel":"stable","version":"3.30.0","dart_sdk_arch":"arm64","archive":"arm.tar.xz","sha256":"cc"},
        {"channel":"stable","version":"4.0.0","dart_sdk_arch":"x64","archive":"four.tar.xz","sha256":"dd"},
        {"channel":"stable","version":"3.28.0","dart_sdk_arch":"x64","archive":7,"sha256":"ee"}]})";

    // A missing arch counts as x64, and of two equal versions the first listed wins.
    const std::optional<FlutterRelease> x64 = pickFlutterRelease(body, range(">=3.27.0 <4.0.0"), "x64");
    ASSERT_TRUE(x64);
    EXPECT_EQ(x64->version.toString(), "3.29.3");
    // The index lists archives relative to base_url, so the full address is base_url, a slash and
    // the archive name.
    EXPECT_EQ(x64->archiveUrl.toString(), "https://files.test/releases/no-arch.tar.xz");
    // The index says ABCD; checksums are put into lower case when they are read.
    EXPECT_EQ(x64->sha256, "abcd");
    // The index states no size, so the pick leaves it empty. In the HTTP tests planFor fills it
    // in.
    EXPECT_FALSE(x64->downloadBytes);

    // The same body and range now give 3.30.0, the entry that was passed over for x64 although it
    // is newer than 3.29.3.
    const std::optional<FlutterRelease> arm = pickFlutterRelease(body, range(">=3.27.0 <4.0.0"), "arm64");
    ASSERT_TRUE(arm);
    EXPECT_EQ(arm->archiveUrl.toString(), "https://files.test/releases/arm.tar.xz");

    // No match, an empty list and a body that is not JSON all end in an empty result, not in an
    // exception.
    EXPECT_FALSE(pickFlutterRelease(body, range(">=5.0.0"), "x64"));
    EXPECT_FALSE(pickFlutterRelease(R"({"releases":[]})", range("*"), "x64"));
    EXPECT_FALSE(pickFlutterRelease("not json", range("*"), "x64"));
}

TEST(plan_Pickers, GitReleaseFirstMatchingAssetDecides)
{
    // The extra text is inserted in front of the assets member, so it has to bring its own
    // trailing comma.
    auto body = [](const char* assets, const char* extra = "") {
        return QByteArray(R"({"tag_name":"v2.47.1.windows.2",)") + extra + R"("assets":[)" + assets + "]}";
    };
    const char* good
        = R"({"name":"Git-2.47.1.2-64-bit.exe","browser_download_url":"https://dl.test/g.exe","digest":"sha256:ABC","size":70})";
    // The name fits x64 but there is no digest, which makes the asset unusable.
    const char* noDigest
        = R"({"name":"Git-2.47.1-64-bit.exe","browser_download_url":"https://dl.test/x.exe"})";
    const char* arm
        = R"({"name":"Git-2.47.1-arm64.exe","browser_download_url":"https://dl.test/a.exe","digest":"sha256:def"})";

    const std::optional<GitRelease> release = pickGitRelease(body(good), "x64");
    ASSERT_TRUE(release);
    // The tag is v2.47.1.windows.2; only the three numbers after the v become the version.
    EXPECT_EQ(release->version.toString(), "2.47.1");
    // The digest sha256:ABC loses its prefix and is put into lower case.
    EXPECT_EQ(release->sha256, "abc");
    EXPECT_EQ(release->size, 70);
    // Picked although it states no size: a size is optional, while a digest is required.
    EXPECT_EQ(pickGitRelease(body(arm), "arm64")->downloadUrl.toString(), "https://dl.test/a.exe");
    EXPECT_FALSE(pickGitRelease(body(arm), "x64"));

    // The asset without a digest comes first and the complete one second. The pick settles on the
    // first name that fits and gives up when that one is unusable, so the good asset behind it is
    // not tried.
    const QByteArray firstBad = body((QByteArray(noDigest) + "," + good).constData());
    EXPECT_FALSE(pickGitRelease(firstBad, "x64"));
    // The asset is complete here, so it is the prerelease flag alone that rules the release out.
    EXPECT_FALSE(pickGitRelease(body(good, R"("prerelease":true,)"), "x64"));
    EXPECT_FALSE(pickGitRelease(R"({"tag_name":"latest","assets":[]})", "x64"));
}

TEST(plan_Pickers, DownloadBytesAndCovers)
{
    FlutterRelease flutter { version("3.29.3"), QUrl("https://f.test/a"), "aa", 1000 };
    GitRelease git { version("2.47.1"), QUrl("https://g.test/b"), "bb", 300 };
    // The sizes 1000 and 300 add up to 1300. The third tool carries no release and adds nothing.
    const InstallPlan plan({ PlannedTool { ToolId::git, git.version, std::nullopt, git },
        PlannedTool { ToolId::flutter, flutter.version, flutter, std::nullopt },
        PlannedTool { ToolId::vellmarchCli, version("2.3.1"), std::nullopt, std::nullopt } });
    EXPECT_EQ(plan.downloadBytes(), 1300);
    // A plan covers a set when each tool in it is planned, so the empty set is covered too, and
    // developerMode alone is enough to make the last check false.
    EXPECT_TRUE(plan.covers({}));
    EXPECT_TRUE(plan.covers({ ToolId::flutter, ToolId::vellmarchCli }));
    EXPECT_FALSE(plan.covers({ ToolId::flutter, ToolId::developerMode }));
    EXPECT_EQ(InstallPlan().downloadBytes(), 0);

    // An unknown size counts as zero, so a total of 0 does not prove that there is nothing to
    // download.
    const InstallPlan sizeless({ PlannedTool {
        ToolId::flutter, flutter.version, flutter.withDownloadBytes(std::nullopt), std::nullopt } });
    EXPECT_EQ(sizeless.downloadBytes(), 0);
}

class plan_OverHttp : public ::testing::Test {
protected:
    ReleaseServer server;
    NetworkHttpClient client;

    void SetUp() override
    {
        // The listings are served for whatever architecture currentArch reports, so the planner
        // finds a match without the tests fixing one.
        const QString arch = currentArch(HostPlatform(HostOs::linux));
        // Each archive path names its system, which lets a test tell from the URL which index was
        // read.
        for (const char* os : { "linux", "macos", "windows" }) {
            server.serveFlutterIndex(QByteArray("releases_") + os + ".json",
                { { "3.29.3",
                    QStringLiteral("stable/%1/flutter_%1_3.29.3-stable.tar.xz").arg(QLatin1String(os)),
                    "ABCDEF", arch } });
        }
        // Of the three archives only the Linux one is served. Its 12345 bytes are the size
        // expected in the plan.
        server.serveFile("/flutter_infra_release/releases/stable/linux/flutter_linux_3.29.3-stable.tar.xz",
            { QByteArray(12345, 'x') });
        // The newer 2.4.0-dev.1 is a pre-release, so 2.3.1 is the version to expect.
        server.servePubVersions({ "2.3.1", "2.4.0-dev.1" });
        server.serveText("/repos/git-for-windows/git/releases/latest",
            QByteArray(R"({"tag_name":"v2.47.1.windows.1","assets":[{"name":"Git-2.47.1-)")
                + (arch == "arm64" ? "arm64" : "64-bit")
                + R"(.exe","browser_download_url":"https://dl.test/git.exe","digest":"sha256:FF","size":5000}]})");
    }

    // Runs planFor to its end for one tool. The os picks both the manifest and the platform, so
    // any system can be planned from the machine running the tests.
    PlannedTool plan(HostOs os, ToolId id, ToolAction action = ToolAction::install)
    {
        const ToolManifest manifest = test::shippedManifest(os);
        return test::finish(planFor(client, test::status(manifest, id, {}, action), HostPlatform(os),
            ToolchainEndpoints::at(server.base())));
    }
};

TEST_F(plan_OverHttp, PlansEachToolPerHost)
{
    // Linux: the archive from the Linux index with its size from a HEAD request.
    const PlannedTool flutter = plan(HostOs::linux, ToolId::flutter);
    ASSERT_TRUE(flutter.flutterRelease);
    EXPECT_EQ(flutter.version->toString(), "3.29.3");
    EXPECT_EQ(flutter.flutterRelease->sha256, "abcdef");
    EXPECT_EQ(flutter.flutterRelease->downloadBytes, 12345);
    EXPECT_TRUE(flutter.flutterRelease->archiveUrl.path().endsWith(
        "/stable/linux/flutter_linux_3.29.3-stable.tar.xz"));

    // macOS and Windows read their own index; their archives answer no HEAD, so no size.
    const PlannedTool mac = plan(HostOs::macos, ToolId::flutter);
    EXPECT_TRUE(mac.flutterRelease->archiveUrl.path().contains("/macos/"));
    EXPECT_FALSE(mac.flutterRelease->downloadBytes);
    EXPECT_TRUE(
        plan(HostOs::windows, ToolId::flutter).flutterRelease->archiveUrl.path().contains("/windows/"));

    // An update looks the version up but downloads nothing of its own.
    const PlannedTool update = plan(HostOs::linux, ToolId::flutter, ToolAction::update);
    EXPECT_EQ(update.version->toString(), "3.29.3");
    EXPECT_FALSE(update.flutterRelease);

    EXPECT_EQ(plan(HostOs::linux, ToolId::vellmarchCli).version->toString(), "2.3.1");
    const PlannedTool git = plan(HostOs::windows, ToolId::git);
    EXPECT_EQ(git.gitRelease->sha256, "ff");
    EXPECT_EQ(git.gitRelease->size, 5000);
    const PlannedTool developerMode = plan(HostOs::windows, ToolId::developerMode);
    // Developer Mode has no release to look up, so it is planned without a version.
    EXPECT_FALSE(developerMode.version);
    EXPECT_FALSE(developerMode.gitRelease);

    // value(0) yields empty bytes when no request was recorded, so the check below fails cleanly
    // instead of reading past the end.
    const QByteArray pubRequest = server.requestsWith("vellmarch_cli").value(0);
    EXPECT_TRUE(pubRequest.contains("application/vnd.pub.v2+json")) << pubRequest.constData();
}

TEST_F(plan_OverHttp, FailuresReadAsSentences)
{
    // Nothing is served below this path, so the lookups fail there.
    const ToolchainEndpoints nowhere = ToolchainEndpoints::at(QUrl(server.url("/gone")));
    auto failure = [&](HostOs os, ToolId id, const ToolchainEndpoints& endpoints) {
        const ToolManifest manifest = test::shippedManifest(os);
        return test::failureOf(planFor(
            client, test::status(manifest, id, {}, ToolAction::install), HostPlatform(os), endpoints));
    };
    EXPECT_EQ(failure(HostOs::linux, ToolId::vellmarchCli, nowhere),
        "Could not reach 127.0.0.1 to look up the latest Vellmarch.");
    EXPECT_EQ(failure(HostOs::linux, ToolId::flutter, nowhere),
        "Could not reach 127.0.0.1 to look up the latest Flutter release.");
    // This sentence names GitHub although the endpoint is the local server; the two above name the
    // endpoint's host.
    EXPECT_EQ(failure(HostOs::windows, ToolId::git, nowhere),
        "Could not reach GitHub to look up the latest Git for Windows.");

    // From here on the server does answer, but with nothing usable. That must read as no matching
    // release, not as a server that could not be reached.
    server.serveText("/flutter_infra_release/releases/releases_linux.json", "{}");
    server.serveText("/flutter_infra_release/releases/releases_macos.json", "{}");
    server.serveText("/api/packages/vellmarch_cli", "{ not json");
    const ToolchainEndpoints here = ToolchainEndpoints::at(server.base());
    EXPECT_EQ(failure(HostOs::linux, ToolId::flutter, here),
        "No stable Flutter release for this computer matches >=3.27.0 <4.0.0.");
    EXPECT_EQ(failure(HostOs::macos, ToolId::flutter, here),
        "No stable Flutter release for this Mac matches >=3.27.0 <4.0.0.");
    EXPECT_EQ(
        failure(HostOs::linux, ToolId::vellmarchCli, here), "No Vellmarch release matches >=2.0.0 <3.0.0.");
}

TEST_F(plan_OverHttp, IndexRequestsHaveATimeLimit)
{
    // The limit is measured on this clock, so the test can pass 20 seconds without waiting for
    // them.
    TestClock clock;
    ScopedClock scoped(clock);
    // Takes the request and never answers, so nothing but the time limit can end the lookup.
    server.server.route("/api/packages/vellmarch_cli", [](QTcpSocket*, const QByteArray&) {});
    const ToolManifest manifest = test::shippedManifest();
    auto running = test::startTask(
        planFor(client, test::status(manifest, ToolId::vellmarchCli, {}, ToolAction::install),
            HostPlatform(HostOs::linux), ToolchainEndpoints::at(server.base())));
    // The lookup must be under way before the clock is moved.
    ASSERT_TRUE(test::waitUntil([&] { return server.server.requests.size() == 1; }));
    clock.advance(std::chrono::seconds(19));
    // The condition is never true: this just lets events run for a moment, so that a limit set too
    // short would show. The result is ignored for that reason.
    test::waitUntil([] { return false; }, 50);
    EXPECT_FALSE(running->finished);
    // 19 + 1 seconds: the lookup is still open at 19 and has to end at 20.
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(test::waitUntil([&] { return running->finished; }));
    EXPECT_THROW(running->take(), PlanException);
}

} // namespace
} // namespace corvane
