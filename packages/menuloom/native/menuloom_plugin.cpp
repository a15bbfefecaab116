/*
 * Edits the host's menu bar on behalf of the application and lets the application step in before
 * Cut, Copy, Paste, Select All and Settings. A call's arguments are checked as it arrives, the
 * change itself runs one event loop turn later, and the reply follows the change. Items added here
 * carry their identifier as the action's data, and that is how later edits and reset find them.
 * Standard items carry a selector and a target as properties; installMenuOverrides points these at
 * this plug-in and remembers the old ones. Choosing such an item asks the application first, and
 * the remembered action runs unless the answer is true.
 */
#include "packages/menuloom/native/menuloom_plugin.h"

#include "packages/menuloom/native/system_images.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QWidget>

#include <algorithm>
#include <limits>

namespace menuloom {

namespace {

const QString kChannelName = QStringLiteral("menuloom");

// An item belongs to this plug-in exactly when its data is the text identifier it was given;
// the host's own items carry none.
std::optional<QString> managedId(const QAction* action)
{
    const QVariant data = action->data();
    // The type is compared, not converted: a number or other data the host put on its own item
    // would turn into a text and pass for an identifier.
    if (data.typeId() != QMetaType::QString)
        return std::nullopt;
    return data.toString();
}

// Depth first in menu order, so a match inside an earlier submenu wins over a later sibling with
// the same title or identifier.
QMenu* findMenuRecursive(const QString& menuId, QWidget* menu)
{
    for (QAction* action : menu->actions()) {
        QMenu* submenu = action->menu();
        if (!submenu)
            continue;
        // An action without an identifier has no value here and equals no text, so a host menu can
        // be reached by its title alone.
        if (submenu->title() == menuId || managedId(action) == menuId)
            return submenu;
        if (QMenu* found = findMenuRecursive(menuId, submenu))
            return found;
    }
    return nullptr;
}

// Gives the first match in menu order with the menu or menu bar that shows it. If two items share
// an identifier, the edits below reach the earlier one.
std::pair<QAction*, QWidget*> findItemRecursive(const QString& itemId, QWidget* menu)
{
    for (QAction* action : menu->actions()) {
        if (managedId(action) == itemId)
            return { action, menu };
        if (QMenu* submenu = action->menu()) {
            const auto found = findItemRecursive(itemId, submenu);
            if (found.first)
                return found;
        }
    }
    return { nullptr, nullptr };
}

// Puts `action` into `menu`: at `index` when it is within the menu (its end included), else last.
void placeItem(QWidget* menu, QAction* action, std::optional<qint64> index)
{
    const QList<QAction*> actions = menu->actions();
    // insertAction puts the item before the one now at that position. With three items, index 1
    // lands before the second, while 3, 7 and -1 all land at the end. Separators count as
    // positions too.
    if (index && *index >= 0 && *index < actions.size())
        menu->insertAction(actions.at(*index), action);
    else
        menu->addAction(action);
}

// Takes an item out of the menus with everything below it.
void deleteItem(QAction* action)
{
    if (QMenu* submenu = action->menu()) {
        // The submenu owns the item that shows it; an item shown for a menu made elsewhere is
        // only taken out.
        if (submenu->menuAction() == action) {
            // The submenu owns this action and destroys it with itself. Without the return the
            // action would be deleted a second time.
            delete submenu;
            return;
        }
    }
    // A destroyed QAction leaves the widgets that show it, so it needs no removal from the menu
    // first.
    delete action;
}

// Items whose data is a text are this plug-in's: they go with their submenus; the host's menus
// that received items are searched and kept.
void removeManagedItems(QWidget* menu)
{
    // Works on a copy of the list, since deleting an item changes the menu's own. The copy holds
    // this level alone, so deleting one submenu with its contents leaves no dangling entry for the
    // rest of the loop.
    const QList<QAction*> actions = menu->actions();
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
        QAction* action = *it;
        if (managedId(action))
            deleteItem(action);
        else if (QMenu* submenu = action->menu())
            removeManagedItems(submenu);
    }
}

// Reads the key texts made by the application's side, plus a few that it does not send, such as
// 0x0003 for Enter.
Qt::Key keyOfEquivalent(QChar character)
{
    const char16_t code = character.unicode();
    // The function keys are contiguous on both sides: 0xF708 - 0xF704 = 4, and Key_F1 + 4 is
    // Key_F5.
    if (code >= 0xF704 && code <= 0xF70F)
        return Qt::Key(Qt::Key_F1 + (code - 0xF704));
    switch (code) {
    case 0xF700:
        return Qt::Key_Up;
    case 0xF701:
        return Qt::Key_Down;
    case 0xF702:
        return Qt::Key_Left;
    case 0xF703:
        return Qt::Key_Right;
    case 0x0008:
        return Qt::Key_Backspace;
    case 0x007F:
        return Qt::Key_Delete;
    case 0x001B:
        return Qt::Key_Escape;
    case 0x0009:
        return Qt::Key_Tab;
    case 0x000D:
        return Qt::Key_Return;
    case 0x0003:
        return Qt::Key_Enter;
    case 0x0020:
        return Qt::Key_Space;
    default:
        break;
    }
    // Control characters not listed above name no key, and half of a surrogate pair is not a
    // character. Both make the whole shortcut empty.
    if (code < 0x20 || character.isSurrogate())
        return Qt::Key_unknown;
    // Printable keys: the key code is the upper-case character.
    return Qt::Key(character.toUpper().unicode());
}

} // namespace

