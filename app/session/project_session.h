#pragma once

#include "app/platform/host_platform.h"
#include "app/session/open_project_view.h"
#include "app/util/change_notifier.h"
#include "app/util/preferences.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

// What the start page uses of the open project: the recents and the ways to open one.
class RecentProjectsView {
public:
    virtual ~RecentProjectsView() = default;

    [[nodiscard]] virtual QStringList recents() const = 0;
    [[nodiscard]] virtual std::optional<QString> openError() const = 0;
    virtual QCoro::Task<> openPath(QString path) = 0;
    virtual QCoro::Task<> openProjectPicker() = 0;
    virtual QCoro::Task<> clearRecents() = 0;
};

// The name a recent project is listed under in the menus: its folder's name, with trailing
// separators ignored; either separator counts, as paths may come from Windows.
[[nodiscard]] QString recentProjectName(const QString& path);

// Shows the platform's folder picker, opened at `initialFolder` when given; answers the chosen
// folder, or none when cancelled.
using FolderPicker = std::function<QCoro::Task<std::optional<QString>>(
    QString confirmLabel, std::optional<QString> initialFolder)>;
[[nodiscard]] FolderPicker defaultFolderPicker();

// Which project is open, the recently opened ones and the parent folder last chosen for a new
// project. The recents and that folder survive restarts through the preferences store.
// No Q_OBJECT of its own: it adds no signals, and moc cannot read host_platform.h (the
// compiler predefines `linux` as a macro, which moc does not skip inside the enum).
class ProjectSession : public ChangeNotifier, public RecentProjectsView, public OpenProjectView {
public:
    static constexpr int kMaxRecents = 5;
    static inline const QString kRecentProjectsKey = QStringLiteral("recent_projects");
    static inline const QString kNewProjectDirectoryKey = QStringLiteral("new_project_directory");
    static inline const QString kNotAProjectMessage
        = QStringLiteral("Not a Vellmarch project. Open a folder with a pubspec that depends on vellmarch.");

    explicit ProjectSession(std::shared_ptr<Preferences> preferences = Preferences::shared(),
        HostPlatform host = currentHost(), QObject* parent = nullptr);

    // Replaceable collaborators.
    FolderPicker folderPicker = defaultFolderPicker();
    // The environment the home folder is read from.
    std::function<EnvMap()> environment = [] { return EnvMap::fromProcess(); };

    QCoro::Task<> loadRecents();

    [[nodiscard]] ListenerRegistration addListener(QObject* context, std::function<void()> listener) override;

    [[nodiscard]] const std::optional<QString>& projectPath() const override { return m_projectPath; }
    [[nodiscard]] std::optional<QString> openError() const override { return m_openError; }
    [[nodiscard]] QStringList recents() const override { return m_recents; }
    [[nodiscard]] const std::optional<QString>& newProjectDirectory() const { return m_newProjectDirectory; }

    // Opens `path` when it, or one of its direct subfolders, is a framework package; the opened
    // folder itself becomes the project. Otherwise sets the open error and keeps the open
    // project. Throws when the folder or a pubspec cannot be read.
    QCoro::Task<> openPath(QString path) override;
    QCoro::Task<> openProjectPicker() override;
    void closeProject() override;
    QCoro::Task<> clearRecents() override;

    [[nodiscard]] QString suggestedNewProjectDirectory() const;
    // Where the Open Project picker opens: the folder the newest recent project sits in, else the
    // home folder, whichever exists first; none when neither does.
    [[nodiscard]] std::optional<QString> openPickerFolder() const;
    QCoro::Task<> setNewProjectDirectory(QString path);

    // Whether `folder` holds a pubspec that depends on the framework, its command-line tool or
    // its client package. Throws when the pubspec exists but cannot be read.
    [[nodiscard]] static bool isVellmarchPackage(const QString& folder);

private:
    [[nodiscard]] std::optional<QString> findVellmarchRoot(const QString& folder) const;
    void remember(const QString& path);
    [[nodiscard]] bool samePath(const QString& a, const QString& b) const;

    std::shared_ptr<Preferences> m_preferences;
    HostPlatform m_host;
    std::optional<QString> m_projectPath;
    std::optional<QString> m_openError;
    QStringList m_recents;
    std::optional<QString> m_newProjectDirectory;
};

} // namespace corvane
