#pragma once

// The application's own menus in the host's menu bar: File, Server and Logs menus, the
// Appearance submenu of View, the Help item and the update and uninstall items of the
// application menu. They go to the host through the menu-bar plug-in and are kept in step with
// the project, the server, the log pane, the appearance and the update state.

#include "app/process/runtime_views.h"
#include "app/session/project_session.h"
#include "app/ui/menus/menu_commands.h"
#include "app/ui/server_log/log_view_controller.h"
#include "app/util/completer.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace corvane {

struct MacAppMenuInputs {
    MenuViews views;
    MenuCommands commands;
    // Opens a web address; none: the system's browser.
    std::function<void(QUrl address)> urlOpener;
    // Completes at the end of the frame; none: the kit's frame clock.
    std::function<QCoro::Task<>()> endOfFrame;
};

class MacAppMenu : public QObject {
    Q_OBJECT
public:
    // The application menu's title depends on how the host was made; these are tried in order.
    static inline const QStringList kAppMenuTitles { QStringLiteral("APP_NAME"),
        QStringLiteral("App Corvane"), QStringLiteral("AppCorvane") };

    explicit MacAppMenu(MacAppMenuInputs inputs, QObject* parent = nullptr);
    ~MacAppMenu() override;

    // Builds the menus once; a later call does nothing.
    QCoro::Task<> install();
    // The update state or the toolchain's readiness changed.
    void sync();
    // Stops following the application's state. The items stay in the menu bar, and choosing one
    // still runs its command while this object exists.
    void dispose();

    [[nodiscard]] bool isInstalled() const { return m_installed; }

    // What choosing the item with this identifier does; the host calls it through the plug-in.
    void onItemSelected(const QString& itemId);

private:
    QCoro::Task<> installMenus();
    QCoro::Task<> installFileMenu();
    QCoro::Task<> installViewItems();
    QCoro::Task<> installServerMenu();
    QCoro::Task<> installLogsMenu();
    QCoro::Task<> installHelpItem();
    QCoro::Task<> installAppMenuItems();
    QCoro::Task<> installAboutItem(const QString& menu, int index);

    void syncAll();
    void startRecentsSync();
    QCoro::Task<> syncRecents();
    QCoro::Task<> rebuildRecents();
    void syncAppearance();
    void syncServerMenu();
    void syncLogsMenu();
    void onLogChanged();
    QCoro::Task<> syncLogApps();
    // Runs `step` after every Logs-menu rebuild chained before it; a failing step is logged and
    // the chain goes on.
    QCoro::Task<> chainLogs(std::function<QCoro::Task<>()> step);

    QCoro::Task<> closeProject();
    QCoro::Task<> newProject();
    [[nodiscard]] bool projectIsOpen() const;

    MacAppMenuInputs m_inputs;
    bool m_installing = false;
    bool m_installed = false;
    bool m_disposed = false;
    std::vector<ListenerRegistration> m_listeners;

    // The Open Recent entries last added, with the folder each opens.
    std::vector<std::pair<QString, QString>> m_recentItems;
    bool m_recentsRunning = false;
    bool m_recentsAgain = false;

    // The Logs menu's app entries: item identifier and app id.
    std::vector<std::pair<QString, QString>> m_appItems;
    QString m_appSignature;
    // Completes when the last Logs-menu rebuild chained so far has run.
    Completer<> m_logTail;
};

} // namespace corvane
