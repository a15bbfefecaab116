/*
 * Runs `pub get` for a project and then proves that package:vellmarch really is on disk. The
 * nearest workspace root above the project is fetched once for everything in it; without one, each
 * package found in or directly under the project is fetched in turn. While a fetch runs, the
 * coroutine waits for its exit and a timer-driven watcher polls the caller's cancel function,
 * ending the process tree when the answer turns true. The package check comes last because it
 * reads the configuration that `pub get` writes.
 */
#include "app/process/project_dependencies.h"

#include "app/process/line_process.h"
#include "app/process/process_killer.h"
#include "app/toolchain/tool_command.h"
#include "app/util/async.h"
#include "app/util/clock.h"
#include "app/util/failure.h"
#include "app/util/file_read.h"
#include "app/util/json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

namespace corvane {

namespace {

// None when the file cannot be read. The callers take that as "declares nothing", so an unreadable
// pubspec neither makes a workspace nor counts as Flutter.
std::optional<QString> readPubspec(const QString& folder)
{
    const std::optional<QByteArray> bytes
        = readWholeFile(QDir(folder).filePath(QStringLiteral("pubspec.yaml")));
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

bool hasPubspec(const QString& folder)
{
    return QFileInfo(QDir(folder).filePath(QStringLiteral("pubspec.yaml"))).isFile();
}

bool declaresWorkspace(const QString& folder)
{
    // A text search, not a YAML parse. Multiline mode lets ^ match at each line start, and no
    // indentation is allowed: `workspace:` counts, while an indented `  workspace:` or a commented
    // `# workspace:` does not.
    static const QRegularExpression workspaceLine(
        QStringLiteral("^workspace\\s*:"), QRegularExpression::MultilineOption);
    const std::optional<QString> pubspec = readPubspec(folder);
    return pubspec && workspaceLine.match(*pubspec).hasMatch();
}

// The path is cleaned first because a trailing slash would leave the file name empty:
// "/work/shop/" gives "shop".
QString lastSegment(const QString& folder) { return QFileInfo(QDir::cleanPath(folder)).fileName(); }

// How often a running fetch looks whether its start has been given up.
constexpr std::chrono::milliseconds kCancelPoll { 250 };

// Ends a running fetch, with whatever it started, once nobody wants its result any more: a
// superseded start must not leave a `pub get` running behind the next one. Looks until it is
// destroyed.
class FetchCancellation : public std::enable_shared_from_this<FetchCancellation> {
public:
    FetchCancellation(std::shared_ptr<LineProcess> process, std::function<bool()> isCancelled)
        : m_process(std::move(process))
        , m_isCancelled(std::move(isCancelled))
    {
    }

    // Plans one look. The object must already be owned by a shared_ptr, or the weak reference is
    // empty and no look ever happens. The callback holds only that weak reference, so a pending
    // look does not keep the watcher or its process alive.
    void arm()
    {
        std::weak_ptr<FetchCancellation> weak = weak_from_this();
        m_timer = Clock::instance().schedule(kCancelPoll, [weak] {
            // The next look replaces the handle of this one, which must not happen while its
            // callback runs.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [weak] {
                    if (const auto self = weak.lock())
                        self->check();
                },
                Qt::QueuedConnection);
        });
    }

private:
    void check()
    {
        // A fetch that has ended is not signalled: its pid may already name another process.
        if (m_process->exitCode().isCompleted())
            return;
        if (!m_isCancelled()) {
            arm();
            return;
        }
        // Nothing is armed again after this, so the tree is asked to stop once. The coroutine that
        // started the fetch still waits for the exit and ends there.
        m_timer.reset();
        startWithoutWaiting(ProcessKiller::instance().stopTree(m_process->pid()),
            QStringLiteral("ending a package fetch nobody waits for"));
    }

