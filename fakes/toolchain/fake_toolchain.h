#pragma once

// Stand-ins for the outside tools the toolchain probe looks for: Flutter SDK trees with their
// version file, and shell scripts that answer "--version" as the real programs do. Every file
// is written where the caller says; nothing here touches the real home folder.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace corvane::fakes {

struct FakeFlutterSdk {
    FakeFlutterSdk(QString version = QStringLiteral("3.29.2"),
        QString releaseChannel = QStringLiteral("stable"), bool dartDownloaded = true)
        : frameworkVersion(std::move(version))
        , channel(std::move(releaseChannel))
        , withDart(dartDownloaded)
    {
    }

    QString frameworkVersion;
    QString channel;
    // The Dart SDK under bin/cache is downloaded.
    bool withDart;
    // Replaces the whole version file; an empty optional writes the usual one.
    std::optional<QByteArray> versionFile;
    bool writeVersionFile = true;
    // A shell command that `flutter pub ...` and `dart pub ...` run instead, with their arguments
    // after it; none leaves `pub` unanswered.
    std::optional<QString> pubCommand;
};

// Writes an executable file.
void writeScript(const QString& path, const QString& body);

// An SDK folder at `root`: bin/flutter, packages/flutter_tools/, bin/cache/flutter.version.json
// and, when asked, bin/cache/dart-sdk/bin/dart. Returns the launcher's path.
QString writeFlutterSdk(const QString& root, const FakeFlutterSdk& sdk = {});

// An SDK as writeFlutterSdk makes it whose tools also answer what the installer runs:
// `flutter precache` succeeds, `flutter upgrade` rewrites the version file to `upgradeTo`, and
// `dart install vellmarch_cli@<v>` / `dart uninstall vellmarch_cli` write or remove a launcher
// printing "Vellmarch CLI <v>" in the Dart install folder ($DART_DATA_HOME, else
// $XDG_STATE_HOME/Dart, else ~/.local/state/Dart). With FAKE_DART_FAIL set, `dart install`
// fails with that text on its error stream.
QString writeInstallableFlutterSdk(
    const QString& root, const FakeFlutterSdk& sdk = {}, const QString& upgradeTo = QStringLiteral("3.29.3"));

// A framework command-line tool that prints `versionLine` for "--version".
QString writeVellmarch(
    const QString& path, const QString& versionLine = QStringLiteral("Vellmarch CLI 2.3.1"));

// A version manager's folder: `manager` ("fvm" or "puro") and its flutter launcher, which
// prints `before` lines, a JSON block naming `sdkRoot` spread over several lines, then `after`.
// Returns the launcher's path.
QString writeVersionManager(const QString& folder, const QString& manager, const QString& sdkRoot,
    const QStringList& before = {}, const QStringList& after = {});

} // namespace corvane::fakes
