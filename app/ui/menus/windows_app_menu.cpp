/*
 * Draws the application's menus in the window above the page and runs their commands, chosen by
 * pointer or by Ctrl chord. A change in a followed view schedules one rebuild for the next turn of
 * the event loop, which reads the state afresh into a plain description of the menus and compares
 * it with the last one. A difference, or a new colour scheme, makes the kit's bar again. Commands
 * shared by entries and chords check their own condition, because a chord never looks at the
 * entry. Those that wait run as coroutines and check after each wait that the bar still exists.
 */
#include "app/ui/menus/windows_app_menu.h"

#include "app/agent/agent_view.h"
#include "app/platform/open_url.h"
#include "app/process/server_process_view.h"
#include "app/runner/runner_log.h"
#include "app/session/project_session.h"
#include "app/theme/theme_controller.h"
#include "app/ui/server_log/log_view_controller.h"
#include "app/util/async.h"
#include "app/util/completer.h"
#include "embedder/engine.h"
#include "packages/tovril/src/app/navigator.h"
#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/menubar.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace corvane {

using namespace tovril;

namespace {

// Names these menus in the failure reports of the work they start without waiting for it.
const QString kContext = QStringLiteral("WindowsAppMenuBar");

WindowsMenuEntry command(
    const QString& label, const QString& shortcut, bool enabled, std::function<void()> action)
{
    WindowsMenuEntry entry;
    entry.label = label;
    entry.shortcut = shortcut;
    entry.enabled = enabled;
    entry.action = std::move(action);
    return entry;
}

// Setting `checked` at all, even to false, marks the entry as one that can carry a check mark; a
// plain command leaves it without a value.
WindowsMenuEntry choice(const QString& label, bool enabled, bool checked, std::function<void()> action)
{
    WindowsMenuEntry entry = command(label, {}, enabled, std::move(action));
    entry.checked = checked;
    return entry;
}

// Has no action of its own. With no items it cannot be told from a plain command later: an empty
// Open Recent is drawn by toKit as a disabled line without the chevron.
WindowsMenuEntry submenu(const QString& label, bool enabled, std::vector<WindowsMenuEntry> items)
{
    WindowsMenuEntry entry = command(label, {}, enabled, {});
    entry.items = std::move(items);
    return entry;
}

// Turns one described entry, and by recursion the entries below it, into the kit's form. A
// shortcut is carried over only for an entry without a sub-menu, whose trailing place holds the
// chevron instead.
TovrilContextMenuEntry toKit(const WindowsMenuEntry& entry)
{
    if (entry.separator)
        return TovrilContextMenuEntry::divider();
    TovrilContextMenuEntry kit;
    kit.label = entry.label;
    kit.enabled = entry.enabled;
    kit.onPressed = entry.action;
    if (!entry.items.empty()) {
        kit.trailing = [] { return new TovrilIcon(LucideIcons::chevronRight, 16); };
        // A disabled sub-menu does not open, by pointer or by key.
        if (entry.enabled) {
            for (const WindowsMenuEntry& item : entry.items)
                kit.items.push_back(toKit(item));
        }
    } else {
        kit.shortcut = entry.shortcut;
    }
    // Three cases: no value leaves the entry plain, true puts a check mark before the label, and
    // false asks for the inset variant in place of a mark. In Appearance with the dark mode set,
    // Dark Mode gets the mark and the other two modes are inset.
    if (entry.checked) {
        if (*entry.checked)
            kit.leading = [] { return new TovrilIcon(LucideIcons::check, 16); };
        else
            kit.variant = TovrilContextMenuItemVariant::inset;
    }
    return kit;
}

// The strip the kit's bar sits in: the page's background with a hairline below, in the theme
// shown now.
class MenuStrip final : public QWidget {
public:
    explicit MenuStrip(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("windowsMenu.strip"));
        auto* layout = new QHBoxLayout(this);
        // The bottom margin of one pixel keeps the kit's bar off the row where paintEvent draws
        // the hairline.
        layout->setContentsMargins(0, 0, 0, 1);
        layout->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Before the strip is placed under a theme there are no colours to paint with, so nothing
        // is drawn.
        const TovrilThemeData* theme = TovrilTheme::maybeOf(this);
        if (!theme)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), theme->colorScheme().background.toQColor());
        // The last row of the strip: at a height of 40 the line is drawn at y = 39.
        painter.fillRect(QRect(0, height() - 1, width(), 1), theme->colorScheme().border.toQColor());
    }
};

} // namespace

