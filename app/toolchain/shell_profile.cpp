/*
 * Chooses the startup file for the user's shell, builds the PATH lines for it, and adds or removes
 * lines in such files. The text functions take the whole content and return the new content
 * without touching the disk. They share profileLines for splitting, and the removing ones rebuild
 * the text with joinLines. editShellFile does the reading and writing around such a function and
 * writes only when the text changed. Lines are matched by their exact text, so removal needs the
 * same string that was added.
 */
#include "app/toolchain/shell_profile.h"

#include "app/util/atomic_file.h"
#include "app/util/file_read.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace corvane {

namespace {

// A line with the terminator it had in the file ("\n", "\r\n", "\r" or nothing for a last
// line without one). Splitting follows the usual line-splitter rules.
struct Line {
    QString text;
    QString terminator;
};

// "a\r\nb" gives "a" with "\r\n" and "b" with no terminator. A terminator at the very end does not
// start another empty line, and empty content gives no lines.
QList<Line> profileLines(const QString& content)
{
    QList<Line> lines;
    qsizetype start = 0;
    const qsizetype size = content.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = content[i];
        if (c == u'\n' || c == u'\r') {
            const qsizetype terminatorLength
                = (c == u'\r' && i + 1 < size && content[i + 1] == u'\n') ? 2 : 1;
            lines.append({ content.mid(start, i - start), content.mid(i, terminatorLength) });
            i += terminatorLength;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < size)
        lines.append({ content.mid(start), QString() });
    return lines;
}

bool endsWithTerminator(const QString& content) { return content.endsWith(u'\n') || content.endsWith(u'\r'); }

// Kept lines keep their own terminators, so a file with CRLF endings stays CRLF; the last line
// ends with a terminator only when the original content did.
QString joinLines(const QList<Line>& lines, bool endWithTerminator)
{
    QString out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        out += lines[i].text;
        const bool last = i + 1 == lines.size();
        // The last kept line may have lost its old neighbour: removing "b" from "a\nb" leaves "a"
        // without a line feed, as the original had none at its end.
        if (!last || endWithTerminator) {
            out += lines[i].terminator.isEmpty() ? QStringLiteral("\n") : lines[i].terminator;
        }
    }
    return out;
}

// Compares the whole line without trimming, so an indented or commented-out copy does not count.
bool hasLine(const QList<Line>& lines, const QString& line)
{
    return std::any_of(lines.begin(), lines.end(), [&](const Line& l) { return l.text == line; });
}

// Leads an edit to the file behind a link, so the link itself is not the thing rewritten. A
// dangling link has no canonical path and comes back unchanged.
QString resolveLinks(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.canonicalFilePath();
    return target.isEmpty() ? path : target;
}

bool defaultExists(const QString& path) { return QFileInfo::exists(path); }

const char* const kZshFile = ".zprofile";
// Bash reads the first of these that exists.
const char* const kBashFiles[] = { ".bash_profile", ".bash_login", ".profile" };

} // namespace

ShellProfile ShellProfile::resolve(
    const QString& home, const HostPlatform& host, const EnvMap& environment, const FileExists& exists)
{
    if (host.isWindows())
        return ShellProfile(kUserPathRegistryMarker);
    const QString shellPath = environment.value(QStringLiteral("SHELL")).value_or(QStringLiteral("/bin/zsh"));
    // Only the last part of the path matters: "/usr/local/bin/bash" gives "bash".
    const QString shell = shellPath.section(QLatin1Char('/'), -1);
    const PathContext& path = host.path();
    if (shell == QLatin1String("zsh"))
        return ShellProfile(path.join(home, QString::fromLatin1(kZshFile)));
    // Shells other than zsh and bash get a profile without a file, because the export lines built
    // here are not written for them.
    if (shell != QLatin1String("bash"))
        return ShellProfile(std::nullopt);
    const FileExists& fileExists = exists ? exists : FileExists(defaultExists);
    for (const char* name : kBashFiles) {
        const QString candidate = path.join(home, QString::fromLatin1(name));
        if (fileExists(candidate))
            return ShellProfile(candidate);
    }
    // With none of the three present, this names a file that does not exist yet; appendShellLine
    // can create it.
    return ShellProfile(path.join(home, QStringLiteral(".profile")));
}

