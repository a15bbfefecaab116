#pragma once

#include "app/platform/host_platform.h"
#include "app/util/env_map.h"
#include "app/util/failure.h"

#include <QString>

#include <functional>
#include <optional>

namespace corvane {

// The marker that stands for the user's Path value in the registry where a file name would
// otherwise be recorded.
inline const QString kUserPathRegistryMarker = QStringLiteral("HKCU\\Environment\\Path");

// Start and end lines of the block an earlier version wrote into shell startup files.
inline const QString kLegacyBlockStart = QStringLiteral("# >>> App Corvane >>>");
inline const QString kLegacyBlockEnd = QStringLiteral("# <<< App Corvane <<<");

// A startup file could not be read or written; the sentence names the file.
class ShellProfileError : public Failure {
public:
    using Failure::Failure;
};

// The startup file that receives PATH lines, or none when the user adds them by hand.
class ShellProfile {
public:
    using FileExists = std::function<bool(const QString& path)>;

    // Windows: the registry marker. zsh: ~/.zprofile. bash: the first of ~/.bash_profile,
    // ~/.bash_login and ~/.profile that exists (bash reads only that one, so creating
    // ~/.bash_profile beside an existing ~/.profile would silently switch the user's ~/.profile
    // off), or ~/.profile when none exists. Any other shell: none. The shell is the last segment
    // of SHELL, "/bin/zsh" when SHELL is absent.
    [[nodiscard]] static ShellProfile resolve(const QString& home, const HostPlatform& host,
        const EnvMap& environment = EnvMap::fromProcess(), const FileExists& exists = {});

    explicit ShellProfile(std::optional<QString> file)
        : m_file(std::move(file))
    {
    }

    [[nodiscard]] const std::optional<QString>& file() const { return m_file; }
    [[nodiscard]] bool isRegistry() const { return m_file == kUserPathRegistryMarker; }

    friend bool operator==(const ShellProfile&, const ShellProfile&) = default;

private:
    std::optional<QString> m_file;
};

// Every startup file `ShellProfile::resolve` can choose for `home` on a host other than Windows
// (none on Windows). These are the only files PATH lines are ever written to, whatever shell
// the user had when a line was added.
[[nodiscard]] QStringList shellProfileFiles(const QString& home, const HostPlatform& host);

// `path` as the shell should read it: "$HOME/..." when it lies strictly inside `home`.
[[nodiscard]] QString homeRelative(const QString& path, const QString& home);

// True when the folder can stand inside the double quotes of a PATH line and on PATH itself:
// no '"', '$', '`', '\', line break, NUL or ':'.
[[nodiscard]] bool isShellSafeFolder(const QString& folder);
// The sentence shown instead of a PATH line for a folder that is not shell-safe.
[[nodiscard]] QString unsafeShellFolderMessage(const QString& folder);

// export PATH="D:$PATH" — the Flutter bin folder goes first. None when the folder (after
// home-relative shortening) is not shell-safe: such a name would run as code in the profile.
[[nodiscard]] std::optional<QString> flutterPathLine(const QString& binDir, const QString& home);
// export PATH="$PATH":"D" — the Dart installer's bin folder goes last. None as above.
[[nodiscard]] std::optional<QString> dartInstallPathLine(const QString& binDir, const QString& home);

[[nodiscard]] QString withLine(const QString& content, const QString& line);
[[nodiscard]] QString withoutLine(const QString& content, const QString& line);
[[nodiscard]] bool hasLegacyShellBlock(const QString& content);
[[nodiscard]] QString withoutLegacyShellBlock(const QString& content);

// The one way a startup file changes: a symbolic link is followed and stays a link; the file is
// rewritten atomically with its permissions kept, and only when `transform` changes its text.
// A missing file is created only when `create` is set. Returns whether the file was written;
// throws ShellProfileError when it cannot be read (including text that is not UTF-8, which is
// left untouched rather than re-encoded) or written.
bool editShellFile(
    const QString& path, const std::function<QString(const QString&)>& transform, bool create = false);

// Adds `line` to `file`, creating the file when missing. True when the file was written.
bool appendShellLine(const QString& file, const QString& line);
// Removes every occurrence of `line`; a missing file is left alone. True when written.
bool removeShellLine(const QString& file, const QString& line);
// The file exists and holds the legacy block's start line; any error reads as false.
[[nodiscard]] bool fileHasLegacyShellBlock(const QString& path);

} // namespace corvane
