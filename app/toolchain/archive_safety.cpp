#include "app/toolchain/archive_safety.h"

#include <QRegularExpression>

#include <deque>
#include <filesystem>
#include <system_error>
#include <vector>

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

// The system gives up on a path after this many links (Linux's limit); a tree that needs more
// is refused rather than followed further.
constexpr int kMaxLinks = 40;

enum class LinkEnd { inside, outside, loop };

// Where `link` leads, followed name by name as the system would, but with `root` (a canonical
// folder) as the edge of the world: a ".." at `root` climbs out, an absolute target must name a
// place in `root`, a link met on the way is followed from its own folder, and a name that does
// not exist is taken as written.
LinkEnd followLink(const fs::path& root, const fs::path& link)
{
    std::vector<fs::path> place;
    for (const fs::path& name : link.parent_path().lexically_relative(root)) {
        if (name != ".")
            place.push_back(name);
    }
    std::deque<fs::path> pending;
    int links = 0;
    // Puts the names of a link's target before what is still to be walked.
    const auto enter = [&](const fs::path& target) {
        if (++links > kMaxLinks)
            return LinkEnd::loop;
        fs::path rest = target;
        if (target.is_absolute()) {
            auto name = target.begin();
            for (const fs::path& rootName : root) {
                if (name == target.end() || *name != rootName)
                    return LinkEnd::outside;
                ++name;
            }
            place.clear();
            rest.clear();
            for (; name != target.end(); ++name)
                rest /= *name;
        }
        pending.insert(pending.begin(), rest.begin(), rest.end());
        return LinkEnd::inside;
    };
    std::error_code error;
    const fs::path first = fs::read_symlink(link, error);
    if (error)
        return LinkEnd::outside;
    if (const LinkEnd end = enter(first); end != LinkEnd::inside)
        return end;
    while (!pending.empty()) {
        const fs::path name = pending.front();
        pending.pop_front();
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            if (place.empty())
                return LinkEnd::outside;
            place.pop_back();
            continue;
        }
        place.push_back(name);
        fs::path here = root;
        for (const fs::path& part : place)
            here /= part;
        if (!fs::is_symlink(fs::symlink_status(here, error)))
            continue;
        const fs::path target = fs::read_symlink(here, error);
        if (error)
            return LinkEnd::outside;
        place.pop_back();
        if (const LinkEnd end = enter(target); end != LinkEnd::inside)
            return end;
    }
    return LinkEnd::inside;
}

} // namespace

std::optional<QString> checkUnpackedTree(const QString& folder, const QString& top)
{
    std::error_code error;
    const fs::path given = fs::path(folder.toStdString()) / top.toStdString();
    const fs::file_status topStatus = fs::symlink_status(given, error);
    if (!fs::exists(topStatus))
        return std::nullopt;
    if (!fs::is_directory(topStatus))
        return QStringLiteral("%1 is not a folder.").arg(top);
    const fs::path root = fs::canonical(given, error);
    if (error)
        return QStringLiteral("%1 cannot be read: %2").arg(top, QString::fromStdString(error.message()));
    // Entries are named as the archive names them.
    const auto archiveName = [&](const fs::path& entry) {
        return top + QLatin1Char('/')
            + QString::fromStdString(entry.lexically_relative(root).generic_string());
    };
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
            const LinkEnd end = followLink(root, entry);
            if (end == LinkEnd::inside)
                continue;
            const QString target = QString::fromStdString(fs::read_symlink(entry, error).string());
            if (end == LinkEnd::loop)
                return QStringLiteral("%1 links to %2 through too many links.")
                    .arg(archiveName(entry), target);
            return QStringLiteral("%1 links to %2, outside the %3 folder.")
                .arg(archiveName(entry), target, top);
        }
        default:
            return QStringLiteral("%1 is not a file, a folder or a link.").arg(archiveName(entry));
        }
        break;
    }
    if (error)
        return QStringLiteral("%1 cannot be read: %2").arg(top, QString::fromStdString(error.message()));
    return std::nullopt;
}

} // namespace corvane
