// The operations of the toolchain controller that change the machine, and their state.
#include "app/toolchain/toolchain_controller.h"

#include "app/platform/windows_roots.h"
#include "app/platform/windows_system.h"
#include "app/toolchain/tool_command.h"
#include "app/util/clock.h"
#include "app/util/debug_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>

#include <filesystem>
#include <map>

namespace corvane {

namespace {

constexpr const char* kLogPrefix = "ToolchainController: ";

void logLine(const QString& line) { debugLog(QLatin1String(kLogPrefix) + line); }

} // namespace

// The flag covers stretches the progress alone would miss: the moment before the first report and
// the closing deep probe, when each tool may already have reached its final phase.
bool ToolchainController::isInstalling() const
{
    return m_installing || (m_progress && !m_progress->isDone());
}

bool ToolchainController::isBusy() const { return isInstalling() || m_refreshing || m_preparing; }

// Copies what it needs before the first suspension and touches members again only after checking
// that the controller still exists. A failure leaves the previous plan in place, since m_plan is
// replaced only once every tool has been planned: with three tools and an error at the second,
// nothing of the new plan is kept.
QCoro::Task<std::optional<QString>> ToolchainController::preflight()
{
    if (m_preparing || isInstalling())
        co_return std::nullopt;
    m_preparing = true;
    // Set and cleared together with m_preparing, because installMissing dereferences it whenever
    // that flag is on.
    m_preparationDone.emplace();
    // This local copy can still release the waiters after the member has been reset or the
    // controller has gone.
    Completer<> done = *m_preparationDone;
    notifyListeners();

    QPointer<ToolchainController> self(this);
    const HostPlatform host = m_paths.host();
    const ToolchainEndpoints endpoints = m_endpoints;
    // Held by value: a refresh during the awaits below may replace the inventory these pointers
    // lead into.
    QList<ToolStatus> installable;
    for (const ToolStatus* status : m_toolchain.inventory().installable())
        installable.append(*status);

    std::unique_ptr<HttpClient> client = m_httpClient ? m_httpClient() : corvaneHttpClient(host);
    std::optional<QString> result;
    std::optional<InstallPlan> fresh;
    try {
        QList<PlannedTool> planned;
        for (const ToolStatus& status : installable)
            planned.append(co_await planFor(*client, status, host, endpoints));
        fresh.emplace(std::move(planned));
    } catch (const PlanException& failure) {
        // A PlanException already carries a sentence for the user; anything else is logged and
        // wrapped by the next handler.
        result = failure.message();
    } catch (...) {
        const QString error = failureText(std::current_exception());
        logLine(QStringLiteral("preflight failed: ") + error);
        result = QStringLiteral("Could not prepare the install: ") + error;
    }
    // Reached after success and failure alike, because both handlers fall through to here.
    client->close();
    if (!self) {
        // Waiters are released even without a controller; installMissing then finds its own
        // pointer empty and returns.
        done.complete();
        co_return result;
    }
    if (fresh)
        m_plan = std::move(*fresh);
    // The flag, the completer and the plan are all settled before done completes, so a waiter in
    // installMissing wakes to the new plan instead of looping on a preparation that is over.
    m_preparing = false;
    m_preparationDone.reset();
    notifyListeners();
    done.complete();
    co_return result;
}

// Creates the installer on first use and keeps it, so later operations share one client and the
// shell profile resolved at that moment. Operations that may outlast the controller hold their own
// reference to it.
std::shared_ptr<ToolchainInstaller> ToolchainController::sharedInstaller() const
{
    if (!m_installer) {
        m_installer = m_installerFactory ? m_installerFactory(m_paths)
                                         : std::make_unique<ToolchainInstaller>(
                                             m_paths, ShellProfile::resolve(m_paths.home(), m_paths.host()));
    }
    return m_installer;
}

ToolchainInstaller& ToolchainController::installer() const { return *sharedInstaller(); }

// The call belongs in this destructor: once the base destructor runs, a virtual call no longer
// reaches the override below and a running install would not be cancelled.
ToolchainController::~ToolchainController()
{
    if (!isDisposed())
        dispose();
}

// The base goes first, so that a run woken by the cancel already finds isDisposed() true and skips
// its probe.
void ToolchainController::dispose()
{
    ChangeNotifier::dispose();
    if (m_cancelToken)
        m_cancelToken->cancel();
}

// The record in memory is replaced before the file is written. When saving fails, this session
// still knows the entry, and the next successful save writes it too, since the whole record is
// written each time. Taken by value because persistRecord passes m_record itself.
void ToolchainController::saveRecord(InstallRecord record)
{
    m_record = std::move(record);
    try {
        m_record.save(m_paths.installRecordFile());
    } catch (...) {
        logLine(
            QStringLiteral("could not save the install record: ") + failureText(std::current_exception()));
    }
}

void ToolchainController::remember(const RecordedInstall& entry) { saveRecord(m_record.withTool(entry)); }

void ToolchainController::persistRecord() { saveRecord(m_record); }

// Starts from what the file holds now, as no controller is left to supply the record. If loading
// throws, nothing is saved and the file stays as it was.
void ToolchainController::rememberInFile(const QString& file, const RecordedInstall& entry)
{
    try {
        InstallRecord::load(file).withTool(entry).save(file);
    } catch (...) {
        logLine(
            QStringLiteral("could not save the install record: ") + failureText(std::current_exception()));
    }
}

// Appends one entry to setup.log: local time, tool and message on one line, then the detail and a
// blank line. Without a local data folder nothing is written, and a write problem only reaches the
// debug log, so logging cannot disturb the install run.
void ToolchainController::logFailure(
    ToolId tool, const QString& message, const std::optional<QString>& detail)
{
    const std::optional<QString> folder = m_paths.localDataRoot();
    if (!folder)
        return;
    const QString file = m_paths.host().path().join(*folder, QStringLiteral("setup.log"));
    const QString when = QDateTime::fromMSecsSinceEpoch(Clock::instance().nowMilliseconds())
                             .toLocalTime()
                             .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    const QString entry = when + QStringLiteral("  ") + name(tool) + QStringLiteral(": ") + message
        + QLatin1Char('\n') + detail.value_or(QStringLiteral("(no detail)")) + QStringLiteral("\n\n");
    QDir().mkpath(*folder);
    QFile log(file);
    // flush() is part of the check because write() may only fill the buffer; a full disk can show
    // up as late as here.
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append) || log.write(entry.toUtf8()) < 0 || !log.flush())
        logLine(
            QStringLiteral("could not write setup.log: ") + file + QStringLiteral(": ") + log.errorString());
}

