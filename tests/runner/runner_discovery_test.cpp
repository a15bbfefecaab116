/*
 * Exercises runner discovery end to end: finding a server package, reading its manifest, choosing
 * the socket path, probing that socket and connecting to it. The early tests feed temporary
 * folders or plain strings to one function at a time. The later ones put a real local socket where
 * a runner would listen and sort the outcome into no runner, a live one or an incompatible one.
 * Manifests are written through the same path function the code reads from, so a test puts the
 * manifest in place before it resolves. Failures are checked by exception type or message text.
 */
#include "app/net/net_loader.h"
#include "app/runner/runner_client.h"
#include "app/runner/runner_discovery.h"

#include "tests/support/tasks.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

using namespace corvane;
using corvane::test::TempDir;

namespace {

// Counts as a server through its dependencies entry, since its own name is not vellmarch.
const QByteArray kServerPubspec = "name: shop_server\ndependencies:\n  vellmarch: ^2.0.0\n";
// Repeats the tail that runnerSocketPath adds to a server folder, so a change to that layout must
// be made here too. It is 30 bytes long, which the length arithmetic below relies on.
const QString kSocketSuffix = QStringLiteral("/.dart_tool/vellmarch/tui.sock");

// A server folder whose canonical socket path is exactly `bytes` long.
QString serverFolderForSocketLength(int bytes)
{
    // For 107 bytes the folder gets 107 - 30 = 77, made of "/p" and 75 times "x". Every character
    // is ASCII, so characters and bytes agree.
    const int folderLength = bytes - static_cast<int>(kSocketSuffix.size());
    return QStringLiteral("/p") + QString(folderLength - 2, QLatin1Char('x'));
}

EnvMap registryEnvironment(const QString& registry)
{
    // HOME is set as well, so that an empty registry value has a home folder to fall back to.
    return EnvMap { { "HOME", "/home/u" }, { "VELLMARCH_RUNNER_REGISTRY_DIR", registry } };
}

QByteArray manifestJson(const QByteArray& members) { return "{" + members + "}"; }

void writeManifest(const TempDir& dir, const QString& server, const QByteArray& json)
{
    // The manifest path starts from the server folder, while the writer takes a path relative to
    // the temporary folder, hence the conversion. Missing parent folders are created on the way,
    // which some tests rely on.
    dir.write(QDir(dir.path()).relativeFilePath(runnerManifestPath(server)), json);
}

} // namespace

TEST(runner_discovery, ServerDirectoryPubspecs)
{
    struct Case {
        const char* pubspec;
        bool server;
    };
    // A pubspec qualifies by being named vellmarch itself or by listing it, indented, directly
    // under dependencies. The rows cover quoted names, all three line endings, longer names that
    // merely start with vellmarch, comments, other sections, and a key without indentation, which
    // is top-level and so ends the dependencies block.
    const std::vector<Case> cases = {
        { "name: vellmarch\n", true },
        { "name: 'vellmarch'\n", true },
        { "name: \"vellmarch\"  \n", true },
        { "name: vellmarch_client\n", false },
        { "name: shop_server\ndependencies:\n  vellmarch: ^2.0.0\n", true },
        { "name: shop_server\r\ndependencies:\r\n  vellmarch: 2.0.0\r\n", true },
        { "name: shop_server\rdependencies:\r  vellmarch:\r", true },
        { "name: shop_server\ndependencies:\n  vellmarch_client: ^2.0.0\n", false },
        { "name: shop_server\ndev_dependencies:\n  vellmarch: ^2.0.0\n", false },
        { "name: shop_server\n# dependencies:\ndev_dependencies:\n  vellmarch: ^2.0.0\n", false },
        { "name: shop_server\ndependencies:\n  # vellmarch: ^2.0.0\n  http: any\n", false },
        { "name: shop_server\ndependencies:\nvellmarch: ^2.0.0\n", false },
        { "name: shop_server\ndependencies:\n  http: any\nflutter:\n  vellmarch: x\n", false },
        { "", false },
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.write("pubspec.yaml", c.pubspec);
        EXPECT_EQ(isServerDirectory(dir.path()), c.server) << c.pubspec;
    }
    // A folder without a pubspec and a folder that does not exist both answer false rather than
    // raise an error.
    TempDir empty;
    EXPECT_FALSE(isServerDirectory(empty.path()));
    EXPECT_FALSE(isServerDirectory(empty.file("missing")));
}

