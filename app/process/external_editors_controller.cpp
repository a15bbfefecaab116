/*
 * Works out which of a project's chosen editors are installed and opens the project in one of
 * them. A new project path in the session starts resolve, which reads the chosen editors, looks
 * each one up in the way of the host system, and publishes the offered list together with a map
 * from editor id to launch target. open looks up that map and has launch turn the target into a
 * process or a shell call; a failed launch ends in a notification. Lookups, launches and
 * notifications go through callables and pointers in the setup, with defaults filled in at
 * construction. Both resolve and open may outlast the controller, so after waiting they check for
 * it or use copies.
 */
#include "app/process/external_editors_controller.h"

#include "app/platform/corvane_notifications.h"
#include "app/platform/windows_system.h"
#include "app/session/project_session.h"
#include "app/toolchain/tool_probe.h"
#include "app/util/async.h"
#include "app/util/debug_log.h"
#include "app/util/file_read.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include <array>

namespace corvane {

namespace {

// Each link ends where the project path belongs, and launch appends the path percent-encoded.
const QString kOpenCodeDeepLink = QStringLiteral("opencode://open-project?directory=");
const QString kCodexDeepLink = QStringLiteral("codex://threads/new?path=");
const QString kClaudeDeepLink = QStringLiteral("claude://code/new?folder=");

// The order of the offered editors.
constexpr std::array<IdeIntegration, 6> kEditorOrder { IdeIntegration::cursor, IdeIntegration::vscode,
    IdeIntegration::antigravity, IdeIntegration::claude, IdeIntegration::codex, IdeIntegration::opencode };

// None means that the editor has no link and must be started through its own program or bundle.
std::optional<QString> deepLinkOf(IdeIntegration integration)
{
    switch (integration) {
    case IdeIntegration::claude:
        return kClaudeDeepLink;
    case IdeIntegration::codex:
        return kCodexDeepLink;
    case IdeIntegration::opencode:
        return kOpenCodeDeepLink;
    default:
        return std::nullopt;
    }
}

// On Linux each editor is found by its command-line launcher on PATH.
QString linuxLauncherOf(IdeIntegration integration)
{
    switch (integration) {
    case IdeIntegration::cursor:
        return QStringLiteral("cursor");
    case IdeIntegration::vscode:
        return QStringLiteral("code");
    case IdeIntegration::antigravity:
        return QStringLiteral("antigravity");
    case IdeIntegration::claude:
        return QStringLiteral("claude");
    case IdeIntegration::codex:
        return QStringLiteral("codex");
    case IdeIntegration::opencode:
        return QStringLiteral("opencode");
    }
    return {};
}

// The names are tried in order, and a bundle identifier, when given, must match the one in the app
// that was found.
struct MacApp {
    QStringList names;
    std::optional<QString> bundleIdentifier;
    // The Electron executable and CLI script inside the bundle, when it has one.
    std::optional<std::pair<QString, QString>> cli;
};

MacApp macAppOf(IdeIntegration integration)
{
    switch (integration) {
    case IdeIntegration::cursor:
        // The two paths are relative to the bundle. findMac joins them to the folder it found and
        // checks that both files exist.
        return { { QStringLiteral("Cursor") }, std::nullopt,
            std::pair(QStringLiteral("Contents/MacOS/Cursor"),
                QStringLiteral("Contents/Resources/app/out/cli.js")) };
    case IdeIntegration::vscode:
        return { { QStringLiteral("Visual Studio Code") }, std::nullopt, std::nullopt };
    case IdeIntegration::antigravity:
        return { { QStringLiteral("Antigravity IDE") }, std::nullopt, std::nullopt };
    case IdeIntegration::claude:
        return { { QStringLiteral("Claude") }, std::nullopt, std::nullopt };
    case IdeIntegration::codex:
        // Either app name is accepted, but just with this identifier, so a ChatGPT.app that
        // carries another one is passed over.
        return { { QStringLiteral("ChatGPT"), QStringLiteral("Codex") }, QStringLiteral("com.openai.codex"),
            std::nullopt };
    case IdeIntegration::opencode:
        return { { QStringLiteral("OpenCode") }, std::nullopt, std::nullopt };
    }
    return {};
}

// An entry is looked up in one of two ways: by its scheme, with the folders and executable left
// empty, or by folders, with no scheme.
struct WindowsEntry {
    // A registered URL scheme shows that a linked app is installed.
    std::optional<QString> scheme;
    // Relative to the Programs folder under LOCALAPPDATA.
    QString userFolder;
    // Relative to ProgramFiles; none when the editor is not looked for there.
    std::optional<QString> systemFolder;
    QString executable;
};

std::optional<WindowsEntry> windowsEntryOf(IdeIntegration integration)
{
    switch (integration) {
    case IdeIntegration::cursor:
        return WindowsEntry { std::nullopt, QStringLiteral("cursor"), std::nullopt,
            QStringLiteral("Cursor.exe") };
    case IdeIntegration::vscode:
        return WindowsEntry { std::nullopt, QStringLiteral("Microsoft VS Code"),
            QStringLiteral("Microsoft VS Code"), QStringLiteral("Code.exe") };
    case IdeIntegration::claude:
        return WindowsEntry { QStringLiteral("claude"), {}, std::nullopt, {} };
    case IdeIntegration::codex:
        return WindowsEntry { QStringLiteral("codex"), {}, std::nullopt, {} };
    case IdeIntegration::opencode:
        return WindowsEntry { QStringLiteral("opencode"), {}, std::nullopt, {} };
    case IdeIntegration::antigravity:
        // Without an entry, findWindows finds no target, so this editor is not offered on Windows
        // even when chosen.
        return std::nullopt;
    }
    return std::nullopt;
}

// Fills in what the caller left empty and keeps what it supplied. The environment must be filled
// in before findApp, whose default calls it to find the home folder.
ExternalEditorsSetup withDefaults(ExternalEditorsSetup setup)
{
    if (!setup.readEditors) {
        // The lambda captures nothing and takes the path by value, so the coroutine's frame holds
        // what it needs while it is suspended.
        setup.readEditors = [](QString project) -> QCoro::Task<std::set<IdeIntegration>> {
            const ProjectSettings settings = co_await ProjectSettings::load(project);
            co_return settings.editors;
        };
    }
    if (!setup.environment)
        setup.environment = [] { return EnvMap::fromProcess(); };
    if (!setup.fileExists)
        setup.fileExists = [](QString path) { return QFileInfo::exists(path); };
    if (!setup.findApp) {
        const std::optional<QString> home = setup.host.homeFrom(setup.environment());
        // The folder list is built once, here, and searched in order, so an app in /Applications
        // wins over one in the home folder.
        QStringList folders { QStringLiteral("/Applications") };
        if (home)
            folders.append(QDir(*home).filePath(QStringLiteral("Applications")));
        setup.findApp = [folders](QString name, std::optional<QString> bundleIdentifier) {
            return findMacApp(folders, name, bundleIdentifier);
        };
    }
    if (!setup.launcher)
        setup.launcher = defaultProcessLauncher();
    // The setup stores a plain pointer and does not own the object, which must outlive the
    // controller.
    if (!setup.windows)
        setup.windows = &windowsSystemFor(setup.host);
    if (!setup.notify)
        setup.notify
            = [](QString body, bool force) { return CorvaneNotifications::show(std::move(body), force); };
    return setup;
}

} // namespace

// Encodes the text's UTF-8 bytes, leaving letters, digits and "-._~" as they are. Slashes are
// encoded too, so "/home/me/my app" becomes "%2Fhome%2Fme%2Fmy%20app" and stays a single query
// value. The result is pure ASCII, so reading it as Latin-1 loses nothing.
QString encodeUriComponent(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

std::optional<QString> macBundleIdentifier(const QString& appPath)
{
    // Searches the property list as XML text without parsing it, so a list in the binary format
    // yields no match and therefore no identifier.
    static const QRegularExpression pattern(
        QStringLiteral(R"(<key>CFBundleIdentifier</key>\s*<string>([^<]*)</string>)"));
    const std::optional<QByteArray> plist
        = readWholeFile(QDir(appPath).filePath(QStringLiteral("Contents/Info.plist")));
    if (!plist)
        return std::nullopt;
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(*plist));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).trimmed();
}

