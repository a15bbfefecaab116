/*
 * Opens a folder as the current project, keeps the recent projects newest first, and picks the
 * folder where dialogs should start. A path from the picker or a direct caller goes through
 * openPath, which normalizes it, looks for a package that depends on one of the known names, and
 * then updates the recents. Memory changes before preferences are written, so a failed save still
 * leaves the new state in use. Run loadRecents before opening anything: a later save writes the
 * in-memory list over the stored one.
 */
#include "app/session/project_session.h"

#include "app/util/failure.h"
#include "app/util/file_read.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace corvane {

namespace {

// Follows links, unlike directSubfolders: a link that leads to a folder counts.
bool isExistingFolder(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

// The names of the real folders directly inside `folder`; links are not followed, so a link
// to somewhere else cannot make a folder look like a project.
QStringList directSubfolders(const QString& folder)
{
    const QByteArray encoded = QFile::encodeName(folder);
    DIR* dir = ::opendir(encoded.constData());
    if (dir == nullptr)
        throw Failure(QStringLiteral("Could not list %1: %2").arg(folder, errnoText(errno)));
    QStringList names;
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared again after each entry because fstatat may have set it.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat info { };
        // An entry that cannot be examined, such as one deleted meanwhile, is skipped and does not
        // fail the listing.
        if (::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
            names.append(QFile::decodeName(name));
        errno = 0;
    }
    // Saved before closedir, which may overwrite errno.
    const int error = errno;
    ::closedir(dir);
    if (error != 0)
        throw Failure(QStringLiteral("Could not list %1: %2").arg(folder, errnoText(error)));
    return names;
}

} // namespace

// Both separators count on every host: "/work/shop/" and "C:\work\shop\" both give "shop".
QString recentProjectName(const QString& path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && (trimmed.endsWith(u'/') || trimmed.endsWith(u'\\')))
        trimmed.chop(1);
    const qsizetype cut = std::max(trimmed.lastIndexOf(u'/'), trimmed.lastIndexOf(u'\\'));
    return cut < 0 ? trimmed : trimmed.mid(cut + 1);
}

FolderPicker defaultFolderPicker()
{
    return [](QString confirmLabel,
               std::optional<QString> initialFolder) -> QCoro::Task<std::optional<QString>> {
        QFileDialog dialog;
        if (initialFolder)
            dialog.setDirectory(*initialFolder);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, confirmLabel);
        dialog.setWindowTitle(confirmLabel);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            co_return std::nullopt;
        co_return dialog.selectedFiles().constFirst();
    };
}

ProjectSession::ProjectSession(std::shared_ptr<Preferences> preferences, HostPlatform host, QObject* parent)
    : ChangeNotifier(parent)
    , m_preferences(std::move(preferences))
    , m_host(std::move(host))
{
}

QCoro::Task<> ProjectSession::loadRecents()
{
    m_recents = m_preferences->getStringList(kRecentProjectsKey).value_or(QStringList());
    m_newProjectDirectory = m_preferences->getString(kNewProjectDirectoryKey);
    notifyListeners();
    co_return;
}

// A folder that is not a project only sets the open error; a project already open stays open.
QCoro::Task<> ProjectSession::openPath(QString path)
{
    m_openError.reset();
    const QString folder = m_host.path().normalize(path);
    const std::optional<QString> root = findVellmarchRoot(folder);
    std::exception_ptr notSaved;
    if (!root) {
        m_openError = kNotAProjectMessage;
    } else {
        m_projectPath = *root;
        try {
            remember(*root);
        } catch (...) {
            notSaved = std::current_exception();
        }
    }
    // The project is open even when the recents could not be saved; listeners hear of it
    // before the caller hears of the failure.
    notifyListeners();
    if (notSaved)
        std::rethrow_exception(notSaved);
    co_return;
}

QCoro::Task<> ProjectSession::openProjectPicker()
{
    const std::optional<QString> chosen
        = co_await folderPicker(QStringLiteral("Open Project"), openPickerFolder());
    if (chosen)
        co_await openPath(*chosen);
}