namespace {

// Keeps the order and skips lines already present: [A, B] merged with [B, C] gives [A, B, C]. A
// repeated install reports only the line it added this time, so the earlier ones must be carried
// over or an uninstall would not know of them.
QList<RecordedPathLine> mergedLines(QList<RecordedPathLine> lines, const QList<RecordedPathLine>& added)
{
    for (const RecordedPathLine& line : added) {
        if (!lines.contains(line))
            lines.append(line);
    }
    return lines;
}

} // namespace

// Runs the step for one tool and records its result as soon as there is one. Failure and
// cancellation leave as exceptions, which installMissing turns into phases. Members are read
// before the first await of a branch, or after checking self.
QCoro::Task<> ToolchainController::installOne(ToolId tool, CancelToken token, ToolProgressCallback onProgress)
{
    ToolchainInstaller& steps = installer();
    // The step may outlast the controller (the caller keeps the installer alive). What it made
    // then still goes into the record file: a launcher or a PATH line left out of it would never
    // be removed by an uninstall.
    QPointer<ToolchainController> self(this);
    // Read now, because m_paths goes away with the controller while the lambda may still need the
    // file name.
    const QString recordFile = m_paths.installRecordFile();
    const auto record = [self, recordFile](const RecordedInstall& entry) {
        if (self)
            self->remember(entry);
        else
            rememberInFile(recordFile, entry);
    };
    // Points into m_plan, which a later preflight may replace, so each branch copies its release
    // or version out before awaiting.
    const PlannedTool* planned = m_plan[tool];
    // A copy, since recording a result replaces m_record.
    const std::optional<RecordedInstall> previous
        = m_record[tool] ? std::optional<RecordedInstall>(*m_record[tool]) : std::nullopt;
    switch (tool) {
    case ToolId::commandLineTools:
        record(co_await steps.installCommandLineTools(token, onProgress));
        co_return;
    case ToolId::developerMode:
        // This step takes no token: a cancel while Windows asks for approval only affects the
        // tools after it.
        record(co_await steps.enableDeveloperMode(onProgress));
        co_return;
    case ToolId::git: {
        if (!planned || !planned->gitRelease)
            throw ToolInstallException(QStringLiteral("No Git for Windows release was chosen."));
        const GitRelease release = *planned->gitRelease;
        record(co_await steps.installGit(release, token, onProgress));
        co_return;
    }
    case ToolId::vellmarchCli: {
        // Comes from the latest probe. When Flutter was installed earlier in the same run, the
        // probe after that step is what makes its Dart available here.
        const std::optional<QString> dart = m_toolchain.dartExecutable();
        if (!dart)
            throw ToolInstallException(
                QStringLiteral("Vellmarch needs Flutter, and no usable Flutter was found."));
        if (!planned || !planned->version)
            throw ToolInstallException(QStringLiteral("No Vellmarch version was chosen."));
        const ToolVersion version = *planned->version;
        const QString launcher = m_paths.host().path().join(
            m_paths.dartInstallBinDir(), m_paths.host().installedExecutableName());
        // Must be read before the install, after which the launcher is there in either case.
        const bool existed = steps.exists(launcher);
        const RecordedInstall installed = co_await steps.installVellmarch(version, *dart, onProgress);
        // A launcher the user had before stays theirs unless this install changed their PATH.
        if (!previous && existed && installed.pathLines.isEmpty())
            co_return;
        record(installed.copyWith(std::nullopt,
            mergedLines(previous ? previous->pathLines : QList<RecordedPathLine>(), installed.pathLines)));
        co_return;
    }
    case ToolId::flutter: {
        const ToolStatus* status = m_toolchain.inventory()[ToolId::flutter];
        // The upgrade works on the folder named in the record. Without an entry there is none, so
        // the step goes on to a full install from the planned release.
        if (status && status->action() == ToolAction::update && previous) {
            record(co_await steps.upgradeFlutter(*previous, onProgress));
            co_return;
        }
        if (!planned || !planned->flutterRelease)
            throw ToolInstallException(QStringLiteral("No Flutter release was chosen."));
        const FlutterRelease release = *planned->flutterRelease;
        const RecordedInstall installed = co_await steps.installFlutter(release, token, onProgress, previous);
        RecordedInstall entry
            = installed.copyWith(std::nullopt, previous ? previous->pathLines : QList<RecordedPathLine>());
        // Recorded before configuring, which takes long and may throw: the SDK is on disk by now
        // and must be known to an uninstall. The earlier PATH lines are carried over because
        // installFlutter returns none.
        record(entry);
        // Gone: the run was cancelled, and setting up would only add a PATH line and a long wait.
        if (!self)
            co_return;
        const std::optional<RecordedPathLine> line = co_await steps.configureFlutter(*entry.path, onProgress);
        // A second save, needed only when configuring added a line that the entry does not hold
        // yet.
        if (line && !entry.pathLines.contains(*line))
            record(entry.copyWith(std::nullopt, entry.pathLines + QList<RecordedPathLine> { *line }));
        co_return;
    }
    }
}