std::optional<QString> findMacApp(
    const QStringList& folders, const QString& name, const std::optional<QString>& bundleIdentifier)
{
    for (const QString& folder : folders) {
        const QString app = QDir(folder).filePath(name + QStringLiteral(".app"));
        // A macOS app bundle is a folder, so a plain file of that name does not count.
        if (!QFileInfo(app).isDir())
            continue;
        // A bundle with a different or unreadable identifier does not end the search; the next
        // folder may hold the right one.
        if (!bundleIdentifier || macBundleIdentifier(app) == bundleIdentifier)
            return app;
    }
    return std::nullopt;
}

ExternalEditorsController::ExternalEditorsController(
    ProjectReadyView* process, ProjectSession* session, ExternalEditorsSetup setup)
    : m_process(process)
    , m_session(session)
    , m_setup(withDefaults(std::move(setup)))
    , m_projectReady(process->isReady())
{
    connect(session, &ChangeNotifier::changed, this, [this] { onSessionChanged(); });
    m_processListener = process->addListener(this, [this] { onProcessChanged(); });
    // Recorded before the resolution starts, so a session change that leaves the path as it is
    // does not start a second one.
    m_resolvedProject = session->projectPath();
    startWithoutWaiting(resolve(m_resolvedProject), QStringLiteral("ExternalEditorsController"));
}