// Meant for an action that does not yet dispatch this way. A second call on the same action would
// add a second connection, and one choice would then be sent twice.
void setStandardAction(QAction* action, const QByteArray& selector, QObject* target)
{
    action->setProperty(kActionProperty, selector);
    action->setProperty(kTargetProperty, QVariant::fromValue(target));
    QObject::connect(action, &QAction::triggered, action, [action] {
        // The properties are read when the item is chosen, not when it is connected. That lets
        // overrideMenuItem redirect an item by changing them, with the connection left as it is.
        sendAction(action->property(kActionProperty).toByteArray(),
            action->property(kTargetProperty).value<QObject*>(), action);
    });
}

// Finds the receiver's slot by name at run time, so the selector texts and the slot names must
// agree; the compiler does not notice a mismatch. Returns whether a slot was invoked.
bool sendAction(const QByteArray& selector, QObject* target, QObject* sender)
{
    // "cut:" becomes "cut", which is then tried as cut(QObject*) and after that as cut(). The
    // second form is what Qt's text widgets offer.
    const QByteArray name = selector.endsWith(':') ? selector.chopped(1) : selector;
    if (name.isEmpty())
        return false;
    const auto perform = [&](QObject* receiver) {
        const QMetaObject* meta = receiver->metaObject();
        const int withSender = meta->indexOfSlot(QByteArray(name + "(QObject*)").constData());
        if (withSender >= 0)
            return meta->method(withSender).invoke(receiver, Qt::DirectConnection, Q_ARG(QObject*, sender));
        const int plain = meta->indexOfSlot(QByteArray(name + "()").constData());
        if (plain >= 0)
            return meta->method(plain).invoke(receiver, Qt::DirectConnection);
        return false;
    };
    // A given target is the sole candidate: if it lacks the slot, the focus chain is not tried.
    if (target)
        return perform(target);
    // Without a target the action goes to the focused widget, then up through its parents until
    // one has the slot. With no focus nothing happens and the result is false.
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        if (perform(widget))
            return true;
    }
    return false;
}