TEST(runner_discovery, FindServerDirectoryWalksTwoLevels)
{
    TempDir dir;
    dir.write("pubspec.yaml", "name: shop\n");
    dir.write("build/shop_server/pubspec.yaml", kServerPubspec);
    dir.write(".hidden/shop_server/pubspec.yaml", kServerPubspec);
    dir.write("node_modules/x/pubspec.yaml", kServerPubspec);
    dir.write("a/b/c/pubspec.yaml", kServerPubspec); // three levels down: out of reach
    dir.write("packages/shop_server/pubspec.yaml", kServerPubspec);
    dir.write("packages/shop_server/inner/pubspec.yaml", kServerPubspec); // inside a found package
    // Just one candidate may be left here, because a second one would raise the exception checked
    // in SeveralServersFailWithSortedNames. So this also proves that build, hidden and
    // node_modules folders are skipped.
    EXPECT_EQ(findServerDirectory(dir.path()), QDir::cleanPath(dir.file("packages/shop_server")));
    // Starting from the package itself puts inner only one level down, yet the starting folder
    // wins and the search goes no deeper. The trailing slash is dropped from the result.
    EXPECT_EQ(findServerDirectory(dir.file("packages/shop_server") + "/"), dir.file("packages/shop_server"));

    TempDir none;
    // Each of these servers sits two levels down, within reach, so only the name of its parent
    // folder can explain why it is not found.
    none.write("build/server/pubspec.yaml", kServerPubspec);
    none.write("Pods/server/pubspec.yaml", kServerPubspec);
    none.write("ios/server/pubspec.yaml", kServerPubspec);
    none.write("android/server/pubspec.yaml", kServerPubspec);
    EXPECT_EQ(findServerDirectory(none.path()), std::nullopt);
    EXPECT_EQ(findServerDirectory(none.file("missing")), std::nullopt);

    // A link to a server package is not followed.
    TempDir linked;
    // A separate temporary folder, so the link is the only way from the searched folder to the
    // server.
    TempDir elsewhere;
    elsewhere.write("server/pubspec.yaml", kServerPubspec);
    ASSERT_EQ(
        ::symlink(elsewhere.file("server").toUtf8().constData(), linked.file("link").toUtf8().constData()),
        0);
    EXPECT_EQ(findServerDirectory(linked.path()), std::nullopt);
}

TEST(runner_discovery, SeveralServersFailWithSortedNames)
{
    TempDir dir;
    // Created out of order to show that the message sorts them. The nested one is listed as
    // beta_server, without its parent folder.
    for (const char* name : { "zeta_server", "alpha_server", "mid/beta_server" })
        dir.write(QString::fromLatin1(name) + "/pubspec.yaml", kServerPubspec);
    try {
        (void)findServerDirectory(dir.path());
        FAIL() << "expected a failure";
    } catch (const RunnerDiscoveryException& e) {
        EXPECT_EQ(e.message(),
            QStringLiteral(
                "This folder holds more than one Vellmarch server (alpha_server, beta_server, zeta_server). "
                "Open the project folder that contains just one."));
    }
}

TEST(runner_discovery, ManifestMembers)
{
    struct Case {
        QByteArray json;
        // Also decides whether the other expectations are looked at. A readable manifest that
        // lacks a pid has 0 here, not an empty value.
        std::optional<qint64> pid; // none: unreadable
        QString projectId = {};
        RunnerStage stage = RunnerStage::starting;
        std::optional<qint64> exitCode = {};
        qint64 protocolVersion = 0;
    };
    // Fractions are cut towards zero: 42.9 gives 42 and -1.5 gives -1. A null exitCode reads as
    // absent and a stage that is not a string falls back to starting, but a wrong type in any of
    // the other known members makes the whole manifest unreadable. Unknown members are ignored.
    const std::vector<Case> cases = {
        { manifestJson(
              R"("pid":42,"projectId":"p1","stage":"running","exitCode":null,"protocolVersion":1,"cliVersion":"3.1.0")"),
            42, "p1", RunnerStage::running, {}, 1 },
        { manifestJson(R"("pid":42.9,"exitCode":-1.5,"protocolVersion":2.0,"stage":7)"), 42, "",
            RunnerStage::starting, -1, 2 },
        { manifestJson(R"("stage":"stopping","exitCode":0,"extra":{"x":1})"), 0, "", RunnerStage::stopping, 0,
            0 },
        { manifestJson(R"("pid":"42")"), {} },
        { manifestJson(R"("exitCode":"0")"), {} },
        { manifestJson(R"("protocolVersion":true)"), {} },
        { manifestJson(R"("projectId":5)"), {} },
        { manifestJson(R"("cliVersion":[])"), {} },
        { "[1,2]", {} },
        { "{\"pid\":", {} },
        { "", {} },
    };
    for (const auto& c : cases) {
        TempDir dir;
        writeManifest(dir, dir.path(), c.json);
        const auto manifest = RunnerManifest::readFrom(dir.path());
        // Stops the test on a mismatch, so past the check below both optionals hold a value and
        // *c.pid can be read.
        ASSERT_EQ(manifest.has_value(), c.pid.has_value()) << c.json.toStdString();
        if (!manifest)
            continue;
        EXPECT_EQ(manifest->pid, *c.pid) << c.json.toStdString();
        EXPECT_EQ(manifest->projectId, c.projectId);
        EXPECT_EQ(manifest->stage, c.stage);
        EXPECT_EQ(manifest->exitCode, c.exitCode);
        EXPECT_EQ(manifest->protocolVersion, c.protocolVersion);
    }
    TempDir missing;
    EXPECT_EQ(RunnerManifest::readFrom(missing.path()), std::nullopt);
}