ListenerRegistration ExternalEditorsController::addListener(QObject* context, std::function<void()> listener)
{
    return listenToAll({ this }, context, std::move(listener));
}

void ExternalEditorsController::onSessionChanged()
{
    const std::optional<QString> project = m_session->projectPath();
    // The session also reports changes that leave the project path alone; those do not cause
    // another lookup.
    if (project == m_resolvedProject)
        return;
    m_resolvedProject = project;
    startWithoutWaiting(resolve(project), QStringLiteral("ExternalEditorsController"));
}

void ExternalEditorsController::onProcessChanged()
{
    const bool ready = m_process->isReady();
    // Process changes are passed on to listeners just when readiness flips, not for each step in
    // between.
    if (ready == m_projectReady)
        return;
    m_projectReady = ready;
    notifyListeners();
}

QCoro::Task<> ExternalEditorsController::resolve(std::optional<QString> project)
{
    // Numbers this run so that it can tell whether it is still the latest. If project A starts as
    // 1 and B as 2 while A's settings are being read, A resumes, sees 2 and gives up, whichever
    // read ends first.
    const quint64 generation = ++m_generation;
    const QPointer<ExternalEditorsController> self(this);
    std::set<IdeIntegration> chosen;
    // With no project open the choice stays empty, which empties the offered list below.
    if (project)
        chosen = co_await m_setup.readEditors(*project);
    // A later project's resolution may have started meanwhile; only the last one counts.
    if (!self || m_generation != generation)
        co_return;
    const std::vector<std::pair<ExternalEditor, Target>> found = findEditors(chosen);
    std::vector<ExternalEditor> editors;
    QHash<QString, Target> targets;
    for (const auto& [editor, target] : found) {
        editors.push_back(editor);
        targets.insert(editor.id, target);
    }
    if (editors == m_editors)
        co_return;
    // Both members are replaced before listeners are told, so a listener that calls open at once
    // finds the targets that belong to the new list.
    m_editors = std::move(editors);
    m_targets = std::move(targets);
    notifyListeners();
}

// Returns the chosen editors that were found on this machine, in the order of kEditorOrder and not
// of the set. One that has no target is left out, so it is not offered.
std::vector<std::pair<ExternalEditor, ExternalEditorsController::Target>>
ExternalEditorsController::findEditors(const std::set<IdeIntegration>& chosen) const
{
    std::vector<std::pair<ExternalEditor, Target>> found;
    if (chosen.empty())
        return found;
    // Read once per lookup, so that the editors are checked against the same PATH and folders.
    const EnvMap environment = m_setup.environment();
    for (const IdeIntegration integration : kEditorOrder) {
        if (!chosen.count(integration))
            continue;
        std::optional<Target> target;
        if (m_setup.host.isWindows())
            target = findWindows(integration, environment);
        else if (m_setup.host.isMacos())
            target = findMac(integration);
        else
            target = findLinux(integration, environment);
        if (target)
            found.emplace_back(
                ExternalEditor { ideIntegrationId(integration), ideIntegrationLabel(integration) }, *target);
    }
    return found;
}

