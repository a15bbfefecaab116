/*
 * Checks how the native library is found, opened and initialised before a first session can start.
 * Two tests look at lookupBundledSymbol and openPtyLibrary directly; the driver tests pass
 * FfiPtyDriver an opener, so that a load or initialisation failure surfaces as the error of the
 * spawn task. TERMWELL_LIBRARY is state of the whole process, so tests that set it go through a
 * scoped guard that restores it.
 */
#include "packages/termwell/lib/pty_driver.h"
#include "packages/termwell/lib/pty_exception.h"
#include "tests/pty_binding/binding_support.h"
#include "tests/pty_binding/fake_termwell.h"

#include <QDir>

#include <gtest/gtest.h>

namespace termwell {

using namespace corvane::test;

namespace {

// Sets TERMWELL_LIBRARY for one test and puts back what was there.
class ScopedLibraryVariable {
public:
    // Both members are read in the initialiser list, before the body overwrites the variable.
    explicit ScopedLibraryVariable(const QByteArray& value)
        : m_had(qEnvironmentVariableIsSet("TERMWELL_LIBRARY"))
        , m_old(qgetenv("TERMWELL_LIBRARY"))
    {
        qputenv("TERMWELL_LIBRARY", value);
    }
    ~ScopedLibraryVariable()
    {
        // qgetenv gives an empty array both for an unset variable and for an empty one, so the
        // flag decides between restoring and unsetting.
        if (m_had)
            qputenv("TERMWELL_LIBRARY", m_old);
        else
            qunsetenv("TERMWELL_LIBRARY");
    }

private:
    bool m_had;
    QByteArray m_old;
};

PtySpawnOptions trueOptions()
{
    PtySpawnOptions options;
    options.executable = QStringLiteral("/bin/true");
    return options;
}

} // namespace

TEST(binding_loader, names_outside_the_symbol_table_are_refused)
{
    try {
        (void)lookupBundledSymbol(QStringLiteral("pty_session_open"));
        FAIL() << "expected an invalid-argument error";
    } catch (const InvalidArgumentError& error) {
        EXPECT_EQ(error.name(), QStringLiteral("symbolName"));
        EXPECT_EQ(error.message(), QStringLiteral("is not exported by termwell"));
        EXPECT_EQ(error.value().toString(), QStringLiteral("pty_session_open"));
    }
}

TEST(binding_loader, the_shipped_library_sits_beside_the_application_library)
{
    EXPECT_EQ(QDir::cleanPath(bundledLibraryPath()),
        QDir::cleanPath(QStringLiteral(CORVANE_BIN_DIR "/libtermwell.so")));
    ScopedLibraryVariable empty("");
    // A std::function's target is found only under its exact type. A lambda wrapped around
    // lookupBundledSymbol would give null here even if it behaved the same.
    const SymbolLookup lookup = openPtyLibrary();
    using Plain = void* (*)(const QString&);
    ASSERT_NE(lookup.target<Plain>(), nullptr) << "an empty variable means the shipped library";
    EXPECT_EQ(*lookup.target<Plain>(), &lookupBundledSymbol);
}

TEST(binding_loader, a_library_that_cannot_be_opened_fails_the_spawn_and_is_retried)
{
    const QString missing = QStringLiteral("/nonexistent/corvane/libtermwell.so");
    ScopedLibraryVariable variable(missing.toUtf8());
    try {
        (void)openPtyLibrary();
        FAIL() << "expected a load error";
    } catch (const LibraryLoadError& error) {
        // Only the prefix is compared; the text after the colon is left open.
        EXPECT_TRUE(
            error.message().startsWith(QStringLiteral("Failed to load dynamic library '") + missing + "': "))
            << error.message().toStdString();
    }

    FakeTermwell fake;
    int opens = 0;
    // The opener counts its runs: the first goes to the missing path, later ones reach the fake.
    // It captures both locals by reference, so they are declared before the driver and outlive it.
    FfiPtyDriver driver([&]() -> SymbolLookup {
        if (++opens == 1)
            return openPtyLibrary();
        return fake.lookup();
    });
    auto first = startTask(driver.spawn(trueOptions()));
    // Finished without a settle: the load error ends the task before startTask returns.
    ASSERT_TRUE(first->finished);
    EXPECT_TRUE(errorText(first->error).startsWith(QStringLiteral("Failed to load dynamic library")));
    auto second = startTask(driver.spawn(trueOptions()));
    fake.postSpawned();
    settle();
    ASSERT_TRUE(second->finished);
    EXPECT_EQ(second->error, nullptr) << errorText(second->error).toStdString();
    // Two runs for two spawns show that the failed load was not remembered.
    EXPECT_EQ(opens, 2);
}

TEST(binding_loader, the_runtime_api_is_initialised_once_and_retried_after_a_failure)
{
    FakeTermwell fake;
    FfiPtyDriver driver(fake.opener());
    fake.initializeResult = -1;
    auto refused = startTask(driver.spawn(trueOptions()));
    ASSERT_TRUE(refused->finished);
    EXPECT_EQ(
        errorText(refused->error), QStringLiteral("Bad state: Failed to initialize native PTY bindings"));
    // Initialisation comes before the session start, so a refusal must leave no start call behind.
    EXPECT_FALSE(fake.calls.contains(QStringLiteral("start")));

    fake.initializeResult = 0;
    for (int i = 0; i < 2; ++i) {
        auto spawned = startTask(driver.spawn(trueOptions()));
        fake.postSpawned();
        settle();
        ASSERT_TRUE(spawned->finished);
        EXPECT_EQ(spawned->error, nullptr);
    }
    EXPECT_EQ(fake.initializeCalls, 2) << "one failed attempt, then one success for two spawns";
}

} // namespace termwell
