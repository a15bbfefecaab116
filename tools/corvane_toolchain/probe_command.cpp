/*
 * Resolves this machine's toolchain and prints its inventory as indented JSON. A coroutine does
 * the loading and resolving, and its result or failure text is turned into output and an exit code
 * afterwards.
 */
#include "app/toolchain/inventory_json.h"
#include "app/toolchain/tool_probe.h"
#include "app/util/async.h"
#include "app/util/failure.h"
#include "tools/corvane_toolchain/commands.h"

#include <QCoro/QCoroTask>

namespace corvane::tools {

namespace {

int run(const QStringList& arguments, Output& output)
{
    bool deep = false;
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--deep")) {
            deep = true;
        } else {
            output.err << "corvane_toolchain probe: unexpected argument \"" << argument << "\"\n";
            return 2;
        }
    }
    QString failure;
    std::optional<ToolchainInventory> inventory;
    try {
        inventory = runToCompletion([](bool deepProbe) -> QCoro::Task<ToolchainInventory> {
            // The order matters: the paths supply the host for the manifest and the location of
            // the install record, and resolving needs all three.
            const ToolchainPaths paths = ToolchainPaths::resolve();
            ToolManifest manifest = co_await ToolManifest::loadBaked(bundledAssetLoader(), paths.host());
            const InstallRecord record = InstallRecord::load(paths.installRecordFile());
            Toolchain toolchain = co_await Toolchain::resolve(std::move(manifest), paths, record, deepProbe);
            co_return toolchain.inventory();
        }(deep));
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    // The inventory stays empty only when the coroutine threw, so `failure` has been filled in by
    // then.
    if (!inventory) {
        output.err << "corvane_toolchain probe: " << failure << "\n";
        return 1;
    }
    output.out << QString::fromUtf8(jsonBytes(inventoryToJson(*inventory), 2)) << "\n";
    return 0;
}

} // namespace

Command probeCommand() { return Command { "probe", "probe [--deep]", run }; }

} // namespace corvane::tools
