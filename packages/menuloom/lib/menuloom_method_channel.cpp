/*
 * Carries menu edits to the host over one method channel and answers the calls the host makes
 * back. Each edit packs its arguments into a map and passes it to send, which turns the host's
 * reply into a flag. In the other direction answerHost picks a handler by the method's name, runs
 * it and returns whether the application dealt with the command. The handlers sit in a shared
 * block of their own, because a call from the host may still be running when the object that
 * received them is destroyed.
 */
#include "packages/menuloom/lib/menuloom_method_channel.h"

#include "embedder/debug_log.h"

#include <stdexcept>

namespace menuloom {

namespace {

// The host's plug-in opens its channel under the same text; the two must change together or no
// call arrives.
const QString kChannelName = QStringLiteral("menuloom");

} // namespace

bool hostHasNativeMenus()
{
#if defined(Q_OS_MACOS) || defined(Q_OS_LINUX)
    return true;
#else
    return false;
#endif
}

// One slot for each thing the host may report. An empty slot means the application has no
// interest, which answerHost turns into false.
struct MethodChannelMenuloom::Handlers {
    ItemSelectedHandler itemSelected;
    CommandHandler cut;
    CommandHandler copy;
    CommandHandler paste;
    CommandHandler selectAll;
    CommandHandler settings;

