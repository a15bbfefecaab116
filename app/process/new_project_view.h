#pragma once
// What the new-project dialog uses of the runtime: where to put the project, the folder picker,
// the creation itself and opening the result. The dialog takes the interface, so its tests can
// hand it a fake instead of a toolchain and a real command.

#include "app/process/project_creator.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>
#include <set>

namespace corvane {

class ProjectSession;
class ToolchainController;

class NewProjectView {
public:
    virtual ~NewProjectView() = default;

    // The folder picker with the confirm button "Choose", opened at `initial` when it exists.
    virtual QCoro::Task<std::optional<QString>> pickDirectory(std::optional<QString> initial) = 0;
    [[nodiscard]] virtual QString suggestedDirectory() const = 0;
    virtual QCoro::Task<> openProject(QString path) = 0;
    virtual QCoro::Task<> rememberDirectory(QString path) = 0;
    // The new project's folder; fails with ProjectCreationException (see ProjectCreator).
    virtual QCoro::Task<QString> create(
        std::set<IdeIntegration> ides, QString name, CreationProgress onProgress, QString parentDirectory)
        = 0;
};

// The dialog's view over the project session and the toolchain controller, both owned by the
// application and outliving the view.
class SessionNewProjectView final : public NewProjectView {
public:
    SessionNewProjectView(const ToolchainController* toolchain, ProjectSession* session);

    // The assets the agent instructions come from; the application's own by default.
    AssetLoader assetLoader = bundledAssetLoader();

    QCoro::Task<std::optional<QString>> pickDirectory(std::optional<QString> initial) override;
    [[nodiscard]] QString suggestedDirectory() const override;
    QCoro::Task<> openProject(QString path) override;
    QCoro::Task<> rememberDirectory(QString path) override;
    QCoro::Task<QString> create(std::set<IdeIntegration> ides, QString name, CreationProgress onProgress,
        QString parentDirectory) override;

private:
    const ToolchainController* m_toolchain;
    ProjectSession* m_session;
};

} // namespace corvane