QKeySequence keySequenceFor(const QString& keyEquivalent, const QStringList& modifiers)
{
    // A key equivalent is one UTF-16 unit. The empty text of an item without a shortcut ends here,
    // whatever modifiers came with it.
    if (keyEquivalent.size() != 1)
        return QKeySequence();
    const QChar character = keyEquivalent.at(0);
    const Qt::Key key = keyOfEquivalent(character);
    if (key == Qt::Key_unknown)
        return QKeySequence();
    Qt::KeyboardModifiers mask;
    // Qt's Control modifier is the Command key on macOS and its Meta modifier is the Control key
    // there, hence the apparent swap. "s" with ["command", "shift"] gives Ctrl+Shift+S in Qt's
    // terms, and so does "S" with ["command"]. Names not listed are skipped.
    for (const QString& modifier : modifiers) {
        const QString name = modifier.toLower();
        if (name == QLatin1String("command") || name == QLatin1String("cmd"))
            mask |= Qt::ControlModifier;
        else if (name == QLatin1String("shift"))
            mask |= Qt::ShiftModifier;
        else if (name == QLatin1String("option") || name == QLatin1String("alt"))
            mask |= Qt::AltModifier;
        else if (name == QLatin1String("control") || name == QLatin1String("ctrl"))
            mask |= Qt::MetaModifier;
    }
    // An upper-case letter as key equivalent asks for Shift, as the platform reads it.
    if (character.isLetter() && character.isUpper())
        mask |= Qt::ShiftModifier;
    return QKeySequence(QKeyCombination(mask, key));
}

// Holds copies of the arguments, because the work runs after the call that brought them has
// returned.
struct MenuloomPlugin::ItemRequest {
    QString menuId;
    QString itemId;
    QString title;
    std::optional<qint64> index;
    QString keyEquivalent;
    QStringList keyModifiers;
    bool enabled = true;
    std::optional<QString> systemImage;
};

MenuloomPlugin::MenuloomPlugin(embedder::BinaryMessenger& messenger, MainMenu mainMenu)
    : m_channel(messenger, kChannelName)
    , m_mainMenu(std::move(mainMenu))
{
    // Guards against a call that reaches the callback after the plug-in is destroyed; it is then
    // answered as not implemented.
    QPointer<MenuloomPlugin> plugin = this;
    m_channel.setMethodCallHandler(
        [plugin](const embedder::MethodCall& call, const embedder::MethodReply& reply) {
            if (!plugin) {
                reply.notImplemented();
                return;
            }
            plugin->handleMethodCall(call, reply);
        });
}

MenuloomPlugin::~MenuloomPlugin() { m_channel.clearMethodCallHandler(); }

std::unique_ptr<MenuloomPlugin> MenuloomPlugin::registerWith(
    embedder::BinaryMessenger& messenger, MainMenu mainMenu)
{
    auto plugin = std::make_unique<MenuloomPlugin>(messenger, std::move(mainMenu));
    // Queued, so the overrides go in once control is back in the event loop, and a host that fills
    // its menu bar right after registering still gets them. Qt drops the queued call if the
    // plug-in is destroyed first.
    QMetaObject::invokeMethod(plugin.get(), &MenuloomPlugin::installMenuOverrides, Qt::QueuedConnection);
    return plugin;
}

namespace {

// Required values must be there and of their kind; optional ones of another kind count as absent.
std::optional<QString> text(const embedder::Value& arguments, QStringView key)
{
    return arguments[key].stringValue();
}

bool isMapWithTextKeys(const embedder::Value& arguments)
{
    if (!arguments.isMap())
        return false;
    // An empty map passes; whether the needed keys are there is checked separately for each
    // method.
    const embedder::ValueMap& entries = arguments.toMap();
    return std::all_of(
        entries.begin(), entries.end(), [](const auto& entry) { return entry.first.isString(); });
}

// A list of texts; anything else (a list holding another kind among them) reads as no list.
QStringList textList(const embedder::Value& value)
{
    QStringList texts;
    if (!value.isList())
        return texts;
    for (const embedder::Value& entry : value.toList()) {
        if (!entry.isString())
            return {};
        texts << entry.toString();
    }
    return texts;
}

// The reply for an operation whose plug-in went away before its turn came.
template <typename Work>
void deferred(QPointer<MenuloomPlugin> plugin, embedder::MethodReply reply, bool answerWhenGone, Work work)
{
    // One turn later, in arrival order: the reply comes with the change done.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [plugin, reply, answerWhenGone, work = std::move(work)] {
            // The queued call belongs to the application object and not to the plug-in. Tied to
            // the plug-in, it would vanish with it and the caller would wait for a reply that does
            // not come.
            if (!plugin) {
                reply.success(answerWhenGone);
                return;
            }
            reply.success(work(*plugin));
        },
        Qt::QueuedConnection);
}

} // namespace

