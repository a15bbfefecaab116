// The fake `vellmarch create`: writes a small full-stack project (a workspace with a server, a
// client package and a Flutter app) into <cwd>/<name>, printing progress as the real tool does:
// status lines ending in "...", coloured result lines and one line on standard error.
//
// Knobs (environment):
//   FAKE_CREATE_RECORD          file that receives the working folder, then one argument per line
//   FAKE_CREATE_FAIL            file whose content is printed before failing (on standard output,
//                               so that it keeps its place after the status line)
//   FAKE_CREATE_EXIT            the exit code of that failure (1 by default)
//   FAKE_CREATE_SIGNAL          with FAKE_CREATE_FAIL: end by this signal instead of exiting
//   FAKE_CREATE_PARTIAL         with FAKE_CREATE_FAIL: make the project folder before failing
//   FAKE_CREATE_SERVER_PUBSPEC  "missing": no server pubspec; "unpatchable": a flutter_apps
//                               section without an app
//   FAKE_CREATE_EXTRA_FILE      a path inside the project where an extra empty file is written
#include "fakes/runner/fake_create.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace fake {

namespace {

// An unset variable and one set to nothing both give an empty string, so isEmpty() is the test for
// a knob that is off.
QString variable(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

// Flushing after the write keeps standard output and standard error in order when both go to one
// pipe, and gets the text out before a raised signal can end the process with it still buffered.
void out(const char* text)
{
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void err(const char* text)
{
    std::fputs(text, stderr);
    std::fflush(stderr);
}

// Creates missing parent folders first. NewOnly makes the open fail when the file exists, so a
// second write to the same path returns false instead of replacing the first.
bool write(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // Both sizes count UTF-8 bytes, not characters: "é" is one character but two bytes. An empty
    // text passes with zero of zero.
    return file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        && file.write(text.toUtf8()) == text.toUtf8().size();
}

// With the name "shop" and no mode set, the result is shop_server with an app entry shop_flutter
// at ../shop_flutter.
QString serverPubspec(const QString& name, const QString& mode)
{
    QString text = QStringLiteral("name: %1_server\n"
                                  "description: The server of %1.\n"
                                  "environment:\n"
                                  "  sdk: ^3.5.0\n"
                                  "\n"
                                  "dependencies:\n"
                                  "  vellmarch: 3.1.0\n"
                                  "\n")
                       .arg(name);
    if (mode == QLatin1String("unpatchable"))
        return text + QStringLiteral("flutter_apps:\ndev_dependencies:\n  test: ^1.25.0\n");
    return text
        + QStringLiteral("flutter_apps:\n"
                         "  # The app the runner starts beside the server.\n"
                         "  %1_flutter:\n"
                         "    path: ../%1_flutter\n"
                         "    device: chrome\n"
                         "\n"
                         "dev_dependencies:\n"
                         "  test: ^1.25.0\n")
              .arg(name);
}

} // namespace

// Returns the exit code: 64 for a bad command line, 1 for an existing folder, the configured code
// for a requested failure, 73 when a file cannot be written and 0 on success.
int runCreate(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // Recording comes before the checks, so a rejected command line is recorded too. Truncate
    // means the file holds the latest run alone.
    if (const QString record = variable("FAKE_CREATE_RECORD"); !record.isEmpty()) {
        QFile file(record);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write((QDir::currentPath() + QLatin1Char('\n') + arguments.join(QLatin1Char('\n'))
                + QLatin1Char('\n'))
                           .toUtf8());
    }
    // Drops the command word, so the caller must pass at least that one. From "create shop --ide
    // claude", "shop" becomes the first entry, and takeFirst() below then leaves "--ide claude"
    // for the option loop.
    arguments.removeFirst();
    if (arguments.isEmpty() || arguments.first().startsWith(QLatin1Char('-'))) {
        err("ERROR: Project name missing.\nUsage: vellmarch create <name> [--ide <id>]... "
            "[--no-interactive]\n");
        return 64;
    }
    const QString name = arguments.takeFirst();
    QStringList ides;
    bool interactive = true;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--no-interactive")) {
            // The value is taken by moving i forward, whatever it looks like: "--ide
            // --no-interactive" makes the second word an id and leaves interactive on. A last
            // "--ide" without a value fails the bounds test and ends as an unknown option.
            interactive = false;
        } else if (arguments[i] == QLatin1String("--ide") && i + 1 < arguments.size()) {
            ides.append(arguments[++i]);
        } else {
            err(QStringLiteral("ERROR: Unknown option %1.\n").arg(arguments[i]).toLocal8Bit().constData());
            return 64;
        }
    }
    if (interactive) {
        err("ERROR: Interactive mode needs a terminal. Pass --no-interactive.\n");
        return 64;
    }

