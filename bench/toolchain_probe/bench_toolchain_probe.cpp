// A full deep probe of two made-up machines (nothing installed; a fake SDK and the fake CLI on
// PATH), against the slowest single search the probe has to make on each: the login shell's
// PATH and one "--version" run. The probe starts its independent searches at once, so the
// ratio of the two shows how little it adds to the slowest of them.
#include "app/toolchain/login_shell_path.h"
#include "app/toolchain/tool_probe.h"
#include "fakes/toolchain/fake_toolchain.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace corvane;

namespace {

constexpr int kRuns = 7;

template <typename Work> double medianMs(Work work)
{
    std::vector<double> samples;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        samples.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

struct Machine {
    QString name;
    QString home;
    EnvMap environment;
    std::optional<QString> cli;
};

void measure(const Machine& machine, const ToolManifest& manifest)
{
    const HostPlatform host(HostOs::linux);
    const ToolchainPaths paths = ToolchainPaths::forHome(machine.home, host, EnvMap());
    int satisfied = 0;
    const double deep = medianMs([&] {
        ToolProbe probe(manifest, paths, InstallRecord::empty());
        probe.environment = machine.environment;
        const ToolchainInventory inventory = QCoro::waitFor(probe.inventory(true));
        satisfied = static_cast<int>(inventory.tools().size() - inventory.missingRequired().size());
    });
    const double shell = medianMs([&] {
        LoginShellOptions options;
        options.host = host;
        options.environment = machine.environment;
        (void)QCoro::waitFor(captureLoginShellPath(options));
    });
    double version = 0;
    if (machine.cli) {
        version = medianMs([&] {
            const EnvMap environment { { QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin") },
                { QStringLiteral("HOME"), machine.home } };
            (void)QCoro::waitFor(
                ToolProbe::defaultRunner(host)(*machine.cli, { QStringLiteral("--version") }, environment));
        });
    }
    const double slowest = std::max(shell, version);
    std::printf(
        "%-28s deep probe %8.1f ms  (%d of 2 tools satisfied)\n", qPrintable(machine.name), deep, satisfied);
    std::printf("%-28s login-shell PATH %8.1f ms, --version %6.1f ms\n", "", shell, version);
    std::printf("%-28s deep / slowest single search = %.2f (target <= 1.3)\n", "", deep / slowest);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const ToolManifest manifest
        = QCoro::waitFor(ToolManifest::loadBaked(bundledAssetLoader(), HostPlatform(HostOs::linux)));
    QTemporaryDir root;

    Machine empty { QStringLiteral("nothing installed"), root.path() + QStringLiteral("/empty-home"),
        EnvMap(), std::nullopt };
    QDir().mkpath(empty.home);
    QDir().mkpath(root.path() + QStringLiteral("/empty-bin"));
    empty.environment = EnvMap { { QStringLiteral("HOME"), empty.home },
        { QStringLiteral("SHELL"), QStringLiteral("/bin/bash") },
        { QStringLiteral("PATH"), root.path() + QStringLiteral("/empty-bin") } };

    Machine tools { QStringLiteral("fake SDK and CLI on PATH"), root.path() + QStringLiteral("/tools-home"),
        EnvMap(), std::nullopt };
    QDir().mkpath(tools.home);
    const QString bin = root.path() + QStringLiteral("/tools-bin");
    fakes::writeFlutterSdk(root.path() + QStringLiteral("/sdk/flutter"));
    QDir().mkpath(bin);
    QFile::link(root.path() + QStringLiteral("/sdk/flutter/bin/flutter"), bin + QStringLiteral("/flutter"));
    tools.cli = fakes::writeVellmarch(bin + QStringLiteral("/vellmarch"));
    tools.environment = EnvMap { { QStringLiteral("HOME"), tools.home },
        { QStringLiteral("SHELL"), QStringLiteral("/bin/bash") }, { QStringLiteral("PATH"), bin } };

    std::printf("median of %d runs each\n", kRuns);
    measure(empty, manifest);
    measure(tools, manifest);
    return 0;
}
