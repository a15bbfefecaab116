/*
 * Carries out menu edits on a plain tree of entries, so that tests can look at the menus that
 * result. Each edit notes its call, waits in `turn`, and only then looks up its target and changes
 * the tree; a target that is not found gives false. The tree, the call list and the count of
 * waiting edits live in a `MenuBarState` shared with the test, which can therefore read them while
 * edits are under way and after the bar is gone. Code that checks the tree has to let the event
 * loop run first, while the call list is up to date at once.
 */
#pragma once
// A menu bar that plays the host's side of the menu-bar plug-in: it starts with the menus the
// host's window has (the application menu, Edit, View, Window, Help), carries out each edit one
// turn of the event loop after it was asked for, as the host does, and records every call in
// order.

#include "app/util/completer.h"
#include "packages/menuloom/lib/menuloom.h"

#include <QCoreApplication>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace corvane::test {

// One type serves for all three kinds. `findMenuIn` only enters entries of kind `submenu`, so
// children of any other kind could be found by id but not added to.
struct MenuEntry {
    enum class Kind { item, submenu, separator };
    Kind kind = Kind::item;
    // Empty for the host's own entries.
    QString id;
    // For the host's menus, which have no id, the title is also the name by which `findMenuIn`
    // finds them.
    QString title;
    bool enabled = true;
    bool checked = false;
    std::optional<menuloom::SingleActivator> shortcut;
    std::optional<QString> image;
    std::vector<MenuEntry> children;
};

// The bar starts empty; whoever makes the state fills it, for example with `hostMenus`.
struct MenuBarState {
    std::vector<MenuEntry> bar;
    bool settingsEnabled = true;
    QStringList calls;
    // Edits that were recorded but have not yet resumed after `turn`. It goes up and down there
    // only, and 0 means that none is waiting.
    int pending = 0;
    // Removals that fail as a host without the plug-in would (not as a refusal).
    int failingRemovals = 0;
};

// The host's menus as its window makes them, under `appMenuTitle`.
inline std::vector<MenuEntry> hostMenus(const QString& appMenuTitle = QStringLiteral("App Corvane"))
{
    // The children get a title and no id, so `find` and `remove` pass them by.
    const auto menu = [](const QString& title, const QStringList& items) {
        MenuEntry entry;
        entry.kind = MenuEntry::Kind::submenu;
        entry.title = title;
        for (const QString& item : items) {
            MenuEntry child;
            child.title = item;
            entry.children.push_back(child);
        }
        return entry;
    };
    return { menu(appMenuTitle, { QStringLiteral("Settings..."), QStringLiteral("Quit App Corvane") }),
        menu(QStringLiteral("Edit"),
            { QStringLiteral("Cut"), QStringLiteral("Copy"), QStringLiteral("Paste"),
                QStringLiteral("Select All") }),
        menu(QStringLiteral("View"), {}), menu(QStringLiteral("Window"), { QStringLiteral("Minimize") }),
        menu(QStringLiteral("Help"), {}) };
}

class FakeMenuBar final : public menuloom::MenuloomPlatform {
public:
    // The state must not be null, since each call uses it without a check.
    explicit FakeMenuBar(std::shared_ptr<MenuBarState> state)
        : m_state(std::move(state))
    {
    }

