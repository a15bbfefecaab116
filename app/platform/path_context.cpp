/*
 * Does path arithmetic on text for either the POSIX or the Windows style, without touching the
 * file system, so links are not resolved. Most operations start with parse, which uses rootLength
 * to cut a path into a root and its parts; normalizedParts then resolves the dots. Comparisons
 * such as relative, isWithin and equals first make both paths absolute against the stored current
 * folder and normalize them.
 */
#include "app/platform/path_context.h"

namespace corvane {

PathContext::PathContext(Style style, QString currentDirectory)
    : m_style(style)
    , m_current(std::move(currentDirectory))
{
}

// The shared context resolves relative paths against "/", not against the process's current
// folder.
const PathContext& PathContext::posix()
{
    static const PathContext context(Style::Posix, QStringLiteral("/"));
    return context;
}

const PathContext& PathContext::windows()
{
    static const PathContext context(Style::Windows, QStringLiteral("C:\\"));
    return context;
}

// In the POSIX style a backslash is an ordinary character of a name.
bool PathContext::isSeparator(QChar c) const
{
    return c == QLatin1Char('/') || (isWindows() && c == QLatin1Char('\\'));
}

// Counts the leading characters that form the root, 0 for a relative path. On Windows "C:\x" gives
// 3, "C:x" gives 2, and "\x" or "/x" gives 1.
qsizetype PathContext::rootLength(const QString& path) const
{
    if (path.isEmpty())
        return 0;
    if (!isWindows())
        return path.front() == QLatin1Char('/') ? 1 : 0;
    if (path[0] == QLatin1Char('/'))
        return 1;
    if (path[0] == QLatin1Char('\\')) {
        if (path.size() < 2 || path[1] != QLatin1Char('\\'))
            return 1;
        // A UNC root: \\server\share
        qsizetype index = path.indexOf(QLatin1Char('\\'), 2);
        // For "\\server\share\x" the second search stops at index 14, so the root is
        // "\\server\share" without the separator after it. With no separator after the share, the
        // whole path is the root.
        if (index > 0) {
            index = path.indexOf(QLatin1Char('\\'), index + 1);
            if (index > 0)
                return index;
        }
        return path.size();
    }
    if (path.size() < 2)
        return 0;
    const QChar drive = path[0];
    if (!((drive >= QLatin1Char('a') && drive <= QLatin1Char('z'))
            || (drive >= QLatin1Char('A') && drive <= QLatin1Char('Z'))))
        return 0;
    if (path[1] != QLatin1Char(':'))
        return 0;
    if (path.size() < 3 || !isSeparator(path[2]))
        return 2;
    return 3;
}

bool PathContext::isRootRelative(const QString& path) const { return isWindows() && rootLength(path) == 1; }

bool PathContext::needsSeparator(const QString& path) const
{
    return !path.isEmpty() && !isSeparator(path.back());
}

// Runs of separators and a trailing one leave no empty parts: "/a//b/" gives the root "/" and the
// parts "a" and "b".
PathContext::Parsed PathContext::parse(const QString& path) const
{
    Parsed parsed;
    const qsizetype root = rootLength(path);
    parsed.root = path.left(root);
    qsizetype start = root;
    for (qsizetype i = root; i < path.size(); ++i) {
        if (isSeparator(path[i])) {
            if (i > start)
                parsed.parts.append(path.mid(start, i - start));
            start = i + 1;
        }
    }
    if (start < path.size())
        parsed.parts.append(path.mid(start));
    return parsed;
}

// Drops "." and lets ".." remove the part before it. A ".." with nothing to remove is counted when
// there is no root and dropped when there is one: "a/../../b" becomes "../b", but "/../a" becomes
// "/a".
QStringList PathContext::normalizedParts(const Parsed& parsed) const
{
    QStringList result;
    int leadingUps = 0;
    for (const QString& part : parsed.parts) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (!result.isEmpty() && result.back() != QLatin1String(".."))
                result.removeLast();
            else if (parsed.root.isEmpty())
                ++leadingUps;
            continue;
        }
        result.append(part);
    }
    for (int i = 0; i < leadingUps; ++i)
        result.prepend(QStringLiteral(".."));
    return result;
}

// Rebuilds the path with the style's own separator, so Windows "C:/a/./b" becomes "C:\a\b". A
// relative path that cancels out, or an empty one, becomes ".".
QString PathContext::normalize(const QString& path) const
{
    const Parsed parsed = parse(path);
    const QStringList parts = normalizedParts(parsed);
    QString root = parsed.root;
    if (isWindows())
        root.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (root.isEmpty())
        return parts.isEmpty() ? QStringLiteral(".") : parts.join(separator());
    if (parts.isEmpty())
        return root;
    // A root such as "/" or "C:\" already ends in a separator, while a UNC root does not and needs
    // one added.
    return root + (needsSeparator(root) ? QString(separator()) : QString()) + parts.join(separator());
}