WindowsMenuEntry WindowsMenuEntry::divider()
{
    WindowsMenuEntry entry;
    entry.separator = true;
    return entry;
}

// Looks only at the direct items, not into their sub-menus, and returns the first with this label
// or null. The pointer leads into `items`, so it holds only as long as that vector is unchanged.
const WindowsMenuEntry* WindowsMenuEntry::find(const QString& text) const
{
    for (const WindowsMenuEntry& item : items) {
        if (!item.separator && item.label == text)
            return &item;
    }
    return nullptr;
}

// Compares what the user sees plus `key`, and descends through `items`. Actions are left out
// because std::function has no such comparison; `key` stands in where the label is not enough, as
// for two recent projects with the same name in different folders.
bool operator==(const WindowsMenuEntry& a, const WindowsMenuEntry& b)
{
    return a.separator == b.separator && a.label == b.label && a.shortcut == b.shortcut
        && a.enabled == b.enabled && a.checked == b.checked && a.key == b.key && a.items == b.items;
}

const WindowsMenuEntry* WindowsMenu::find(const QString& text) const
{
    for (const WindowsMenuEntry& entry : entries) {
        if (!entry.separator && entry.label == text)
            return &entry;
    }
    return nullptr;
}

// Builds the strip and the page below it, starts following the views and ends with a direct
// rebuild, so the menus can be looked up as soon as the bar is constructed. Without a page an
// empty widget takes its place.
WindowsAppMenuBar::WindowsAppMenuBar(WindowsAppMenuServices services, QWidget* page, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_page(page ? page : new QWidget)
{
    setObjectName(QStringLiteral("windowsMenu"));
    // The menus open in an overlay of the bar's own, over the page.
    new TovrilOverlay(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_barHolder = new MenuStrip(this);
    layout->addWidget(m_barHolder);
    // The stretch of 1 gives the page all the height the strip does not need, and the whole height
    // when the strip is hidden in a compact window.
    layout->addWidget(m_page, 1);
    // The kit's bar takes its colours from the theme when it is made: a new theme (the
    // appearance changed, or its animation moved on) makes it again.
    setDependencyHandler(m_barHolder, [this] {
        // The strip is repainted on every theme change, but the kit's bar is made again only if
        // its colour scheme differs from the one it was made with. The work is put off to the next
        // turn, so a bar is not replaced in the middle of the theme's own notification.
        m_barHolder->update();
        const TovrilThemeData* theme = TovrilTheme::maybeOf(m_barHolder);
        if (theme && m_menubar && m_menubarScheme != theme->colorScheme())
            scheduleShowMenus();
    });

    listen();
    m_keys = embedder::HardwareKeyHandler([this](const QKeyEvent& event) { return handleKey(event); });
    rebuild();
}

// The key handler and the listeners call back into this object, so both are taken off before its
// members go.
WindowsAppMenuBar::~WindowsAppMenuBar()
{
    m_keys.remove();
    unlisten();
}

// Swaps the views and commands under a living bar. The listeners on the old views go first and the
// new ones are registered after the swap. Entries already shown stay usable, since their actions
// read `m_services` when chosen and so reach the new services even if the rebuild finds equal
// menus and keeps the old ones.
void WindowsAppMenuBar::setServices(WindowsAppMenuServices services)
{
    unlisten();
    // The views are held as references, which cannot be assigned again, so the old value is
    // destroyed and a new one is constructed in its place.
    m_services.reset();
    m_services.emplace(std::move(services));
    listen();
    redraw();
}

// Expects an empty `m_listeners`, as after construction or unlisten; a second call without it
// would register everything twice. Null entries among the extra views and notifiers are skipped.
void WindowsAppMenuBar::listen()
{
    WindowsAppMenuServices& s = *m_services;
    auto onChange = [this] { redraw(); };
    m_listeners.push_back(s.views.project.addListener(this, onChange));
    m_listeners.push_back(s.views.process.addListener(this, onChange));
    m_listeners.push_back(s.views.restart.addListener(this, onChange));
    m_listeners.push_back(s.views.runner.addListener(this, onChange));
    m_listeners.push_back(listenToAll({ &s.views.logView, &s.views.theme }, this, onChange));
    for (Listenable* view : s.refreshViews) {
        if (view)
            m_listeners.push_back(view->addListener(this, onChange));
    }
    for (const ChangeNotifier* notifier : s.refreshNotifiers) {
        if (notifier)
            m_listeners.push_back(listenToAll({ notifier }, this, onChange));
    }
    // Taken before the log is followed, so that the first new line is compared with the apps the
    // log has now and causes no redraw.
    m_signature = appSignature(s.views.process.runnerLog());
    m_listeners.push_back(listenToAll({ &s.views.process.runnerLog() }, this, [this] { onLogChanged(); }));
}

void WindowsAppMenuBar::unlisten() { m_listeners.clear(); }

void WindowsAppMenuBar::onLogChanged()
{
    // The log changes with every line; only a change of its apps changes the menus.
    const QString signature = appSignature(m_services->views.process.runnerLog());
    if (signature == m_signature)
        return;
    m_signature = signature;
    redraw();
}

// Runs `step` once on the next turn of the event loop, however many requests arrive before then.
// `scheduled` is kept by reference until the timer fires, so it must be a member of this bar and
// not a local. With the bar as the timer's context, the callback is dropped if the bar is
// destroyed first.
void WindowsAppMenuBar::onNextTurn(bool& scheduled, void (WindowsAppMenuBar::*step)())
{
    if (scheduled)
        return;
    scheduled = true;
    QTimer::singleShot(0, this, [this, &scheduled, step] {
        // Cleared before the step runs, so a request made during the step gets a turn of its own
        // instead of being lost.
        scheduled = false;
        (this->*step)();
    });
}

// Closing a project may notify through the project, process and runner views in a row; together
// they cost one rebuild.
void WindowsAppMenuBar::redraw() { onNextTurn(m_redrawScheduled, &WindowsAppMenuBar::rebuild); }

// Reads the state and shows it only if something visible changed, which keeps an open menu
// undisturbed by notifications that do not concern it. Without a function for the compact window,
// the window counts as not compact.
void WindowsAppMenuBar::rebuild()
{
    const bool compact = m_services->isCompactWindow && m_services->isCompactWindow();
    std::vector<WindowsMenu> menus = buildMenus();
    // `m_built` makes the first pass go through whatever the members hold at the start.
    if (m_built && menus == m_menus && compact == m_compact)
        return;
    m_built = true;
    m_menus = std::move(menus);
    m_compact = compact;
    showMenus();
}

// Covers a bar that was built before it had a theme: showMenus then returned without making the
// kit's bar, and no change of state need follow to call it again. Once `m_menubar` exists, or in a
// compact window, these events schedule nothing.
bool WindowsAppMenuBar::event(QEvent* event)
{
    // Made away from the window, the bar finds its theme once it is placed.
    if ((event->type() == QEvent::ParentChange || event->type() == QEvent::Polish) && m_built && !m_compact
        && !m_menubar && TovrilTheme::maybeOf(m_barHolder, false))
        scheduleShowMenus();
    return QWidget::event(event);
}

void WindowsAppMenuBar::scheduleShowMenus() { onNextTurn(m_showScheduled, &WindowsAppMenuBar::showMenus); }

// Replaces the kit's bar with one made from `m_menus`, and opens again the menu that was open. In
// a compact window, or while no theme is found, the old bar goes and none follows; the page and
// the key chords keep working.
void WindowsAppMenuBar::showMenus()
{
    m_barHolder->setVisible(!m_compact);
    // Remembered by position, which works because buildMenus gives the same five menus in the same
    // order: with Logs open, index 3 is kept and index 3 is selected in the new bar.
    std::optional<int> open;
    if (m_menubar) {
        for (TovrilMenubarItem* item : m_menubar->items()) {
            if (item->popoverController()->isOpen())
                open = item->index();
        }
        // The open menu is closed while its bar still exists. The bar is then hidden at once but
        // deleted later, because this may run while one of its own handlers is still on the stack.
        m_menubar->controller()->setSelectedIndex(std::nullopt);
        m_menubar->hide();
        m_menubar->deleteLater();
        m_menubar = nullptr;
    }
    if (m_compact || !TovrilTheme::maybeOf(m_barHolder, false))
        return;
    std::vector<TovrilMenubarEntry> entries;
    for (const WindowsMenu& menu : m_menus) {
        TovrilMenubarEntry entry { menu.label, {} };
        for (const WindowsMenuEntry& item : menu.entries)
            entry.items.push_back(toKit(item));
        entries.push_back(std::move(entry));
    }
    TovrilMenubar::Options options;
    options.radius = BorderRadius {};
    options.border = TovrilBorder { .canMerge = false };
    // Kept for the theme handler, which compares it with the current scheme to decide whether this
    // bar is out of date.
    m_menubarScheme = TovrilTheme::of(m_barHolder, false).colorScheme();
    m_menubar = new TovrilMenubar(std::move(entries), options, m_barHolder);
    // Windows keeps a menu bar out of the Tab order (the keyboard reaches it by other keys). In
    // it, the kit's bar would open a menu whenever one of its titles takes the focus, also when
    // the window gives the focus to its first control as it is activated: at every start.
    for (TovrilMenubarItem* item : m_menubar->items())
        item->button()->setFocusPolicy(Qt::NoFocus);
    m_menubar->setObjectName(QStringLiteral("windowsMenu.menubar"));
    m_barHolder->layout()->addWidget(m_menubar);
    static_cast<QHBoxLayout*>(m_barHolder->layout())->setAlignment(m_menubar, Qt::AlignLeft);
    m_menubar->show();
    // Selected only after the new bar is in the layout and shown, so the menu opens from a title
    // that has its place.
    if (open)
        m_menubar->controller()->setSelectedIndex(open);
}

// The pointer leads into `m_menus` and is invalid after the next rebuild that finds a change. Null
// if no menu has this label.
const WindowsMenu* WindowsAppMenuBar::menu(const QString& label) const
{
    for (const WindowsMenu& candidate : m_menus) {
        if (candidate.label == label)
            return &candidate;
    }
    return nullptr;
}

bool WindowsAppMenuBar::projectOpen() const { return m_services->views.project.projectPath().has_value(); }

// A command that was not supplied counts as a refusal, so New Project, Open and Settings are then
// disabled.
bool WindowsAppMenuBar::canOpenProject() const
{
    return m_services->commands.canOpenProject && m_services->commands.canOpenProject();
}

// Describes all five menus from the state at this moment, without touching a widget. Labels, marks
// and enabled states are fixed here, while the actions look up services again when chosen. They
// hold the bar through a QPointer, which turns null when the bar is destroyed.
std::vector<WindowsMenu> WindowsAppMenuBar::buildMenus()
{
    WindowsAppMenuServices& s = *m_services;
    const QPointer<WindowsAppMenuBar> self(this);
    // Every action goes through the bar, which may be gone by the time a queued click arrives.
    auto guarded = [self](void (WindowsAppMenuBar::*action)()) {
        return [self, action] {
            if (self)
                (self.data()->*action)();
        };
    };
    const bool canOpen = canOpenProject();
    const bool open = projectOpen();

    std::vector<WindowsMenuEntry> recents;
    for (const QString& path : s.views.recents.recents()) {
        WindowsMenuEntry entry = command(recentProjectName(path), {}, true, [self, path] {
            if (self)
                startWithoutWaiting(self->m_services->views.recents.openPath(path), kContext);
        });
        // The label shows only the project's name, so the path is the part that tells two folders
        // of the same name apart when menus are compared.
        entry.key = path;
        recents.push_back(std::move(entry));
    }
    // Has to be worked out before `recents` is moved into the sub-menu below; afterwards the
    // vector could no longer be asked whether it was empty.
    const bool recentsEnabled = !recents.empty() && canOpen;
    WindowsMenu file { QStringLiteral("File"),
        {
            command(QStringLiteral("New Project"), QStringLiteral("Ctrl+N"), canOpen,
                guarded(&WindowsAppMenuBar::newProject)),
            command(QStringLiteral("Open..."), QStringLiteral("Ctrl+O"), canOpen,
                guarded(&WindowsAppMenuBar::open)),
            submenu(QStringLiteral("Open Recent"), recentsEnabled, std::move(recents)),
            WindowsMenuEntry::divider(),
            command(QStringLiteral("Close"), QStringLiteral("Ctrl+W"), open,
                guarded(&WindowsAppMenuBar::closeProject)),
            WindowsMenuEntry::divider(),
            command(QStringLiteral("Settings..."), QStringLiteral("Ctrl+,"), canOpen,
                guarded(&WindowsAppMenuBar::settings)),
            WindowsMenuEntry::divider(),
            command(
                QStringLiteral("Exit"), QStringLiteral("Alt+F4"), true, guarded(&WindowsAppMenuBar::exit)),
        } };

    // Captured by reference in the helper below, which is used only within this function; the
    // actions it makes capture the value they set instead.
    const ThemeMode mode = s.views.theme.mode();
    auto appearance = [self, &mode](const QString& label, ThemeMode value) {
        return choice(label, true, mode == value, [self, value] {
            if (self)
                startWithoutWaiting(self->m_services->views.theme.setMode(value), kContext);
        });
    };
    WindowsMenu view { QStringLiteral("View"),
        { submenu(QStringLiteral("Appearance"), true,
            { appearance(QStringLiteral("Use System Appearance"), ThemeMode::system),
                WindowsMenuEntry::divider(), appearance(QStringLiteral("Light Mode"), ThemeMode::light),
                appearance(QStringLiteral("Dark Mode"), ThemeMode::dark) }) } };

    const bool canMigrate = s.views.runner.canMigrate();
    WindowsMenu server { QStringLiteral("Server"),
        {
            command(QStringLiteral("Hot Restart"), QStringLiteral("Ctrl+R"), s.views.runner.canHotRestart(),
                guarded(&WindowsAppMenuBar::hotRestart)),
            command(QStringLiteral("Full Restart"), QStringLiteral("Ctrl+Shift+R"),
                s.views.restart.canRestart(), guarded(&WindowsAppMenuBar::fullRestart)),
            WindowsMenuEntry::divider(),
            command(QStringLiteral("Create and Apply Migrations"), QStringLiteral("Ctrl+M"), canMigrate,
                guarded(&WindowsAppMenuBar::migrate)),
            command(QStringLiteral("Create Repair Migration"), {}, canMigrate,
                [self] {
                    // The state is asked again at the click, and the command may be unset:
                    // appMenuCommands leaves both migration commands empty for its caller to fill.
                    if (self && self->m_services->views.runner.canMigrate()
                        && self->m_services->commands.onCreateRepairMigration)
                        self->m_services->commands.onCreateRepairMigration();
                }),
        } };

    // Server and each app form one group of choices around the current tab. With the tab on app
    // "a", only the entry whose id is "a" is checked. Choosing one does nothing if the project has
    // been closed in the meantime.
    const LogTab& tab = s.views.logView.tab();
    auto showLog = [self](LogSource source) {
        return [self, source] {
            if (self && self->projectOpen())
                self->m_services->views.logView.show(source);
        };
    };
    WindowsMenu logs { QStringLiteral("Logs"),
        {
            command(s.views.logView.visible() ? QStringLiteral("Hide Logs") : QStringLiteral("Show Logs"),
                QStringLiteral("Ctrl+L"), open, guarded(&WindowsAppMenuBar::toggleLogs)),
            WindowsMenuEntry::divider(),
            choice(QStringLiteral("Server"), open, tab.isServer(), showLog(ServerLogSource {})),
        } };
    for (const std::shared_ptr<const FlutterAppLog>& app : s.views.process.runnerLog().apps()) {
        const QString id = app->config().id;
        WindowsMenuEntry entry
            = choice(app->config().name, open, tab == LogTab::app(id), showLog(AppLogSource { id }));
        // Two apps may share a name; the id keeps a change from one to the other visible to the
        // comparison.
        entry.key = id;
        logs.entries.push_back(std::move(entry));
    }
    logs.entries.push_back(WindowsMenuEntry::divider());
    std::vector<WindowsMenuEntry> levels;
    for (const LogLevelFilter level : kLogLevelFilters) {
        levels.push_back(
            choice(logLevelFilterLabel(level), true, s.views.logView.level() == level, [self, level] {
                if (self && self->projectOpen())
                    self->m_services->views.logView.setLevel(level);
            }));
    }
    // The levels themselves are described as enabled; without an open project the sub-menu above
    // them is disabled, and toKit then leaves them out.
    logs.entries.push_back(submenu(QStringLiteral("Log Level"), open, std::move(levels)));

    const bool canUpdate = s.commands.canCheckForUpdates && s.commands.canCheckForUpdates();
    // A reason changes only the label. Whether the entry can be chosen comes from `canUpdate`,
    // which is asked separately.
    const std::optional<QString> reason = s.commands.updatesUnavailableReason
        ? s.commands.updatesUnavailableReason()
        : std::optional<QString>();
    const bool automatic = s.commands.automaticUpdatesEnabled && s.commands.automaticUpdatesEnabled();
    WindowsMenu help { QStringLiteral("Help"),
        {
            command(QStringLiteral("Open Prompt Generator"), {}, true,
                [self] {
                    if (!self)
                        return;
                    const QUrl address = promptGeneratorUrl();
                    // An opener among the services takes precedence over the application's own
                    // function of the same name, hence the qualified call.
                    startWithoutWaiting(self->m_services->openUrl ? self->m_services->openUrl(address)
                                                                  : corvane::openUrl(address),
                        kContext);
                }),
            WindowsMenuEntry::divider(),
            command(checkForUpdatesLabel(reason), {}, canUpdate,
                [self] {
                    if (self && self->m_services->commands.canCheckForUpdates
                        && self->m_services->commands.canCheckForUpdates()
                        && self->m_services->commands.onCheckForUpdates)
                        self->m_services->commands.onCheckForUpdates();
                }),
            choice(QStringLiteral("Check for Updates Automatically"), canUpdate, automatic,
                [self] {
                    if (!self || !self->m_services->commands.canCheckForUpdates
                        || !self->m_services->commands.canCheckForUpdates()
                        || !self->m_services->commands.onSetAutomaticUpdates)
                        return;
                    // The setting is read at the click and then inverted, rather than taken from
                    // the mark drawn earlier: if it was switched on elsewhere since, this click
                    // switches it off.
                    const bool enabled = self->m_services->commands.automaticUpdatesEnabled
                        && self->m_services->commands.automaticUpdatesEnabled();
                    self->m_services->commands.onSetAutomaticUpdates(!enabled);
                }),
            WindowsMenuEntry::divider(),
            command(QStringLiteral("Uninstall App Corvane..."), {}, true,
                [self] {
                    if (self && self->m_services->commands.onUninstall)
                        self->m_services->commands.onUninstall();
                }),
            WindowsMenuEntry::divider(),
            command(QStringLiteral("About App Corvane"), {}, true,
                [self] {
                    if (self && self->m_services->commands.onAbout)
                        self->m_services->commands.onAbout();
                }),
        } };

    // This order is the order of the titles and gives the indexes showMenus relies on: File 0,
    // View 1, Server 2, Logs 3, Help 4.
    return { std::move(file), std::move(view), std::move(server), std::move(logs), std::move(help) };
}

// Maps Ctrl chords to the same methods the entries call. A recognised chord returns true even when
// its command is not possible at the moment, for example Ctrl+W with no project open. Alt+F4,
// shown beside Exit, is not handled here.
bool WindowsAppMenuBar::handleKey(const QKeyEvent& event)
{
    // Key-down only: neither the release nor the repeats of a held chord run a command again.
    if (event.type() != QEvent::KeyPress || event.isAutoRepeat())
        return false;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // Ctrl together with Alt is refused also because Windows reports AltGr that way, and
    // characters typed with it must not run commands.
    if (!(modifiers & Qt::ControlModifier) || (modifiers & (Qt::AltModifier | Qt::MetaModifier)))
        return false;
    const bool shift = modifiers & Qt::ShiftModifier;
    if (event.key() == Qt::Key_R) {
        if (shift)
            fullRestart();
        else
            hotRestart();
        return true;
    }
    // R is the one key with a shifted chord, so Ctrl+Shift+N and the like are left for others to
    // handle.
    if (shift)
        return false;
    switch (event.key()) {
    case Qt::Key_N:
        newProject();
        return true;
    case Qt::Key_O:
        open();
        return true;
    case Qt::Key_W:
        closeProject();
        return true;
    case Qt::Key_Comma:
        settings();
        return true;
    case Qt::Key_M:
        migrate();
        return true;
    case Qt::Key_L:
        toggleLogs();
        return true;
    default:
        return false;
    }
}

void WindowsAppMenuBar::newProject()
{
    if (canOpenProject())
        startWithoutWaiting(runNewProject(), kContext);
}

// Closes the open project first, then asks for the new-project screen. The bar can be destroyed
// during either wait, so each is followed by a check of `self` before any member is used.
QCoro::Task<> WindowsAppMenuBar::runNewProject()
{
    const QPointer<WindowsAppMenuBar> self(this);
    if (projectOpen()) {
        co_await runCloseProject();
        if (!self)
            co_return;
        // The screens of the closed project go away with this frame; the new-project screen
        // opens over what follows.
        Completer<> frameEnd;
        // The lambda takes its own copy of the completer, and needs `mutable` because completing
        // it is not a const call.
        QTimer::singleShot(0, this, [frameEnd]() mutable { frameEnd.complete(); });
        co_await frameEnd;
        if (!self)
            co_return;
    }
    if (self->m_services->commands.onNewProject)
        self->m_services->commands.onNewProject();
}

void WindowsAppMenuBar::open()
{
    if (canOpenProject())
        startWithoutWaiting(m_services->views.recents.openProjectPicker(), kContext);
}

void WindowsAppMenuBar::closeProject()
{
    if (projectOpen())
        startWithoutWaiting(runCloseProject(), kContext);
}

// Stops the server before the project is closed, and waits for it. If nothing can be stopped, the
// project closes at once. Used by Close and by New Project, so it makes its own check for an open
// project.
QCoro::Task<> WindowsAppMenuBar::runCloseProject()
{
    const QPointer<WindowsAppMenuBar> self(this);
    if (!projectOpen())
        co_return;
    if (m_services->views.process.canStop()) {
        co_await m_services->views.process.stop();
        if (!self)
            co_return;
    }
    // Reached through `self`, which was checked after the wait.
    self->m_services->views.project.closeProject();
}

void WindowsAppMenuBar::settings()
{
    if (canOpenProject())
        m_services->views.agent.openSettings();
}

// The services' own way to exit comes first; without one the embedder is asked to end the
// application, under a context of its own in failure reports.
void WindowsAppMenuBar::exit()
{
    if (m_services->requestExit) {
        startWithoutWaiting(m_services->requestExit(), kContext);
        return;
    }
    startWithoutWaiting(embedder::exitApplication(), QStringLiteral("WindowsAppMenuBar exit"));
}

void WindowsAppMenuBar::hotRestart()
{
    if (m_services->views.runner.canHotRestart())
        startWithoutWaiting(m_services->views.runner.hotRestart(), kContext);
}

void WindowsAppMenuBar::fullRestart()
{
    if (m_services->views.restart.canRestart())
        startWithoutWaiting(m_services->views.restart.restart(), kContext);
}

// Both the runner's state and the presence of the command are checked, since Ctrl+M arrives here
// whether or not the entry is enabled.
void WindowsAppMenuBar::migrate()
{
    if (m_services->views.runner.canMigrate() && m_services->commands.onCreateAndApplyMigrations)
        m_services->commands.onCreateAndApplyMigrations();
}

// Without an open project the log pane stays as it is, for the chord as well as the entry. The
// label changes between Show Logs and Hide Logs through the rebuild that follows the log view's
// notification.
void WindowsAppMenuBar::toggleLogs()
{
    if (projectOpen())
        m_services->views.logView.toggleVisible();
}

} // namespace corvane