// Lists all candidates whether or not they exist and whatever SHELL says, so lines can still be
// looked for after the user has changed shells.
QStringList shellProfileFiles(const QString& home, const HostPlatform& host)
{
    if (host.isWindows())
        return {};
    QStringList files { host.path().join(home, QString::fromLatin1(kZshFile)) };
    for (const char* name : kBashFiles)
        files.append(host.path().join(home, QString::fromLatin1(name)));
    return files;
}

// With home "/home/me", "/home/me/bin" becomes "$HOME/bin". A path outside home comes back
// unchanged, which shortenedFolder relies on to tell the two cases apart.
QString homeRelative(const QString& path, const QString& home)
{
    const PathContext& posix = PathContext::posix();
    if (!posix.isWithin(home, path))
        return path;
    return QStringLiteral("$HOME/") + posix.relative(path, home).value_or(path);
}

// The folder ends up between double quotes in a PATH line. There a quote would end the string, a
// dollar sign, backquote or backslash has special meaning, a line break would split the line, and
// a colon would split the folder in two. Blanks are fine inside the quotes.
bool isShellSafeFolder(const QString& folder)
{
    for (QChar c : folder) {
        switch (c.unicode()) {
        case u'"':
        case u'$':
        case u'`':
        case u'\\':
        case u'\n':
        case u'\r':
        case u'\0':
        case u':':
            return false;
        default:
            break;
        }
    }
    return true;
}

QString unsafeShellFolderMessage(const QString& folder)
{
    return QStringLiteral(
        "%1 cannot be added to PATH automatically: its name holds characters that the shell "
        "would not read as part of a folder name.")
        .arg(folder);
}

namespace {

std::optional<QString> shortenedFolder(const QString& binDir, const QString& home)
{
    const QString folder = homeRelative(binDir, home);
    // The "$HOME/" we put in front is ours; only the rest comes from the folder's name.
    const QString fromName = folder == binDir ? folder : folder.mid(6);
    // For "$HOME/bin" only "bin" is checked, since our own dollar sign would otherwise fail the
    // test.
    if (!isShellSafeFolder(fromName))
        return std::nullopt;
    return folder;
}

} // namespace

// Puts the folder before the existing PATH, so its commands win over others of the same name.
// Changing this text would make lines already in users' files look absent to withLine, which would
// then add a second one.
std::optional<QString> flutterPathLine(const QString& binDir, const QString& home)
{
    const std::optional<QString> folder = shortenedFolder(binDir, home);
    if (!folder)
        return std::nullopt;
    return QStringLiteral("export PATH=\"%1:$PATH\"").arg(*folder);
}

// Puts the folder after the existing PATH, so commands found earlier keep winning. The shell joins
// the two quoted parts and the colon into one word.
std::optional<QString> dartInstallPathLine(const QString& binDir, const QString& home)
{
    const std::optional<QString> folder = shortenedFolder(binDir, home);
    if (!folder)
        return std::nullopt;
    return QStringLiteral("export PATH=\"$PATH\":\"%1\"").arg(*folder);
}

// Adding a line twice changes nothing. Content without a final line feed gets one first, so the
// new line does not run into the last one: adding "b" to "a" gives "a\nb\n".
QString withLine(const QString& content, const QString& line)
{
    if (hasLine(profileLines(content), line))
        return content;
    if (content.isEmpty())
        return line + QLatin1Char('\n');
    // A line feed alone even in a CRLF file: a carriage return would end up inside PATH.
    return content + (content.endsWith(u'\n') ? QString() : QStringLiteral("\n")) + line + QLatin1Char('\n');
}

