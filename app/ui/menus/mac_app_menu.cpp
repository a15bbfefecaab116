/*
 * Builds the macOS menus through Menuloom, keeps them in step with the project, runner, theme and
 * log view, and turns a chosen item back into an action. Installation adds the items one awaited
 * step at a time and sets m_installed only afterwards; until then the listeners' sync methods
 * return early. Recent projects and app logs vary in number, so coroutines that run one at a time
 * rebuild their entries, and m_recentItems and m_appItems map each identifier to its path or app
 * id for the selection handler. The menu can be destroyed during an await, so coroutines check a
 * QPointer before touching members again.
 */
#include "app/ui/menus/mac_app_menu.h"

#include "app/agent/agent_view.h"
#include "app/platform/open_url.h"
#include "app/preview/frame_callbacks.h"
#include "app/process/server_process_view.h"
#include "app/runner/runner_log.h"
#include "app/session/open_project_view.h"
#include "app/theme/theme_controller.h"
#include "app/util/async.h"
#include "app/util/debug_log.h"
#include "packages/menuloom/lib/menuloom.h"

#include <QPointer>

#include <set>

namespace corvane {

using menuloom::MenuItemOptions;
using menuloom::Menuloom;
using menuloom::SingleActivator;
using tovril::ThemeMode;

namespace {

// These identifiers tie installation, syncing and selection together, so a changed value must
// change in all three. File, Server and Logs are submenus added by this code, while View and Help
// are used as parents without being added here. A prefix is completed by an index or a level name,
// as in "file_recent_0".
const QString kFile = QStringLiteral("file");
const QString kOpenRecent = QStringLiteral("file_open_recent");
const QString kRecentPrefix = QStringLiteral("file_recent_");
const QString kView = QStringLiteral("View");
const QString kAppearance = QStringLiteral("view_appearance");
const QString kServer = QStringLiteral("server");
const QString kLogs = QStringLiteral("logs");
const QString kLogsLevel = QStringLiteral("logs_level");
const QString kLevelPrefix = QStringLiteral("logs_level_");
const QString kAppLogPrefix = QStringLiteral("logs_source_app_");
const QString kHelp = QStringLiteral("Help");
const QString kMain = QStringLiteral("main");

// The command key with a letter, and with shift as well.
SingleActivator command(Qt::Key key) { return SingleActivator { .trigger = key, .meta = true }; }
SingleActivator shiftCommand(Qt::Key key)
{
    return SingleActivator { .trigger = key, .shift = true, .meta = true };
}

// The strings are taken by value so that the coroutine owns them while it is suspended. The result
// tells whether the item was added, which installAppMenuItems uses to find a menu that exists.
QCoro::Task<bool> addItem(QString menuId, QString itemId, QString title, std::optional<int> index,
    std::optional<SingleActivator> shortcut, bool enabled, std::optional<QString> image)
{
    MenuItemOptions options;
    options.index = index;
    options.shortcut = shortcut;
    options.enabled = enabled;
    options.systemImage = std::move(image);
    co_return co_await Menuloom::addMenuItem(std::move(menuId), std::move(itemId), std::move(title), options);
}

// Starts a menu edit whose answer nobody needs.
void send(QCoro::Task<bool>&& call) { startWithoutWaiting(std::move(call), QStringLiteral("MacAppMenu")); }

// Every distinct object behind the views, once: the application's process controller is the
// process, restart and runner view at once, and should sync the Server menu once per change.
std::vector<Listenable*> distinct(std::initializer_list<Listenable*> views)
{
    std::vector<Listenable*> result;
    std::set<const void*> seen;
    for (Listenable* view : views) {
        // The cast to void yields the address of the complete object. Comparing the Listenable
        // pointers themselves could miss a match, since one controller may hold a separate base
        // subobject for each view.
        if (seen.insert(dynamic_cast<const void*>(view)).second)
            result.push_back(view);
    }
    return result;
}

bool isServerTab(const LogViewController& logView) { return logView.tab().isServer(); }

// The name of a level filter as the Logs menu's item identifiers carry it.
QString levelItemName(LogLevelFilter level) { return logLevelFilterLabel(level).toLower(); }

QString checkUpdatesLabel(const MenuCommands& commands)
{
    // The reason callback is optional, and an unset one counts as no reason; calling an empty
    // std::function would throw.
    return checkForUpdatesLabel(
        commands.updatesUnavailableReason ? commands.updatesUnavailableReason() : std::nullopt);
}

} // namespace

MacAppMenu::MacAppMenu(MacAppMenuInputs inputs, QObject* parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
{
    // The tail of the Logs queue starts out completed, so the first step passed to chainLogs has
    // nothing to wait for.
    m_logTail.complete();
    m_listeners.push_back(m_inputs.views.project.addListener(this, [this] { syncAll(); }));
    m_listeners.push_back(listenToAll({ &m_inputs.views.theme }, this, [this] { syncAll(); }));
    // Server items depend on three views, yet a controller standing behind all of them gets one
    // listener, not three.
    for (Listenable* view :
        distinct({ &m_inputs.views.process, &m_inputs.views.restart, &m_inputs.views.runner }))
        m_listeners.push_back(view->addListener(this, [this] { syncServerMenu(); }));
    m_listeners.push_back(listenToAll({ &m_inputs.views.logView }, this, [this] { syncLogsMenu(); }));
    m_listeners.push_back(
        listenToAll({ &m_inputs.views.process.runnerLog() }, this, [this] { onLogChanged(); }));
}

MacAppMenu::~MacAppMenu() = default;

void MacAppMenu::dispose()
{
    m_disposed = true;
    m_listeners.clear();
}

bool MacAppMenu::projectIsOpen() const { return m_inputs.views.project.projectPath().has_value(); }

QCoro::Task<> MacAppMenu::install()
{
    // m_installing stays set after the first call, so a second call returns at once whether the
    // first is still running or has finished.
    if (m_installed || m_installing)
        co_return;
    m_installing = true;
    QPointer<MacAppMenu> self(this);
    co_await Menuloom::reset();
    if (!self)
        co_return;
    Menuloom::setMenuItemSelectedHandler([self](const QString& itemId) {
        if (self)
            self->onItemSelected(itemId);
    });
    co_await Menuloom::setSettingsEnabled(m_inputs.commands.canOpenProject());
    if (!self)
        co_return;
    // The host's own Cut, Copy, Paste and Select All act on the focused field.
    const menuloom::CommandHandler standard = []() -> QCoro::Task<bool> { co_return false; };
    Menuloom::onCut(standard);
    Menuloom::onCopy(standard);
    Menuloom::onPaste(standard);
    Menuloom::onSelectAll(standard);
    // Answers true even when the menu is gone, unlike the editing commands above, which answer
    // false to leave the work to the host.
    Menuloom::onSettings([self]() -> QCoro::Task<bool> {
        if (self)
            self->m_inputs.views.agent.openSettings();
        co_return true;
    });
    co_await installMenus();
    if (!self)
        co_return;
    // Set only now that the fixed items exist. Changes reported during installation were ignored
    // by the guarded sync methods, so the calls below read the current state again.
    m_installed = true;
    co_await syncRecents();
    if (!self)
        co_return;
    syncAppearance();
    syncServerMenu();
    // The app entries go through the same queue as the rebuilds started by log changes. Run
    // directly, this step could overlap one of those and add the same entries twice.
    std::function<QCoro::Task<>()> appEntries = [self]() -> QCoro::Task<> {
        if (self)
            co_await self->syncLogApps();
    };
    co_await chainLogs(std::move(appEntries));
    if (!self)
        co_return;
    // Has to follow the app entries: they are added enabled and unchecked, and this call sets both
    // states for each of them.
    syncLogsMenu();
}

// File comes before the application menu items because those fall back to the File menu when no
// application menu is reached. The check after each await stops the sequence once the menu object
// has been destroyed.
QCoro::Task<> MacAppMenu::installMenus()
{
    QPointer<MacAppMenu> self(this);
    co_await installFileMenu();
    if (!self)
        co_return;
    co_await installViewItems();
    if (!self)
        co_return;
    co_await installServerMenu();
    if (!self)
        co_return;
    co_await installLogsMenu();
    if (!self)
        co_return;
    co_await installHelpItem();
    if (!self)
        co_return;
    co_await installAppMenuItems();
}

QCoro::Task<> MacAppMenu::installFileMenu()
{
    QPointer<MacAppMenu> self(this);
    const bool canOpen = m_inputs.commands.canOpenProject();
    co_await Menuloom::addSubmenu(kMain, kFile, QStringLiteral("File"), 1);
    if (!self)
        co_return;
    // The item's index counts within its submenu: New Project 0, Open 1, Open Recent 2, the
    // separator 3 and Close 4. Open Recent starts empty and is filled by syncRecents.
    co_await addItem(kFile, QStringLiteral("file_new_project"), QStringLiteral("New Project"), 0,
        command(Qt::Key_N), canOpen, QStringLiteral("plus"));
    if (!self)
        co_return;
    co_await addItem(kFile, QStringLiteral("file_open"), QStringLiteral("Open..."), 1, command(Qt::Key_O),
        canOpen, QStringLiteral("arrow.up.right"));
    if (!self)
        co_return;
    co_await Menuloom::addSubmenu(
        kFile, kOpenRecent, QStringLiteral("Open Recent"), 2, QStringLiteral("clock"));
    if (!self)
        co_return;
    co_await Menuloom::addMenuSeparator(kFile, QStringLiteral("file_sep"), 3);
    if (!self)
        co_return;
    co_await addItem(kFile, QStringLiteral("file_close"), QStringLiteral("Close"), 4, command(Qt::Key_W),
        projectIsOpen(), QStringLiteral("xmark"));
}

QCoro::Task<> MacAppMenu::installViewItems()
{
    QPointer<MacAppMenu> self(this);
    co_await Menuloom::addSubmenu(
        kView, kAppearance, QStringLiteral("Appearance"), 0, QStringLiteral("circle.lefthalf.filled"));
    if (!self)
        co_return;
    co_await Menuloom::addMenuSeparator(kView, QStringLiteral("view_appearance_menu_sep"), 1);
    if (!self)
        co_return;
    co_await addItem(kAppearance, QStringLiteral("view_appearance_system"),
        QStringLiteral("Use System Appearance"), 0, std::nullopt, true, QStringLiteral("desktopcomputer"));
    if (!self)
        co_return;
    co_await Menuloom::addMenuSeparator(kAppearance, QStringLiteral("view_appearance_sep"), 1);
    if (!self)
        co_return;
    co_await addItem(kAppearance, QStringLiteral("view_appearance_light"), QStringLiteral("Light Mode"), 2,
        std::nullopt, true, QStringLiteral("sun.max"));
    if (!self)
        co_return;
    co_await addItem(kAppearance, QStringLiteral("view_appearance_dark"), QStringLiteral("Dark Mode"), 3,
        std::nullopt, true, QStringLiteral("moon"));
}

QCoro::Task<> MacAppMenu::installServerMenu()
{
    QPointer<MacAppMenu> self(this);
    co_await Menuloom::addSubmenu(kMain, kServer, QStringLiteral("Server"), 4);
    if (!self)
        co_return;
    // The Server commands are installed disabled, and syncServerMenu enables them from the
    // runner's state once installation is complete.
    co_await addItem(kServer, QStringLiteral("server_hot_restart"), QStringLiteral("Hot Restart"), 0,
        command(Qt::Key_R), false, QStringLiteral("bolt"));
    if (!self)
        co_return;
    co_await addItem(kServer, QStringLiteral("server_full_restart"), QStringLiteral("Full Restart"), 1,
        shiftCommand(Qt::Key_R), false, QStringLiteral("arrow.counterclockwise"));
    if (!self)
        co_return;
    co_await Menuloom::addMenuSeparator(kServer, QStringLiteral("server_sep"), 2);
    if (!self)
        co_return;
    co_await addItem(kServer, QStringLiteral("server_migrate"), QStringLiteral("Create and Apply Migrations"),
        3, command(Qt::Key_M), false, QStringLiteral("cylinder.split.1x2"));
    if (!self)
        co_return;
    co_await addItem(kServer, QStringLiteral("server_repair_migration"),
        QStringLiteral("Create Repair Migration"), 4, std::nullopt, false,
        QStringLiteral("wrench.and.screwdriver"));
}

QCoro::Task<> MacAppMenu::installLogsMenu()
{
    QPointer<MacAppMenu> self(this);
    co_await Menuloom::addSubmenu(kMain, kLogs, QStringLiteral("Logs"), 5);
    if (!self)
        co_return;
    // The title and the disabled state are only starting values; syncLogsMenu replaces both
    // according to the pane's visibility and whether a project is open.
    co_await addItem(kLogs, QStringLiteral("logs_toggle"), QStringLiteral("Hide Logs"), 0, command(Qt::Key_L),
        false, QStringLiteral("sidebar.left"));
    if (!self)
        co_return;
    co_await Menuloom::addMenuSeparator(kLogs, QStringLiteral("logs_sources_sep"), 1);
    if (!self)
        co_return;
    co_await addItem(kLogs, QStringLiteral("logs_source_server"), QStringLiteral("Server"), 2, std::nullopt,
        false, std::nullopt);
    if (!self)
        co_return;
    // The app entries, added later, go between the Server entry and this separator.
    co_await Menuloom::addMenuSeparator(kLogs, QStringLiteral("logs_level_sep"), 3);
    if (!self)
        co_return;
    co_await Menuloom::addSubmenu(
        kLogs, kLogsLevel, QStringLiteral("Log Level"), 4, QStringLiteral("line.3.horizontal.decrease"));
    for (int i = 0; i < int(kLogLevelFilters.size()); ++i) {
        if (!self)
            co_return;
        const LogLevelFilter level = kLogLevelFilters[std::size_t(i)];
        // The identifier is the prefix plus the lower-case label. onItemSelected strips the prefix
        // and compares with the same levelItemName, so two filters must not share a label.
        co_await addItem(kLogsLevel, kLevelPrefix + levelItemName(level), logLevelFilterLabel(level), i,
            std::nullopt, true, std::nullopt);
    }
}

QCoro::Task<> MacAppMenu::installHelpItem()
{
    const bool added = co_await addItem(kHelp, QStringLiteral("help_prompt_generator"),
        QStringLiteral("Open Prompt Generator"), 0, std::nullopt, true, QStringLiteral("sparkles"));
    if (!added)
        debugLog(QStringLiteral("MacAppMenu: could not reach the Help menu"));
}

// Tries the titles in kAppMenuTitles in turn, using the update item as the probe. The first title
// that accepts it receives the remaining items and ends the search; if none does, the items go to
// the File menu.
QCoro::Task<> MacAppMenu::installAppMenuItems()
{
    QPointer<MacAppMenu> self(this);
    const QString checkId = QStringLiteral("app_check_updates");
    const QString autoId = QStringLiteral("app_auto_updates");
    const QString uninstallId = QStringLiteral("app_uninstall");
    const QString autoTitle = QStringLiteral("Check for Updates Automatically");
    const QString uninstallTitle = QStringLiteral("Uninstall...");
    for (const QString& title : kAppMenuTitles) {
        const bool canCheck = m_inputs.commands.canCheckForUpdates();
        const bool added = co_await addItem(title, checkId, checkUpdatesLabel(m_inputs.commands), 1,
            std::nullopt, canCheck, QStringLiteral("arrow.down.circle"));
        if (!self)
            co_return;
        // Nothing was added under this title, so the next one can be tried with the same
        // identifiers.
        if (!added)
            continue;
        debugLog(
            QStringLiteral("MacAppMenu: app menu items installed in \"") + title + QStringLiteral("\" menu"));
        co_await addItem(
            title, autoId, autoTitle, 2, std::nullopt, m_inputs.commands.canCheckForUpdates(), std::nullopt);
        if (!self)
            co_return;
        co_await Menuloom::setMenuItemChecked(autoId, m_inputs.commands.automaticUpdatesEnabled());
        if (!self)
            co_return;
        co_await addItem(title, uninstallId, uninstallTitle, 5, std::nullopt, true, QStringLiteral("trash"));
        if (!self)
            co_return;
        // About heads the application menu, set apart from the items below it.
        co_await installAboutItem(title, 0);
        co_return;
    }
    debugLog(QStringLiteral("MacAppMenu: could not reach the application menu; update and uninstall items "
                            "went to the File menu instead"));
    // The fixed File entries take indexes 0 to 4, so 90 to 93 place this group after them while
    // keeping its own order.
    co_await Menuloom::addMenuSeparator(kFile, QStringLiteral("app_uninstall_sep"), 90);
    if (!self)
        co_return;
    co_await addItem(kFile, checkId, checkUpdatesLabel(m_inputs.commands), 91, std::nullopt,
        m_inputs.commands.canCheckForUpdates(), QStringLiteral("arrow.down.circle"));
    if (!self)
        co_return;
    co_await addItem(
        kFile, autoId, autoTitle, 92, std::nullopt, m_inputs.commands.canCheckForUpdates(), std::nullopt);
    if (!self)
        co_return;
    co_await Menuloom::setMenuItemChecked(autoId, m_inputs.commands.automaticUpdatesEnabled());
    if (!self)
        co_return;
    co_await addItem(kFile, uninstallId, uninstallTitle, 93, std::nullopt, true, QStringLiteral("trash"));
    if (!self)
        co_return;
    // Without the application menu, About ends the Help menu (these indexes lie beyond its end).
    co_await installAboutItem(kHelp, 90);
}

// A positive index puts the separator first and About after it: 90 gives the separator 90 and
// About 91. Index 0 gives About 0 and the separator 1. The menu name is held by reference across
// the awaits, so callers must keep the string alive until this finishes, as both do by awaiting it
// directly.
QCoro::Task<> MacAppMenu::installAboutItem(const QString& menu, int index)
{
    QPointer<MacAppMenu> self(this);
    const QString sepId = QStringLiteral("app_about_sep");
    if (index > 0) {
        co_await Menuloom::addMenuSeparator(menu, sepId, index);
        if (!self)
            co_return;
    }
    co_await addItem(menu, QStringLiteral("app_about"), QStringLiteral("About App Corvane"),
        index > 0 ? index + 1 : index, std::nullopt, true, QStringLiteral("info.circle"));
    // With a positive index the separator is already in place, so the one below is only for About
    // at the head of a menu.
    if (!self || index > 0)
        co_return;
    co_await Menuloom::addMenuSeparator(menu, sepId, index + 1);
}

void MacAppMenu::sync() { syncAll(); }

// Runs on project and theme changes and on an explicit sync(). It refreshes the Logs menu too,
// because those entries depend on an open project, but leaves the Server menu to the listeners of
// its own views.
void MacAppMenu::syncAll()
{
    if (!m_installed)
        return;
    const bool canOpen = m_inputs.commands.canOpenProject();
    send(Menuloom::setMenuItemEnabled(QStringLiteral("file_open"), canOpen));
    send(Menuloom::setMenuItemEnabled(QStringLiteral("file_new_project"), canOpen));
    send(Menuloom::setSettingsEnabled(canOpen));
    send(Menuloom::setMenuItemEnabled(QStringLiteral("file_close"), projectIsOpen()));
    const bool canCheck = m_inputs.commands.canCheckForUpdates();
    // The label and the enabled state are sent together because the title can carry the reason why
    // updates are unavailable.
    send(Menuloom::updateMenuItem(
        QStringLiteral("app_check_updates"), checkUpdatesLabel(m_inputs.commands), canCheck));
    send(Menuloom::setMenuItemEnabled(QStringLiteral("app_auto_updates"), canCheck));
    send(Menuloom::setMenuItemChecked(
        QStringLiteral("app_auto_updates"), m_inputs.commands.automaticUpdatesEnabled()));
    startRecentsSync();
    syncAppearance();
    syncLogsMenu();
}

void MacAppMenu::startRecentsSync() { startWithoutWaiting(syncRecents(), QStringLiteral("MacAppMenu")); }

QCoro::Task<> MacAppMenu::syncRecents()
{
    // Rebuilds run one at a time: two overlapping ones would both add the same entries. A request
    // that comes while one runs makes it run once more, over the newest recent projects.
    if (m_recentsRunning) {
        // The caller returns at once, without waiting for the extra pass. Several requests during
        // one rebuild collapse into a single further pass, since this is a flag and not a count.
        m_recentsAgain = true;
        co_return;
    }
    m_recentsRunning = true;
    QPointer<MacAppMenu> self(this);
    do {
        // Cleared before the rebuild, not after it, so that a request arriving while the rebuild
        // is suspended survives until the loop condition reads it.
        m_recentsAgain = false;
        try {
            co_await rebuildRecents();
        } catch (...) {
            // Without this reset a failed rebuild would leave the flag set, and each later request
            // would return early without rebuilding.
            if (self)
                self->m_recentsRunning = false;
            throw;
        }
        if (!self)
            co_return;
    } while (m_recentsAgain);
    m_recentsRunning = false;
}

QCoro::Task<> MacAppMenu::rebuildRecents()
{
    QPointer<MacAppMenu> self(this);
    while (!m_recentItems.empty()) {
        const QString itemId = m_recentItems.front().first;
        // The entry leaves the list before the host is asked to remove it, so a click that arrives
        // during the await finds no match and opens nothing.
        m_recentItems.erase(m_recentItems.begin());
        co_await Menuloom::removeMenuItem(itemId);
        if (!self)
            co_return;
    }
    // Read only after the old entries are gone, so the pass uses the newest list. The local copy
    // keeps the indexes steady while the loop below is suspended.
    const QStringList recents = m_inputs.views.recents.recents();
    send(Menuloom::setMenuItemEnabled(kOpenRecent, !recents.isEmpty() && m_inputs.commands.canOpenProject()));
    for (int i = 0; i < recents.size(); ++i) {
        const QString itemId = kRecentPrefix + QString::number(i);
        co_await addItem(kOpenRecent, itemId, recentProjectName(recents[i]), std::nullopt, std::nullopt, true,
            std::nullopt);
        if (!self)
            co_return;
        // The entry opens the folder it was made for, even if the list changes before it is rebuilt.
        m_recentItems.emplace_back(itemId, recents[i]);
    }
}

// Compares one mode with each of the three items, so at most one is checked. It has no installed
// check of its own and relies on its callers running after the items were added.
void MacAppMenu::syncAppearance()
{
    const ThemeMode mode = m_inputs.views.theme.mode();
    send(Menuloom::setMenuItemChecked(QStringLiteral("view_appearance_system"), mode == ThemeMode::system));
    send(Menuloom::setMenuItemChecked(QStringLiteral("view_appearance_light"), mode == ThemeMode::light));
    send(Menuloom::setMenuItemChecked(QStringLiteral("view_appearance_dark"), mode == ThemeMode::dark));
}

void MacAppMenu::syncServerMenu()
{
    if (!m_installed)
        return;
    const RunnerActionsView& runner = m_inputs.views.runner;
    send(Menuloom::setMenuItemEnabled(QStringLiteral("server_hot_restart"), runner.canHotRestart()));
    send(Menuloom::setMenuItemEnabled(
        QStringLiteral("server_full_restart"), m_inputs.views.restart.canRestart()));
    // Both migration items follow the same condition, so they are enabled and disabled together.
    send(Menuloom::setMenuItemEnabled(QStringLiteral("server_migrate"), runner.canMigrate()));
    send(Menuloom::setMenuItemEnabled(QStringLiteral("server_repair_migration"), runner.canMigrate()));
}

void MacAppMenu::syncLogsMenu()
{
    if (!m_installed)
        return;
    const bool open = projectIsOpen();
    const LogViewController& logView = m_inputs.views.logView;
    send(Menuloom::updateMenuItem(QStringLiteral("logs_toggle"),
        logView.visible() ? QStringLiteral("Hide Logs") : QStringLiteral("Show Logs"), open));
    send(Menuloom::setMenuItemEnabled(QStringLiteral("logs_source_server"), open));
    send(Menuloom::setMenuItemChecked(QStringLiteral("logs_source_server"), isServerTab(logView)));
    for (const auto& [itemId, appId] : m_appItems) {
        send(Menuloom::setMenuItemEnabled(itemId, open));
        // The server check comes first so that appId() is asked only of a tab that belongs to an
        // app.
        send(Menuloom::setMenuItemChecked(itemId, !isServerTab(logView) && logView.tab().appId() == appId));
    }
    send(Menuloom::setMenuItemEnabled(kLogsLevel, open));
    for (const LogLevelFilter level : kLogLevelFilters)
        send(Menuloom::setMenuItemChecked(kLevelPrefix + levelItemName(level), logView.level() == level));
}

// Runs on each change the runner log reports. The signature of its app list is compared with the
// last one, so changes that leave it the same do not rebuild the entries.
void MacAppMenu::onLogChanged()
{
    if (!m_installed)
        return;
    const QString signature = appSignature(m_inputs.views.process.runnerLog());
    if (signature == m_appSignature)
        return;
    // Stored before the queued rebuild runs, so further log changes with the same signature do not
    // queue it again.
    m_appSignature = signature;
    QPointer<MacAppMenu> self(this);
    startWithoutWaiting(chainLogs([self]() -> QCoro::Task<> {
        if (!self)
            co_return;
        co_await self->syncLogApps();
        if (self)
            self->syncLogsMenu();
    }),
        QStringLiteral("MacAppMenu"));
}

// Runs Logs rebuilds in order of arrival. Each call takes the current tail as its predecessor and
// puts its own completer there: if A is running, B waits for A and C waits for B. The step is
// taken by value because a lambda coroutine reads its captures from the closure, which must live
// until the step ends. Only locals are used after the first await, so the queue moves on even if
// the menu is gone.
QCoro::Task<> MacAppMenu::chainLogs(std::function<QCoro::Task<>()> step)
{
    const Completer<> previous = m_logTail;
    Completer<> done;
    m_logTail = done;
    co_await previous;
    try {
        co_await step();
    } catch (...) {
        // One failed rebuild must not stop the ones after it.
        debugLog(QStringLiteral("MacAppMenu: rebuilding the Logs menu failed: ")
            + Internal::describeException(std::current_exception()));
    }
    // Reached after success and after a caught failure alike; if it were skipped, each later step
    // would wait forever.
    done.complete();
}

QCoro::Task<> MacAppMenu::syncLogApps()
{
    if (!m_installed)
        co_return;
    QPointer<MacAppMenu> self(this);
    // The copied shared pointers keep the app logs alive across the awaits below, so the config
    // references stay valid even if the runner log drops an app meanwhile.
    const std::vector<std::shared_ptr<const FlutterAppLog>> apps = m_inputs.views.process.runnerLog().apps();
    // The list may have changed while this step waited in the queue. With no await between the two
    // reads, the stored signature describes exactly the apps being added here.
    m_appSignature = appSignature(m_inputs.views.process.runnerLog());
    while (!m_appItems.empty()) {
        const QString itemId = m_appItems.front().first;
        // As with the recent projects, the mapping goes first, so an entry being removed can no
        // longer select a source.
        m_appItems.erase(m_appItems.begin());
        co_await Menuloom::removeMenuItem(itemId);
        if (!self)
            co_return;
    }
    for (int i = 0; i < int(apps.size()); ++i) {
        const FlutterAppConfig& config = apps[std::size_t(i)]->config();
        const QString itemId = kAppLogPrefix + QString::number(i);
        // Positions 0 to 2 hold the toggle, a separator and the Server entry. Two apps therefore
        // take 3 and 4, and the level separator moves from 3 to 5.
        co_await addItem(kLogs, itemId, config.name, 3 + i, std::nullopt, true, std::nullopt);
        if (!self)
            co_return;
        m_appItems.emplace_back(itemId, config.id);
    }
}

// Exact identifiers are compared first, then the prefixes of the generated ones; an unknown
// identifier does nothing. Several branches check their condition again, because enabled states
// are sent without waiting and a click can arrive before the menu shows the latest one.
void MacAppMenu::onItemSelected(const QString& itemId)
{
    const auto start
        = [](QCoro::Task<>&& task) { startWithoutWaiting(std::move(task), QStringLiteral("MacAppMenu")); };
    // Commands are optional, and an unset one is skipped.
    const auto call = [](const std::function<void()>& action) {
        if (action)
            action();
    };
    if (itemId == QLatin1String("file_new_project")) {
        if (m_inputs.commands.canOpenProject())
            start(newProject());
    } else if (itemId == QLatin1String("app_check_updates")) {
        call(m_inputs.commands.onCheckForUpdates);
    } else if (itemId == QLatin1String("app_uninstall")) {
        call(m_inputs.commands.onUninstall);
    } else if (itemId == QLatin1String("app_about")) {
        call(m_inputs.commands.onAbout);
    } else if (itemId == QLatin1String("help_prompt_generator")) {
        // An opener given in the inputs takes the place of the platform's openUrl.
        if (m_inputs.urlOpener)
            m_inputs.urlOpener(promptGeneratorUrl());
        else
            start(openUrl(promptGeneratorUrl()));
    } else if (itemId == QLatin1String("app_auto_updates")) {
        if (m_inputs.commands.onSetAutomaticUpdates)
            m_inputs.commands.onSetAutomaticUpdates(!m_inputs.commands.automaticUpdatesEnabled());
    } else if (itemId == QLatin1String("file_open")) {
        start(m_inputs.views.recents.openProjectPicker());
    } else if (itemId == QLatin1String("file_close")) {
        start(closeProject());
    } else if (itemId == QLatin1String("view_appearance_system")) {
        start(m_inputs.views.theme.setMode(ThemeMode::system));
    } else if (itemId == QLatin1String("view_appearance_light")) {
        start(m_inputs.views.theme.setMode(ThemeMode::light));
    } else if (itemId == QLatin1String("view_appearance_dark")) {
        start(m_inputs.views.theme.setMode(ThemeMode::dark));
    } else if (itemId == QLatin1String("server_hot_restart")) {
        // A hot restart that finds another runner action in flight does nothing.
        const RunnerActionsView& runner = m_inputs.views.runner;
        if (runner.isAttached() && runner.runnerStage() == RunnerStage::running && !runner.isStopping())
            startWithoutWaiting(m_inputs.views.runner.hotRestart(), QStringLiteral("MacAppMenu"));
    } else if (itemId == QLatin1String("server_full_restart")) {
        if (m_inputs.views.restart.canRestart())
            start(m_inputs.views.restart.restart());
    } else if (itemId == QLatin1String("server_migrate")) {
        call(m_inputs.commands.onCreateAndApplyMigrations);
    } else if (itemId == QLatin1String("server_repair_migration")) {
        call(m_inputs.commands.onCreateRepairMigration);
    } else if (itemId == QLatin1String("logs_toggle")) {
        if (projectIsOpen())
            m_inputs.views.logView.toggleVisible();
    } else if (itemId == QLatin1String("logs_source_server")) {
        m_inputs.views.logView.show(ServerLogSource {});
    } else if (itemId.startsWith(kLevelPrefix)) {
        const QString name = itemId.mid(kLevelPrefix.size());
        for (const LogLevelFilter level : kLogLevelFilters) {
            if (levelItemName(level) == name)
                m_inputs.views.logView.setLevel(level);
        }
    } else if (itemId.startsWith(kAppLogPrefix)) {
        // The index in an identifier can pass to another app after a rebuild, so the app id comes
        // from the mapping and not from the number.
        for (const auto& [id, appId] : m_appItems) {
            if (id == itemId)
                m_inputs.views.logView.show(AppLogSource { appId });
        }
    } else if (itemId.startsWith(kRecentPrefix)) {
        // The entry opens the folder it shows, and only while that folder is still a recent
        // project (the list may have changed before the menu caught up).
        for (const auto& [id, path] : m_recentItems) {
            if (id == itemId && m_inputs.views.recents.recents().contains(path))
                start(m_inputs.views.recents.openPath(path));
        }
    }
}

// Stops the server first, if it can be stopped, and closes the project only once that has
// finished.
QCoro::Task<> MacAppMenu::closeProject()
{
    if (!projectIsOpen())
        co_return;
    // Both views are fetched before the await, so the code after it does not touch this menu,
    // which may have been destroyed by then.
    ServerProcessView& process = m_inputs.views.process;
    OpenProjectView& project = m_inputs.views.project;
    if (process.canStop())
        co_await process.stop();
    project.closeProject();
}

// An open project is closed first. The wait for the end of a frame then lets the interface react
// to the closing before the new project command runs; with no project open, the command runs
// straight away.
QCoro::Task<> MacAppMenu::newProject()
{
    QPointer<MacAppMenu> self(this);
    if (projectIsOpen()) {
        co_await closeProject();
        if (!self)
            co_return;
        // The inputs can supply their own frame wait, which is used in place of the default one.
        if (m_inputs.endOfFrame)
            co_await m_inputs.endOfFrame();
        else
            co_await endOfFrame();
        if (!self)
            co_return;
    }
    if (m_inputs.commands.onNewProject)
        m_inputs.commands.onNewProject();
}

} // namespace corvane
