/*
 * Creates a project by running an external command and then adapts the result for the preview.
 * ProjectCreator::create gathers its inputs in a CreationRun and awaits createProject, which
 * checks the name and folder, runs the tool, patches the server's pubspec, saves the settings and
 * writes the agent instructions. The order matters, since the later steps edit the folder that the
 * tool makes. A shared stage string is updated along the way, so that the analytics report of a
 * failure can say how far the run came. Failures travel as exceptions, and fromCliOutput condenses
 * what the tool printed into a short message.
 */
#include "app/process/project_creator.h"

#include "app/analytics/app_analytics.h"
#include "app/platform/host_platform.h"
#include "app/toolchain/tool_command.h"
#include "app/toolchain/toolchain_controller.h"
#include "app/util/atomic_file.h"
#include "app/util/clock.h"
#include "app/util/completer.h"
#include "app/util/file_read.h"
#include "app/util/output_lines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <memory>

namespace corvane {

namespace {

const QRegularExpression& stackFrame()
{
    // Matches a stack trace line such as "#0      main"; the blank after the digits is required.
    static const QRegularExpression pattern(QStringLiteral(R"(^#\d+\s)"));
    return pattern;
}

const QRegularExpression& levelPrefix()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^(ERROR|WARNING|DEBUG): )"));
    return pattern;
}

bool isBlank(const QString& line) { return line.trimmed().isEmpty(); }

// At most the first 8 lines, each without its level prefix, trimmed and joined by blanks.
QString paragraph(const QStringList& lines)
{
    constexpr qsizetype kMaxLines = 8;
    QStringList kept;
    for (qsizetype i = 0; i < std::min(lines.size(), kMaxLines); ++i) {
        QString line = lines[i];
        line.remove(levelPrefix());
        line = line.trimmed();
        if (!line.isEmpty())
            kept.append(line);
    }
    QString text = kept.join(QLatin1Char(' '));
    // The mark shows that lines were cut. Blank lines count towards the limit: of 10 lines the
    // first 8 are looked at, and the mark is added even if some of those were empty.
    if (lines.size() > kMaxLines)
        text += QStringLiteral(" …");
    return text;
}

qsizetype indentOf(const QString& line)
{
    qsizetype indent = 0;
    while (indent < line.size() && line[indent].isSpace())
        ++indent;
    return indent;
}

bool isBlankOrComment(const QString& line)
{
    const QString trimmed = line.trimmed();
    return trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'));
}

// The text before the first colon: "device: chrome" gives "device". A list marker stays part of
// the key, so "- name: x" gives "- name".
QString keyOf(const QString& line)
{
    const QString trimmed = line.trimmed();
    const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
    return (colon < 0 ? trimmed : trimmed.left(colon)).trimmed();
}

