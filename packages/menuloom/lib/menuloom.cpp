/*
 * Forwards menu edits to whichever MenuloomPlatform is in place at the moment of the call, and
 * passes the application's handlers to the channel implementation. The edits are coroutines, so a
 * failure to obtain an implementation is kept in the returned task and thrown where that task is
 * awaited. The handler setters are plain functions and let the same failure out at once. Handlers
 * are stored in the implementation and not here, so a newly made one starts without them and they
 * have to be set again.
 */
#include "packages/menuloom/lib/menuloom.h"

#include "packages/menuloom/lib/menuloom_method_channel.h"

namespace menuloom {

namespace {

// The channel implementation when it is the one in place; the handler setters do nothing for a
// replacement.
MethodChannelMenuloom* channelImplementation()
{
    // instance() makes the default implementation when there is none yet, so setting a handler may
    // be the first use, and it throws from here when no engine link is bound. The cast gives null
    // for a replacement of another type.
    return dynamic_cast<MethodChannelMenuloom*>(&MenuloomPlatform::instance());
}

} // namespace

QCoro::Task<bool> Menuloom::addMenuItem(
    QString menuId, QString itemId, QString title, MenuItemOptions options)
{
    // Parameters come by value so that the coroutine frame owns them across the await. The
    // implementation is looked up anew per call, so a replacement takes effect with the next edit.
    co_return co_await MenuloomPlatform::instance().addMenuItem(
        std::move(menuId), std::move(itemId), std::move(title), std::move(options));
}

QCoro::Task<bool> Menuloom::addSubmenu(
    QString parentMenuId, QString submenuId, QString title, int index, std::optional<QString> systemImage)
{
    co_return co_await MenuloomPlatform::instance().addSubmenu(
        std::move(parentMenuId), std::move(submenuId), std::move(title), index, std::move(systemImage));
}

QCoro::Task<bool> Menuloom::addMenuSeparator(QString menuId, QString itemId, int index)
{
    co_return co_await MenuloomPlatform::instance().addMenuSeparator(
        std::move(menuId), std::move(itemId), index);
}

QCoro::Task<bool> Menuloom::removeMenuItem(QString itemId)
{
    co_return co_await MenuloomPlatform::instance().removeMenuItem(std::move(itemId));
}

QCoro::Task<bool> Menuloom::updateMenuItem(QString itemId, QString title, bool enabled)
{
    co_return co_await MenuloomPlatform::instance().updateMenuItem(
        std::move(itemId), std::move(title), enabled);
}

QCoro::Task<bool> Menuloom::setMenuItemEnabled(QString itemId, bool enabled)
{
    co_return co_await MenuloomPlatform::instance().setMenuItemEnabled(std::move(itemId), enabled);
}

QCoro::Task<bool> Menuloom::setMenuItemChecked(QString itemId, bool checked)
{
    co_return co_await MenuloomPlatform::instance().setMenuItemChecked(std::move(itemId), checked);
}

QCoro::Task<bool> Menuloom::setSettingsEnabled(bool enabled)
{
    co_return co_await MenuloomPlatform::instance().setSettingsEnabled(enabled);
}

QCoro::Task<bool> Menuloom::reset() { co_return co_await MenuloomPlatform::instance().reset(); }

void Menuloom::setMenuItemSelectedHandler(ItemSelectedHandler handler)
{
    if (MethodChannelMenuloom* channel = channelImplementation())
        channel->setItemSelectedHandler(std::move(handler));
}

void Menuloom::onCut(CommandHandler handler)
{
    if (MethodChannelMenuloom* channel = channelImplementation())
        channel->setCutHandler(std::move(handler));
}

void Menuloom::onCopy(CommandHandler handler)
{
    if (MethodChannelMenuloom* channel = channelImplementation())
        channel->setCopyHandler(std::move(handler));
}

void Menuloom::onPaste(CommandHandler handler)
{
    if (MethodChannelMenuloom* channel = channelImplementation())
        channel->setPasteHandler(std::move(handler));
}

void Menuloom::onSelectAll(CommandHandler handler)
{
    if (MethodChannelMenuloom* channel = channelImplementation())
        channel->setSelectAllHandler(std::move(handler));
}

void Menuloom::onSettings(CommandHandler handler)
{
    if (MethodChannelMenuloom* channel = channelImplementation())
        channel->setSettingsHandler(std::move(handler));
}

} // namespace menuloom
