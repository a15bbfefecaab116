#pragma once

#include "embedder/value.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <Qt>

#include <functional>
#include <memory>
#include <optional>

namespace menuloom {

// A shortcut of one trigger key and its modifiers. `meta` is the platform's command modifier:
// the host shows it as Ctrl where there is no Command key.
struct SingleActivator {
    Qt::Key trigger = Qt::Key_unknown;
    bool control = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;
};

// How a shortcut travels to the host: {"keyEquivalent": text, "keyModifiers": list of text}.
struct SingleActivatorExtension {
    [[nodiscard]] static embedder::ValueMap toMap(const SingleActivator& activator);
    // The key equivalent of a trigger key; "" for keys the host has no text for.
    [[nodiscard]] static QString logicalKeyToString(Qt::Key key);
};

// Called with the identifier of the item the user chose.
using ItemSelectedHandler = std::function<void(const QString& itemId)>;
// Asked before a standard command (Cut, Copy, Paste, Select All, Settings) runs: true when the
// application handled it, false to let the host run the standard action.
using CommandHandler = std::function<QCoro::Task<bool>()>;

// What an item added with addMenuItem looks like besides its place and title.
struct MenuItemOptions {
    // Position in the target menu counted before the insertion; none (or out of range) appends.
    std::optional<int> index = std::nullopt;
    std::optional<SingleActivator> shortcut = std::nullopt;
    bool enabled = true;
    // The name of a system symbol shown beside the title.
    std::optional<QString> systemImage = std::nullopt;
};

// The channel's platform interface. The instance is made on first use (over the application's
// side of the engine's link) and may be replaced, by tests for one.
class MenuloomPlatform {
public:
    virtual ~MenuloomPlatform();

    // The current implementation, made on first use. Throws embedder::MissingPluginException
    // when no engine link is bound to make it over.
    [[nodiscard]] static MenuloomPlatform& instance();
    // Replaces the implementation (none: the next use makes the default one again).
    static void setInstance(std::unique_ptr<MenuloomPlatform> platform);

    virtual QCoro::Task<bool> addMenuItem(
        QString menuId, QString itemId, QString title, MenuItemOptions options)
        = 0;
    virtual QCoro::Task<bool> addSubmenu(
        QString parentMenuId, QString submenuId, QString title, int index, std::optional<QString> systemImage)
        = 0;
    virtual QCoro::Task<bool> addMenuSeparator(QString menuId, QString itemId, int index) = 0;
    virtual QCoro::Task<bool> removeMenuItem(QString itemId) = 0;
    virtual QCoro::Task<bool> updateMenuItem(QString itemId, QString title, bool enabled) = 0;
    virtual QCoro::Task<bool> setMenuItemEnabled(QString itemId, bool enabled) = 0;
    virtual QCoro::Task<bool> setMenuItemChecked(QString itemId, bool checked) = 0;
    virtual QCoro::Task<bool> setSettingsEnabled(bool enabled) = 0;
    virtual QCoro::Task<bool> reset() = 0;

protected:
    MenuloomPlatform() = default;
};

} // namespace menuloom