// Works in three stages: get a plan that covers the tools, run them in order, then publish the
// outcome and probe deeply. Each await may end with the controller gone or the run stopped, so
// members are read only after self or stopped() has been checked.
QCoro::Task<> ToolchainController::installMissing()
{
    if (isInstalling())
        co_return;
    QList<ToolId> tools;
    for (const ToolStatus* status : m_toolchain.inventory().installable())
        tools.append(status->id());
    if (tools.isEmpty())
        co_return;

    QPointer<ToolchainController> self(this);
    // Remembered at the start and compared later: with 0 here, a stopInstall during the
    // preparation raises the counter to 1 and the run ends before its first step. A run begun
    // afterwards starts from 1 and is unaffected.
    const int stops = m_installStops;
    // Tests self first, as the counter lives in the controller.
    const auto stopped = [&] { return !self || m_installStops != stops; };
    if (!m_plan.covers(tools)) {
        // A preparation already running may be about to cover the tools: wait for it, then look.
        while (self && m_preparing) {
            // Awaits a copy because preflight resets the member before completing it. The loop
            // looks again after waking, since another caller may have begun a new preparation
            // meanwhile.
            Completer<> running = *m_preparationDone;
            co_await running;
        }
        // Another call may have been waiting for the same preparation and started its run first.
        if (stopped() || isInstalling())
            co_return;
        if (!m_plan.covers(tools)) {
            const std::optional<QString> failure = co_await preflight();
            if (stopped())
                co_return;
            if (failure) {
                m_installError = failure;
                m_installErrorDetail.reset();
                m_installErrorOutput.reset();
                notifyListeners();
                co_return;
            }
            // preflight() also returns none when it did nothing because something else was
            // running, so the absence of an error does not prove that there is a usable plan.
            if (isInstalling() || !m_plan.covers(tools))
                co_return;
        }
    }

    m_installError.reset();
    m_installErrorDetail.reset();
    m_installErrorOutput.reset();
    // No suspension lies between the last isInstalling() check and this line, so two calls cannot
    // both start a run.
    m_installing = true;
    // Keeps the installer alive for a step that is still working when the controller is destroyed.
    const std::shared_ptr<ToolchainInstaller> keepInstaller = sharedInstaller();
    const CancelToken token;
    m_cancelToken = token;
    m_installEnded.emplace();
    // Completed however the run ends, the controller gone or not.
    const auto ended = qScopeGuard([done = *m_installEnded]() mutable { done.complete(); });
    // Keyed by tool, so the values come in install order.
    std::map<ToolId, ToolProgress> byTool;
    for (ToolId tool : tools)
        byTool.emplace(tool, ToolProgress(tool));
    // Rebuilds the whole progress from the map on each change. It writes to members, so it may
    // only be called while the controller exists.
    auto report = [this, &byTool] {
        QList<ToolProgress> values;
        for (const auto& [tool, progress] : byTool)
            values.append(progress);
        m_progress = InstallProgress(values);
        notifyListeners();
    };

    // Holds what goes wrong outside a tool's own step, such as in a probe, until the running state
    // has been cleared; thrown earlier, it would leave the controller installing for good.
    std::exception_ptr unexpected;
    std::optional<QString> failedMessage;
    std::optional<QString> failedDetail;
    std::optional<QString> failedOutput;
    try {
        report();
        for (ToolId tool : tools) {
            // After a failure or a cancel the rest is marked and not started: if the second of
            // three tools fails, the phases end as done, failed, cancelled.
            if (failedMessage || token.isCancelled()) {
                byTool.at(tool) = byTool.at(tool).copyWith(ToolPhase::cancelled);
                report();
                continue;
            }
            std::exception_ptr error;
            bool cancelled = false;
            // Named rather than converted in place: GCC 12 destroys a lambda converted for a
            // coroutine's argument twice when that coroutine throws, and this one holds a guard.
            const ToolProgressCallback onProgress
                = [self, &byTool, tool, report](const ToolProgress& progress) {
                      if (!self)
                          return;
                      byTool.at(tool) = progress;
                      report();
                  };
            try {
                co_await installOne(tool, token, onProgress);
            } catch (const InstallCancelled&) {
                cancelled = true;
            } catch (...) {
                // Only stored, so that the check for a controller that has gone comes before the
                // handling, which writes to members.
                error = std::current_exception();
            }
            if (!self)
                co_return;
            if (cancelled) {
                byTool.at(tool) = byTool.at(tool).copyWith(ToolPhase::cancelled);
            } else if (error) {
                QString message;
                std::optional<QString> detail;
                try {
                    std::rethrow_exception(error);
                } catch (const ToolInstallException& failure) {
                    message = failure.message();
                    failedDetail = failure.detail();
                    failedOutput = failure.output();
                    // The log prefers the full output to the short detail, while the screen gets
                    // both through the two fields above.
                    detail = failure.output() ? failure.output() : failure.detail();
                } catch (...) {
                    message = failureText(std::current_exception());
                }
                if (detail)
                    logLine(message + QLatin1Char('\n') + *detail);
                logFailure(tool, message, detail);
                byTool.at(tool) = byTool.at(tool).copyWith(
                    ToolPhase::failed, std::nullopt, std::nullopt, std::nullopt, message);
                // Also the signal that makes the loop skip the remaining tools, so at most one
                // failure is collected per run.
                failedMessage = message;
            } else {
                byTool.at(tool) = byTool.at(tool).copyWith(ToolPhase::done);
            }
            report();
            // A controller going away or stopped for leaving cancels the run; nothing is probed
            // for it any more.
            if (!isDisposed() && !stopped())
                co_await refreshAndWait(false);
            if (!self)
                co_return;
        }
        // A cancelled run leaves no error: failedMessage is set by a failed step alone.
        m_installError = failedMessage;
        m_installErrorDetail = failedMessage ? failedDetail : std::nullopt;
        m_installErrorOutput = failedMessage ? failedOutput : std::nullopt;
        // Dropped before the deep probe, when no step is left that a cancel could reach.
        m_cancelToken.reset();
        if (!isDisposed() && !stopped())
            co_await refreshAndWait(true);
    } catch (...) {
        unexpected = std::current_exception();
    }
    if (!self)
        co_return;
    m_installing = false;
    m_cancelToken.reset();
    // The scope guard holds its own copy and completes it when the coroutine ends, after the
    // listeners have seen the run as finished.
    m_installEnded.reset();
    notifyListeners();
    if (unexpected)
        std::rethrow_exception(unexpected);
}