TEST(runner_discovery, PipesAndEndlessFilesInAServerFolderAreUnreadable)
{
    // A project can hold any of these; none may hold the application up or fill its memory.
    TempDir dir;
    // Opening a named pipe for reading normally blocks until a writer appears, so a plain open
    // would hang on either of these two.
    const QString manifest = corvane::test::makeFifo(dir, "piped/.dart_tool/vellmarch/runner.json");
    const QString pubspec = corvane::test::makeFifo(dir, "piped/pubspec.yaml");
    // Both results start with the opposite of what is expected, so a call that never stored its
    // answer fails the checks.
    std::optional<RunnerManifest> read = RunnerManifest {};
    bool server = true;
    EXPECT_TRUE(corvane::test::returnsWithoutWaitingOn(
        manifest, [&] { read = RunnerManifest::readFrom(dir.file("piped")); }));
    EXPECT_EQ(read, std::nullopt);
    EXPECT_TRUE(corvane::test::returnsWithoutWaitingOn(
        pubspec, [&] { server = isServerDirectory(dir.file("piped")); }));
    EXPECT_FALSE(server);

    // QFile::link does not create folders, so they must exist first. The links lead to /dev/zero,
    // which never reports an end of file: reading until the end would not finish.
    QDir().mkpath(dir.file("endless/.dart_tool/vellmarch"));
    ASSERT_TRUE(QFile::link("/dev/zero", dir.file("endless/.dart_tool/vellmarch/runner.json")));
    ASSERT_TRUE(QFile::link("/dev/zero", dir.file("endless/pubspec.yaml")));
    EXPECT_EQ(RunnerManifest::readFrom(dir.file("endless")), std::nullopt);
    EXPECT_FALSE(isServerDirectory(dir.file("endless")));
}

