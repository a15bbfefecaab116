/*
 * Posts a notification in two D-Bus round trips: the server is first asked for its capabilities,
 * and the answer decides whether the body can be shown and whether it must be escaped before the
 * second call posts it. Each step that fails ends the coroutine with an error result, so a
 * notification is posted only after the capabilities arrived. A skipped notification ends before
 * the bus is touched.
 */
#include "host/desktop_notifier.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QGuiApplication>
#include <QStringList>
#include <QVariantMap>

namespace corvane::host {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

QString errorText(const QDBusMessage& reply)
{
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

} // namespace

DesktopNotifier::DesktopNotifier()
    : DesktopNotifier(Options {})
{
}

DesktopNotifier::DesktopNotifier(Options options)
    : m_options(std::move(options))
{
    // show() calls this function without testing it, so an empty one from the caller is replaced
    // here, once, for the object's whole life.
    if (!m_options.isApplicationActive) {
        m_options.isApplicationActive
            = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    }
}

QString DesktopNotifier::escapeMarkup(const QString& text)
{
    // One pass over the source, so the ampersand of an inserted entity is not escaped a second
    // time. The reserved size is only a lower bound: "a<b" has 3 characters and comes out with 6.
    QString escaped;
    escaped.reserve(text.size());
    for (QChar c : text) {
        if (c == u'&')
            escaped += QStringLiteral("&amp;");
        else if (c == u'<')
            escaped += QStringLiteral("&lt;");
        else if (c == u'>')
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

QCoro::Task<embedder::MethodResult> DesktopNotifier::show(QString title, QString body, bool force) const
{
    // With force set, the activity function is not even called.
    if (!force && m_options.isApplicationActive())
        co_return embedder::MethodResult::success({});

    // Copies: nothing of this object is touched after the first wait.
    QDBusConnection connection = m_options.connection ? *m_options.connection : QDBusConnection::sessionBus();
    const QString applicationName = m_options.applicationName;
    if (!connection.isConnected()) {
        const QString reason = connection.lastError().message();
        co_return embedder::MethodResult::error(QStringLiteral("auth_failed"),
            reason.isEmpty() ? QStringLiteral("No desktop session bus is available.") : reason);
    }

    const QDBusMessage capabilitiesCall
        = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    // Named pending calls: GCC 12 mishandles temporaries inside a co_await operand.
    QDBusPendingCall asking = connection.asyncCall(capabilitiesCall);
    const QDBusMessage capabilities = co_await asking;
    // The test for empty arguments also guards constFirst() below, which needs a non-empty list.
    if (capabilities.type() != QDBusMessage::ReplyMessage || capabilities.arguments().isEmpty())
        co_return embedder::MethodResult::error(QStringLiteral("auth_failed"), errorText(capabilities));
    const QStringList can = capabilities.arguments().constFirst().toStringList();
    // An empty body passes here, so a notification with only a title still reaches a server
    // without body support.
    if (!body.isEmpty() && !can.contains(QStringLiteral("body"))) {
        co_return embedder::MethodResult::error(QStringLiteral("post_failed"),
            QStringLiteral("The desktop notification server cannot show the notification's text."));
    }
    // The body is outside text (an agent's summary): a server that reads markup must see it
    // as plain text.
    const QString shownBody = can.contains(QStringLiteral("body-markup")) ? escapeMarkup(body) : body;

    // The arguments appended below must keep the order and D-Bus types of Notify. The integers are
    // written as uint(0) and int(-1) because the message's signature follows their C++ types; -1
    // leaves the expiry time to the server.
    QDBusMessage notify
        = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    // Every call makes a new notification: replaces_id 0 never replaces an earlier one.
    notify << applicationName << uint(0) << QString() << title << shownBody << QStringList() << hints
           << int(-1);
    QDBusPendingCall posting = connection.asyncCall(notify);
    const QDBusMessage posted = co_await posting;
    if (posted.type() != QDBusMessage::ReplyMessage)
        co_return embedder::MethodResult::error(QStringLiteral("post_failed"), errorText(posted));
    co_return embedder::MethodResult::success({});
}

} // namespace corvane::host