    // The arguments are taken by value because the coroutine reads them after its wait, when a
    // caller's own strings may be gone.
    QCoro::Task<bool> addMenuItem(
        QString menuId, QString itemId, QString title, menuloom::MenuItemOptions options) override
    {
        // A QCoro task runs at once up to its first wait, so the call is recorded before the
        // caller gets the task back, even if the edit then fails.
        record(QStringLiteral("addMenuItem %1 %2 %3").arg(menuId, itemId, title));
        co_await turn();
        // The lookup comes after the wait, so it sees edits finished in the meantime, and no
        // pointer into the vectors is held while other edits may move their entries.
        std::vector<MenuEntry>* menu = findMenu(menuId);
        if (!menu)
            co_return false;
        MenuEntry entry;
        entry.id = itemId;
        entry.title = title;
        entry.enabled = options.enabled;
        entry.shortcut = options.shortcut;
        entry.image = options.systemImage;
        place(*menu, options.index, std::move(entry));
        co_return true;
    }
    QCoro::Task<bool> addSubmenu(QString parentMenuId, QString submenuId, QString title, int index,
        std::optional<QString> systemImage) override
    {
        record(QStringLiteral("addSubmenu %1 %2 %3").arg(parentMenuId, submenuId, title));
        co_await turn();
        std::vector<MenuEntry>* menu = findMenu(parentMenuId);
        if (!menu)
            co_return false;
        MenuEntry entry;
        entry.kind = MenuEntry::Kind::submenu;
        // Once placed, the submenu can be named by this id in later calls that add to it. With
        // "main" as parent it becomes a menu of the bar itself.
        entry.id = submenuId;
        entry.title = title;
        entry.image = systemImage;
        place(*menu, index, std::move(entry));
        co_return true;
    }
    QCoro::Task<bool> addMenuSeparator(QString menuId, QString itemId, int index) override
    {
        record(QStringLiteral("addMenuSeparator %1 %2").arg(menuId, itemId));
        co_await turn();
        std::vector<MenuEntry>* menu = findMenu(menuId);
        if (!menu)
            co_return false;
        MenuEntry entry;
        entry.kind = MenuEntry::Kind::separator;
        entry.id = itemId;
        place(*menu, index, std::move(entry));
        co_return true;
    }
    QCoro::Task<bool> removeMenuItem(QString itemId) override
    {
        record(QStringLiteral("removeMenuItem ") + itemId);
        co_await turn();
        // With a count of 2, the first two removals throw and the third goes ahead. A failing one
        // is still recorded and takes its turn, but leaves the tree as it was.
        if (m_state->failingRemovals > 0) {
            --m_state->failingRemovals;
            throw std::runtime_error("no handler for the menu channel");
        }
        co_return remove(m_state->bar, itemId);
    }
    QCoro::Task<bool> updateMenuItem(QString itemId, QString title, bool enabled) override
    {
        record(QStringLiteral("updateMenuItem %1 %2 %3").arg(itemId, title, flag(enabled)));
        co_await turn();
        MenuEntry* entry = find(m_state->bar, itemId);
        if (!entry)
            co_return false;
        // Title and enabled state are replaced together; check mark, shortcut, image and children
        // stay.
        entry->title = title;
        entry->enabled = enabled;
        co_return true;
    }
    QCoro::Task<bool> setMenuItemEnabled(QString itemId, bool enabled) override
    {
        record(QStringLiteral("setMenuItemEnabled %1 %2").arg(itemId, flag(enabled)));
        co_await turn();
        MenuEntry* entry = find(m_state->bar, itemId);
        if (!entry)
            co_return false;
        entry->enabled = enabled;
        co_return true;
    }
    QCoro::Task<bool> setMenuItemChecked(QString itemId, bool checked) override
    {
        record(QStringLiteral("setMenuItemChecked %1 %2").arg(itemId, flag(checked)));
        co_await turn();
        MenuEntry* entry = find(m_state->bar, itemId);
        if (!entry)
            co_return false;
        entry->checked = checked;
        co_return true;
    }
    QCoro::Task<bool> setSettingsEnabled(bool enabled) override
    {
        record(QStringLiteral("setSettingsEnabled ") + flag(enabled));
        co_await turn();
        // This flag stands apart from the tree: the "Settings..." entry in the application menu
        // keeps its own enabled state.
        m_state->settingsEnabled = enabled;
        co_return true;
    }
    QCoro::Task<bool> reset() override
    {
        // A reset is recorded and answered, but removes nothing from the tree.
        record(QStringLiteral("reset"));
        co_await turn();
        co_return true;
    }

    static QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

    // The entry with this identifier anywhere in `menu`, depth first.
    static MenuEntry* find(std::vector<MenuEntry>& menu, const QString& id)
    {
        // Entries without an id are never matched, though their children are searched. The pointer
        // returned is good only until the vector holding the entry changes.
        for (MenuEntry& entry : menu) {
            if (!entry.id.isEmpty() && entry.id == id)
                return &entry;
            if (MenuEntry* inner = find(entry.children, id))
                return inner;
        }
        return nullptr;
    }

private:
    void record(const QString& call) { m_state->calls << call; }

    // The host answers each edit on a later turn of its loop.
    QCoro::Task<> turn()
    {
        ++m_state->pending;
        Completer<> done;
        // The queued call runs when the event loop next handles events, so an application object
        // must exist and its loop must turn; otherwise the edit stays pending.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done]() mutable { done.complete(); }, Qt::QueuedConnection);
        co_await done;
        --m_state->pending;
    }

    // "main" stands for the bar itself; other names are looked up among the submenus, where "Edit"
    // gives the entries of the Edit menu.
    std::vector<MenuEntry>* findMenu(const QString& id)
    {
        return id == QLatin1String("main") ? &m_state->bar : findMenuIn(m_state->bar, id);
    }

    static std::vector<MenuEntry>* findMenuIn(std::vector<MenuEntry>& menu, const QString& id)
    {
        for (MenuEntry& entry : menu) {
            if (entry.kind != MenuEntry::Kind::submenu)
                continue;
            // Title and id are both accepted and the first match, depth first, wins, so a submenu
            // whose title equals another's id can hide it.
            if (entry.title == id || entry.id == id)
                return &entry.children;
            if (std::vector<MenuEntry>* inner = findMenuIn(entry.children, id))
                return inner;
        }
        return nullptr;
    }

    static void place(std::vector<MenuEntry>& menu, std::optional<int> index, MenuEntry entry)
    {
        // In a menu of 4 entries, index 1 inserts in second place and index 4 at the end. No
        // index, a negative one or one above 4 appends as well, rather than failing.
        if (index && *index >= 0 && *index <= int(menu.size()))
            menu.insert(menu.begin() + *index, std::move(entry));
        else
            menu.push_back(std::move(entry));
    }

    static bool remove(std::vector<MenuEntry>& menu, const QString& id)
    {
        for (auto it = menu.begin(); it != menu.end(); ++it) {
            if (!it->id.isEmpty() && it->id == id) {
                // Erasing makes `it` invalid, so the loop must end here. One call removes one
                // entry, and a submenu goes together with its children.
                menu.erase(it);
                return true;
            }
            if (remove(it->children, id))
                return true;
        }
        return false;
    }

    std::shared_ptr<MenuBarState> m_state;
};

} // namespace corvane::test
