#pragma once
// Creating a full-stack project with the framework's command-line tool, then preparing it for
// this application: the client app runs as a web server so that the embedded preview can show
// it, the chosen integrations go into the project settings and coding agents get an instruction
// file.

#include "app/session/project_settings.h"
#include "app/toolchain/tool_manifest.h"
#include "app/util/failure.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <set>

namespace corvane {

class AppAnalytics;
class ToolchainController;

// A creation that did not finish. The sentence is shown as it is; `projectPath` is set when the
// project folder exists anyway, so that the user can still open it.
class ProjectCreationException : public Failure {
public:
    explicit ProjectCreationException(QString message, std::optional<QString> detail = std::nullopt,
        std::optional<QString> output = std::nullopt, std::optional<QString> projectPath = std::nullopt);

    [[nodiscard]] const std::optional<QString>& detail() const { return m_detail; }
    [[nodiscard]] const std::optional<QString>& output() const { return m_output; }
    [[nodiscard]] const std::optional<QString>& projectPath() const { return m_projectPath; }

    // The failure of a `create` command that exited with `exitCode`: the error paragraph of its
    // output as the sentence, the part from the error onwards (or at least the last lines) as
    // the detail.
    [[nodiscard]] static ProjectCreationException fromCliOutput(
        const QString& output, const std::optional<QString>& projectPath, int exitCode);

private:
    std::optional<QString> m_detail;
    std::optional<QString> m_output;
    std::optional<QString> m_projectPath;
};

// The sentence that explains what is wrong with a project name, or none when it is acceptable
// (also for an empty name, which the dialog simply does not accept yet).
[[nodiscard]] std::optional<QString> validateProjectName(const QString& name);

// The pubspec text with the first app of its flutter_apps section set to run as a web server,
// or none when the section cannot be found or has no app.
[[nodiscard]] std::optional<QString> patchFlutterAppForPreview(const QString& pubspecText);

// The progress text one chunk of the tool's output announces: its last line that ends in dots,
// ending in one ellipsis instead; none when the chunk has no such line.
[[nodiscard]] std::optional<QString> creationStatusLine(const QString& chunk);

using CreationProgress = std::function<void(const QString& status)>;

// Serves one creation; nothing is kept between calls.
class ProjectCreator {
public:
    // Where a creation got to, as the analytics event reports it.
    static inline const QString kStageValidation = QStringLiteral("validation");
    static inline const QString kStageCli = QStringLiteral("cli");
    static inline const QString kStageConfigurePreview = QStringLiteral("configure_preview");
    static inline const QString kAgentsTemplateAsset = QStringLiteral("assets/AGENTS_template.md");

    ProjectCreator(const ToolchainController* toolchain, AssetLoader assets);

    // Where the creation event goes; none means the process-wide instance.
    AppAnalytics* analytics = nullptr;

    // Creates <parentDirectory>/<name> and returns its path. Fails with ProjectCreationException,
    // or with the file system's own failure when the server pubspec cannot be read or written.
    // An existing file or folder of that name is never touched. The creator may be destroyed
    // while the task runs.
    [[nodiscard]] QCoro::Task<QString> create(std::set<IdeIntegration> integrations, QString name,
        CreationProgress onProgress, QString parentDirectory) const;

private:
    QPointer<const ToolchainController> m_toolchain;
    AssetLoader m_assets;
};

} // namespace corvane