// Bad arguments are answered immediately and good ones a turn later, so an error reply can
// overtake the replies to calls that arrived before it.
void MenuloomPlugin::handleMethodCall(const embedder::MethodCall& call, const embedder::MethodReply& reply)
{
    const QString& method = call.method;
    const embedder::Value& args = call.arguments;
    const bool readable = isMapWithTextKeys(args);
    const QString missingRequired = QStringLiteral("Missing required arguments");
    const QString invalid = QStringLiteral("INVALID_ARGUMENTS");
    QPointer<MenuloomPlugin> self = this;

    if (method == QLatin1String("addMenuItem")) {
        const auto menuId = text(args, u"menuId");
        const auto itemId = text(args, u"itemId");
        const auto title = text(args, u"title");
        if (!readable || !menuId || !itemId || !title) {
            reply.error(invalid, missingRequired);
            return;
        }
        // Absent options fall back: no index appends, no key equivalent means no shortcut, and the
        // item starts enabled.
        ItemRequest request {
            .menuId = *menuId,
            .itemId = *itemId,
            .title = *title,
            .index = args[u"index"].intValue(),
            .keyEquivalent = text(args, u"keyEquivalent").value_or(QString()),
            .keyModifiers = textList(args[u"keyModifiers"]),
            .enabled = args[u"enabled"].boolValue().value_or(true),
            .systemImage = text(args, u"systemImage"),
        };
        deferred(
            self, reply, false, [request](MenuloomPlugin& plugin) { return plugin.addMenuItem(request); });
    } else if (method == QLatin1String("addSubmenu")) {
        const auto parentMenuId = text(args, u"parentMenuId");
        const auto submenuId = text(args, u"submenuId");
        const auto title = text(args, u"title");
        if (!readable || !parentMenuId || !submenuId || !title) {
            reply.error(invalid, missingRequired);
            return;
        }
        // Everything is captured by value, as the arguments are gone by the time the work runs.
        deferred(self, reply, false,
            [parent = *parentMenuId, id = *submenuId, title = *title, index = args[u"index"].intValue(),
                image = text(args, u"systemImage")](
                MenuloomPlugin& plugin) { return plugin.addSubmenu(parent, id, title, index, image); });
    } else if (method == QLatin1String("addMenuSeparator")) {
        const auto menuId = text(args, u"menuId");
        const auto itemId = text(args, u"itemId");
        if (!readable || !menuId || !itemId) {
            reply.error(invalid, missingRequired);
            return;
        }
        deferred(self, reply, false,
            [menu = *menuId, id = *itemId, index = args[u"index"].intValue()](
                MenuloomPlugin& plugin) { return plugin.addMenuSeparator(menu, id, index); });
    } else if (method == QLatin1String("removeMenuItem") || method == QLatin1String("updateMenuItem")) {
        const auto itemId = text(args, u"itemId");
        if (!readable || !itemId) {
            reply.error(invalid, QStringLiteral("Missing itemId"));
            return;
        }
        if (method == QLatin1String("removeMenuItem")) {
            deferred(self, reply, false,
                [id = *itemId](MenuloomPlugin& plugin) { return plugin.removeMenuItem(id); });
        } else {
            // Title and enabled state stay optional here; updateMenuItem leaves alone what was not
            // sent.
            deferred(self, reply, false,
                [id = *itemId, title = text(args, u"title"), enabled = args[u"enabled"].boolValue()](
                    MenuloomPlugin& plugin) { return plugin.updateMenuItem(id, title, enabled); });
        }
    } else if (method == QLatin1String("setMenuItemEnabled")
        || method == QLatin1String("setMenuItemChecked")) {
        const bool enabling = method == QLatin1String("setMenuItemEnabled");
        const auto itemId = text(args, u"itemId");
        // The two methods differ in the key that holds the flag. Unlike in updateMenuItem, the
        // flag is required.
        const auto value = args[enabling ? u"enabled" : u"checked"].boolValue();
        if (!readable || !itemId || !value) {
            reply.error(invalid, missingRequired);
            return;
        }
        deferred(self, reply, false, [enabling, id = *itemId, on = *value](MenuloomPlugin& plugin) {
            return enabling ? plugin.setMenuItemEnabled(id, on) : plugin.setMenuItemChecked(id, on);
        });
    } else if (method == QLatin1String("setSettingsEnabled")) {
        // A missing flag means enabled, and this call is not refused for its arguments. It answers
        // true even when no Settings item was found or the plug-in has gone.
        const bool enabled = args[u"enabled"].boolValue().value_or(true);
        deferred(self, reply, true, [enabled](MenuloomPlugin& plugin) {
            plugin.setSettingsEnabled(enabled);
            return true;
        });
    } else if (method == QLatin1String("reset")) {
        deferred(self, reply, true, [](MenuloomPlugin& plugin) {
            plugin.resetManagedItems();
            return true;
        });
    } else {
        reply.notImplemented();
    }
}

