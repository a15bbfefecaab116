#pragma once

#include "embedder/method_channel.h"
#include "embedder/plugin_registry.h"

#include <QAction>
#include <QByteArray>
#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QMenuBar;
class QWidget;

namespace menuloom {

// An item's action as the menus send it: a selector name ("copy:") sent to a target object, or
// along the focus chain (the focused widget, then its parents) when the item has none. Items of
// the host's own menus carry their standard action in these properties.
inline constexpr char kActionProperty[] = "menuloomAction";
inline constexpr char kTargetProperty[] = "menuloomTarget";
// False on a menu whose items keep the enabled state they are given instead of being validated
// each time the menu opens.
inline constexpr char kAutoenablesProperty[] = "menuloomAutoenablesItems";

// Gives `action` the standard action `selector` (with `target`, or the focus chain): choosing the
// item sends whatever action and target it carries at that moment.
void setStandardAction(QAction* action, const QByteArray& selector, QObject* target = nullptr);
// Sends `selector` to `target`, or along the focus chain when there is none: the first object
// with a slot of that name (taking the sender, or nothing) performs it. False when none did.
bool sendAction(const QByteArray& selector, QObject* target, QObject* sender);

// The shortcut of a key equivalent and its modifier names. Where the host has no Command key,
// "command" is Ctrl and "control" the Meta key; "function" has no counterpart and is ignored.
[[nodiscard]] QKeySequence keySequenceFor(const QString& keyEquivalent, const QStringList& modifiers);

// The native half of the menu bar channel: it adds, changes and removes items of the host's menu
// bar as the application asks, reports the items chosen, and lets the application handle the
// standard Cut, Copy, Paste, Select All and Settings items before their own action runs.
class MenuloomPlugin final : public QObject, public embedder::Plugin {
    Q_OBJECT
public:
    // Gives the host's menu bar, making it first if needed; none when the host has no menus.
    using MainMenu = std::function<QMenuBar*()>;

    MenuloomPlugin(embedder::BinaryMessenger& messenger, MainMenu mainMenu);
    ~MenuloomPlugin() override;

    // Makes the plug-in on the "menuloom" channel; the standard items are taken over on the
    // event loop's next turn, never during registration.
    [[nodiscard]] static std::unique_ptr<MenuloomPlugin> registerWith(
        embedder::BinaryMessenger& messenger, MainMenu mainMenu);

    void handleMethodCall(const embedder::MethodCall& call, const embedder::MethodReply& reply);
    // Takes the standard Edit items and the Settings item over; run once after registration.
    void installMenuOverrides();
    // Whether `action` may be chosen, when its menu validates its items.
    [[nodiscard]] bool validateMenuItem(QAction* action) const;

    [[nodiscard]] qint64 menuItemCounter() const { return m_menuItemCounter; }
    // The action name made for an item ("handleCustomMenuItem3:"), empty when none is recorded.
    [[nodiscard]] QByteArray selectorOf(const QString& itemId) const
    {
        return m_customMenuItems.value(itemId);
    }
    [[nodiscard]] bool settingsEnabled() const { return m_settingsEnabled; }
    [[nodiscard]] QAction* settingsMenuItem() const { return m_settingsMenuItem; }
    [[nodiscard]] bool isOverridden(QAction* action) const;

public slots:
    void handleCut(QObject* sender);
    void handleCopy(QObject* sender);
    void handlePaste(QObject* sender);
    void handleSelectAll(QObject* sender);
    void handleSettings(QObject* sender);

signals:
    // Items were added to or removed from the menus (a hidden menu bar's shortcuts follow them).
    void menusChanged();

private:
    struct OriginalAction {
        QPointer<QObject> target;
        QByteArray selector;
    };
    struct ItemRequest;
    struct Located {
        QAction* item = nullptr;
        QWidget* menu = nullptr;
    };

    [[nodiscard]] QWidget* findMenu(const QString& menuId) const;
    [[nodiscard]] Located findMenuItem(const QString& itemId) const;
    [[nodiscard]] QAction* findStandardItem(const QByteArray& selector) const;

    bool addMenuItem(const ItemRequest& request);
    bool addSubmenu(const QString& parentMenuId, const QString& submenuId, const QString& title,
        std::optional<qint64> index, const std::optional<QString>& systemImage);
    bool addMenuSeparator(const QString& menuId, const QString& itemId, std::optional<qint64> index);
    bool removeMenuItem(const QString& itemId);
    bool updateMenuItem(
        const QString& itemId, const std::optional<QString>& title, std::optional<bool> enabled);
    bool setMenuItemEnabled(const QString& itemId, bool enabled);
    bool setMenuItemChecked(const QString& itemId, bool checked);
    void setSettingsEnabled(bool enabled);
    void resetManagedItems();
    void handleCustomMenuItemAction(const QString& itemId);

    void overrideMenuItem(QAction* item, const QByteArray& selector, const QByteArray& handler);
    void askApplication(const QString& method, const QByteArray& selector, QAction* sender);
    void forwardDefaultAction(const QByteArray& selector, QObject* sender);
    void validateWhenShown(QWidget* menu);

    embedder::MethodChannel m_channel;
    MainMenu m_mainMenu;
    QHash<QByteArray, OriginalAction> m_originalActions;
    QHash<QString, QByteArray> m_customMenuItems;
    QList<QPointer<QAction>> m_overriddenItems;
    QPointer<QAction> m_settingsMenuItem;
    bool m_settingsEnabled = true;
    QHash<QString, bool> m_menuItemEnabledStates;
    qint64 m_menuItemCounter = 0;
};

} // namespace menuloom
