#pragma once

#include "app/toolchain/toolchain_installer.h"
#include "app/util/clock.h"
#include "tests/support/tasks.h"
#include "tests/toolchain_install/support/release_server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace corvane::test {

// Runs a program to its end; for building fixture archives.
inline void run(const QString& program, const QStringList& arguments, const QString& folder = QString())
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    ASSERT_TRUE(process.waitForFinished(60'000)) << program.toStdString();
    ASSERT_EQ(process.exitCode(), 0) << program.toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
}

// `tar -cJf archive -C folder members...`; with `raw` the member names are stored as given,
// leading "/" and ".." included.
inline void makeTarXz(
    const QString& archive, const QString& folder, const QStringList& members, bool raw = false)
{
    QStringList arguments { raw ? QStringLiteral("-cJPf") : QStringLiteral("-cJf"), archive,
        QStringLiteral("-C"), folder };
    arguments << members;
    run(QStringLiteral("tar"), arguments);
}

// An installer over a temporary home on a Linux host, its time on a test clock.
class InstallerFixture : public ::testing::Test {
protected:
    TempDir home;
    TestClock clock;
    ScopedClock scopedClock { clock };
    ToolchainPaths paths = ToolchainPaths::forHome(home.path(), HostPlatform(HostOs::linux), EnvMap());
    std::unique_ptr<ToolchainInstaller> installer = makeInstaller();

    std::unique_ptr<ToolchainInstaller> makeInstaller()
    {
        auto made = std::make_unique<ToolchainInstaller>(paths,
            ShellProfile(home.path() + QStringLiteral("/.profile")), std::make_unique<NetworkHttpClient>());
        made->downloadInactivityLimit = std::chrono::hours(1);
        EnvMap environment;
        environment.set(QStringLiteral("HOME"), home.path());
        environment.set(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        made->environment = environment;
        return made;
    }

    // Waits for a started task, moving the test clock on a second at a time while the task
    // waits on it (retries, polls).
    template <typename T> void drive(TaskOutcome<T>& outcome, int steps = 600)
    {
        for (int step = 0; step < steps && !outcome.finished; ++step) {
            if (!waitUntil([&] { return outcome.finished; }, 25) && clock.pendingCount() > 0)
                clock.advance(std::chrono::seconds(1));
        }
        ASSERT_TRUE(outcome.finished) << "the task did not finish";
    }

    template <typename T> T driven(QCoro::Task<T>&& task)
    {
        auto outcome = startTask(std::move(task));
        drive(*outcome);
        return outcome->take();
    }
};

// The sentence of a failure, with its detail after " | " when it has one.
template <typename T> std::string installFailure(TaskOutcome<T>& outcome)
{
    try {
        outcome.take();
    } catch (const ToolInstallException& failure) {
        return (
            failure.message() + (failure.detail() ? QStringLiteral(" | ") + *failure.detail() : QString()))
            .toStdString();
    } catch (const InstallCancelled&) {
        return "cancelled";
    } catch (const std::exception& other) {
        return std::string("other: ") + other.what();
    }
    return "(no failure)";
}

} // namespace corvane::test
