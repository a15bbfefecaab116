#pragma once

#include "packages/menuloom/lib/menuloom_platform_interface.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace menuloom {

// Edits the host program's native menu bar and learns what the user chooses in it. Every edit
// completes with true once the host has made the change, false when it refused it or has no
// menus. The menu identifier "main" is the menu bar itself; other menus are named by a submenu's
// identifier or by a menu's title as the host shows it ("View", "Help").
class Menuloom {
public:
    Menuloom() = delete;

    static QCoro::Task<bool> addMenuItem(
        QString menuId, QString itemId, QString title, MenuItemOptions options = {});
    static QCoro::Task<bool> addSubmenu(QString parentMenuId, QString submenuId, QString title, int index,
        std::optional<QString> systemImage = std::nullopt);
    static QCoro::Task<bool> addMenuSeparator(QString menuId, QString itemId, int index);
    static QCoro::Task<bool> removeMenuItem(QString itemId);
    static QCoro::Task<bool> updateMenuItem(QString itemId, QString title, bool enabled);
    static QCoro::Task<bool> setMenuItemEnabled(QString itemId, bool enabled);
    static QCoro::Task<bool> setMenuItemChecked(QString itemId, bool checked);
    static QCoro::Task<bool> setSettingsEnabled(bool enabled);
    // Takes out every item this channel added; the host's own menus stay.
    static QCoro::Task<bool> reset();

    // The handler setters take effect only while the channel implementation is in place (not a
    // replacement); a later call replaces the earlier handler, an empty one removes it.
    static void setMenuItemSelectedHandler(ItemSelectedHandler handler);
    static void onCut(CommandHandler handler);
    static void onCopy(CommandHandler handler);
    static void onPaste(CommandHandler handler);
    static void onSelectAll(CommandHandler handler);
    static void onSettings(CommandHandler handler);
};

} // namespace menuloom