    std::shared_ptr<LineProcess> m_process;
    std::function<bool()> m_isCancelled;
    std::unique_ptr<TimerHandle> m_timer;
};

// The log may be destroyed while a fetch is suspended; the line is then dropped.
void addLine(const QPointer<RunnerLog>& log, const QString& line, RunnerLogLevel level = RunnerLogLevel::info)
{
    if (log)
        log->addLocal(line, level);
}

// package:vellmarch must have resolved to a complete package after `pub get`.
QString checkFrameworkPackage(const QString& folder)
{
    const QDir dartTool(QDir(folder).filePath(QStringLiteral(".dart_tool")));
    const QString configPath = dartTool.filePath(QStringLiteral("package_config.json"));
    if (!QFileInfo::exists(configPath)) {
        throw PlainException(QStringLiteral("Missing .dart_tool/package_config.json under %1 after pub get. "
                                            "Try opening the workspace root folder.")
                                 .arg(folder));
    }
    Json config;
    // Failures and standard exceptions raised in this block leave it with the same prefix, so the
    // user learns which file is at fault whether reading, parsing or the shape check failed.
    try {
        const FileRead read = readFileBounded(configPath);
        if (!read.bytes)
            throw PlainException(read.error);
        QString parseError;
        std::optional<Json> parsed = parseJson(*read.bytes, &parseError);
        if (!parsed)
            throw PlainException(parseError);
        config = std::move(*parsed);
        if (!config.is_object())
            throw PlainException(QStringLiteral("not a JSON object"));
    } catch (const Failure& failure) {
        throw PlainException(QStringLiteral("Invalid package_config.json: ") + failure.message());
    } catch (const std::exception& error) {
        throw PlainException(
            QStringLiteral("Invalid package_config.json: ") + QString::fromUtf8(error.what()));
    }
    const auto packages = config.find("packages");
    if (packages == config.end() || !packages->is_array())
        throw PlainException(QStringLiteral("package_config.json has no packages list"));
    // Points into `config`, which therefore has to stay unchanged until the function returns.
    const Json* entry = nullptr;
    for (const Json& candidate : *packages) {
        const auto name = candidate.is_object() ? candidate.find("name") : candidate.end();
        if (candidate.is_object() && name != candidate.end() && name->is_string() && *name == "vellmarch") {
            entry = &candidate;
            break;
        }
    }
    if (!entry) {
        throw PlainException(QStringLiteral(
            "package:vellmarch is not in package_config.json. Check that the server pubspec depends on "
            "vellmarch and pub get succeeded (network required on first run)."));
    }
    const auto rootUri = entry->find("rootUri");
    if (rootUri == entry->end() || !rootUri->is_string() || rootUri->get<std::string>().empty())
        throw PlainException(QStringLiteral("package:vellmarch has an empty rootUri"));
    const QString uriText = QString::fromStdString(rootUri->get<std::string>());
    const QUrl uri(uriText);
    // A relative rootUri counts from the .dart_tool folder, not from the project. For the folder
    // /w, "../packages/vellmarch" becomes /w/.dart_tool/../packages/vellmarch and is cleaned to
    // /w/packages/vellmarch. A file: URI is absolute and is only converted to a path.
    const QString packageFolder = uri.scheme() == QLatin1String("file")
        ? uri.toLocalFile()
        : QDir::cleanPath(dartTool.filePath(uriText));
    if (!QFileInfo(packageFolder).isDir()) {
        throw PlainException(QStringLiteral("package:vellmarch points to a missing directory:\n  %1\n"
                                            "Delete the project .dart_tool folders and try again.")
                                 .arg(packageFolder));
    }
    // The folder alone proves little, since a package can be left there without its contents; the
    // main library stands for the rest.
    if (!QFileInfo::exists(QDir(packageFolder).filePath(QStringLiteral("lib/vellmarch.dart")))) {
        throw PlainException(
            QStringLiteral("package:vellmarch is incomplete (missing lib/vellmarch.dart) at:\n  ")
            + packageFolder);
    }
    return packageFolder;
}

} // namespace

// Starts with the folder itself and climbs one level at a time. With the workspace declared in /w,
// a start at /w/apps/server looks there, then in /w/apps, then finds /w.
std::optional<QString> findWorkspaceRoot(const QString& projectFolder)
{
    QString folder = QDir::cleanPath(QDir(projectFolder).absolutePath());
    while (true) {
        if (declaresWorkspace(folder))
            return folder;
        // At the top of the file system the parent is the folder itself; without the test below
        // the loop would not end.
        const QString parent = QFileInfo(folder).dir().absolutePath();
        if (parent == folder || folder == QLatin1String("/"))
            return std::nullopt;
        folder = parent;
    }
}

// Goes one level deep and leaves out symbolic links. The folder itself comes first, so it is also
// fetched first.
QStringList discoverPackages(const QString& folder)
{
    QStringList packages;
    if (hasPubspec(folder))
        packages.append(folder);
    const QDir dir(folder);
    const QFileInfoList children = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo& child : children) {
        // Qt leaves dot folders out by name on Unix only; the test on the name covers Windows,
        // where a leading dot does not make a folder hidden.
        if (!child.fileName().startsWith(QLatin1Char('.')) && hasPubspec(child.filePath()))
            packages.append(child.filePath());
    }
    return packages;
}