// QFileInfo::exists follows links and is false for a link whose target is gone. Such a link still
// occupies the name, hence the second test.
bool existsAtAll(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The tool's output as it arrives: both streams decoded as UTF-8, every chunk appended in
// arrival order. The process ends with the coroutine that runs it.
class CreateCommand {
public:
    CreateCommand(const ToolCommand& command, const QString& workingDirectory, const EnvMap& environment,
        CreationProgress onProgress)
        : m_onProgress(std::move(onProgress))
    {
        m_process.setProgram(command.executable);
        m_process.setArguments(command.arguments);
        m_process.setWorkingDirectory(workingDirectory);
        m_process.setProcessEnvironment(environment.toProcessEnvironment());
        // With no input to read, a tool that asks a question sees the end of input instead of
        // waiting for an answer.
        m_process.setStandardInputFile(QProcess::nullDevice());
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
            [this] { read(QProcess::StandardOutput, m_stdout); });
        QObject::connect(&m_process, &QProcess::readyReadStandardError, &m_process,
            [this] { read(QProcess::StandardError, m_stderr); });
        // Both streams are drained before the exit code is handed over, so output() is whole when
        // the waiting coroutine reads it. A crash always yields a negative code, signal 9 giving
        // -9 and a missing number -1, so it is never taken for a successful exit with 0.
        QObject::connect(
            &m_process, &QProcess::finished, &m_process, [this](int code, QProcess::ExitStatus status) {
                read(QProcess::StandardOutput, m_stdout);
                read(QProcess::StandardError, m_stderr);
                m_process.disconnect();
                // After a crash QProcess gives the number of the signal that ended the tool.
                m_exit.complete(status == QProcess::NormalExit ? code : (code > 0 ? -code : -1));
            });
    }

    // Starts the program; the reason when it cannot be started.
    std::optional<QString> start()
    {
        m_process.start();
        // Waits without a time limit until the program has either started or failed to, and holds
        // up the calling thread meanwhile.
        if (!m_process.waitForStarted(-1))
            return m_process.errorString();
        return std::nullopt;
    }

    [[nodiscard]] Completer<int> exitCode() const { return m_exit; }
    [[nodiscard]] const QString& output() const { return m_output; }

private:
    void read(QProcess::ProcessChannel channel, QStringDecoder& decoder)
    {
        // readAll takes from the current read channel only, so the channel has to be chosen before
        // every read.
        m_process.setReadChannel(channel);
        const QByteArray bytes = m_process.readAll();
        if (bytes.isEmpty())
            return;
        // The decoder keeps the bytes of an unfinished character for the next call. If "…" (E2 80
        // A6) arrives as E2 80 and then A6, it still decodes as one character. Each stream has its
        // own decoder, so bytes of the other stream cannot get in between.
        const QString chunk = decoder.decode(bytes);
        m_output += chunk;
        if (const std::optional<QString> status = creationStatusLine(chunk); status && m_onProgress)
            m_onProgress(*status);
    }

    QProcess m_process;
    QStringDecoder m_stdout { QStringDecoder::Utf8 };
    QStringDecoder m_stderr { QStringDecoder::Utf8 };
    QString m_output;
    Completer<int> m_exit;
    CreationProgress m_onProgress;
};

struct CreationRun {
    const ToolchainController* toolchain;
    AssetLoader assets;
    std::set<IdeIntegration> integrations;
    QString name;
    CreationProgress onProgress;
    QString parentDirectory;
    // Points into the string that create keeps alive while it awaits createProject.
    QString* stage;
};

QString projectFolderOf(const CreationRun& run)
{
    return currentHost().path().join(run.parentDirectory, run.name);
}

QCoro::Task<> runCreateCommand(const CreationRun& run, const QString& projectPath)
{
    // Without a controller an empty Toolchain stands in, and the missing executable is then
    // reported in the usual way below.
    const Toolchain toolchain = run.toolchain ? run.toolchain->toolchain() : Toolchain();
    const std::optional<QString> cli = toolchain.vellmarchExecutable();
    if (!cli) {
        throw ProjectCreationException(toolchain.unavailableReason(ToolId::vellmarchCli)
                                           .value_or(QStringLiteral("Vellmarch is not installed.")));
    }
    // For the name "shop" this becomes "create shop", followed by one "--ide" pair for each
    // configured editor and "--no-interactive" at the end.
    QStringList arguments { QStringLiteral("create"), run.name };
    for (const IdeIntegration integration : configuredIdes(run.integrations))
        arguments << QStringLiteral("--ide") << ideIntegrationId(integration);
    arguments << QStringLiteral("--no-interactive");

    const QString cannotRun = QStringLiteral("Could not run Vellmarch:\n") + *cli;
    // Owned by the coroutine frame, so the process and its collected output last through the wait
    // for the exit code.
    std::unique_ptr<CreateCommand> command;
    try {
        command = std::make_unique<CreateCommand>(resolveToolCommand(*cli, arguments), run.parentDirectory,
            toolchain.processEnvironment(), run.onProgress);
    } catch (const Failure& failure) {
        throw ProjectCreationException(cannotRun, failure.text());
    }
    if (const std::optional<QString> error = command->start())
        throw ProjectCreationException(cannotRun, *error);
    const int exitCode = co_await command->exitCode();
    if (exitCode != 0) {
        // A tool that fails midway may leave a folder behind. Its path goes into the exception
        // only when the folder is there; nothing is deleted here.
        const std::optional<QString> leftBehind
            = QFileInfo(projectPath).isDir() ? std::optional<QString>(projectPath) : std::nullopt;
        throw ProjectCreationException::fromCliOutput(command->output(), leftBehind, exitCode);
    }
}