// Removes every copy of the line, not just the first. Without a match the content comes back
// untouched, which editShellFile takes as nothing to write.
QString withoutLine(const QString& content, const QString& line)
{
    const QList<Line> lines = profileLines(content);
    if (!hasLine(lines, line))
        return content;
    QList<Line> kept;
    for (const Line& l : lines) {
        if (l.text != line)
            kept.append(l);
    }
    if (kept.isEmpty())
        return QString();
    return joinLines(kept, endsWithTerminator(content));
}

bool hasLegacyShellBlock(const QString& content) { return hasLine(profileLines(content), kLegacyBlockStart); }

QString withoutLegacyShellBlock(const QString& content)
{
    const QList<Line> lines = profileLines(content);
    if (!hasLine(lines, kLegacyBlockStart))
        return content;
    QList<Line> kept;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].text == kLegacyBlockStart) {
            // Stays -1 when no end marker follows. The start line is then kept like any other, as
            // cutting to the end of the file would take the user's own lines with it.
            qsizetype end = -1;
            for (qsizetype j = i + 1; j < lines.size(); ++j) {
                if (lines[j].text == kLegacyBlockEnd) {
                    end = j;
                    break;
                }
            }
            if (end >= 0) {
                // One blank line directly before the block goes with it.
                if (!kept.isEmpty() && kept.last().text.isEmpty())
                    kept.removeLast();
                // The loop's own increment then moves past the end marker.
                i = end;
                continue;
            }
        }
        kept.append(lines[i]);
    }
    // Blank lines left at the end of the file go as well. "a", a blank line and a block at the end
    // of the file become "a\n" when the file ended with a line feed.
    while (!kept.isEmpty() && kept.last().text.isEmpty())
        kept.removeLast();
    if (kept.isEmpty())
        return QString();
    return joinLines(kept, endsWithTerminator(content));
}

// Returns true only when the file was written. A missing file is an error in neither mode: without
// create nothing happens, and with it the transform starts from empty text.
bool editShellFile(const QString& path, const std::function<QString(const QString&)>& transform, bool create)
{
    // exists() follows links, so a dangling link has to be recognised separately to count as
    // present.
    const bool exists = QFileInfo(path).isSymLink() || QFileInfo::exists(path);
    if (!exists && !create)
        return false;
    const QString target = exists ? resolveLinks(path) : path;

    QString content;
    if (QFileInfo::exists(target)) {
        QFile file(target);
        if (!file.open(QIODevice::ReadOnly))
            throw ShellProfileError(QStringLiteral("Could not read %1: %2").arg(target, file.errorString()));
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw ShellProfileError(QStringLiteral("Could not read %1: %2").arg(target, file.errorString()));
        // Stateless decoding treats a character cut off at the end of the file as an error instead
        // of holding it back for more input. Without the error check below, invalid bytes would be
        // written back as replacement characters.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        content = decoder.decode(bytes);
        if (decoder.hasError()) {
            throw ShellProfileError(
                QStringLiteral("%1 is not UTF-8 text, so it was left unchanged.").arg(target));
        }
    }

    const QString result = transform(content);
    if (result == content)
        return false;
    if (const std::optional<QString> error = writeFileAtomically(target, result.toUtf8()))
        throw ShellProfileError(*error);
    return true;
}

bool appendShellLine(const QString& file, const QString& line)
{
    return editShellFile(
        file, [&](const QString& content) { return withLine(content, line); }, true);
}

bool removeShellLine(const QString& file, const QString& line)
{
    return editShellFile(file, [&](const QString& content) { return withoutLine(content, line); });
}

// Only looks, so it is more lenient than editShellFile: invalid UTF-8 does not stop it, and a file
// that cannot be read counts as having no block.
bool fileHasLegacyShellBlock(const QString& path)
{
    const std::optional<QByteArray> bytes = readWholeFile(path);
    return bytes && hasLegacyShellBlock(QString::fromUtf8(*bytes));
}

} // namespace corvane
