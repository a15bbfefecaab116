/*
 * Prints the baked tool manifest for one host as indented JSON. The arguments settle the host
 * first, then the manifest is loaded for it in a coroutine that is waited on here, and describe
 * turns the result into the document. Bad arguments exit with 2 and a failed load with 1.
 */
#include "app/toolchain/tool_manifest.h"
#include "app/util/json.h"
#include "tools/corvane_toolchain/commands.h"

#include <QCoro/QCoroTask>

#include <algorithm>

namespace corvane::tools {

namespace {

// The match is exact and case-sensitive: "macos" is known, while "macOS" gives no value, which run
// reports as an unknown host.
std::optional<HostOs> hostNamed(const QString& name)
{
    if (name == QLatin1String("linux"))
        return HostOs::linux;
    if (name == QLatin1String("macos"))
        return HostOs::macos;
    if (name == QLatin1String("windows"))
        return HostOs::windows;
    return std::nullopt;
}

Json describe(const ToolManifest& manifest, const QString& hostName)
{
    Json tools = Json::array();
    for (const ToolSpec& spec : manifest.tools()) {
        Json tool = Json::object();
        tool["id"] = toJson(manifestId(spec.id));
        tool["displayName"] = toJson(spec.displayName);
        tool["accepts"] = toJson(spec.accepts.text());
        // Sorted so that the avoided versions are listed in version order, whatever order the
        // container returns them in.
        QList<ToolVersion> avoid = spec.avoid.values();
        std::sort(avoid.begin(), avoid.end());
        Json avoided = Json::array();
        for (const ToolVersion& version : avoid)
            avoided.push_back(toJson(version.toString()));
        tool["avoid"] = std::move(avoided);
        tools.push_back(std::move(tool));
    }
    Json document = Json::object();
    document["host"] = toJson(hostName);
    document["tools"] = std::move(tools);
    return document;
}

int run(const QStringList& arguments, Output& output)
{
    // The host and its name are kept in step, since the name is echoed in the JSON and in the
    // error text. Without arguments both mean linux.
    std::optional<HostOs> os = HostOs::linux;
    QString hostName = QStringLiteral("linux");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // A trailing `--host` with no value fails this test and is reported as an unexpected
        // argument. When the option is repeated, the last value wins.
        if (arguments[i] == QLatin1String("--host") && i + 1 < arguments.size()) {
            hostName = arguments[++i];
            os = hostNamed(hostName);
        } else {
            output.err << "corvane_toolchain manifest: unexpected argument \"" << arguments[i] << "\"\n";
            return 2;
        }
    }
    if (!os) {
        output.err << "corvane_toolchain manifest: unknown host \"" << hostName
                   << "\" (expected linux, macos or windows)\n";
        return 2;
    }
    // QCoro's waitFor never returns from a task that throws, so the failure is caught inside.
    QString failure;
    // The host and the error text go in as parameters, not captures, so the coroutine's own frame
    // holds them; `failure` outlives the wait and receives the text.
    const std::optional<ToolManifest> manifest
        = QCoro::waitFor([](HostPlatform host, QString& error) -> QCoro::Task<std::optional<ToolManifest>> {
              try {
                  co_return co_await ToolManifest::loadBaked(bundledAssetLoader(), host);
              } catch (const Failure& e) {
                  error = e.text();
              }
              co_return std::nullopt;
          }(HostPlatform(*os), failure));
    if (!manifest) {
        output.err << "corvane_toolchain manifest: " << failure << "\n";
        return 1;
    }
    output.out << QString::fromUtf8(jsonBytes(describe(*manifest, hostName), 2)) << "\n";
    return 0;
}

} // namespace

Command manifestCommand() { return Command { "manifest", "manifest [--host linux|macos|windows]", run }; }

} // namespace corvane::tools