TEST(runner_discovery, SocketPathByteLimits)
{
    const HostPlatform linux(HostOs::linux);
    const HostPlatform macos(HostOs::macos);
    const EnvMap env = registryEnvironment("/reg");
    struct Case {
        // Refers to the locals above, which outlive the table.
        const HostPlatform& host;
        int canonicalBytes;
        QString projectId;
        std::optional<QString> expected; // "canonical" stands for the canonical path
    };
    // The limit includes the terminating zero byte: on Linux a 107-byte path fills all 108 bytes,
    // and a 108-byte one no longer fits and moves to the registry. On macOS the same step lies
    // between 103 and 104. With an empty or rejected projectId no registry path can be built, so
    // the result is empty.
    const std::vector<Case> cases = {
        { linux, 107, "p1", "canonical" },
        { linux, 108, "p1", "/reg/p1/tui.sock" },
        { linux, 108, "", std::nullopt },
        { macos, 103, "p1", "canonical" },
        { macos, 104, "p1", "/reg/p1/tui.sock" },
        { macos, 104, "", std::nullopt },
        // A projectId that is not one plain path segment is never used.
        { linux, 108, "../../elsewhere", std::nullopt },
        { linux, 108, "a/b", std::nullopt },
        { linux, 108, "..", std::nullopt },
        { linux, 108, "p1\n", std::nullopt },
        { linux, 108, "fake-1.v2_x", "/reg/fake-1.v2_x/tui.sock" },
    };
    for (const auto& c : cases) {
        const QString server = serverFolderForSocketLength(c.canonicalBytes);
        const auto path = runnerSocketPath(server, c.projectId, c.host, env);
        // An empty expectation compares unequal to the marker and passes through unchanged.
        const auto expected
            = c.expected == QStringLiteral("canonical") ? std::optional(server + kSocketSuffix) : c.expected;
        EXPECT_EQ(path, expected) << c.canonicalBytes << " " << c.projectId.toStdString();
    }
    EXPECT_EQ(maxUnixSocketPathBytes(linux), 108);
    EXPECT_EQ(maxUnixSocketPathBytes(macos), 104);

    // The canonical folder is absolute and normalised without resolving links.
    const HostPlatform relative(
        HostOs::linux, std::make_shared<PathContext>(PathContext::Style::Posix, "/work/here"));
    // The relative folder is joined to /work/here, and "srv/.." cancels out as text, so no srv
    // folder has to exist. The empty projectId does no harm because the canonical path fits.
    EXPECT_EQ(runnerSocketPath("./srv/../shop_server/", "", relative, env),
        QStringLiteral("/work/here/shop_server/.dart_tool/vellmarch/tui.sock"));
    const HostPlatform windows(
        HostOs::windows, std::make_shared<PathContext>(PathContext::Style::Windows, "C:\\"));
    // On Windows the path is also lowercased as a whole, drive letter included, and loses its
    // trailing backslash.
    EXPECT_EQ(runnerSocketPath("D:\\Work\\Shop\\", "", windows, env),
        QStringLiteral("d:\\work\\shop\\.dart_tool\\vellmarch\\tui.sock"));
}

TEST(runner_discovery, RegistryFolder)
{
    const HostPlatform linux(HostOs::linux);
    EXPECT_EQ(runnerRegistryDir(linux, registryEnvironment("/custom/reg")), QStringLiteral("/custom/reg"));
    // An empty variable counts as unset and gives the folder under HOME.
    EXPECT_EQ(
        runnerRegistryDir(linux, registryEnvironment("")), QStringLiteral("/home/u/.vellmarch/runners"));
    EXPECT_EQ(runnerRegistryDir(linux, EnvMap { { "HOME", "/h" } }), QStringLiteral("/h/.vellmarch/runners"));
    // Without HOME the result is a relative path, not an error.
    EXPECT_EQ(runnerRegistryDir(linux, EnvMap {}), QStringLiteral(".vellmarch/runners"));
}

namespace {

// A listener standing in for a runner, in this process: the probe sees our own uid and pid.
struct Listener {
    QLocalServer server;
    // Clears a socket file left at the path, since listening would fail with the address in use. A
    // failed listen is only recorded, because a fatal gtest assertion cannot be used in a
    // constructor, and the test goes on.
    explicit Listener(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QLocalServer::removeServer(path);
        EXPECT_TRUE(server.listen(path)) << server.errorString().toStdString();
    }
};

// Runs the coroutine to its end and hands back its result. A RunnerDiscoveryException thrown
// inside reaches the caller, which DeepFolderFallsBackToTheRegistry depends on.
RunnerResolution resolve(const QString& server, const EnvMap& env = EnvMap::fromProcess())
{
    return test::finish(resolveRunner(server, currentHost(), env));
}

} // namespace