std::optional<ExternalEditorsController::Target> ExternalEditorsController::findLinux(
    IdeIntegration integration, const EnvMap& environment) const
{
    const std::optional<QString> launcher
        = whichOnPath(linuxLauncherOf(integration), environment.value(QStringLiteral("PATH")), m_setup.host);
    if (!launcher)
        return std::nullopt;
    // The launcher on PATH proves that the editor is installed, but with a deep link launch goes
    // through xdg-open instead of running it.
    if (const std::optional<QString> link = deepLinkOf(integration))
        return Target { Target::Kind::deepLink, *launcher, {}, *link };
    return Target { Target::Kind::launcher, *launcher, {}, {} };
}

std::optional<ExternalEditorsController::Target> ExternalEditorsController::findMac(
    IdeIntegration integration) const
{
    const MacApp entry = macAppOf(integration);
    // The first name that is found decides. A deep link comes first, then the bundled command-line
    // script, then opening the bundle itself.
    for (const QString& name : entry.names) {
        const std::optional<QString> app = m_setup.findApp(name, entry.bundleIdentifier);
        if (!app)
            continue;
        if (const std::optional<QString> link = deepLinkOf(integration))
            return Target { Target::Kind::deepLink, *app, {}, *link };
        if (entry.cli) {
            const QString executable = QDir(*app).filePath(entry.cli->first);
            const QString script = QDir(*app).filePath(entry.cli->second);
            // If either file is missing, the bundle is still usable and falls through to the plain
            // macApp target.
            if (m_setup.fileExists(executable) && m_setup.fileExists(script))
                return Target { Target::Kind::electronCli, executable, script, {} };
        }
        return Target { Target::Kind::macApp, *app, {}, {} };
    }
    return std::nullopt;
}

std::optional<ExternalEditorsController::Target> ExternalEditorsController::findWindows(
    IdeIntegration integration, const EnvMap& environment) const
{
    const std::optional<WindowsEntry> entry = windowsEntryOf(integration);
    if (!entry)
        return std::nullopt;
    if (entry->scheme) {
        // A linked app has no path to check, so a registered handler for its scheme stands for the
        // installation.
        if (!m_setup.windows->protocolHandler(*entry->scheme))
            return std::nullopt;
        return Target { Target::Kind::shellLink, {}, {}, deepLinkOf(integration).value_or(QString()) };
    }
    const PathContext& path = m_setup.host.path();
    QStringList candidates;
    // With LOCALAPPDATA as C:\Users\me\AppData\Local, Cursor is looked for in
    // C:\Users\me\AppData\Local\Programs\cursor. This folder comes before the one under
    // ProgramFiles, so a per-user installation wins.
    if (const std::optional<QString> local = environment.value(QStringLiteral("LOCALAPPDATA")))
        candidates.append(path.join(*local, QStringLiteral("Programs"), entry->userFolder));
    if (const std::optional<QString> programs = environment.value(QStringLiteral("ProgramFiles"));
        programs && entry->systemFolder)
        candidates.append(path.join(*programs, *entry->systemFolder));
    for (const QString& folder : candidates) {
        const QString executable = path.join(folder, entry->executable);
        const QString script = path.join(folder, QStringLiteral("resources"), QStringLiteral("app"),
            QStringLiteral("out"), QStringLiteral("cli.js"));
        // Both files are needed because launch runs the script with this executable; a folder that
        // has just one of them is skipped.
        if (m_setup.fileExists(executable) && m_setup.fileExists(script))
            return Target { Target::Kind::electronCli, executable, script, {} };
    }
    return std::nullopt;
}