    const QString project = QDir::current().filePath(name);
    out(QStringLiteral("Creating project %1...\n").arg(name).toUtf8().constData());
    // This check comes before the failure knobs, so an existing folder gives 1 whatever
    // FAKE_CREATE_EXIT says.
    if (QFileInfo::exists(project)) {
        err(QStringLiteral("ERROR: The folder %1 already exists.\n").arg(name).toUtf8().constData());
        return 1;
    }
    if (const QString failure = variable("FAKE_CREATE_FAIL"); !failure.isEmpty()) {
        // The folder stays behind after the failure, so another run with the same name stops at
        // the existence check above.
        if (!variable("FAKE_CREATE_PARTIAL").isEmpty())
            QDir().mkpath(project + QStringLiteral("/") + name + QStringLiteral("_server"));
        QFile text(failure);
        if (text.open(QIODevice::ReadOnly))
            out(text.readAll().constData());
        if (const QString signal = variable("FAKE_CREATE_SIGNAL"); !signal.isEmpty()) {
            // Restoring the default action lets the signal end the process even if a handler was
            // installed or the signal was ignored. If the default action does not end it, control
            // goes on to the exit code below.
            std::signal(signal.toInt(), SIG_DFL);
            std::raise(signal.toInt());
        }
        const QString code = variable("FAKE_CREATE_EXIT");
        return code.isEmpty() ? 1 : code.toInt();
    }

    usleep(20'000);
    const QString mode = variable("FAKE_CREATE_SERVER_PUBSPEC");
    // From here on ok chains the writes: after the first failure the && skips the later ones, and
    // the files already written stay on disk.
    bool ok = write(project + QStringLiteral("/pubspec.yaml"),
        QStringLiteral(
            "name: %1_workspace\nenvironment:\n  sdk: ^3.5.0\nworkspace:\n  - %1_server\n  - %1_client\n"
            "  - %1_flutter\n")
            .arg(name));
    // Skipping the write also skips making the server folder, while the workspace pubspec above
    // still lists it.
    if (mode != QLatin1String("missing"))
        ok = ok
            && write(
                QStringLiteral("%1/%2_server/pubspec.yaml").arg(project, name), serverPubspec(name, mode));
    ok = ok
        && write(QStringLiteral("%1/%2_client/pubspec.yaml").arg(project, name),
            QStringLiteral("name: %1_client\ndependencies:\n  vellmarch_client: 3.1.0\n").arg(name))
        && write(QStringLiteral("%1/%2_flutter/pubspec.yaml").arg(project, name),
            QStringLiteral("name: %1_flutter\ndependencies:\n  flutter:\n    sdk: flutter\n  %1_client:\n"
                           "    path: ../%1_client\n")
                .arg(name));
    // Other ids are accepted and write nothing. Giving a known id twice ends in exit code 73,
    // because its file already exists the second time.
    for (const QString& ide : std::as_const(ides)) {
        if (ide == QLatin1String("claude")) {
            ok = ok && write(project + QStringLiteral("/.mcp.json"), QStringLiteral("{\"mcpServers\":{}}\n"))
                && write(project + QStringLiteral("/CLAUDE.md"), QStringLiteral("# %1\n").arg(name));
        } else if (ide == QLatin1String("vscode")) {
            ok = ok
                && write(project + QStringLiteral("/.vscode/mcp.json"), QStringLiteral("{\"servers\":{}}\n"));
        } else if (ide == QLatin1String("cursor")) {
            ok = ok
                && write(
                    project + QStringLiteral("/.cursor/mcp.json"), QStringLiteral("{\"mcpServers\":{}}\n"));
        }
    }
    // filePath() returns an absolute path unchanged, so the knob needs a relative one to stay
    // inside the project. It must also name a file not yet written above.
    if (const QString extra = variable("FAKE_CREATE_EXTRA_FILE"); !extra.isEmpty())
        ok = ok && write(QDir(project).filePath(extra), QString());
    if (!ok) {
        err("ERROR: Could not write the project files.\n");
        return 73;
    }
    out(QStringLiteral(
        "  \x1B[32m+\x1B[0m %1_server\n  \x1B[32m+\x1B[0m %1_client\n  \x1B[32m+\x1B[0m %1_flutter\n")
            .arg(name)
            .toUtf8()
            .constData());
    err("Skipping the package fetch (offline).\n");
    out("Project ready.\n");
    return 0;
}

} // namespace fake