QString toolUnavailableSentence(const Toolchain& toolchain, ToolId id)
{
    return toolchain.unavailableReason(id).value_or(displayName(id) + QStringLiteral(" is not configured."));
}

// Matches the dependency form `sdk: flutter` wherever it stands in the text. The environment's own
// constraint, such as `sdk: ^3.5.0`, does not match.
bool isFlutterPackage(const QString& folder)
{
    static const QRegularExpression flutterSdk(QStringLiteral("sdk:\\s*flutter"));
    const std::optional<QString> pubspec = readPubspec(folder);
    return pubspec && flutterSdk.match(*pubspec).hasMatch();
}

// The arguments are taken by value because the coroutine goes on after its caller's temporaries
// are gone. A project without any pubspec ends here with a log line and no package check.
QCoro::Task<> resolveProjectDependencies(
    QString projectFolder, std::function<bool()> isCancelled, RunnerLog* runnerLog, Toolchain toolchain)
{
    QPointer<RunnerLog> log(runnerLog);
    const EnvMap environment = toolchain.processEnvironment();
    const std::optional<QString> workspaceRoot = findWorkspaceRoot(projectFolder);
    const QStringList folders
        = workspaceRoot ? QStringList { *workspaceRoot } : discoverPackages(projectFolder);
    if (folders.isEmpty()) {
        addLine(log, QStringLiteral("No pubspec.yaml packages found under the project."));
        co_return;
    }
    if (workspaceRoot)
        addLine(log, QStringLiteral("Dart workspace: ") + lastSegment(*workspaceRoot));

    // The root's single fetch covers its members, so one Flutter package is enough to need
    // Flutter's tool. With a plain `server` and a Flutter `app` in /w, the log reads "flutter pub
    // get (w)".
    bool workspaceUsesFlutter = false;
    if (workspaceRoot) {
        for (const QString& package : discoverPackages(*workspaceRoot))
            workspaceUsesFlutter = workspaceUsesFlutter || isFlutterPackage(package);
    }

    for (const QString& folder : folders) {
        if (isCancelled())
            co_return;
        const bool flutter = workspaceRoot ? workspaceUsesFlutter : isFlutterPackage(folder);
        const std::optional<QString> program
            = flutter ? toolchain.flutterExecutable() : toolchain.dartExecutable();
        // Names Flutter also when `dart` is what is missing, since both are expected from the same
        // SDK.
        if (!program)
            throw PlainException(toolUnavailableSentence(toolchain, ToolId::flutter));
        addLine(log,
            (flutter ? QStringLiteral("flutter pub get (") : QStringLiteral("dart pub get ("))
                + lastSegment(folder) + QLatin1Char(')'));

        const ToolCommand command
            = resolveToolCommand(*program, { QStringLiteral("pub"), QStringLiteral("get") });
        // The toolchain's variables go over the inherited environment.
        EnvMap childEnvironment = EnvMap::fromProcess();
        for (const auto& [name, value] : environment.entries())
            childEnvironment.set(name, value);
        // A group of its own, so that ending it reaches what the tool started.
        std::shared_ptr<LineProcess> process
            = LineProcess::start({ command.executable, command.arguments, folder, childEnvironment, true });
        // A start given up writes nothing more, also not what its fetch prints meanwhile.
        process->listen([log, isCancelled](const QString& line) {
            if (!line.trimmed().isEmpty() && !isCancelled())
                addLine(log, line);
        });
        // This local is what keeps the watcher alive. Leaving the iteration, also by an exception,
        // releases it, and a look still queued then finds nothing to do.
        const auto cancellation = std::make_shared<FetchCancellation>(process, isCancelled);
        cancellation->arm();
        const int exitCode = co_await process->exitCode();
        // The exit can come before the last output has been read. Waiting for both puts the tool's
        // own error lines into the log ahead of the failure that refers to them.
        co_await process->outputEnded();
        // Tested before the exit code: a fetch ended by the watcher may exit with a non-zero code,
        // which would otherwise be reported as a failed `pub get`.
        if (isCancelled())
            co_return;
        if (exitCode != 0) {
            throw PlainException(
                QStringLiteral("pub get failed in %1 (exit %2). See the server log — the first "
                               "run needs a network connection.")
                    .arg(lastSegment(folder))
                    .arg(exitCode));
        }
    }

    // A workspace has one package configuration, at its root, so the check looks there and not in
    // the member the user opened.
    const QString packageFolder = checkFrameworkPackage(workspaceRoot.value_or(projectFolder));
    addLine(log, QStringLiteral("Resolved package:vellmarch → ") + packageFolder);
}

} // namespace corvane