void ToolchainController::cancelInstall()
{
    if (m_cancelToken)
        m_cancelToken->cancel();
    notifyListeners();
}

// The counter goes up before the early return: a run that is still preparing has no m_installEnded
// yet, and the changed count is what keeps it from starting.
QCoro::Task<> ToolchainController::stopInstall()
{
    ++m_installStops;
    if (!m_installEnded)
        co_return;
    // A copy: the controller may go away before the run ends.
    const Completer<> ended = *m_installEnded;
    cancelInstall();
    co_await ended;
}

QCoro::Task<std::optional<QString>> ToolchainController::removeLegacyInstall()
{
    std::optional<QString> result;
    try {
        installer().removeLegacyInstall();
    } catch (...) {
        const QString error = failureText(std::current_exception());
        logLine(QStringLiteral("legacy cleanup failed: ") + error);
        result = QStringLiteral("Could not remove the tools an earlier version installed: ") + error;
    }
    // Probes after a failure too, because part of the old install may already be gone.
    co_await refreshAndWait(false);
    co_return result;
}

// Vellmarch comes before Flutter because its uninstall uses the Dart executable of the Flutter
// SDK. An entry alone does not count; the tool must still be found, as the user may have deleted
// it by hand.
QCoro::Task<QList<ToolId>> ToolchainController::removableTools()
{
    const ToolchainInstaller& steps = installer();
    const PathContext& path = m_paths.host().path();
    QList<ToolId> removable;
    for (ToolId tool : { ToolId::vellmarchCli, ToolId::flutter, ToolId::git, ToolId::developerMode,
             ToolId::commandLineTools }) {
        const RecordedInstall* entry = m_record[tool];
        if (!entry)
            continue;
        bool present = false;
        switch (tool) {
        case ToolId::vellmarchCli:
        case ToolId::flutter:
            present = entry->path && steps.exists(*entry->path);
            break;
        case ToolId::git:
            present = entry->path && steps.exists(path.join({ *entry->path, "cmd", "git.exe" }));
            break;
        case ToolId::developerMode:
            present = steps.windows->readDword(RegistryRoot::localMachine,
                          QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\AppModelUnlock"),
                          QStringLiteral("AllowDevelopmentWithoutDevLicense"))
                == 1u;
            break;
        case ToolId::commandLineTools:
            // A fixed folder, since the entry for these tools is recorded without a path.
            present = steps.exists(QStringLiteral("/Library/Developer/CommandLineTools"));
            break;
        }
        if (present)
            removable.append(tool);
    }
    co_return removable;
}

