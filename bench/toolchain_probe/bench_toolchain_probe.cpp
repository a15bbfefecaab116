// A full deep probe of two made-up machines (nothing installed; a fake SDK and the fake CLI on
// PATH), against the slowest single search the probe has to make on each: the login shell's
// PATH and one "--version" run. The probe starts its independent searches at once, so the
// ratio of the two shows how little it adds to the slowest of them. The three are measured in
// rounds, one of each per round in turn (the order alternating), and the ratio is taken within
// each round: measured apart, a machine that is busier for one of them than for the other moves
// the ratio more than the probe does.
#include "app/toolchain/login_shell_path.h"
#include "app/toolchain/tool_probe.h"
#include "bench/support/paired_runs.h"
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

constexpr int kRounds = 9;

template <typename Work> double elapsedMs(Work work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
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
    auto deep = [&] {
        return elapsedMs([&] {
            ToolProbe probe(manifest, paths, InstallRecord::empty());
            probe.environment = machine.environment;
            const ToolchainInventory inventory = QCoro::waitFor(probe.inventory(true));
            satisfied = static_cast<int>(inventory.tools().size() - inventory.missingRequired().size());
        });
    };
    auto shell = [&] {
        return elapsedMs([&] {
            LoginShellOptions options;
            options.host = host;
            options.environment = machine.environment;
            (void)QCoro::waitFor(captureLoginShellPath(options));
        });
    };
    auto version = [&] {
        if (!machine.cli)
            return 0.0;
        return elapsedMs([&] {
            const EnvMap environment { { QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin") },
                { QStringLiteral("HOME"), machine.home } };
            (void)QCoro::waitFor(
                ToolProbe::defaultRunner(host)(*machine.cli, { QStringLiteral("--version") }, environment));
        });
    };
    std::vector<double> deeps;
    std::vector<double> shells;
    std::vector<double> versions;
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        double d = 0;
        double s = 0;
        double v = 0;
        if (round % 2 == 0) {
            d = deep();
            s = shell();
            v = version();
        } else {
            v = version();
            s = shell();
            d = deep();
        }
        deeps.push_back(d);
        shells.push_back(s);
        versions.push_back(v);
        ratios.push_back(d / std::max(s, v));
    }
    std::printf("%-28s deep probe %8.1f ms  (%d of 2 tools satisfied)\n", qPrintable(machine.name),
        bench::median(deeps), satisfied);
    std::printf("%-28s login-shell PATH %8.1f ms, --version %6.1f ms\n", "", bench::median(shells),
        bench::median(versions));
    const bench::RatioSummary summary = bench::summariseRatios(ratios);
    std::printf("%-28s deep / slowest single search, per round: median %.2f (lowest %.2f, highest %.2f)"
                " (target <= 1.15)\n",
        "", summary.median, summary.lowest, summary.highest);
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

    std::printf("medians of %d rounds\n", kRounds);
    measure(empty, manifest);
    measure(tools, manifest);
    return 0;
}