TEST(runner_discovery, ResolveClassifiesTheRunner)
{
    TempDir dir;
    const QString server = dir.path();
    // std::get throws when the variant holds another alternative, so each such call below also
    // checks the classification.
    EXPECT_FALSE(std::get<NoRunner>(resolve(server)).manifest);

    writeManifest(dir, server,
        manifestJson(
            R"("pid":77,"projectId":"p","stage":"running","protocolVersion":1,"cliVersion":"3.1.0")"));
    // With a manifest but no listener the answer is still NoRunner, now carrying what the manifest
    // said.
    const auto stale = std::get<NoRunner>(resolve(server));
    ASSERT_TRUE(stale.manifest);
    EXPECT_EQ(stale.manifest->pid, 77);
    EXPECT_TRUE(QFile::exists(runnerManifestPath(server))); // a stale manifest stays

    {
        Listener listener(server + kSocketSuffix);
        const auto live = std::get<LiveRunner>(resolve(server));
        EXPECT_EQ(live.socketPath, server + kSocketSuffix);
        // The peer's pid comes from the connected socket, not from the manifest, which claims 77.
        EXPECT_EQ(live.peerPid, ::getpid());
        // The probe never sends anything, and it lets go of its connection.
        ASSERT_TRUE(test::waitUntil([&] { return listener.server.hasPendingConnections(); }));
        QLocalSocket* accepted = listener.server.nextPendingConnection();
        // Waits for the other end to close before reading, so anything the probe had sent would
        // have arrived by then.
        ASSERT_TRUE(test::waitUntil([&] { return accepted->state() == QLocalSocket::UnconnectedState; }));
        EXPECT_TRUE(accepted->readAll().isEmpty());

        // The same listener keeps running from here on, so only the manifest can change the
        // outcome.
        writeManifest(dir, server, manifestJson(R"("pid":77,"protocolVersion":2,"cliVersion":"4.0.0")"));
        const auto incompatible = std::get<IncompatibleRunner>(resolve(server));
        EXPECT_EQ(incompatible.message(),
            QStringLiteral(
                "A Vellmarch runner is already running for this project, but it was started by Vellmarch CLI "
                "4.0.0, which this version of App Corvane cannot talk to. Stop it with `vellmarch runner "
                "stop` "
                "and restart the server."));
        // A missing protocolVersion reads as 0, which is no more acceptable than 2.
        writeManifest(dir, server, manifestJson(R"("pid":77,"cliVersion":"1.0.0")"));
        EXPECT_TRUE(std::holds_alternative<IncompatibleRunner>(resolve(server)));

        // The quoted pid makes the manifest unreadable, and without a manifest even a listening
        // socket is not reported as a runner.
        writeManifest(dir, server, manifestJson(R"("pid":"77","protocolVersion":1)"));
        EXPECT_FALSE(std::get<NoRunner>(resolve(server)).manifest);
    }
}

TEST(runner_discovery, DeepFolderFallsBackToTheRegistry)
{
    TempDir dir;
    QString server = dir.file("project");
    // The extra 1 is the terminating zero byte. A 107-byte path still fits, so the loop adds
    // another 14 bytes; from 108 on it stops.
    while ((server + kSocketSuffix).toUtf8().size() + 1 <= 108)
        server += QStringLiteral("/deeper-folder");
    ASSERT_TRUE(QDir().mkpath(server));
    const QString registry = dir.file("reg");
    writeManifest(dir, server, manifestJson(R"("pid":1,"projectId":"fake-1","protocolVersion":1)"));
    // The subfolder must equal the projectId in the manifest, as that is how the fallback path is
    // built.
    Listener listener(registry + "/fake-1/tui.sock");
    const auto live = std::get<LiveRunner>(resolve(server, registryEnvironment(registry)));
    EXPECT_EQ(live.socketPath, registry + "/fake-1/tui.sock");

    // Without a projectId there is no fallback either. That raises an error instead of giving
    // NoRunner, since a runner could not be ruled out.
    writeManifest(dir, server, manifestJson(R"("pid":1,"protocolVersion":1)"));
    try {
        (void)resolve(server, registryEnvironment(registry));
        FAIL() << "expected a failure";
    } catch (const RunnerDiscoveryException& e) {
        EXPECT_EQ(e.message(),
            QStringLiteral(
                "The runner socket for %1 is out of reach: no path to it fits the 108-byte limit of a Unix "
                "socket address.")
                .arg(server));
    }
}

TEST(runner_discovery, ConnectFailsClearly)
{
    TempDir dir;
    const QString path = dir.file("nobody.sock");
    // Nothing has been created at the path yet. The same path is used again below with a listener,
    // so only its presence separates failure from success.
    try {
        (void)test::finish(connectRunnerSocket(path, std::chrono::milliseconds(1000)));
        FAIL() << "expected a failure";
    } catch (const RunnerSocketException& e) {
        EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
    }
    Listener listener(path);
    auto socket = test::finish(connectRunnerSocket(path, std::chrono::milliseconds(1000)));
    ASSERT_TRUE(socket);
    EXPECT_EQ(socket->state(), net::StreamState::connected);
    const auto peer = peerCredentials(*socket);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->uid, static_cast<qint64>(::geteuid()));
}