// Takes the editor by value because its label is still needed after the launch has been awaited.
// With no project, or an id that is not in the map, it returns without a notification.
QCoro::Task<> ExternalEditorsController::open(ExternalEditor editor)
{
    const std::optional<QString> project = m_resolvedProject;
    if (!project)
        co_return;
    const auto found = m_targets.constFind(editor.id);
    if (found == m_targets.constEnd())
        co_return;
    // A copy, since resolve may replace m_targets during the launch and leave the iterator
    // dangling.
    const Target target = *found;
    // Everything used after the launch is copied: the controller may go meanwhile.
    const auto notify = m_setup.notify;
    // launch takes references, which stay valid because this frame holds the target and the
    // project until it has finished.
    const bool opened = co_await launch(target, *project);
    if (opened)
        co_return;
    // A notification that fails is logged and not thrown on, so the caller of open does not see
    // the exception.
    try {
        co_await notify(
            QStringLiteral("Could not open the project in ") + editor.label + QLatin1Char('.'), true);
    } catch (...) {
        debugLog(QStringLiteral("ExternalEditorsController: could not show the notification: ")
            + Internal::describeException(std::current_exception()));
    }
}

// Builds a process for the target and answers whether it succeeded; a shellLink target returns
// early without one.
QCoro::Task<bool> ExternalEditorsController::launch(const Target& target, const QString& project) const
{
    // Copied into this frame because the controller may be destroyed while the launched process is
    // awaited.
    const ProcessLauncher launcher = m_setup.launcher;
    ProcessSpec spec;
    switch (target.kind) {
    case Target::Kind::launcher:
        spec.program = target.program;
        spec.arguments = QStringList { project };
        break;
    // Reached on macOS and Linux; findWindows gives linked editors a shellLink target instead.
    case Target::Kind::deepLink: {
        const QString link = target.linkPrefix + encodeUriComponent(project);
        if (m_setup.host.isMacos()) {
            spec.program = QStringLiteral("/usr/bin/open");
        } else {
            const std::optional<QString> opener = whichOnPath(QStringLiteral("xdg-open"),
                m_setup.environment().value(QStringLiteral("PATH")), m_setup.host);
            // Without xdg-open nothing can open the link, so the launch counts as failed and open
            // notifies the user.
            if (!opener)
                co_return false;
            spec.program = *opener;
        }
        spec.arguments = QStringList { link };
        break;
    }
    case Target::Kind::macApp:
        spec.program = QStringLiteral("/usr/bin/open");
        // The -a option names the app that is to open the project folder.
        spec.arguments = QStringList { QStringLiteral("-a"), target.program, project };
        break;
    case Target::Kind::electronCli:
        // ELECTRON_RUN_AS_NODE makes the Electron executable run the script as plain Node. On
        // Windows the variable is added to a copy of this process's environment; elsewhere
        // /usr/bin/env sets it for the command that follows.
        if (m_setup.host.isWindows()) {
            spec.program = target.program;
            spec.arguments = QStringList { target.script, project };
            EnvMap environment = m_setup.host.copyEnvironment(EnvMap::fromProcess());
            environment.set(QStringLiteral("ELECTRON_RUN_AS_NODE"), QStringLiteral("1"));
            spec.environment = environment;
        } else {
            spec.program = QStringLiteral("/usr/bin/env");
            spec.arguments = QStringList { QStringLiteral("ELECTRON_RUN_AS_NODE=1"), target.program,
                target.script, project };
        }
        break;
    case Target::Kind::shellLink:
        co_return m_setup.windows->shellOpen(target.linkPrefix + encodeUriComponent(project));
    }
    // An editor must not share our terminal's process group: Ctrl+C on the application, or its
    // exit, leaves the editor running.
    spec.ownProcessGroup = true;
    const ProcessResult result = co_await launcher(std::move(spec));
    // Only the log depends on there being an error text; a failure without one is still reported
    // to open as false.
    if (!result.succeeded() && !result.errorText.isEmpty())
        debugLog(QStringLiteral("ExternalEditorsController: ") + result.errorText);
    co_return result.succeeded();
}

} // namespace corvane
