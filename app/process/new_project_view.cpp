/*
 * Forwards the new-project dialog's requests to the project session, and creation to a
 * ProjectCreator; the asynchronous methods are not coroutines themselves but hand back the
 * callee's task for the dialog to await.
 */
#include "app/process/new_project_view.h"

#include "app/session/project_session.h"

#include <QFileInfo>

namespace corvane {

SessionNewProjectView::SessionNewProjectView(const ToolchainController* toolchain, ProjectSession* session)
    : m_toolchain(toolchain)
    , m_session(session)
{
}

QCoro::Task<std::optional<QString>> SessionNewProjectView::pickDirectory(std::optional<QString> initial)
{
    // isDir() is false for a missing path and for a regular file, so either one reaches the picker
    // as no starting folder.
    if (initial && !QFileInfo(*initial).isDir())
        initial.reset();
    return m_session->folderPicker(QStringLiteral("Choose"), std::move(initial));
}

QString SessionNewProjectView::suggestedDirectory() const
{
    return m_session->suggestedNewProjectDirectory();
}

QCoro::Task<> SessionNewProjectView::openProject(QString path)
{
    return m_session->openPath(std::move(path));
}

QCoro::Task<> SessionNewProjectView::rememberDirectory(QString path)
{
    return m_session->setNewProjectDirectory(std::move(path));
}

// The public assetLoader is read on each call, so replacing it takes effect from the next
// creation.
QCoro::Task<QString> SessionNewProjectView::create(
    std::set<IdeIntegration> ides, QString name, CreationProgress onProgress, QString parentDirectory)
{
    // A creator per attempt: it keeps nothing between attempts.
    const ProjectCreator creator(m_toolchain, assetLoader);
    return creator.create(
        std::move(ides), std::move(name), std::move(onProgress), std::move(parentDirectory));
}

} // namespace corvane
