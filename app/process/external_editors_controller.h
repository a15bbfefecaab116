#pragma once
// The editors and agent apps the open project can be opened in: the integrations chosen for the
// project whose application is installed on this machine, in a fixed order. Opening goes through
// the editor's command-line launcher, a deep link or the application itself; a failed open is
// reported as a desktop notification, never as an error to the caller.

#include "app/platform/host_platform.h"
#include "app/process/runtime_views.h"
#include "app/session/project_settings.h"
#include "app/util/change_notifier.h"
#include "app/util/env_map.h"
#include "app/util/process_runner.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace corvane {

class ProjectSession;
class WindowsSystem;

struct ExternalEditor {
    QString id;
    QString label;
    friend bool operator==(const ExternalEditor&, const ExternalEditor&) = default;
};

// What the toolbar's "open in" buttons and the started notice use.
class ExternalEditorsView : public Listenable {
public:
    [[nodiscard]] virtual const std::vector<ExternalEditor>& editors() const = 0;
    [[nodiscard]] virtual bool projectReady() const = 0;
    virtual QCoro::Task<> open(ExternalEditor editor) = 0;
};

// The project folder as one URI component: everything but unreserved characters is
// percent-encoded, so a space becomes %20 and a slash %2F.
[[nodiscard]] QString encodeUriComponent(const QString& text);

// The bundle named `name` + ".app" in the first of `folders` that has it, when no identifier is
// required or its Info.plist declares `bundleIdentifier`.
[[nodiscard]] std::optional<QString> findMacApp(
    const QStringList& folders, const QString& name, const std::optional<QString>& bundleIdentifier);
// CFBundleIdentifier of a bundle whose Info.plist is stored as XML text.
[[nodiscard]] std::optional<QString> macBundleIdentifier(const QString& appPath);

// Everything the controller asks of the machine; the defaults are the running host's.
struct ExternalEditorsSetup {
    HostPlatform host = currentHost();
    // The integrations chosen for a project folder.
    std::function<QCoro::Task<std::set<IdeIntegration>>(QString project)> readEditors;
    // A macOS application bundle by name, with an optional required bundle identifier.
    std::function<std::optional<QString>(QString name, std::optional<QString> bundleIdentifier)> findApp;
    std::function<bool(QString path)> fileExists;
    // The environment PATH, LOCALAPPDATA and ProgramFiles are read from.
    std::function<EnvMap()> environment;
    // Runs a program to its end; success is exit code 0.
    ProcessLauncher launcher;
    WindowsSystem* windows = nullptr;
    // Shows a desktop notification.
    std::function<QCoro::Task<>(QString body, bool force)> notify;
};

class ExternalEditorsController : public ChangeNotifier, public ExternalEditorsView {
public:
    // Follows both for the application's lifetime; both must outlive the controller.
    ExternalEditorsController(
        ProjectReadyView* process, ProjectSession* session, ExternalEditorsSetup setup = {});

    [[nodiscard]] const std::vector<ExternalEditor>& editors() const override { return m_editors; }
    [[nodiscard]] bool projectReady() const override { return m_projectReady; }
    [[nodiscard]] ListenerRegistration addListener(QObject* context, std::function<void()> listener) override;

    // Opens the open project in `editor`; does nothing without a project or for an editor that
    // is not offered. Never fails: a failure becomes a notification.
    QCoro::Task<> open(ExternalEditor editor) override;

    // How one found editor is opened.
    struct Target {
        enum class Kind { launcher, deepLink, macApp, electronCli, shellLink };
        Kind kind = Kind::launcher;
        // The launcher, the application bundle or the Electron executable.
        QString program;
        // The Electron CLI script, for electronCli.
        QString script;
        // The link prefix the encoded project folder follows, for deepLink and shellLink.
        QString linkPrefix;
    };

private:
    void onSessionChanged();
    void onProcessChanged();
    QCoro::Task<> resolve(std::optional<QString> project);
    [[nodiscard]] std::vector<std::pair<ExternalEditor, Target>> findEditors(
        const std::set<IdeIntegration>& chosen) const;
    [[nodiscard]] std::optional<Target> findLinux(
        IdeIntegration integration, const EnvMap& environment) const;
    [[nodiscard]] std::optional<Target> findMac(IdeIntegration integration) const;
    [[nodiscard]] std::optional<Target> findWindows(
        IdeIntegration integration, const EnvMap& environment) const;
    QCoro::Task<bool> launch(const Target& target, const QString& project) const;

    ProjectReadyView* m_process;
    ProjectSession* m_session;
    ExternalEditorsSetup m_setup;
    std::vector<ExternalEditor> m_editors;
    QHash<QString, Target> m_targets;
    std::optional<QString> m_resolvedProject;
    bool m_projectReady = false;
    quint64 m_generation = 0;
    ListenerRegistration m_processListener;
};

} // namespace corvane