    // The handler that answers `method`, or none for a name the host may not send.
    [[nodiscard]] static CommandHandler Handlers::*commandFor(const QString& method)
    {
        // These names must match the ones the host's plug-in passes to askApplication, letter for
        // letter.
        if (method == QLatin1String("onCutFromMenu"))
            return &Handlers::cut;
        if (method == QLatin1String("onCopyFromMenu"))
            return &Handlers::copy;
        if (method == QLatin1String("onPasteFromMenu"))
            return &Handlers::paste;
        if (method == QLatin1String("onSelectAllFromMenu"))
            return &Handlers::selectAll;
        if (method == QLatin1String("onSettingsFromMenu"))
            return &Handlers::settings;
        return nullptr;
    }
};

MethodChannelMenuloom::MethodChannelMenuloom(embedder::BinaryMessenger& messenger, bool supported)
    : m_channel(messenger, kChannelName)
    , m_supported(supported)
    , m_handlers(std::make_shared<Handlers>())
{
    // Weak, so that the callback kept by the link does not hold the handlers alive after this
    // object is gone.
    std::weak_ptr<Handlers> handlers = m_handlers;
    m_channel.setAsyncMethodCallHandler(
        [handlers](embedder::MethodCall call) { return answerHost(handlers, std::move(call)); });
}

// The host's calls keep their handler on the link: it holds the handlers weakly and answers as
// if none were set once this is gone. The link itself may be gone already (at the program's end),
// so it is not touched here.
MethodChannelMenuloom::~MethodChannelMenuloom() = default;

QCoro::Task<embedder::Value> MethodChannelMenuloom::answerHost(
    std::weak_ptr<Handlers> weakHandlers, embedder::MethodCall call)
{
    // The strong reference lives in the coroutine frame and keeps the handlers until this call
    // ends, even if the object goes during an await.
    const std::shared_ptr<Handlers> handlers = weakHandlers.lock();
    if (call.method == QLatin1String("onMenuItemSelected")) {
        const embedder::Value& arguments = call.arguments;
        // Without a handler or an "itemId" entry the call is passed over quietly and still answers
        // false.
        if (handlers && handlers->itemSelected && arguments.isMap() && arguments.contains(u"itemId")) {
            const embedder::Value& itemId = arguments[u"itemId"];
            // The host asks for no answer, so this failure reaches nobody; it stops the call.
            if (!itemId.isString())
                throw std::invalid_argument("itemId is not a text: " + itemId.debugText().toStdString());
            // A copy: the handler may replace itself while it runs.
            const ItemSelectedHandler handler = handlers->itemSelected;
            handler(itemId.toString());
        }
        co_return false;
    }
    // The name is checked before the handlers: an unknown method is an error even when nothing is
    // set, while a known one without a handler answers false.
    CommandHandler Handlers::*command = Handlers::commandFor(call.method);
    if (!command)
        throw embedder::PlatformException(QStringLiteral("UNIMPLEMENTED"),
            QStringLiteral("Method ") + call.method + QStringLiteral(" not implemented"));
    // Held for the whole await: the channel implementation may go or change its handler meanwhile.
    const CommandHandler handler = handlers ? (*handlers).*command : CommandHandler();
    if (!handler)
        co_return false;
    // The host runs its standard action on false, so a handler that did the work itself must
    // complete with true.
    const bool handled = co_await handler();
    co_return handled;
}

QCoro::Task<bool> MethodChannelMenuloom::send(QString method, embedder::Value arguments, QString errorPrefix)
{
    // No message is sent where the host has no menus; the edit simply completes with false.
    if (!m_supported)
        co_return false;
    // Copied out of the object: an implementation replaced while the call runs must not be read.
    const QString channelName = m_channel.name();
    // Past this await the object may no longer exist, so the lines below use only the parameters
    // and locals held in the coroutine frame.
    const embedder::MethodResult result = co_await m_channel.call(method, std::move(arguments));
    if (result.isError()) {
        // An error that came without a message is logged as the prefix followed by "null", for
        // instance "Error adding submenu: null".
        embedder::debugLog(errorPrefix + result.error().message.value_or(QStringLiteral("null")));
        co_return false;
    }
    // Whatever this throws leaves through the task, so the caller sees an exception there and not
    // a false.
    const embedder::Value value = embedder::resultValueOrThrow(result, method, channelName);
    // An answer that is not a flag counts as a refusal.
    co_return value.isBool() && value.toBool();
}

// The calls below build their arguments outside any coroutine (GCC 12 destroys braced-list
// temporaries inside one twice) and hand them to the one coroutine that sends.

QCoro::Task<bool> MethodChannelMenuloom::addMenuItem(
    QString menuId, QString itemId, QString title, MenuItemOptions options)
{
    embedder::ValueMap arguments {
        { "menuId", std::move(menuId) },
        { "itemId", std::move(itemId) },
        { "title", std::move(title) },
    };
    // With no index the key is left out, and the host then appends the item.
    if (options.index)
        arguments.emplace_back("index", *options.index);
    arguments.emplace_back("enabled", options.enabled);
    if (options.systemImage)
        arguments.emplace_back("systemImage", *options.systemImage);
    // Both shortcut keys are sent in either case. Command+S travels as "s" with ["command"]; no
    // shortcut travels as an empty text and an empty list, which the host reads as an empty key
    // sequence.
    if (options.shortcut) {
        for (auto& entry : SingleActivatorExtension::toMap(*options.shortcut))
            arguments.push_back(std::move(entry));
    } else {
        arguments.emplace_back("keyEquivalent", "");
        arguments.emplace_back("keyModifiers", embedder::ValueList {});
    }
    return send(
        QStringLiteral("addMenuItem"), std::move(arguments), QStringLiteral("Error adding menu item: "));
}

QCoro::Task<bool> MethodChannelMenuloom::addSubmenu(
    QString parentMenuId, QString submenuId, QString title, int index, std::optional<QString> systemImage)
{
    embedder::ValueMap arguments {
        { "parentMenuId", std::move(parentMenuId) },
        { "submenuId", std::move(submenuId) },
        { "title", std::move(title) },
        { "index", index },
    };
    if (systemImage)
        arguments.emplace_back("systemImage", *systemImage);
    return send(QStringLiteral("addSubmenu"), std::move(arguments), QStringLiteral("Error adding submenu: "));
}

QCoro::Task<bool> MethodChannelMenuloom::addMenuSeparator(QString menuId, QString itemId, int index)
{
    embedder::ValueMap arguments {
        { "menuId", std::move(menuId) },
        { "itemId", std::move(itemId) },
        { "index", index },
    };
    return send(QStringLiteral("addMenuSeparator"), std::move(arguments),
        QStringLiteral("Error adding menu separator: "));
}

QCoro::Task<bool> MethodChannelMenuloom::removeMenuItem(QString itemId)
{
    embedder::ValueMap arguments { { "itemId", std::move(itemId) } };
    return send(
        QStringLiteral("removeMenuItem"), std::move(arguments), QStringLiteral("Error removing menu item: "));
}

QCoro::Task<bool> MethodChannelMenuloom::updateMenuItem(QString itemId, QString title, bool enabled)
{
    // Title and enabled state are both sent, so a caller who wants to change one must pass the
    // current value of the other. The host would leave an absent one as it is.
    embedder::ValueMap arguments {
        { "itemId", std::move(itemId) },
        { "title", std::move(title) },
        { "enabled", enabled },
    };
    return send(
        QStringLiteral("updateMenuItem"), std::move(arguments), QStringLiteral("Error updating menu item: "));
}

QCoro::Task<bool> MethodChannelMenuloom::setMenuItemEnabled(QString itemId, bool enabled)
{
    embedder::ValueMap arguments {
        { "itemId", std::move(itemId) },
        { "enabled", enabled },
    };
    return send(QStringLiteral("setMenuItemEnabled"), std::move(arguments),
        QStringLiteral("Error setting menu item enabled state: "));
}

QCoro::Task<bool> MethodChannelMenuloom::setMenuItemChecked(QString itemId, bool checked)
{
    embedder::ValueMap arguments {
        { "itemId", std::move(itemId) },
        { "checked", checked },
    };
    return send(QStringLiteral("setMenuItemChecked"), std::move(arguments),
        QStringLiteral("Error setting menu item checked state: "));
}

QCoro::Task<bool> MethodChannelMenuloom::setSettingsEnabled(bool enabled)
{
    embedder::ValueMap arguments { { "enabled", enabled } };
    return send(QStringLiteral("setSettingsEnabled"), std::move(arguments),
        QStringLiteral("Error setting Settings enabled state: "));
}

QCoro::Task<bool> MethodChannelMenuloom::reset()
{
    // No arguments go with this call; the host does not check them for "reset".
    return send(QStringLiteral("reset"), embedder::Value(), QStringLiteral("Error resetting menus: "));
}

// Setters write into the shared block, so the next call from the host sees the change. A call
// already running works on its own copy of the earlier handler.
void MethodChannelMenuloom::setItemSelectedHandler(ItemSelectedHandler handler)
{
    m_handlers->itemSelected = std::move(handler);
}

void MethodChannelMenuloom::setCutHandler(CommandHandler handler) { m_handlers->cut = std::move(handler); }

void MethodChannelMenuloom::setCopyHandler(CommandHandler handler) { m_handlers->copy = std::move(handler); }

void MethodChannelMenuloom::setPasteHandler(CommandHandler handler)
{
    m_handlers->paste = std::move(handler);
}

void MethodChannelMenuloom::setSelectAllHandler(CommandHandler handler)
{
    m_handlers->selectAll = std::move(handler);
}

void MethodChannelMenuloom::setSettingsHandler(CommandHandler handler)
{
    m_handlers->settings = std::move(handler);
}

} // namespace menuloom
