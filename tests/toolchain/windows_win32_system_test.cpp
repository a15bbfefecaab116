/*
 * Checks Win32System by giving it the function table of a FakeWin32 in place of the real Windows
 * functions. The fake holds the registry values and the results to return, and it notes calls with
 * their arguments as lines of text in fake.calls. A test drives the system, then compares both the
 * returned value and the noted line, so flags, buffer sizes and type numbers are pinned. Results
 * may be changed on the fake after the system is built, because the table leads back to it. The
 * tests of elevation and certificates also count what is still open.
 */
#include "app/platform/windows_registry.h"
#include "app/platform/windows_win32_system.h"
#include "app/util/clock.h"
#include "tests/support/tasks.h"
#include "tests/support/test_support.h"
#include "tests/toolchain/support/fake_win32_api.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::win32;
using corvane::test::FakeWin32;

namespace {

const QString kMachineEnv = kMachineEnvironmentKey;

TEST(Win32System, StringReadsUseFlagsTheSystemAccepts)
{
    FakeWin32 fake;
    fake.environment.insert("SystemRoot", "C:\\Windows");
    fake.set(
        hkeyLocalMachine(), kMachineEnv, "Path", kRegExpandSz, QString("%SystemRoot%\\system32;C:\\Tools"));
    Win32System system(fake.table());

    // An expandable value read expanded: a type filter of REG_SZ alone (REG_EXPAND_SZ without
    // RRF_NOEXPAND is refused by the system with ERROR_INVALID_PARAMETER).
    EXPECT_EQ(system.readExpandedString(RegistryRoot::localMachine, kMachineEnv, "path"),
        QString("C:\\Windows\\system32;C:\\Tools"));
    // The first call of a string read passes no buffer: it only asks for the size, and a second
    // call fetches the text.
    EXPECT_TRUE(fake.calls.first().startsWith("RegGetValueW flags=0x2 buffer=none"));
    EXPECT_EQ(system.readRawString(RegistryRoot::localMachine, kMachineEnv, "Path"),
        QString("%SystemRoot%\\system32;C:\\Tools"));
    // 0x10000006 is RRF_NOEXPAND (0x10000000) with the type filters for REG_EXPAND_SZ (0x4) and
    // REG_SZ (0x2), so a raw read takes both kinds of string and leaves %SystemRoot% as it is.
    EXPECT_TRUE(fake.calls.last().startsWith("RegGetValueW flags=0x10000006"));
    // The buffer is the reported size plus two bytes.
    const QString sized = QString::number((QString("%SystemRoot%\\system32;C:\\Tools").size() + 1) * 2 + 2);
    // The text has 30 characters: with its NUL it takes 31 × 2 = 62 bytes, and two more make a
    // buffer of 64.
    EXPECT_EQ(fake.calls.last(), "RegGetValueW flags=0x10000006 buffer=" + sized);
}

TEST(Win32System, StringReadOutcomes)
{
    FakeWin32 fake;
    fake.set(hkeyCurrentUser(), "Environment", "Path", kRegSz, QString("C:\\bin"));
    fake.set(hkeyCurrentUser(), "Environment", "Count", kRegDword, quint32(3));
    fake.set(hkeyCurrentUser(), "Environment", "Empty", kRegSz, QString());
    Win32System system(fake.table());
    const auto read = [&](const char* name) {
        return system.readString(RegistryRoot::currentUser, "Environment", name, RegistryExpansion::raw);
    };
    EXPECT_EQ(read("Path"), RegistryRead::found("C:\\bin"));
    EXPECT_EQ(read("Empty"), RegistryRead::found(""));
    EXPECT_EQ(read("Missing"), RegistryRead::notFound());
    EXPECT_EQ(read("Count"), RegistryRead::failed(kErrorUnsupportedType)); // a DWORD is no string
    // The optional form gives no value here, where readString above also tells the error code.
    EXPECT_FALSE(system.readRawString(RegistryRoot::currentUser, "Environment", "Count").has_value());
}

TEST(Win32System, GrowingValueIsReadAgainAndGivenUpAfterThreeAttempts)
{
    FakeWin32 fake;
    QString value = "C:\\a";
    fake.set(hkeyCurrentUser(), "Environment", "Path", kRegSz, value);
    int growUntilCall = 0;
    // Between the size query and the read the value grows (calls 1, 3, 5 are the reads).
    fake.beforeRead = [&](int call) {
        if (call % 2 == 1 && call <= growUntilCall) {
            // The growth has to exceed the two spare bytes. "C:\a" reports 10 bytes, so the buffer
            // holds 12, while the grown text of 12 characters needs 26.
            value += ";C:\\more";
            fake.set(hkeyCurrentUser(), "Environment", "Path", kRegSz, value);
        }
    };
    Win32System system(fake.table());

    growUntilCall = 1; // grows once: the second attempt reads it
    EXPECT_EQ(
        system.readRawString(RegistryRoot::currentUser, "Environment", "Path"), QString("C:\\a;C:\\more"));
    // Two attempts, each a size query followed by a read.
    EXPECT_EQ(fake.readCalls, 4);

    // Counting starts again so that the six calls below belong to this read alone.
    fake.readCalls = 0;
    growUntilCall = 100; // keeps growing
    EXPECT_EQ(system.readString(RegistryRoot::currentUser, "Environment", "Path", RegistryExpansion::raw),
        RegistryRead::failed(kErrorMoreData));
    // Three attempts of two calls each. After that the error is handed to the caller instead of
    // looping for as long as the value grows.
    EXPECT_EQ(fake.readCalls, 6);
}

TEST(Win32System, DwordsWritesAndBroadcast)
{
    FakeWin32 fake;
    fake.set(hkeyLocalMachine(), "SYSTEM\\CurrentControlSet\\Control\\FileSystem", "LongPathsEnabled",
        kRegDword, quint32(1));
    // A numeral stored as a string is not converted: the DWORD read below must give no value for
    // it.
    fake.set(hkeyLocalMachine(), "K", "Text", kRegSz, QString("1"));
    Win32System system(fake.table());
    EXPECT_EQ(system.readDword(RegistryRoot::localMachine, "SYSTEM\\CurrentControlSet\\Control\\FileSystem",
                  "LongPathsEnabled"),
        1u);
    EXPECT_TRUE(fake.calls.last().startsWith("RegGetValueW flags=0x10 buffer=4"));
    EXPECT_FALSE(system.readDword(RegistryRoot::localMachine, "K", "Text").has_value());
    EXPECT_FALSE(system.readDword(RegistryRoot::localMachine, "K", "Missing").has_value());
    EXPECT_TRUE(longPathsEnabled(system));

    EXPECT_TRUE(system.writeUserExpandString("Environment", "Path", "%USERPROFILE%\\bin"));
    // REG_EXPAND_SZ with the terminating NUL counted: 2 × (17 + 1) bytes.
    EXPECT_EQ(fake.calls.last(),
        "RegSetKeyValueW hkcu\\environment\\path type=2 bytes=36 text=%USERPROFILE%\\bin<NUL>");

    system.broadcastEnvironmentChange();
    // The broadcast goes to the top-level windows (0xffff) as WM_SETTINGCHANGE (0x1a). Flag 2
    // gives up on a hung window, and 5000 ms bounds the wait for the others.
    EXPECT_EQ(fake.calls.last(),
        "SendMessageTimeoutW hwnd=0xffff message=0x1a wParam=0 lParam=Environment flags=2 timeout=5000");
}

TEST(Win32System, ShellOpenAndProtocolHandler)
{
    FakeWin32 fake;
    Win32System system(fake.table());
    // ShellExecuteW reports success by a value greater than 32, so 33 and 32 test both sides of
    // the limit.
    fake.shellExecuteResult = 33;
    EXPECT_TRUE(system.shellOpen("https://example.org/"));
    EXPECT_EQ(fake.calls.last(),
        "ShellExecuteW owner=none verb=open file=https://example.org/ parameters=none directory=none show=1");
    fake.shellExecuteResult = 32;
    EXPECT_FALSE(system.shellOpen("C:\\missing.txt"));

    fake.friendlyAppName = QString("Code Editor");
    EXPECT_EQ(system.protocolHandler("vscode"), QString("Code Editor"));
    EXPECT_EQ(
        fake.calls.last(), "AssocQueryStringW flags=0x1000 what=4 scheme=vscode extra=none capacity=512");
    fake.friendlyAppName = QString();
    EXPECT_FALSE(system.protocolHandler("vscode").has_value());
    // A failed status wins over the text in the buffer: "Stale" must not be returned as a handler.
    fake.assocStatus = static_cast<Status>(0x80070483);
    fake.friendlyAppName = QString("Stale");
    EXPECT_FALSE(system.protocolHandler("nothing").has_value());
}

TEST(Win32System, RunElevatedPollsOnTheClockAndAlwaysClosesTheHandle)
{
    TestClock clock;
    ScopedClock scoped(clock);
    FakeWin32 fake;
    Win32System system(fake.table());

    // Two polls time out and the third finds the process ended. Polls come at 0, 200 and 400 ms,
    // so the task is still waiting after 199 and 200 ms and finishes at 400.
    fake.timeoutsBeforeExit = 2;
    fake.exitCode = 5;
    auto pending = test::startTask(system.runElevated("C:\\Windows\\System32\\reg.exe", "add HKLM\\X /f"));
    EXPECT_FALSE(pending->finished);
    // Mask 0x40 is SEE_MASK_NOCLOSEPROCESS. It asks for the process handle, without which there is
    // nothing to poll or to read the exit code from.
    EXPECT_EQ(fake.calls.first(),
        "ShellExecuteExW size=112 mask=0x40 verb=runas file=C:\\Windows\\System32\\reg.exe parameters=add "
        "HKLM\\X /f "
        "show=0");
    clock.advance(std::chrono::milliseconds(199));
    EXPECT_FALSE(pending->finished);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(pending->finished);
    clock.advance(std::chrono::milliseconds(200));
    ASSERT_TRUE(pending->finished);
    // The outer optional tells that the task gave a result, the inner one is the exit code.
    EXPECT_EQ(pending->value, std::optional<std::optional<int>>(5));
    EXPECT_EQ(fake.calls.filter("WaitForSingleObject timeout=0").size(), 3);
    EXPECT_EQ(fake.openHandles, 0);

    // Declined prompt, no handle, failed exit-code query.
    fake.elevationAccepted = false;
    EXPECT_EQ(test::finish(system.runElevated("reg.exe", "")), std::nullopt);
    fake.elevationAccepted = true;
    fake.giveProcessHandle = false;
    EXPECT_EQ(test::finish(system.runElevated("reg.exe", "")), std::nullopt);
    fake.giveProcessHandle = true;
    fake.exitCode = std::nullopt;
    EXPECT_EQ(test::finish(system.runElevated("reg.exe", "")), std::nullopt);
    EXPECT_EQ(fake.openHandles, 0);

    // The wait outlives the system object and the task that started it, and still closes the
    // handle when the process ends.
    fake.exitCode = 0;
    fake.timeoutsBeforeExit = 1000;
    {
        // The fake and the clock are declared outside this block because the polling goes on
        // through them after the system and the task are gone.
        auto shortLived = std::make_unique<Win32System>(fake.table());
        QCoro::Task<std::optional<int>> task = shortLived->runElevated("reg.exe", "");
        clock.advance(std::chrono::milliseconds(400));
    }
    EXPECT_EQ(fake.openHandles, 1);
    fake.timeoutsBeforeExit = 0;
    clock.advance(std::chrono::milliseconds(200));
    EXPECT_EQ(fake.openHandles, 0);
}

TEST(Win32System, CertificateChainOnAWorker)
{
    FakeWin32 fake;
    Win32System system(fake.table());
    const QByteArray der("\x30\x82\x01\x0a", 4);

    EXPECT_TRUE(test::finish(system.buildCertificateChain(der)));
    EXPECT_EQ(fake.lastCertificate, der);
    EXPECT_EQ(fake.calls.first(), "CertCreateCertificateContext encoding=0x10001");
    // 32 is the size of the chain parameters on 64-bit Windows without their optional trailing
    // fields. The usage checked next is the identifier of TLS server authentication.
    EXPECT_EQ(fake.lastChainParaSize, 32u);
    EXPECT_EQ(fake.lastChainUsage, "1.3.6.1.5.5.7.3.1");
    EXPECT_EQ(fake.calls.last(), "CertGetCertificateChain type=0 flags=0");

    // The failures below are added without undoing the earlier ones. That works because each new
    // one strikes at an earlier step: chain status, then building the chain, then creating the
    // certificate.
    fake.chainErrorStatus = 0x20; // an untrusted root
    EXPECT_FALSE(test::finish(system.buildCertificateChain(der)));
    fake.chainBuilt = false;
    EXPECT_FALSE(test::finish(system.buildCertificateChain(der)));
    fake.certificateCreated = false;
    EXPECT_FALSE(test::finish(system.buildCertificateChain(der)));
    // Counted over the successful run and the three failed ones, so the failure paths must free
    // what they had created too.
    EXPECT_EQ(fake.liveCertificates, 0);
    EXPECT_EQ(fake.liveChains, 0);
}

} // namespace
