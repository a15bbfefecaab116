#include "app/toolchain/archive_safety.h"

#include <QRegularExpression>

#include <filesystem>
#include <system_error>

namespace corvane {

namespace fs = std::filesystem;

std::optional<QString> unsafeArchiveEntry(const QString& name)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))
        || drive.match(name).hasMatch())
        return QStringLiteral("%1 has an absolute path.").arg(name);
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    for (const QString& segment : name.split(separators)) {
        if (segment == QLatin1String(".."))
            return QStringLiteral("%1 points outside the archive's folder.").arg(name);
    }
    return std::nullopt;
}

namespace {

bool isWithin(const fs::path& root, const fs::path& path)
{
    auto rootPart = root.begin();
    auto part = path.begin();
    for (; rootPart != root.end(); ++rootPart, ++part) {
        if (rootPart->empty())
            continue;
        if (part == path.end() || *part != *rootPart)
            return false;
    }
    return true;
}

QString relativeName(const fs::path& root, const fs::path& path)
{
    return QString::fromStdString(path.lexically_relative(root).generic_string());
}

} // namespace

std::optional<QString> checkUnpackedTree(const QString& rootText)
{
    std::error_code error;
    const fs::path root = fs::canonical(fs::path(rootText.toStdString()), error);
    if (error)
        return QStringLiteral("%1 cannot be read: %2").arg(rootText, QString::fromStdString(error.message()));
    fs::recursive_directory_iterator walk(root, fs::directory_options::none, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::path& entry = walk->path();
        const fs::file_status status = fs::symlink_status(entry, error);
        if (error)
            break;
        switch (status.type()) {
        case fs::file_type::directory:
            continue;
        case fs::file_type::regular: {
            const fs::perms mode = status.permissions();
            if ((mode & (fs::perms::set_uid | fs::perms::set_gid)) != fs::perms::none)
                fs::permissions(
                    entry, fs::perms::set_uid | fs::perms::set_gid, fs::perm_options::remove, error);
            if (error)
                break;
            continue;
        }
        case fs::file_type::symlink: {
            const fs::path target = fs::read_symlink(entry, error);
            if (error)
                break;
            std::error_code resolveError;
            const fs::path resolved = fs::weakly_canonical(entry, resolveError);
            if (target.is_absolute() || resolveError || !isWithin(root, resolved))
                return QStringLiteral("%1 links to %2, outside the archive's folder.")
                    .arg(relativeName(root, entry), QString::fromStdString(target.string()));
            continue;
        }
        default:
            return QStringLiteral("%1 is not a file, a folder or a link.").arg(relativeName(root, entry));
        }
        break;
    }
    if (error)
        return QStringLiteral("%1 cannot be read: %2").arg(rootText, QString::fromStdString(error.message()));
    return std::nullopt;
}

} // namespace corvane