ListenerRegistration ProjectSession::addListener(QObject* context, std::function<void()> listener)
{
    return listenToAll({ this }, context, std::move(listener));
}

void ProjectSession::closeProject()
{
    if (!m_projectPath)
        return;
    m_projectPath.reset();
    m_openError.reset();
    notifyListeners();
}

// An empty list causes neither a write nor a notification. Otherwise listeners hear of the change
// before a failed save is rethrown.
QCoro::Task<> ProjectSession::clearRecents()
{
    if (m_recents.isEmpty())
        co_return;
    m_recents.clear();
    std::exception_ptr notSaved;
    try {
        m_preferences->setStringList(kRecentProjectsKey, m_recents);
    } catch (...) {
        notSaved = std::current_exception();
    }
    notifyListeners();
    if (notSaved)
        std::rethrow_exception(notSaved);
}

// Falls back in order: the remembered folder if it still exists, the parent of the newest recent
// project, the home folder, then the current directory.
QString ProjectSession::suggestedNewProjectDirectory() const
{
    if (m_newProjectDirectory && isExistingFolder(*m_newProjectDirectory))
        return *m_newProjectDirectory;
    return openPickerFolder().value_or(m_host.path().current());
}

std::optional<QString> ProjectSession::openPickerFolder() const
{
    if (!m_recents.isEmpty()) {
        const QString parent = m_host.path().dirname(m_recents.constFirst());
        if (isExistingFolder(parent))
            return parent;
    }
    if (const std::optional<QString> home = m_host.homeFrom(environment()); home && isExistingFolder(*home))
        return *home;
    return std::nullopt;
}

QCoro::Task<> ProjectSession::setNewProjectDirectory(QString path)
{
    // An unset directory differs from any path, so the first call always stores.
    if (m_newProjectDirectory == path)
        co_return;
    m_newProjectDirectory = path;
    m_preferences->setString(kNewProjectDirectoryKey, path);
}

// A missing pubspec means no, but one that exists and cannot be read throws.
bool ProjectSession::isVellmarchPackage(const QString& folder)
{
    const QString pubspec = folder + QStringLiteral("/pubspec.yaml");
    if (!QFileInfo::exists(pubspec))
        return false;
    const FileRead read = readFileBounded(pubspec);
    if (!read.bytes)
        throw Failure(read.error);
    // Matches line by line without parsing YAML, at any indentation. "  vellmarch_client: ^1.0"
    // matches; "name: vellmarch" and "# vellmarch:" do not.
    static const QRegularExpression dependency(
        QStringLiteral("^\\s*(vellmarch|vellmarch_cli|vellmarch_client)\\s*:"),
        QRegularExpression::MultilineOption);
    return dependency.match(QString::fromUtf8(*read.bytes)).hasMatch();
}

// Looks in the folder and one level below, and returns the folder itself either way: a match in
// "/work/shop/server" gives "/work/shop".
std::optional<QString> ProjectSession::findVellmarchRoot(const QString& folder) const
{
    if (isVellmarchPackage(folder))
        return folder;
    // Without this check a missing folder would make directSubfolders throw instead of counting as
    // no project.
    if (!isExistingFolder(folder))
        return std::nullopt;
    for (const QString& name : directSubfolders(folder)) {
        if (isVellmarchPackage(m_host.path().join(folder, name)))
            return folder;
    }
    return std::nullopt;
}

// Moves the path to the front without duplicates: opening B with A, B, C stored gives B, A, C. The
// new entry counts toward the limit, so the oldest drops out.
void ProjectSession::remember(const QString& path)
{
    QStringList updated { path };
    for (const QString& entry : std::as_const(m_recents)) {
        if (updated.size() >= kMaxRecents)
            break;
        if (!samePath(entry, path))
            updated.append(entry);
    }
    m_recents = updated;
    m_preferences->setStringList(kRecentProjectsKey, m_recents);
}

bool ProjectSession::samePath(const QString& a, const QString& b) const
{
    // Only letter case is ignored here; separators must already agree.
    if (m_host.isWindows())
        return a.toLower() == b.toLower();
    return a == b;
}

} // namespace corvane