TEST(runner_discovery, WithoutTheNetworkModuleConnectingFailsNamingIt)
{
    // The socket code lives in the network module: when it cannot be loaded, the connection
    // (and a client's) fails with an error that names the module's file, and nothing crashes.
    TempDir dir;
    const QString path = dir.file("runner.sock");
    // A working listener rules out a missing socket as the cause of the failure.
    Listener listener(path);
    // Nothing is ever written at this path, so loading has to fail.
    const QString missing = dir.file("lib/libcorvane_net.so");
    net::ScopedModulePath scoped(missing);
    for (const std::string& failure :
        { test::failureOf(connectRunnerSocket(path, std::chrono::milliseconds(1000))),
            test::failureOf(RunnerClient::connect(path)) }) {
        EXPECT_THAT(failure,
            testing::HasSubstr(QStringLiteral("Could not connect to the runner socket %1: "
                                              "The network module %2 is missing.")
                                   .arg(path, missing)
                                   .toStdString()));
    }
    // Both attempts gave up before reaching the socket.
    EXPECT_FALSE(listener.server.hasPendingConnections());
}

TEST(runner_discovery, ALinkWhereTheSocketShouldBeIsNeverConnectedThrough)
{
    // A project folder can carry a link in the socket's place, pointing at some other socket of
    // this user; a runner binds its socket itself and never leaves a link there.
    TempDir dir;
    const QString server = dir.file("project");
    // Must come before the link is made, because it also creates the folder the link goes into.
    writeManifest(dir, server, manifestJson(R"("pid":1,"protocolVersion":1)"));
    const QString other = dir.file("other.sock");
    Listener listener(other);
    const QString path = server + kSocketSuffix;
    ASSERT_TRUE(QFile::link(other, path));

    // Connecting directly raises an error that names the link, while resolving turns the same
    // situation into NoRunner and keeps the manifest.
    EXPECT_THAT(test::failureOf(connectRunnerSocket(path, std::chrono::milliseconds(1000))),
        testing::HasSubstr(QStringLiteral("The runner socket %1 is a link").arg(path).toStdString()));
    const auto resolution = resolve(server);
    ASSERT_TRUE(std::holds_alternative<NoRunner>(resolution));
    EXPECT_TRUE(std::get<NoRunner>(resolution).manifest);
    EXPECT_FALSE(listener.server.hasPendingConnections());
}

TEST(runner_discovery, SocketOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    TempDir dir;
    // The child gives up root before it binds, so it needs search rights on the folders leading to
    // the socket and write rights in the last one.
    ASSERT_TRUE(QFile::setPermissions(dir.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
            | QFileDevice::WriteOther | QFileDevice::ExeOther));
    const QString server = dir.path();
    writeManifest(dir, server, manifestJson(R"("pid":1,"protocolVersion":1)"));
    const QString path = server + kSocketSuffix;
    ASSERT_TRUE(QFile::setPermissions(QFileInfo(path).absolutePath(),
        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther | QFileDevice::ReadOwner
            | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Converted before the fork, so that the child only copies bytes and allocates nothing.
    const QByteArray address = path.toUtf8();

    // A listener of user "nobody": only system calls between fork and the end of the child.
    int ready[2];
    // Carries one byte from child to parent once the child is listening, so the parent does not
    // connect too early.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        // The group goes first: after setuid the process no longer has the right to change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Zeroed, so the path copied below without its terminator still ends in a zero byte.
        sockaddr_un where {};
        where.sun_family = AF_UNIX;
        std::memcpy(where.sun_path, address.constData(), size_t(address.size()));
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0
            || ::listen(fd, 4) != 0)
            ::_exit(2);
        [[maybe_unused]] const ssize_t sent = ::write(ready[1], "r", 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    // Gives 1 once the child listens, or 0 if it exited early. The end of file is only seen
    // because the parent has closed its own copy of the write end; otherwise this would block
    // forever.
    const bool listening = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (listening) {
        // The socket accepts connections, so the refusal rests on the owner: the peer has uid
        // 65534 while this process runs as 0.
        EXPECT_THAT(test::failureOf(connectRunnerSocket(path, std::chrono::milliseconds(1000))),
            testing::HasSubstr("does not belong to a process of this user"));
        const auto resolution = resolve(server);
        EXPECT_TRUE(std::holds_alternative<NoRunner>(resolution));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // Checked last because a fatal assertion returns at once, and the child, which otherwise waits
    // forever, must first be killed and reaped.
    ASSERT_TRUE(listening) << "the other user's listener did not start";
}
