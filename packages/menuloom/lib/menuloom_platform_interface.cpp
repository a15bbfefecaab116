/*
 * Keeps the one current menu implementation and translates shortcuts into the form the host reads.
 * instance() makes the channel implementation on first use and makes it again when the engine link
 * has changed, while one given to setInstance stays until it is replaced. The shortcut functions
 * have their counterpart in the host's keySequenceFor, so key texts and modifier names must stay
 * in step with it.
 */
#include "packages/menuloom/lib/menuloom_platform_interface.h"

#include "packages/menuloom/lib/menuloom_method_channel.h"

#include "embedder/engine.h"
#include "embedder/method_channel.h"

namespace menuloom {

namespace {

struct Installed {
    std::unique_ptr<MenuloomPlatform> platform;
    // The engine link the default implementation was made over; none for a replacement.
    embedder::BinaryMessenger* madeOver = nullptr;
};

Installed& installed()
{
    static Installed current;
    return current;
}

} // namespace

MenuloomPlatform::~MenuloomPlatform() = default;

MenuloomPlatform& MenuloomPlatform::instance()
{
    Installed& current = installed();
    embedder::BinaryMessenger* messenger = embedder::AppBinding::messenger();
    // A default made over a link that has since been replaced (the library started again in
    // another engine) would talk to a host that is gone.
    const bool stale = current.madeOver && messenger && messenger != current.madeOver;
    // A replacement has no madeOver and so is not stale. When no link is bound, an implementation
    // that already exists is still returned; the exception is for having none at all.
    if (!current.platform || stale) {
        if (!messenger)
            throw embedder::MissingPluginException(
                QStringLiteral("No implementation found for channel menuloom: no host is bound"));
        // The new object is complete before the old one is destroyed. The returned reference is
        // good until the next replacement.
        current.platform = std::make_unique<MethodChannelMenuloom>(*messenger);
        current.madeOver = messenger;
    }
    return *current.platform;
}

void MenuloomPlatform::setInstance(std::unique_ptr<MenuloomPlatform> platform)
{
    // Clearing madeOver along with the change keeps the staleness test from discarding the
    // replacement.
    installed() = Installed { std::move(platform), nullptr };
}

embedder::ValueMap SingleActivatorExtension::toMap(const SingleActivator& activator)
{
    // Names follow the Mac keyboard: alt is sent as "option" and meta as "command". Control+meta
    // gives ["control", "command"].
    embedder::ValueList modifiers;
    if (activator.control)
        modifiers.emplace_back("control");
    if (activator.shift)
        modifiers.emplace_back("shift");
    if (activator.alt)
        modifiers.emplace_back("option");
    if (activator.meta)
        modifiers.emplace_back("command");
    return {
        { "keyEquivalent", logicalKeyToString(activator.trigger) },
        { "keyModifiers", std::move(modifiers) },
    };
}

QString SingleActivatorExtension::logicalKeyToString(Qt::Key key)
{
    // Lower case matters, because the host takes an upper-case letter as a request for Shift.
    // Key_C is 'a' + 2, which is "c".
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return QString(QChar(u'a' + (key - Qt::Key_A)));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QString(QChar(u'0' + (key - Qt::Key_0)));
    // F5 is 0xF704 + 4 = 0xF708; the host subtracts the same base.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return QString(QChar(char16_t(0xF704 + (key - Qt::Key_F1))));
    switch (key) {
    case Qt::Key_Comma:
        return QStringLiteral(",");
    case Qt::Key_Period:
        return QStringLiteral(".");
    case Qt::Key_Slash:
        return QStringLiteral("/");
    case Qt::Key_Semicolon:
        return QStringLiteral(";");
    // The double-quote key carries the quote key equivalent; the apostrophe key has none.
    case Qt::Key_QuoteDbl:
        return QStringLiteral("'");
    case Qt::Key_BracketLeft:
        return QStringLiteral("[");
    case Qt::Key_BracketRight:
        return QStringLiteral("]");
    case Qt::Key_Backslash:
        return QStringLiteral("\\");
    case Qt::Key_Minus:
        return QStringLiteral("-");
    case Qt::Key_Equal:
        return QStringLiteral("=");
    case Qt::Key_QuoteLeft:
        return QStringLiteral("`");
    case Qt::Key_Delete:
        return QString(QChar(char16_t(0x0008)));
    case Qt::Key_Escape:
        return QString(QChar(char16_t(0x001B)));
    case Qt::Key_Tab:
        return QString(QChar(char16_t(0x0009)));
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QString(QChar(char16_t(0x000D)));
    case Qt::Key_Up:
        return QString(QChar(char16_t(0xF700)));
    case Qt::Key_Down:
        return QString(QChar(char16_t(0xF701)));
    case Qt::Key_Left:
        return QString(QChar(char16_t(0xF702)));
    case Qt::Key_Right:
        return QString(QChar(char16_t(0xF703)));
    default:
        // The host reads an empty text as no shortcut, even if modifiers came with it.
        return QString();
    }
}

} // namespace menuloom