QWidget* MenuloomPlugin::findMenu(const QString& menuId) const
{
    // The menu bar is asked for afresh each time and not kept, so the host may exchange it or have
    // none.
    QMenuBar* main = m_mainMenu ? m_mainMenu() : nullptr;
    if (!main)
        return nullptr;
    // Tested before the search, so a submenu titled or named "main" cannot be reached under that
    // name.
    if (menuId == QLatin1String("main"))
        return main;
    return findMenuRecursive(menuId, main);
}

MenuloomPlugin::Located MenuloomPlugin::findMenuItem(const QString& itemId) const
{
    QMenuBar* main = m_mainMenu ? m_mainMenu() : nullptr;
    if (!main)
        return {};
    const auto [item, menu] = findItemRecursive(itemId, main);
    return { item, menu };
}

// Builds the item completely before placing it, so the menu does not show it half set up. An
// unknown menu gives false and changes nothing.
bool MenuloomPlugin::addMenuItem(const ItemRequest& request)
{
    QWidget* menu = findMenu(request.menuId);
    if (!menu)
        return false;
    // From now on validateWhenShown leaves this whole menu alone, including a host menu that
    // merely received an item.
    menu->setProperty(kAutoenablesProperty, false);
    ++m_menuItemCounter;
    // The counter only grows here, so selectors stay distinct after removals:
    // "handleCustomMenuItem1:", then "handleCustomMenuItem2:".
    const QByteArray selector = "handleCustomMenuItem" + QByteArray::number(m_menuItemCounter) + ':';
    m_customMenuItems.insert(request.itemId, selector);

    // The menu is the parent, so the item is destroyed with it.
    auto* item = new QAction(request.title, menu);
    item->setProperty(kActionProperty, selector);
    item->setProperty(kTargetProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    // Recorded beside the action's own state because handleCustomMenuItemAction and
    // validateMenuItem consult this record.
    m_menuItemEnabledStates.insert(request.itemId, request.enabled);
    item->setEnabled(request.enabled);
    item->setData(request.itemId);
    // Always set, so an empty list means the bare key, never an implied Command.
    item->setShortcut(keySequenceFor(request.keyEquivalent, request.keyModifiers));
    applySystemImage(request.systemImage, item);
    QPointer<MenuloomPlugin> plugin = this;
    connect(item, &QAction::triggered, item, [plugin, item, itemId = request.itemId] {
        // A check mark is the application's to set: choosing the item does not toggle it.
        if (item->isCheckable())
            item->setChecked(true);
        if (plugin)
            plugin->handleCustomMenuItemAction(itemId);
    });
    placeItem(menu, item, request.index);
    emit menusChanged();
    return true;
}

bool MenuloomPlugin::addSubmenu(const QString& parentMenuId, const QString& submenuId, const QString& title,
    std::optional<qint64> index, const std::optional<QString>& systemImage)
{
    QWidget* parent = findMenu(parentMenuId);
    if (!parent)
        return false;
    auto* submenu = new QMenu(title, parent);
    submenu->setProperty(kAutoenablesProperty, false);
    submenu->setObjectName(submenuId);
    // The identifier goes on the action that shows the submenu. findMenu can then use it as a
    // target for further items, and removeMenuItem and reset can find it like any other item.
    QAction* item = submenu->menuAction();
    item->setObjectName(submenuId);
    item->setData(submenuId);
    m_menuItemEnabledStates.insert(submenuId, true);
    item->setEnabled(true);
    applySystemImage(systemImage, item);
    placeItem(parent, item, index);
    emit menusChanged();
    return true;
}

bool MenuloomPlugin::addMenuSeparator(
    const QString& menuId, const QString& itemId, std::optional<qint64> index)
{
    QWidget* menu = findMenu(menuId);
    if (!menu)
        return false;
    auto* separator = new QAction(menu);
    separator->setSeparator(true);
    // A separator carries an identifier as well, so it can be removed by name and goes on reset.
    separator->setData(itemId);
    placeItem(menu, separator, index);
    return true;
}

bool MenuloomPlugin::removeMenuItem(const QString& itemId)
{
    const Located found = findMenuItem(itemId);
    if (!found.item)
        return false;
    // For a submenu this takes the items below it too. The identifier's records go afterwards; a
    // separator has none, and removing a missing key does nothing.
    deleteItem(found.item);
    m_customMenuItems.remove(itemId);
    m_menuItemEnabledStates.remove(itemId);
    emit menusChanged();
    return true;
}

bool MenuloomPlugin::updateMenuItem(
    const QString& itemId, const std::optional<QString>& title, std::optional<bool> enabled)
{
    const Located found = findMenuItem(itemId);
    if (!found.item)
        return false;
    if (title) {
        found.item->setText(*title);
        // findMenu compares titles, so after a rename the submenu answers to its new title and no
        // longer to the old one. Its identifier is not affected.
        if (QMenu* submenu = found.item->menu())
            submenu->setTitle(*title);
    }
    if (enabled) {
        m_menuItemEnabledStates.insert(itemId, *enabled);
        found.item->setEnabled(*enabled);
    }
    return true;
}

bool MenuloomPlugin::setMenuItemEnabled(const QString& itemId, bool enabled)
{
    const Located found = findMenuItem(itemId);
    if (!found.item)
        return false;
    // The record and the action must change together: the record decides whether a choice is
    // reported, the action what the user sees.
    m_menuItemEnabledStates.insert(itemId, enabled);
    found.item->setEnabled(enabled);
    return true;
}

bool MenuloomPlugin::setMenuItemChecked(const QString& itemId, bool checked)
{
    const Located found = findMenuItem(itemId);
    if (!found.item)
        return false;
    // Only a checked item shows a mark: an unchecked one is not checkable, so no empty box shows.
    found.item->setCheckable(checked);
    found.item->setChecked(checked);
    return true;
}

void MenuloomPlugin::setSettingsEnabled(bool enabled)
{
    // Kept even when no Settings item is known yet; installMenuOverrides applies it once it finds
    // one.
    m_settingsEnabled = enabled;
    if (m_settingsMenuItem)
        m_settingsMenuItem->setEnabled(enabled);
}

void MenuloomPlugin::resetManagedItems()
{
    // Without a menu bar the records are kept, since no item was removed.
    QMenuBar* main = m_mainMenu ? m_mainMenu() : nullptr;
    if (!main)
        return;
    // The overridden standard items belong to the host and have no identifier, so they stay and
    // keep asking the application.
    removeManagedItems(main);
    m_customMenuItems.clear();
    m_menuItemEnabledStates.clear();
    emit menusChanged();
}

void MenuloomPlugin::handleCustomMenuItemAction(const QString& itemId)
{
    // An identifier without a record counts as enabled.
    if (!m_menuItemEnabledStates.value(itemId, true))
        return;
    embedder::ValueMap arguments { { "itemId", itemId } };
    // No reply callback is given: a choice is reported and nothing depends on the answer.
    m_channel.invokeMethod(QStringLiteral("onMenuItemSelected"), embedder::Value(std::move(arguments)));
}

// The standard items.

QAction* MenuloomPlugin::findStandardItem(const QByteArray& selector) const
{
    QMenuBar* main = m_mainMenu ? m_mainMenu() : nullptr;
    if (!main)
        return nullptr;
    // Exactly one level below the menu bar.
    for (QAction* top : main->actions()) {
        QMenu* menu = top->menu();
        if (!menu)
            continue;
        for (QAction* item : menu->actions()) {
            // An action without the property yields an empty array, which matches none of the
            // selectors looked for.
            if (item->property(kActionProperty).toByteArray() == selector)
                return item;
        }
    }
    return nullptr;
}

// Runs once the host's menus exist. Cut, Copy, Paste and Select All are found by selector,
// Settings by its shortcut in the first menu; whatever is missing is left out.
void MenuloomPlugin::installMenuOverrides()
{
    struct Edit {
        const char* selector;
        const char* handler;
    };
    // The first text finds the item and later serves as the key to its original action; the second
    // names the slot here that takes over. The handlers must pass that same first text to
    // askApplication.
    const Edit edits[] = {
        { "cut:", "handleCut:" },
        { "copy:", "handleCopy:" },
        { "paste:", "handlePaste:" },
        { "selectAll:", "handleSelectAll:" },
    };
    for (const Edit& edit : edits) {
        if (QAction* item = findStandardItem(edit.selector))
            overrideMenuItem(item, edit.selector, edit.handler);
    }

    QMenuBar* main = m_mainMenu ? m_mainMenu() : nullptr;
    // The empty bar is ruled out here because first() needs at least one entry.
    if (!main || main->actions().isEmpty())
        return;
    QMenu* appMenu = main->actions().first()->menu();
    if (!appMenu)
        return;
    for (QAction* item : appMenu->actions()) {
        const QKeySequence shortcut = item->shortcut();
        if (shortcut.isEmpty())
            continue;
        // Just the first chord of the shortcut is looked at; the empty sequence was skipped above.
        const QKeyCombination key = shortcut[0];
        // Further modifiers do not matter; the Command modifier (Ctrl here) does.
        if (key.key() == Qt::Key_Comma && key.keyboardModifiers().testFlag(Qt::ControlModifier)) {
            overrideMenuItem(item, "handleSettings:", "handleSettings:");
            m_settingsMenuItem = item;
            // Has to follow overrideMenuItem, which enables the item regardless and would undo a
            // disabling that came earlier.
            item->setEnabled(m_settingsEnabled);
            break;
        }
    }
    for (QAction* top : main->actions()) {
        if (QMenu* menu = top->menu())
            validateWhenShown(menu);
    }
}

void MenuloomPlugin::overrideMenuItem(QAction* item, const QByteArray& selector, const QByteArray& handler)
{
    const QVariant action = item->property(kActionProperty);
    const bool dispatched = action.isValid();
    // The old target and selector are saved before the properties change. Saved afterwards, they
    // would name this plug-in, and forwarding the default action would ask the application again.
    m_originalActions.insert(selector,
        OriginalAction {
            .target = item->property(kTargetProperty).value<QObject*>(),
            .selector = dispatched && !action.toByteArray().isEmpty() ? action.toByteArray() : selector,
        });
    if (dispatched) {
        // An item that has the property is taken to dispatch through setStandardAction already, so
        // changing its properties is enough to redirect it.
        item->setProperty(kActionProperty, handler);
        item->setProperty(kTargetProperty, QVariant::fromValue(static_cast<QObject*>(this)));
    } else {
        // An item without an action of this kind (a plain item of the host's menus) gets one.
        setStandardAction(item, handler, this);
    }
    // Whatever state the host had given it, the item can now be chosen, in line with
    // validateMenuItem.
    item->setEnabled(true);
    m_overriddenItems.append(item);
}

bool MenuloomPlugin::isOverridden(QAction* action) const
{
    // The null test comes first because an entry whose item was destroyed has become null and
    // would equal a null action.
    return action
        && std::any_of(m_overriddenItems.begin(), m_overriddenItems.end(),
            [action](const QPointer<QAction>& item) { return item == action; });
}

// Tells whether an item should be enabled; the action must not be null. The Settings item is
// tested first because it is overridden too and would otherwise count as enabled whatever the flag
// says.
bool MenuloomPlugin::validateMenuItem(QAction* action) const
{
    if (m_settingsMenuItem && action == m_settingsMenuItem)
        return m_settingsEnabled;
    if (isOverridden(action))
        return true;
    if (const std::optional<QString> id = managedId(action)) {
        const auto state = m_menuItemEnabledStates.constFind(*id);
        if (state != m_menuItemEnabledStates.constEnd())
            return *state;
    }
    return action->isEnabled();
}

void MenuloomPlugin::validateWhenShown(QWidget* widget)
{
    auto* menu = qobject_cast<QMenu*>(widget);
    if (!menu)
        return;
    QPointer<MenuloomPlugin> plugin = this;
    // With the plug-in as context the connection ends when either side is destroyed.
    connect(menu, &QMenu::aboutToShow, this, [plugin, menu] {
        // A menu that keeps its items' own states is not validated.
        if (!plugin || menu->property(kAutoenablesProperty) == QVariant(false))
            return;
        // Items aimed at another target keep the state the host gave them.
        for (QAction* item : menu->actions()) {
            if (item->property(kTargetProperty).value<QObject*>() == plugin.data())
                item->setEnabled(plugin->validateMenuItem(item));
        }
    });
}

// Reached by name through sendAction: choosing Cut sends "handleCut:" to the plug-in, which asks
// "onCutFromMenu". On false, the action stored under "cut:" runs, and if it had no target the
// focused widget's cut slot is used.
void MenuloomPlugin::handleCut(QObject* sender)
{
    askApplication(QStringLiteral("onCutFromMenu"), "cut:", qobject_cast<QAction*>(sender));
}

void MenuloomPlugin::handleCopy(QObject* sender)
{
    askApplication(QStringLiteral("onCopyFromMenu"), "copy:", qobject_cast<QAction*>(sender));
}

void MenuloomPlugin::handlePaste(QObject* sender)
{
    askApplication(QStringLiteral("onPasteFromMenu"), "paste:", qobject_cast<QAction*>(sender));
}

void MenuloomPlugin::handleSelectAll(QObject* sender)
{
    askApplication(QStringLiteral("onSelectAllFromMenu"), "selectAll:", qobject_cast<QAction*>(sender));
}

void MenuloomPlugin::handleSettings(QObject* sender)
{
    // Checked again at this point, so a trigger that arrives while Settings is disabled does not
    // reach the application.
    if (!m_settingsEnabled)
        return;
    askApplication(QStringLiteral("onSettingsFromMenu"), "handleSettings:", qobject_cast<QAction*>(sender));
}

void MenuloomPlugin::askApplication(const QString& method, const QByteArray& selector, QAction* sender)
{
    // Plug-in and item may both be destroyed before the answer comes, so neither is held by a
    // plain pointer.
    QPointer<MenuloomPlugin> plugin = this;
    QPointer<QAction> item = sender;
    // Nothing waits for the answer: the loop goes on, and the standard action runs when it comes.
    m_channel.invokeMethod(
        method, embedder::Value(), [plugin, item, selector](const embedder::MethodResult& result) {
            // A plain true is the one answer that stops the standard action. False, an error, an
            // answer of another kind or a missing implementation lets it run, so an application
            // that sets no handlers keeps working Cut and Paste.
            if (result.isSuccess() && result.value().isBool() && result.value().toBool())
                return;
            if (plugin)
                plugin->forwardDefaultAction(selector, item);
        });
}

void MenuloomPlugin::forwardDefaultAction(const QByteArray& selector, QObject* sender)
{
    const auto original = m_originalActions.constFind(selector);
    if (original == m_originalActions.constEnd())
        return;
    // An original without a target is resolved now, so it acts on the widget that has the focus
    // when the answer arrives, not when the item was chosen.
    sendAction(original->selector, original->target, sender);
}

} // namespace menuloom