void configurePreview(const CreationRun& run, const QString& projectPath)
{
    // For the name "shop" this is shop_server/pubspec.yaml inside the project folder.
    const QString relative = run.name + QStringLiteral("_server/pubspec.yaml");
    const QString pubspec = QDir(projectPath).filePath(relative);
    // The project exists by now, so this exception, like the one for a section that cannot be
    // patched, carries projectPath to tell the caller where it is.
    if (!QFileInfo(pubspec).isFile()) {
        throw ProjectCreationException(
            QStringLiteral("Project created, but %1 was not found. The app may open in a "
                           "browser as well as in the preview.")
                .arg(relative),
            std::nullopt, std::nullopt, projectPath);
    }
    const std::optional<QByteArray> bytes = readWholeFile(pubspec);
    if (!bytes)
        throw Failure(QStringLiteral("Could not read %1.").arg(pubspec));
    const std::optional<QString> patched = patchFlutterAppForPreview(QString::fromUtf8(*bytes));
    if (!patched) {
        throw ProjectCreationException(
            QStringLiteral("Project created, but the flutter_apps section of %1 could not "
                           "be updated. Set “device: web-server” on the app manually.")
                .arg(relative),
            std::nullopt, std::nullopt, projectPath);
    }
    if (const std::optional<QString> error = writeFileAtomically(pubspec, patched->toUtf8()))
        throw Failure(*error);
}

// Coding agents read AGENTS.md; a CLAUDE.md the tool wrote would take precedence for one of
// them, so it goes. Nothing here may fail the creation.
QCoro::Task<> writeAgentInstructions(const CreationRun& run, const QString& projectPath)
{
    QFile::remove(QDir(projectPath).filePath(QStringLiteral("CLAUDE.md")));
    try {
        QString text = co_await run.assets(ProjectCreator::kAgentsTemplateAsset, true);
        // The replacement works inside longer words too: with the name "shop",
        // "projectname_server" becomes "shop_server".
        text.replace(QStringLiteral("projectname"), run.name);
        (void)writeFileAtomically(QDir(projectPath).filePath(QStringLiteral("AGENTS.md")), text.toUtf8());
    } catch (...) {
    }
}

QCoro::Task<QString> createProject(CreationRun run)
{
    // The stage is set before the work it stands for, so whatever throws leaves the name of the
    // failing part behind.
    QString& stage = *run.stage;
    stage = ProjectCreator::kStageValidation;
    // The empty name is refused here because validateProjectName lets it pass.
    if (run.name.isEmpty())
        throw ProjectCreationException(QStringLiteral("Enter a project name."));
    if (const std::optional<QString> problem = validateProjectName(run.name))
        throw ProjectCreationException(*problem);

    // Normalized before anything uses it, so the folder test, the project path and the tool's
    // working directory all rest on the same text.
    run.parentDirectory = currentHost().path().normalize(run.parentDirectory);
    if (!QFileInfo(run.parentDirectory).isDir())
        throw ProjectCreationException(QStringLiteral("Location no longer exists:\n") + run.parentDirectory);
    const QString projectPath = projectFolderOf(run);
    if (existsAtAll(projectPath)) {
        QString parentName = QFileInfo(run.parentDirectory).fileName();
        // A root folder such as "/" has no file name, so its whole path is shown instead.
        if (parentName.isEmpty())
            parentName = run.parentDirectory;
        throw ProjectCreationException(
            QStringLiteral("“%1” already exists in %2.").arg(run.name, parentName));
    }

    stage = ProjectCreator::kStageCli;
    co_await runCreateCommand(run, projectPath);

    stage = ProjectCreator::kStageConfigurePreview;
    if (run.onProgress)
        run.onProgress(QStringLiteral("Configuring preview…"));
    configurePreview(run, projectPath);
    try {
        co_await ProjectSettings(run.integrations).save(projectPath);
    } catch (const ProjectSettingsWriteException&) {
        // The project works without its settings; the editors are then inferred.
    }
    co_await writeAgentInstructions(run, projectPath);
    co_return projectPath;
}

} // namespace

ProjectCreationException::ProjectCreationException(QString message, std::optional<QString> detail,
    std::optional<QString> output, std::optional<QString> projectPath)
    : Failure(std::move(message))
    , m_detail(std::move(detail))
    , m_output(std::move(output))
    , m_projectPath(std::move(projectPath))
{
}

