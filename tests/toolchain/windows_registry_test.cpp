/*
 * Functions that read the search path, developer mode and long path settings run against fakes, so
 * no real registry is touched. Most tests fill a fake system with values or read failures and
 * compare what the functions answer. One test goes a layer lower and puts a fake function table
 * under Win32System, which brings the expansion of environment variables into play. The last
 * covers the object that takes the system's place where there are no Windows libraries.
 */
#include "app/platform/windows_registry.h"
#include "app/platform/windows_win32_system.h"
#include "tests/support/test_support.h"
#include "tests/toolchain/support/fake_win32_api.h"
#include "tests/toolchain/support/fake_windows_system.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::FakeWindowsSystem;

namespace {

constexpr RegistryRoot kUser = RegistryRoot::currentUser;
constexpr RegistryRoot kMachine = RegistryRoot::localMachine;
const QString kAppModel = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\AppModelUnlock";
const QString kAppxPolicy = "SOFTWARE\\Policies\\Microsoft\\Windows\\Appx";
// The same value name is used under both keys: under the first it switches developer mode on,
// under the policy key it can lock the setting.
const QString kAllow = "AllowDevelopmentWithoutDevLicense";

// The machine part comes first and a semicolon joins the two. An empty part counts as a missing
// one, so no stray separator appears, and with nothing on either side the result is no value
// instead of an empty string.
TEST(WindowsRegistry, RegistryPathJoinsMachineThenUser)
{
    struct Row {
        std::optional<QString> machine;
        std::optional<QString> user;
        std::optional<QString> expected;
    };
    const Row rows[] = {
        { QString("C:\\Windows"), QString("C:\\Users\\Ann\\bin"),
            QString("C:\\Windows;C:\\Users\\Ann\\bin") },
        { QString("C:\\Windows"), QString(""), QString("C:\\Windows") },
        { QString("C:\\Windows"), std::nullopt, QString("C:\\Windows") },
        { std::nullopt, QString("C:\\Users\\Ann\\bin"), QString("C:\\Users\\Ann\\bin") },
        { QString(""), QString(""), std::nullopt },
        { std::nullopt, std::nullopt, std::nullopt },
    };
    for (const Row& row : rows) {
        // A new fake for each row keeps a value from an earlier row from filling in for an absent
        // one.
        FakeWindowsSystem system;
        // The stored form is the word "raw" and the expanded form is the row's value, so reading
        // the wrong form would show up in the result.
        if (row.machine)
            system.setString(kMachine, kMachineEnvironmentKey, "Path", "raw", row.machine);
        if (row.user)
            system.setString(kUser, "Environment", "PATH", "raw", row.user); // names ignore case
        EXPECT_EQ(registryPath(system), row.expected)
            << row.machine.value_or("none").toStdString() << " / " << row.user.value_or("none").toStdString();
    }
}

// The same user entry is read in two ways. The search path comes back expanded, while the text
// meant for editing keeps %USERPROFILE%, so that writing it back does not freeze the variable to
// one folder.
TEST(WindowsRegistry, RegistryPathThroughTheSystemFunctionsIsExpanded)
{
    test::FakeWin32 fake;
    fake.environment.insert("SystemRoot", "C:\\Windows");
    fake.environment.insert("USERPROFILE", "C:\\Users\\Ann");
    fake.set(win32::hkeyLocalMachine(), kMachineEnvironmentKey, "Path", win32::kRegExpandSz,
        QString("%SystemRoot%\\system32"));
    fake.set(
        win32::hkeyCurrentUser(), "Environment", "Path", win32::kRegExpandSz, QString("%USERPROFILE%\\bin"));
    const Win32System system(fake.table());
    EXPECT_EQ(registryPath(system), QString("C:\\Windows\\system32;C:\\Users\\Ann\\bin"));
    EXPECT_EQ(userPathForEdit(system), QString("%USERPROFILE%\\bin"));
}

// The difference matters to a caller that adds an entry and writes the result back: an absent
// value may start from empty text, but taking an unreadable one for empty would wipe out the
// entries already there.
TEST(WindowsRegistry, UserPathForEditTellsAbsentFromUnreadable)
{
    FakeWindowsSystem system;
    EXPECT_EQ(userPathForEdit(system), QString("")); // absent: empty
    system.setString(kUser, "Environment", "Path", "%USERPROFILE%\\bin;C:\\Tools",
        QString("C:\\Users\\Ann\\bin;C:\\Tools"));
    EXPECT_EQ(userPathForEdit(system), QString("%USERPROFILE%\\bin;C:\\Tools")); // raw form
    for (const qint32 status : { 1630, 234, 5 }) {
        // The value set above is still stored, yet the failed read must give no value instead of
        // falling back to empty text.
        system.failReads(kUser, "Environment", "Path", status);
        EXPECT_EQ(userPathForEdit(system), std::nullopt) << status;
    }
    // Status 2 is the one tried here that counts as absent, so the answer is empty text and not
    // the stored string.
    system.failReads(kUser, "Environment", "Path", 2);
    EXPECT_EQ(userPathForEdit(system), QString(""));
}

TEST(WindowsRegistry, DeveloperModeAndLongPaths)
{
    struct Row {
        std::optional<quint32> unlock;
        std::optional<quint32> policy;
        bool enabled;
        bool locked;
    };
    // The two answers are independent. Developer mode is on only when the unlock value is 1, so 2
    // does not count, and it is locked only when a policy value exists and is 0. With 1 and 0 it
    // is both on and locked.
    const Row rows[] = {
        { std::nullopt, std::nullopt, false, false },
        { 1u, std::nullopt, true, false },
        { 2u, 1u, false, false },
        { 0u, 0u, false, true },
        { 1u, 0u, true, true },
    };
    for (const Row& row : rows) {
        FakeWindowsSystem system;
        if (row.unlock)
            system.setDword(kMachine, kAppModel, kAllow, *row.unlock);
        if (row.policy)
            system.setDword(kMachine, kAppxPolicy, kAllow, *row.policy);
        EXPECT_EQ(developerModeEnabled(system), row.enabled);
        EXPECT_EQ(developerModeLockedByPolicy(system), row.locked);
    }
    FakeWindowsSystem system;
    EXPECT_FALSE(longPathsEnabled(system));
    system.setDword(kMachine, "SYSTEM\\CurrentControlSet\\Control\\FileSystem", "LongPathsEnabled", 1);
    EXPECT_TRUE(longPathsEnabled(system));
    // Only the value 1 turns long paths on; another non-zero number does not.
    system.setDword(kMachine, "SYSTEM\\CurrentControlSet\\Control\\FileSystem", "LongPathsEnabled", 2);
    EXPECT_FALSE(longPathsEnabled(system));
}

// Reads find nothing, and writing or opening something reports failure, so callers need no
// separate branch for hosts without a registry.
TEST(WindowsRegistry, StandInAnswersNothing)
{
    NoWindowsSystem& none = NoWindowsSystem::instance();
    EXPECT_FALSE(registryPath(none).has_value());
    EXPECT_FALSE(developerModeEnabled(none));
    EXPECT_FALSE(developerModeLockedByPolicy(none));
    EXPECT_FALSE(none.writeUserExpandString("Environment", "Path", "x"));
    EXPECT_FALSE(none.shellOpen("https://example.org"));
    // Addresses are compared to show that the very same shared object is handed out, not just one
    // that behaves alike.
    EXPECT_EQ(&windowsSystemFor(HostPlatform(HostOs::windows)), &none); // no Windows libraries here
    EXPECT_EQ(&windowsSystemFor(currentHost()), &none);
    EXPECT_EQ(toString(RegistryRoot::currentUser), "RegistryRoot.currentUser");
}

} // namespace
