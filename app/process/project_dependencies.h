#pragma once
// Fetching the project's packages before a development runner is launched, so that the runner
// finds every package and its first start does not fail half-way.

#include "app/runner/runner_log.h"
#include "app/toolchain/toolchain.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace corvane {

// The toolchain's sentence for a tool the runtime cannot run. A tool that resolved without the
// program asked for (a Flutter SDK found without its own `dart`) has no sentence of its own.
[[nodiscard]] QString toolUnavailableSentence(const Toolchain& toolchain, ToolId id);

// The nearest folder from `projectFolder` upwards whose pubspec declares a workspace.
[[nodiscard]] std::optional<QString> findWorkspaceRoot(const QString& projectFolder);
// `folder` when it holds a pubspec, then its direct non-hidden subfolders that hold one.
[[nodiscard]] QStringList discoverPackages(const QString& folder);
// Whether the pubspec in `folder` depends on the Flutter SDK.
[[nodiscard]] bool isFlutterPackage(const QString& folder);

// Runs `pub get` in the workspace root, or in each package of the project, with the toolchain's
// Flutter SDK (progress and tool output into `log`), then checks that package:vellmarch
// resolved. Fails with a PlainException; a cancelled resolution ends quietly.
QCoro::Task<> resolveProjectDependencies(
    QString projectFolder, std::function<bool()> isCancelled, RunnerLog* log, Toolchain toolchain);

} // namespace corvane
