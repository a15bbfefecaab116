/*
 * Lets a screen run against project views that do no real work. Most calls are written down as a
 * string, the method name followed by its arguments, which a test compares with what it expects;
 * opened editors are kept as values instead. What the views answer comes from public fields the
 * test fills beforehand. Only create() can be held open, through HeldCalls; the other coroutines
 * finish without waiting.
 */
#pragma once
// Fakes of the project views the start page, the new-project screen and the notices take:
// values in plain fields, calls recorded in order, asynchronous calls that can be held open.

#include "app/process/external_editors_controller.h"
#include "app/process/new_project_view.h"
#include "app/session/project_session.h"
#include "app/util/change_notifier.h"
#include "fakes/runtime_views/fake_runtime_views.h"

#include <QStringList>

#include <functional>

namespace corvane::test {

// Opening a path or the picker is only recorded: list and error stay as they are until the test
// calls set().
class FakeRecentProjects : public ChangeNotifier, public RecentProjectsView {
public:
    [[nodiscard]] QStringList recents() const override { return list; }
    [[nodiscard]] std::optional<QString> openError() const override { return error; }
    QCoro::Task<> openPath(QString path) override
    {
        calls << QStringLiteral("openPath ") + path;
        co_return;
    }
    QCoro::Task<> openProjectPicker() override
    {
        calls << QStringLiteral("openProjectPicker");
        co_return;
    }
    QCoro::Task<> clearRecents() override
    {
        calls << QStringLiteral("clearRecents");
        // The call is recorded either way, but listeners hear of it only if there was something to
        // clear.
        if (!list.isEmpty()) {
            list.clear();
            notifyListeners();
        }
        co_return;
    }
    // Leaving out openError removes an earlier error. Listeners are notified even if nothing
    // changed.
    void set(QStringList recents, std::optional<QString> openError = std::nullopt)
    {
        list = std::move(recents);
        error = std::move(openError);
        notifyListeners();
    }

    QStringList list;
    std::optional<QString> error;
    QStringList calls;
};

// A creator the test scripts: `result` or `failure` ends the creation, after the progress lines;
// `held` keeps it open until released.
class FakeNewProjectView : public NewProjectView {
public:
    QCoro::Task<std::optional<QString>> pickDirectory(std::optional<QString> initial) override
    {
        // No initial folder and an empty one are recorded alike, as the name and a trailing space.
        calls << QStringLiteral("pickDirectory ") + initial.value_or(QString());
        co_return picked;
    }
    [[nodiscard]] QString suggestedDirectory() const override { return suggested; }
    QCoro::Task<> openProject(QString path) override
    {
        calls << QStringLiteral("openProject ") + path;
        co_return;
    }
    QCoro::Task<> rememberDirectory(QString path) override
    {
        calls << QStringLiteral("rememberDirectory ") + path;
        co_return;
    }
    // Records the call and stores the callback before waiting, so that while the creation is held
    // a test can check the arguments and send progress lines itself.
    QCoro::Task<QString> create(std::set<IdeIntegration> ides, QString name, CreationProgress onProgress,
        QString parentDirectory) override
    {
        QStringList ideIds;
        // A std::set iterates in sorted order, so the recorded ids do not depend on the order in
        // which the screen added them.
        for (IdeIntegration ide : ides)
            ideIds << ideIntegrationId(ide);
        calls << QStringLiteral("create %1 %2 %3").arg(ideIds.join(QLatin1Char(',')), name, parentDirectory);
        progress = onProgress;
        co_await held.pass();
        // Looked at only after the release, so a test may set the failure while the creation is
        // held. The exception reaches whoever awaits the task.
        if (failure)
            throw *failure;
        // Nothing is made on disk: "shop" in "/tmp/projects" just returns "/tmp/projects/shop".
        co_return parentDirectory + QLatin1Char('/') + name;
    }

    QString suggested = QStringLiteral("/tmp/projects");
    std::optional<QString> picked;
    std::optional<ProjectCreationException> failure;
    // The callback of the latest create(), which never calls it on its own.
    CreationProgress progress;
    QStringList calls;
    HeldCalls held;
};

// The project always counts as ready. Changing list directly does not notify listeners, and
// neither does open().
class FakeEditorsView : public ChangeNotifier, public ExternalEditorsView {
public:
    [[nodiscard]] const std::vector<ExternalEditor>& editors() const override { return list; }
    [[nodiscard]] bool projectReady() const override { return true; }
    QCoro::Task<> open(ExternalEditor editor) override
    {
        opened.push_back(editor);
        co_return;
    }
    ListenerRegistration addListener(QObject* context, std::function<void()> listener) override
    {
        return listenToAll({ this }, context, std::move(listener));
    }
    std::vector<ExternalEditor> list;
    std::vector<ExternalEditor> opened;
};

} // namespace corvane::test
