/*
 * Writes small shell scripts that answer like the Flutter, Dart and Vellmarch commands, so code
 * that starts these tools gets fixed output without a real installation. The writers assemble a
 * script's text, quoting values the shell must print unchanged, and writeScript adds the
 * interpreter line and makes the file executable. An installable SDK is the plain one with case
 * branches put in front: a matching command is handled there and exits, and others fall through to
 * the plain answers. A file that cannot be opened ends in a runtime_error.
 */
#include "fakes/toolchain/fake_toolchain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace corvane::fakes {

namespace {

void writeFile(const QString& path, const QByteArray& content, QFileDevice::Permissions permissions)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    file.write(content);
    file.close();
    // Set explicitly after writing, so the mode does not depend on the process's umask.
    file.setPermissions(permissions);
}

QString singleQuoted(const QString& text)
{
    QString quoted = text;
    // A single-quoted shell string cannot contain a single quote, so each one closes the string,
    // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(QLatin1String("'"), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

void writeScript(const QString& path, const QString& body)
{
    writeFile(path, (QStringLiteral("#!/bin/sh\n") + body + QLatin1Char('\n')).toUtf8(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
}

QString writeFlutterSdk(const QString& root, const FakeFlutterSdk& sdk)
{
    const QString launcher = root + QStringLiteral("/bin/flutter");
    const QString machine
        = QStringLiteral("{\"frameworkVersion\":\"%1\",\"channel\":\"%2\",\"flutterRoot\":\"%3\"}")
              .arg(sdk.frameworkVersion, sdk.channel, root);
    // The command is inserted unquoted, so it may carry arguments of its own. exec replaces the
    // script, and "$@" still includes the word pub: with /tmp/fake-pub, `flutter pub get` runs
    // `/tmp/fake-pub pub get`.
    const QString pub = sdk.pubCommand
        ? QStringLiteral("[ \"$1\" = pub ] && exec %1 \"$@\"\n").arg(*sdk.pubCommand)
        : QString();
    // The pub line is joined on after arg() has filled the template, so a percent sign in it is
    // not taken for a placeholder.
    writeScript(launcher,
        pub
            + QStringLiteral("if [ \"$1\" = --version ] && [ \"$2\" = --machine ]; then\n"
                             "  printf '%s\\n' %1\n"
                             "else\n"
                             "  echo %2\n"
                             "fi")
                  .arg(singleQuoted(machine),
                      singleQuoted(
                          QStringLiteral("Flutter %1 • channel %2").arg(sdk.frameworkVersion, sdk.channel))));
    QDir().mkpath(root + QStringLiteral("/packages/flutter_tools"));
    if (sdk.writeVersionFile) {
        // A given `versionFile` replaces the whole text and is written as it stands, so a test can
        // supply broken JSON or a version that disagrees with the launcher.
        const QByteArray content = sdk.versionFile.value_or(QStringLiteral(
            "{\n  \"frameworkVersion\": \"%1\",\n  \"channel\": \"%2\",\n  \"frameworkRevision\": "
            "\"0123456789abcdef\",\n  \"dartSdkVersion\": \"3.7.2\"\n}\n")
                                                                .arg(sdk.frameworkVersion, sdk.channel)
                                                                .toUtf8());
        writeFile(root + QStringLiteral("/bin/cache/flutter.version.json"), content,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    }
    if (sdk.withDart)
        writeScript(root + QStringLiteral("/bin/cache/dart-sdk/bin/dart"),
            pub + QStringLiteral("echo 'Dart SDK version: 3.7.2 (stable) on \"linux_x64\"'"));
    return launcher;
}

namespace {

// Puts `handlers` right after the script's first line, ahead of what it did before.
void prependToScript(const QString& path, const QString& handlers)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    QString body = QString::fromUtf8(file.readAll());
    file.close();
    // Drops the old interpreter line, since writeScript adds one again. Without a line break
    // indexOf gives -1, and removing 0 characters keeps the text whole.
    body.remove(0, body.indexOf(QLatin1Char('\n')) + 1);
    writeScript(path, handlers + body);
}

} // namespace

QString writeInstallableFlutterSdk(const QString& root, const FakeFlutterSdk& sdk, const QString& upgradeTo)
{
    const QString launcher = writeFlutterSdk(root, sdk);
    // `upgrade` rewrites only the version file: after going from 3.27.0 to 3.29.0, `--version
    // --machine` still prints 3.27.0. The redirect creates the file but not its folder, so
    // bin/cache must exist already, through `writeVersionFile` or `withDart`.
    prependToScript(launcher,
        QStringLiteral("case \"$1\" in\n"
                       "  precache) exit 0 ;;\n"
                       "  upgrade)\n"
                       "    here=\"$(cd \"$(dirname \"$0\")/..\" && pwd)\"\n"
                       "    printf '{\"frameworkVersion\": \"%1\", \"channel\": \"stable\"}\\n' "
                       "> \"$here/bin/cache/flutter.version.json\"\n"
                       "    echo 'Flutter is up to date'; exit 0 ;;\n"
                       "esac\n")
            .arg(upgradeTo));
    if (sdk.withDart) {
        prependToScript(root + QStringLiteral("/bin/cache/dart-sdk/bin/dart"),
            QStringLiteral(
                "bin=\"${DART_DATA_HOME:-${XDG_STATE_HOME:-$HOME/.local/state}/Dart}/install/bin\"\n"
                "case \"$1\" in\n"
                "  install)\n"
                "    if [ -n \"$FAKE_DART_FAIL\" ]; then echo \"error: $FAKE_DART_FAIL\" >&2; exit 1; fi\n"
                "    version=\"${2#vellmarch_cli@}\"; mkdir -p \"$bin\"\n"
                "    printf '#!/bin/sh\\n[ \"$1\" = --version ] && echo \"Vellmarch CLI %s\"\\nexit 0\\n' "
                "\"$version\" > \"$bin/vellmarch\"\n"
                "    chmod +x \"$bin/vellmarch\"; echo \"Installed vellmarch_cli $version\"; exit 0 ;;\n"
                "  uninstall) rm -f \"$bin/vellmarch\"; exit 0 ;;\n"
                "esac\n"));
    }
    return launcher;
}

QString writeVellmarch(const QString& path, const QString& versionLine)
{
    // The final exit 0 makes other arguments succeed silently; without it the failed test would be
    // the script's exit status.
    writeScript(
        path, QStringLiteral("[ \"$1\" = --version ] && echo %1\nexit 0").arg(singleQuoted(versionLine)));
    return path;
}

QString writeVersionManager(const QString& folder, const QString& manager, const QString& sdkRoot,
    const QStringList& before, const QStringList& after)
{
    writeScript(folder + QLatin1Char('/') + manager, QStringLiteral("echo %1 1.0.0").arg(manager));
    QStringList lines = before;
    lines << QStringLiteral("{") << QStringLiteral("  \"channel\": \"stable\",")
          << QStringLiteral("  \"flutterRoot\": \"%1\"").arg(sdkRoot) << QStringLiteral("}");
    lines << after;
    // Anything but --version as the first argument ends with status 64. `before` and `after`
    // surround the JSON in the output, so a reader has to find the object among other lines.
    QString body = QStringLiteral("[ \"$1\" = --version ] || exit 64\n");
    for (const QString& line : lines)
        body += QStringLiteral("printf '%s\\n' ") + singleQuoted(line) + QLatin1Char('\n');
    const QString launcher = folder + QStringLiteral("/flutter");
    writeScript(launcher, body);
    return launcher;
}

} // namespace corvane::fakes