// Picks the most readable message it can find. First choice is the paragraph directly above the
// first stack frame after the first "ERROR:" line, then the paragraph that starts at that line,
// and last the plain sentence with the exit code. The full output is kept in each case.
ProjectCreationException ProjectCreationException::fromCliOutput(
    const QString& output, const std::optional<QString>& projectPath, int exitCode)
{
    const QStringList lines = commandOutputLines(output);
    const QString full = lines.join(QLatin1Char('\n'));
    const qsizetype count = lines.size();
    QString message = QStringLiteral("vellmarch create failed (exit code %1).").arg(exitCode);

    // The value count means that no "ERROR:" line was found; the tests below rely on this.
    qsizetype error = count;
    for (qsizetype i = 0; i < count; ++i) {
        if (lines[i].startsWith(QLatin1String("ERROR:"))) {
            error = i;
            break;
        }
    }

    if (error < count) {
        qsizetype frame = -1;
        for (qsizetype i = error; i < count; ++i) {
            if (stackFrame().match(lines[i]).hasMatch()) {
                frame = i;
                break;
            }
        }
        if (frame > error) {
            // Goes up from the frame to the nearest blank line, but not past the error line. With
            // "ERROR: Build failed", "", "Missing SDK" and "#0 main", error is 0, frame is 3 and
            // block becomes 2: the message is "Missing SDK" and the detail starts there. A blank
            // line right above the frame leaves nothing, and the code falls through to the next
            // choice.
            qsizetype block = frame;
            while (block > error && !isBlank(lines[block - 1]))
                --block;
            const QString above = paragraph(lines.mid(block, frame - block));
            if (!above.isEmpty())
                return ProjectCreationException(
                    above, lines.mid(block).join(QLatin1Char('\n')), full, projectPath);
        }
    }

    qsizetype end = error + 1;
    // The error paragraph ends at a blank line, at the next line with a level prefix or at a stack
    // frame, so that neither other messages nor the trace get into it.
    while (end < count && !isBlank(lines[end]) && !levelPrefix().match(lines[end]).hasMatch()
        && !stackFrame().match(lines[end]).hasMatch())
        ++end;
    if (error < count) {
        const QString errorParagraph = paragraph(lines.mid(error, end - error));
        if (!errorParagraph.isEmpty())
            message = errorParagraph;
    }
    constexpr qsizetype kTailLines = 12;
    // The detail starts at the error or 12 lines before the end, whichever comes first. Of 30
    // lines, an error at 25 gives 18, an error at 5 gives 5, and no error gives 18. With 8 lines
    // and no error the minimum is -4, which is raised to 0.
    const qsizetype from = std::max<qsizetype>(0, std::min(error, count - kTailLines));
    return ProjectCreationException(message, lines.mid(from).join(QLatin1Char('\n')), full, projectPath);
}

// None means there is nothing to complain about, and that includes the empty name, which
// createProject handles itself.
std::optional<QString> validateProjectName(const QString& name)
{
    // Anchored to the very end: "$" alone would also accept a name followed by a line end.
    static const QRegularExpression valid(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z][a-z0-9_]*")));
    if (name.isEmpty() || valid.match(name).hasMatch())
        return std::nullopt;
    // "2shop" and "_shop" get this hint about the first character; "Shop" and "my-app" get the
    // general one below.
    if (name[0].isDigit() || name[0] == QLatin1Char('_'))
        return QStringLiteral("Start the name with a letter.");
    return QStringLiteral("Use lowercase letters, numbers, and underscores only.");
}

