#pragma once

// The application menu bar of a Windows host. Windows gives the application no menu bar of the
// desktop's own, so the bar is drawn inside the window above the page, with the kit's menu bar,
// and the Ctrl keys of its commands work from anywhere in the application. It offers the commands
// of the native menus of the other hosts; Settings, Exit, About and the uninstall move into File
// and Help, where Windows applications keep them.

#include "app/process/runtime_views.h"
#include "app/ui/menus/menu_commands.h"
#include "embedder/hardware_keyboard.h"
#include "packages/tovril/src/theme/color_scheme/color_scheme.h"
#include "packages/tovril/src/widgets/menubar.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;

namespace corvane {

// One entry of a menu as the bar shows it: a command, a sub-menu or a separator. `checked` is
// set for the entries that show a check state.
struct WindowsMenuEntry {
    bool separator = false;
    QString label;
    QString shortcut;
    bool enabled = true;
    std::optional<bool> checked;
    // What the entry stands for when its label may not tell it apart (a recent project's path,
    // an app's id), so that a changed target is a changed entry.
    QString key;
    std::vector<WindowsMenuEntry> items;
    std::function<void()> action;

    [[nodiscard]] static WindowsMenuEntry divider();
    // The entry of this menu (sub-menus not included) labelled `text`; nullptr when there is none.
    [[nodiscard]] const WindowsMenuEntry* find(const QString& text) const;

    // What is shown and what it stands for; the action takes no part.
    friend bool operator==(const WindowsMenuEntry& a, const WindowsMenuEntry& b);
};

struct WindowsMenu {
    QString label;
    std::vector<WindowsMenuEntry> entries;

    [[nodiscard]] const WindowsMenuEntry* find(const QString& text) const;
    friend bool operator==(const WindowsMenu& a, const WindowsMenu& b) = default;
};

// Every input of the bar. The application's root fills it from its controllers; tests hand in
// fakes. The project session serves as both project views, the process controller as the
// process, restart and runner views.
struct WindowsAppMenuServices {
    MenuViews views;
    MenuCommands commands;
    // Whatever else the entries read (the updates, the toolchain, the preview modes): any of
    // them notifying redraws the bar.
    std::vector<Listenable*> refreshViews;
    std::vector<const ChangeNotifier*> refreshNotifiers;
    // While the preview is the compact window there is no bar.
    std::function<bool()> isCompactWindow;

    // Opens an address in the user's browser; none: the system's way.
    std::function<QCoro::Task<>(QUrl address)> openUrl;
    // Asks to end the application the way the window's close does (the root tears the session
    // down first); none: the embedder's exit request.
    std::function<QCoro::Task<>()> requestExit;
};

class WindowsAppMenuBar final : public QWidget {
    Q_OBJECT
public:
    WindowsAppMenuBar(WindowsAppMenuServices services, QWidget* page, QWidget* parent = nullptr);
    ~WindowsAppMenuBar() override;

    // New inputs: the bar stops listening to the old ones and follows these.
    void setServices(WindowsAppMenuServices services);

    // The menus as last drawn, File, View, Server, Logs and Help.
    [[nodiscard]] const std::vector<WindowsMenu>& menus() const { return m_menus; }
    [[nodiscard]] const WindowsMenu* menu(const QString& label) const;
    // The kit's bar; none in the compact window.
    [[nodiscard]] tovril::TovrilMenubar* menubar() const { return m_menubar; }
    [[nodiscard]] QWidget* page() const { return m_page; }

    // The keys of the commands: a Ctrl chord of the table runs its command and counts as handled,
    // also when the command then finds it may not run; every other key is left alone.
    bool handleKey(const QKeyEvent& event);

protected:
    bool event(QEvent* event) override;

private:
    // Runs `step` on the next turn of the event loop, once however often it is asked for before.
    void onNextTurn(bool& scheduled, void (WindowsAppMenuBar::*step)());
    void scheduleShowMenus();
    void listen();
    void unlisten();
    void onLogChanged();
    // Rebuilds the menus from the inputs on the next turn (several notifications, one rebuild).
    void redraw();
    void rebuild();
    [[nodiscard]] std::vector<WindowsMenu> buildMenus();
    // Makes the kit's bar for the menus again, keeping the open menu open.
    void showMenus();

    [[nodiscard]] bool projectOpen() const;
    [[nodiscard]] bool canOpenProject() const;

    void newProject();
    void open();
    void closeProject();
    void settings();
    void exit();
    void hotRestart();
    void fullRestart();
    void migrate();
    void toggleLogs();
    QCoro::Task<> runNewProject();
    QCoro::Task<> runCloseProject();

    std::optional<WindowsAppMenuServices> m_services;
    QPointer<QWidget> m_page;
    QWidget* m_barHolder = nullptr;
    QPointer<tovril::TovrilMenubar> m_menubar;
    // The colours the kit's bar was made in.
    std::optional<tovril::TovrilColorScheme> m_menubarScheme;
    std::vector<WindowsMenu> m_menus;
    bool m_compact = false;
    bool m_built = false;
    bool m_redrawScheduled = false;
    bool m_showScheduled = false;
    QString m_signature;
    std::vector<ListenerRegistration> m_listeners;
    embedder::HardwareKeyHandler m_keys;
};

} // namespace corvane