QCoro::Task<> ToolchainController::uninstallTool(ToolId id)
{
    const RecordedInstall* recorded = m_record[id];
    if (!recorded)
        co_return;
    // A copy, because m_record may be replaced while the uninstall is awaited. A step that throws
    // skips the save below, which keeps the entry for another try.
    const RecordedInstall entry = *recorded;
    const std::shared_ptr<ToolchainInstaller> keepInstaller = sharedInstaller();
    ToolchainInstaller& steps = *keepInstaller;
    QPointer<ToolchainController> self(this);
    switch (id) {
    case ToolId::commandLineTools:
        co_await steps.uninstallCommandLineTools();
        break;
    case ToolId::developerMode:
        co_await steps.disableDeveloperMode();
        break;
    case ToolId::git:
        co_await steps.uninstallGit(entry);
        break;
    case ToolId::flutter:
        co_await steps.uninstallFlutter(entry);
        break;
    case ToolId::vellmarchCli:
        co_await steps.uninstallVellmarch(entry, m_toolchain.dartExecutable());
        break;
    }
    if (self)
        saveRecord(m_record.without(id));
}

// Uses Dart's own command when a Dart is known and deletes the default cache folder otherwise.
// None means success; a string is the sentence to show.
QCoro::Task<std::optional<QString>> ToolchainController::clearPubCache()
{
    const std::optional<QString> dart = m_toolchain.dartExecutable();
    if (!dart) {
        std::error_code error;
        // A folder that does not exist sets no error, so an already empty machine counts as
        // success.
        std::filesystem::remove_all(std::filesystem::path(m_paths.defaultPubCache().toStdString()), error);
        if (error)
            co_return QStringLiteral("Could not remove %1: %2")
                .arg(m_paths.defaultPubCache(), QString::fromStdString(error.message()));
        co_return std::nullopt;
    }
    ProcessSpec spec;
    try {
        // --force answers the confirmation that the command would otherwise ask for on a console
        // nobody sees.
        const ToolCommand command = resolveToolCommand(*dart,
            { QStringLiteral("pub"), QStringLiteral("cache"), QStringLiteral("clean"),
                QStringLiteral("--force") },
            m_paths.host());
        spec.program = command.executable;
        spec.arguments = command.arguments;
    } catch (...) {
        co_return failureText(std::current_exception());
    }
    spec.environment = m_toolchain.processEnvironment();
    const ProcessResult result = co_await installer().launch(std::move(spec));
    if (!result.started)
        co_return result.errorText;
    // A crash counts as a failure even when the exit code reads 0.
    if (result.exitCode == 0 && !result.crashed)
        co_return std::nullopt;
    const QString error = QString::fromLocal8Bit(result.standardError).trimmed();
    if (!error.isEmpty())
        co_return error;
    co_return QStringLiteral("dart pub cache clean failed (exit %1).").arg(result.exitCode);
}

QCoro::Task<> ToolchainController::collectGarbage()
{
    try {
        // The installer is obtained inside the try, so a failure to create it is logged as well.
        installer().collectGarbage();
    } catch (...) {
        logLine(QStringLiteral("garbage collection failed: ") + failureText(std::current_exception()));
    }
    co_return;
}

QStringList ToolchainController::manualPathLines() const
{
    if (installer().profile().file())
        return {};
    QStringList lines;
    const QString& home = m_paths.home();
    // When a folder has no line that can be written for a shell, the user gets an explanation in
    // its place.
    auto add = [&](const QString& folder, const std::optional<QString>& line) {
        lines.append(line ? *line : unsafeShellFolderMessage(folder));
    };
    if (const RecordedInstall* flutter = m_record[ToolId::flutter]; flutter && flutter->path) {
        const QString bin = m_paths.host().path().join(*flutter->path, QStringLiteral("bin"));
        add(bin, flutterPathLine(bin, home));
    }
    if (m_record.owns(ToolId::vellmarchCli, std::nullopt, m_paths.host()))
        add(m_paths.dartInstallBinDir(), dartInstallPathLine(m_paths.dartInstallBinDir(), home));
    return lines;
}

} // namespace corvane