// Edits the text line by line instead of parsing the YAML, so the comments and layout of the other
// lines stay as they were. Only the first app of the section is changed. None means that the
// section or an app in it was not found, and the caller must then leave the file alone.
std::optional<QString> patchFlutterAppForPreview(const QString& pubspecText)
{
    // Nothing but blanks may follow the colon, so a section written on one line, such as
    // "flutter_apps: {}", is not recognised.
    static const QRegularExpression sectionLine(QStringLiteral(R"(^\s*flutter_apps:\s*$)"));
    QStringList lines = pubspecText.split(QLatin1Char('\n'));
    const qsizetype count = lines.size();

    qsizetype section = 0;
    while (section < count && !sectionLine.match(lines[section]).hasMatch())
        ++section;
    if (section == count)
        return std::nullopt;

    qsizetype app = section + 1;
    while (app < count && isBlankOrComment(lines[app]))
        ++app;
    // The first line with content must be indented deeper than the section line; otherwise it
    // already belongs to something else and the section is empty.
    if (app == count || indentOf(lines[app]) <= indentOf(lines[section]))
        return std::nullopt;
    const qsizetype appIndent = indentOf(lines[app]);

    std::optional<qsizetype> keyIndent;
    std::optional<qsizetype> deviceLine;
    std::optional<qsizetype> lastProperty;
    for (qsizetype i = app + 1; i < count; ++i) {
        if (isBlankOrComment(lines[i]))
            continue;
        // A line indented no deeper than the app's own line starts the next app or leaves the
        // section, so the search ends there.
        if (indentOf(lines[i]) <= appIndent)
            break;
        if (!keyIndent)
            keyIndent = indentOf(lines[i]);
        if (keyOf(lines[i]) == QLatin1String("device"))
            deviceLine = i;
        lastProperty = i;
    }

    // The new line takes the indent of the app's first property. For "flutter_apps:", "  web:" and
    // "    path: x" that is 4, and for an app without properties it is the app's indent of 2 plus
    // 2.
    const QString deviceText
        = QString(keyIndent.value_or(appIndent + 2), QLatin1Char(' ')) + QStringLiteral("device: web-server");
    if (deviceLine)
        lines[*deviceLine] = deviceText;
    else
        lines.insert(lastProperty.value_or(app) + 1, deviceText);
    return lines.join(QLatin1Char('\n'));
}

// Finds the latest line of the chunk that ends in dots. "Creating files...\rGetting packages...\n"
// gives "Getting packages…". None means the chunk holds no such line, and no progress is reported
// then.
std::optional<QString> creationStatusLine(const QString& chunk)
{
    QString text = chunk;
    // Escape sequences go first, as a colour reset after the dots would hide the ending looked for
    // below.
    text.remove(ansiEscapePattern());
    // Tools rewrite a progress line with a carriage return, so each rewrite is treated as a line
    // of its own.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        QString line = it->trimmed();
        if (!line.endsWith(QLatin1String("...")) && !line.endsWith(QChar(0x2026)))
            continue;
        while (!line.isEmpty() && (line.back() == QLatin1Char('.') || line.back() == QChar(0x2026)))
            line.chop(1);
        line = trimRight(line);
        // A line made of dots alone is empty by now, and the search goes on with the line before
        // it.
        if (!line.isEmpty())
            return line + QChar(0x2026);
    }
    return std::nullopt;
}

ProjectCreator::ProjectCreator(const ToolchainController* toolchain, AssetLoader assets)
    : m_toolchain(toolchain)
    , m_assets(std::move(assets))
{
}

QCoro::Task<QString> ProjectCreator::create(std::set<IdeIntegration> integrations, QString name,
    CreationProgress onProgress, QString parentDirectory) const
{
    // Everything the creation needs is copied now: the creator may be gone before it ends.
    const QPointer<const ToolchainController> toolchain = m_toolchain;
    AppAnalytics* const chosenAnalytics = analytics;
    QStringList ides;
    // Has to run before the set is moved into the CreationRun below.
    for (const IdeIntegration integration : integrations)
        ides.append(ideIntegrationId(integration));
    ides.sort();

    auto stage = std::make_shared<QString>(kStageValidation);
    const Clock::TimePoint started = Clock::instance().now();
    // Captures by reference, which holds because it is called only within this coroutine, whose
    // frame keeps the captured values across the wait.
    const auto report = [&](bool success) {
        const auto duration
            = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::instance().now() - started);
        AppAnalytics& target = chosenAnalytics ? *chosenAnalytics : appAnalytics();
        target.projectCreated(
            duration, success ? std::nullopt : std::optional<QString>(*stage), ides, success);
    };

    std::optional<QString> path;
    try {
        // A controller that is already gone gives null here, which runCreateCommand accepts.
        CreationRun run { toolchain.data(), m_assets, std::move(integrations), std::move(name),
            std::move(onProgress), std::move(parentDirectory), stage.get() };
        path = co_await createProject(std::move(run));
    } catch (...) {
        // The failure is only recorded on its way out; the caller still receives the original
        // exception.
        report(false);
        throw;
    }
    report(true);
    co_return *path;
}

} // namespace corvane
