/*
 * Lets a test play the runtime while the shell runs against it. A test changes a fake through its
 * setter, which stores the new values before it notifies, so a listener that calls the getters
 * reads the new state; writing a field directly changes the answer but tells no listener. Commands
 * travel the other way and leave counters or recorded arguments, and stopping a process also moves
 * its state as listeners would see it. ShellFakes owns the views and passes them on through
 * services(), so it must outlive a shell built over them.
 */
#pragma once
// Fakes of the views the main shell takes beyond the runner actions: the open project, the
// process with its log and status, and the editors (the log pane's state and the preview mode are
// the real controllers). Plain
// fields a test sets (each setter notifies), calls recorded, asynchronous calls that can be held
// open until the test releases them.

#include "app/preview/preview_mode_controller.h"
#include "app/process/external_editors_controller.h"
#include "app/process/server_process_view.h"
#include "app/runner/runner_log.h"
#include "app/session/open_project_view.h"
#include "app/ui/server_log/log_view_controller.h"
#include "app/ui/shell/corvane_shell.h"
#include "app/util/failure.h"
#include "fakes/runtime_views/fake_runtime_views.h"
#include "fakes/screens/fake_services.h"

#include <QStringList>

#include <stdexcept>

namespace corvane::test {

class FakeOpenProjectView : public ChangeNotifier, public OpenProjectView {
public:
    [[nodiscard]] const std::optional<QString>& projectPath() const override { return path; }
    void closeProject() override
    {
        // Counted before the check, so a test also sees a close asked for with no project open.
        // Listeners hear only of a close that changed something: two closes in a row give a count
        // of 2 but one notification.
        ++closeCalls;
        if (!path)
            return;
        path.reset();
        notifyListeners();
    }
    ListenerRegistration addListener(QObject* context, std::function<void()> listener) override
    {
        return listenToAll({ this }, context, std::move(listener));
    }
    void open(const QString& project)
    {
        // No comparison with the old path: opening the same project again still notifies.
        path = project;
        notifyListeners();
    }
    std::optional<QString> path;
    int closeCalls = 0;
};

class FakeServerProcessView : public ChangeNotifier, public ServerProcessView {
public:
    [[nodiscard]] ProcessState state() const override { return processState; }
    [[nodiscard]] PreviewPhase phase() const override { return previewPhase; }
    [[nodiscard]] bool canStop() const override
    {
        // False while stopping, so once stop() has begun, this answer turns false before the held
        // call is released.
        return processState == ProcessState::running || processState == ProcessState::starting;
    }
    QCoro::Task<> stop() override
    {
        ++stopCalls;
        // Set and announced before the wait, so a test that holds the call can look at the
        // stopping state for as long as it likes. The preview phase is left as it was; only
        // setState changes it.
        processState = ProcessState::stopping;
        notifyListeners();
        co_await held.pass();
        // Read after the wait, so a test may still decide the outcome while the call is held. On
        // failure the state returns to running before the throw, so a caller that catches the
        // exception already finds canStop() true again. The error is not cleared: later stops fail
        // too until the test resets it.
        if (stopError) {
            processState = ProcessState::running;
            notifyListeners();
            throw PlainException(*stopError);
        }
        processState = ProcessState::idle;
        notifyListeners();
    }
    [[nodiscard]] RunnerLog& runnerLog() override { return log; }
    [[nodiscard]] ServerStatusView& status() override { return statusView; }
    ListenerRegistration addListener(QObject* context, std::function<void()> listener) override
    {
        return listenToAll({ this }, context, std::move(listener));
    }
    void setState(ProcessState state, PreviewPhase phase)
    {
        processState = state;
        previewPhase = phase;
        notifyListeners();
    }
    // Client apps (id and name) as the runner reports them in a snapshot.
    void setApps(const std::vector<std::pair<QString, QString>>& apps)
    {
        // Each call starts from a fresh snapshot, so the given list is the whole set of apps
        // reported: passing one app after two reports one, and an empty list reports none. This
        // view's own listeners are not notified; the news goes through the log.
        RunnerSnapshot snapshot;
        snapshot.stage = RunnerStage::running;
        for (const auto& [id, name] : apps) {
            FlutterAppConfig config;
            config.id = id;
            config.name = name;
            snapshot.flutterApps.push_back(config);
        }
        log.applySnapshot(snapshot);
    }

    ProcessState processState = ProcessState::running;
    PreviewPhase previewPhase = PreviewPhase::ready;
    RunnerLog log;
    FakeServerStatusView statusView;
    std::optional<QString> stopError;
    int stopCalls = 0;
    HeldCalls held;
};

class FakeExternalEditorsView : public ChangeNotifier, public ExternalEditorsView {
public:
    [[nodiscard]] const std::vector<ExternalEditor>& editors() const override { return list; }
    [[nodiscard]] bool projectReady() const override { return ready; }
    QCoro::Task<> open(ExternalEditor editor) override
    {
        // Finishes without waiting, unlike stop(): there is no held call here, and the editor is
        // recorded even when `ready` is false.
        opened.push_back(editor);
        co_return;
    }
    ListenerRegistration addListener(QObject* context, std::function<void()> listener) override
    {
        return listenToAll({ this }, context, std::move(listener));
    }
    void set(std::vector<ExternalEditor> editors, bool isReady)
    {
        // Both fields change before the single notification, so no listener sees the new list with
        // the old readiness.
        list = std::move(editors);
        ready = isReady;
        notifyListeners();
    }
    std::vector<ExternalEditor> list;
    bool ready = true;
    std::vector<ExternalEditor> opened;
};

// Every view the shell takes, as fakes, with a running project and two editors by default.
struct ShellFakes {
    ShellFakes()
    {
        // Fields are written directly because nothing can be listening yet. Once a shell is built
        // over these fakes, changes should go through open(), set() or setState() to be noticed.
        session.path = QStringLiteral("/home/dev/projects/harbor");
        editors.list = { { QStringLiteral("cursor"), QStringLiteral("Cursor") },
            { QStringLiteral("vscode"), QStringLiteral("VS Code") } };
        process.statusView.status
            = { ServerStatusKind::running, QStringLiteral("Running"), std::nullopt, std::nullopt };
        logPane.setVisible(true);
    }

    [[nodiscard]] CorvaneShellServices services()
    {
        // The preview mode goes out as a pointer into this object, so the result must not be used
        // after this object is gone. The publisher is null, so a caller that wants one sets it on
        // the returned value.
        return CorvaneShellServices { .toolchain = toolchain,
            .session = session,
            .process = process,
            .restart = restart,
            .runner = runner,
            .agent = agent,
            .editors = editors,
            .logPane = logPane,
            .cloud = nullptr,
            .previewMode = &previewMode };
    }

    FakeToolchainView toolchain;
    FakeOpenProjectView session;
    FakeServerProcessView process;
    FakeFullRestartView restart;
    FakeRunnerActionsView runner;
    FakeAgentView agent;
    FakeExternalEditorsView editors;
    LogViewController logPane;
    PreviewModeController previewMode;
};

} // namespace corvane::test
