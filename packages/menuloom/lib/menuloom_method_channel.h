#pragma once

#include "packages/menuloom/lib/menuloom_platform_interface.h"

#include "embedder/method_channel.h"

#include <memory>

namespace menuloom {

// Whether this build's host program has the menu bar's native half (macOS and Linux hosts do).
[[nodiscard]] bool hostHasNativeMenus();

// The platform interface over the "menuloom" method channel. It answers the host's calls: the
// chosen item, and whether the application handles a standard command itself.
class MethodChannelMenuloom final : public MenuloomPlatform {
public:
    explicit MethodChannelMenuloom(
        embedder::BinaryMessenger& messenger, bool supported = hostHasNativeMenus());
    ~MethodChannelMenuloom() override;
    MethodChannelMenuloom(const MethodChannelMenuloom&) = delete;
    MethodChannelMenuloom& operator=(const MethodChannelMenuloom&) = delete;

    QCoro::Task<bool> addMenuItem(
        QString menuId, QString itemId, QString title, MenuItemOptions options) override;
    QCoro::Task<bool> addSubmenu(QString parentMenuId, QString submenuId, QString title, int index,
        std::optional<QString> systemImage) override;
    QCoro::Task<bool> addMenuSeparator(QString menuId, QString itemId, int index) override;
    QCoro::Task<bool> removeMenuItem(QString itemId) override;
    QCoro::Task<bool> updateMenuItem(QString itemId, QString title, bool enabled) override;
    QCoro::Task<bool> setMenuItemEnabled(QString itemId, bool enabled) override;
    QCoro::Task<bool> setMenuItemChecked(QString itemId, bool checked) override;
    QCoro::Task<bool> setSettingsEnabled(bool enabled) override;
    QCoro::Task<bool> reset() override;

    void setItemSelectedHandler(ItemSelectedHandler handler);
    void setCutHandler(CommandHandler handler);
    void setCopyHandler(CommandHandler handler);
    void setPasteHandler(CommandHandler handler);
    void setSelectAllHandler(CommandHandler handler);
    void setSettingsHandler(CommandHandler handler);

private:
    struct Handlers;
    // Answers one call of the host from the handlers, which outlive this object while it runs.
    static QCoro::Task<embedder::Value> answerHost(
        std::weak_ptr<Handlers> handlers, embedder::MethodCall call);
    // Sends one call and reads its answer as a flag; the host's platform errors are logged with
    // `errorPrefix` and read as false.
    QCoro::Task<bool> send(QString method, embedder::Value arguments, QString errorPrefix);

    embedder::MethodChannel m_channel;
    bool m_supported;
    // Shared with the incoming-call handler, which may still be running a handler when this goes.
    std::shared_ptr<Handlers> m_handlers;
};

} // namespace menuloom