// Appends part by part; an absolute part discards what was gathered before it, so "/a" and "/b"
// give "/b". Empty parts are skipped, and dots are left unresolved.
QString PathContext::join(const QStringList& parts) const
{
    QString buffer;
    bool needsSep = false;
    bool absoluteNotRootRelative = false;
    for (const QString& part : parts) {
        if (part.isEmpty())
            continue;
        if (isRootRelative(part) && absoluteNotRootRelative) {
            // "\foo" after "C:\bar" keeps the drive and replaces the rest.
            const QString root = buffer.left(rootLength(buffer));
            // The part brings its own leading separator, so the root gives up its last one: "C:\"
            // and "\foo" make "C:\foo", not "C:\\foo".
            const QString trimmedRoot = needsSeparator(root) ? root : root.left(root.size() - 1);
            buffer = trimmedRoot + part;
        } else if (isAbsolute(part)) {
            absoluteNotRootRelative = !isRootRelative(part);
            buffer = part;
        } else {
            if (!isSeparator(part.front()) && needsSep)
                buffer += separator();
            buffer += part;
        }
        // Depends on the part just added, so "a/" and "b" join as "a/b" without a doubled
        // separator.
        needsSep = needsSeparator(part);
    }
    return buffer;
}

// The root, if there is one, comes first: "/a/b" gives "/", "a" and "b".
QStringList PathContext::split(const QString& path) const
{
    const Parsed parsed = parse(path);
    QStringList result = parsed.parts;
    if (!parsed.root.isEmpty())
        result.prepend(parsed.root);
    return result;
}

QString PathContext::absolute(const QString& path) const
{
    // A Windows path such as "\foo" names no drive, so it goes on to the join, which takes the
    // drive from the current folder.
    if (isAbsolute(path) && !isRootRelative(path))
        return path;
    return join(m_current, path);
}

// A trailing separator does not count: "/a/b/" gives "b". A bare root gives the root itself, and
// an empty path an empty string.
QString PathContext::basename(const QString& path) const
{
    const Parsed parsed = parse(path);
    if (!parsed.parts.isEmpty())
        return parsed.parts.back();
    return parsed.root;
}

QString PathContext::basenameWithoutExtension(const QString& path) const
{
    const QString base = basename(path);
    const QString ext = extension(path);
    return base.left(base.size() - ext.size());
}

QString PathContext::extension(const QString& path) const
{
    const QString file = basename(path);
    const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
    // A dot at the front marks a hidden file, not an extension, so ".bashrc" has none. Of several
    // dots the last one counts: "a.tar.gz" gives ".gz".
    if (dot <= 0 || file == QLatin1String(".."))
        return {};
    return file.mid(dot);
}

// Drops the last part without resolving dots: "/a/b/" gives "/a", "/a" gives "/", and "a" gives
// ".".
QString PathContext::dirname(const QString& path) const
{
    const Parsed parsed = parse(path);
    if (parsed.parts.isEmpty())
        return parsed.root.isEmpty() ? QStringLiteral(".") : parsed.root;
    if (parsed.parts.size() == 1)
        return parsed.root.isEmpty() ? QStringLiteral(".") : parsed.root;
    const QStringList head = parsed.parts.mid(0, parsed.parts.size() - 1);
    const QString joined = head.join(separator());
    if (parsed.root.isEmpty())
        return joined;
    return parsed.root + (needsSeparator(parsed.root) ? QString(separator()) : QString()) + joined;
}

bool PathContext::partEquals(const QString& a, const QString& b) const
{
    return a.compare(b, isWindows() ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

// Finds the shared leading parts, then climbs out of the rest of `from` and down to `path`:
// "/a/b/c" seen from "/a/d" gives "../b/c". There is no answer between different roots, such as
// two Windows drives. An empty `from` means the current folder.
std::optional<QString> PathContext::relative(const QString& path, const QString& from) const
{
    const QString base = normalize(absolute(from.isEmpty() ? m_current : from));
    const QString target = normalize(absolute(path));
    Parsed baseParsed = parse(base);
    Parsed targetParsed = parse(target);
    QString baseRoot = baseParsed.root;
    QString targetRoot = targetParsed.root;
    if (isWindows()) {
        baseRoot.replace(QLatin1Char('/'), QLatin1Char('\\'));
        targetRoot.replace(QLatin1Char('/'), QLatin1Char('\\'));
    }
    if (!partEquals(baseRoot, targetRoot))
        return std::nullopt;
    const QStringList baseParts = normalizedParts(baseParsed);
    const QStringList targetParts = normalizedParts(targetParsed);
    qsizetype common = 0;
    while (common < baseParts.size() && common < targetParts.size()
        && partEquals(baseParts[common], targetParts[common]))
        ++common;
    QStringList result;
    // One step up for each part of the base that the target does not share.
    for (qsizetype i = common; i < baseParts.size(); ++i)
        result.append(QStringLiteral(".."));
    for (qsizetype i = common; i < targetParts.size(); ++i)
        result.append(targetParts[i]);
    if (result.isEmpty())
        return QStringLiteral(".");
    return result.join(separator());
}

// Strict: a path is not within itself, nor within a folder on another root.
bool PathContext::isWithin(const QString& parent, const QString& child) const
{
    const std::optional<QString> rel = relative(child, parent);
    if (!rel)
        return false;
    if (*rel == QLatin1String(".") || *rel == QLatin1String(".."))
        return false;
    // The separator belongs to the test, so a child folder named "..data" still counts as inside.
    return !rel->startsWith(QStringLiteral("..") + separator());
}

bool PathContext::equals(const QString& a, const QString& b) const
{
    // Relative paths are resolved first: with the current folder "/w", "a" equals "/w/a".
    return partEquals(normalize(absolute(a)), normalize(absolute(b)));
}

} // namespace corvane
