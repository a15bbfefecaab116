/*
 * Carries byte messages between two endpoints in one process through Qt's event queue. A send
 * posts a closure to the peer, which looks up the channel's handler there and hands it a
 * BinaryReply; answering that posts a second closure back, which runs the sender's callback. Both
 * closures hold QPointers, so a delivery whose endpoint is gone ends quietly. The State shared by
 * a reply's copies records whether an answer was given, and its destructor answers what was left
 * open.
 */
#include "embedder/binary_messenger.h"

#include <QDebug>
#include <QMetaObject>

namespace embedder {

bool wireLogEnabled()
{
    // Read once, on the first call: changing the variable later has no effect. Unset or
    // non-numeric text counts as 0, so logging stays off.
    static const bool enabled = qEnvironmentVariableIntValue("EMBEDDER_WIRE_LOG") != 0;
    return enabled;
}

struct BinaryReply::State {
    QString channel;
    BinaryReplyCallback deliver;
    bool answered = false;

    ~State()
    {
        // A message sent without a callback has an empty deliver, so dropping its reply is normal
        // and gives no warning.
        if (!answered && deliver) {
            qWarning().noquote() << "embedder: a message on" << channel
                                 << "was dropped unanswered; replying not implemented.";
            deliver(QByteArray());
        }
    }
};

BinaryReply::BinaryReply(QString channel, BinaryReplyCallback deliver)
    : m_state(std::make_shared<State>())
{
    m_state->channel = std::move(channel);
    m_state->deliver = std::move(deliver);
}

void BinaryReply::send(const QByteArray& reply) const
{
    // A default-constructed reply has no State: sending does nothing, and isAnswered() reports
    // true.
    if (!m_state)
        return;
    if (m_state->answered) {
        qWarning().noquote() << "embedder: a second reply on" << m_state->channel << "was ignored.";
        return;
    }
    // Set before the callback runs, so a send() made from inside deliver counts as a second reply.
    m_state->answered = true;
    if (m_state->deliver)
        m_state->deliver(reply);
}

bool BinaryReply::isAnswered() const { return !m_state || m_state->answered; }

class MessengerLink::Endpoint final : public QObject, public BinaryMessenger {
public:
    explicit Endpoint(QString side)
        : m_side(std::move(side))
    {
    }

    void connectTo(Endpoint* peer) { m_peer = peer; }

    void send(const QString& channel, const QByteArray& message, BinaryReplyCallback onReply) override
    {
        if (wireLogEnabled())
            qDebug().noquote() << "embedder:" << m_side << "sends on" << channel << message.toHex(' ');
        QPointer<Endpoint> peer = m_peer;
        QPointer<Endpoint> self = this;
        if (!peer)
            return;
        // Queue the delivery on the peer; the reply is queued back onto this side.
        QMetaObject::invokeMethod(
            peer.data(),
            [peer, self, channel, message, onReply = std::move(onReply)]() {
                if (!peer)
                    return;
                BinaryReplyCallback deliverReply;
                if (onReply) {
                    deliverReply = [self, channel, onReply](const QByteArray& reply) {
                        // A handler may keep its reply and answer much later, when the sending
                        // side may already be gone.
                        if (!self)
                            return;
                        QMetaObject::invokeMethod(
                            self.data(),
                            [self, channel, reply, onReply]() {
                                if (!self)
                                    return;
                                if (wireLogEnabled())
                                    qDebug().noquote() << "embedder:" << self->m_side << "reply on" << channel
                                                       << reply.toHex(' ');
                                onReply(reply);
                            },
                            Qt::QueuedConnection);
                    };
                }
                peer->receive(channel, message, BinaryReply(channel, std::move(deliverReply)));
            },
            Qt::QueuedConnection);
    }

    void setMessageHandler(const QString& channel, BinaryMessageHandler handler) override
    {
        if (!handler) {
            m_handlers.remove(channel);
            return;
        }
        // Removing a handler keeps its channel here, so installing a, then b, removing a and
        // installing it again still gives a, b.
        if (!m_order.contains(channel))
            m_order.append(channel);
        m_handlers.insert(channel, std::move(handler));
    }

    bool hasMessageHandler(const QString& channel) const override { return m_handlers.contains(channel); }

    QStringList order() const { return m_order; }

private:
    void receive(const QString& channel, const QByteArray& message, const BinaryReply& reply)
    {
        const auto it = m_handlers.constFind(channel);
        if (it == m_handlers.constEnd()) {
            // Answering explicitly marks the reply as answered, which avoids the dropped-message
            // warning from ~State.
            reply.send(QByteArray());
            return;
        }
        // Copy: the handler may replace itself while it runs.
        const BinaryMessageHandler handler = it.value();
        handler(message, reply);
    }

    QString m_side;
    QPointer<Endpoint> m_peer;
    QHash<QString, BinaryMessageHandler> m_handlers;
    QStringList m_order;
};

MessengerLink::MessengerLink()
    : m_host(std::make_unique<Endpoint>(QStringLiteral("host")))
    , m_app(std::make_unique<Endpoint>(QStringLiteral("app")))
{
    // Linked only after both exist, since each needs the other's address; the peer pointers own
    // nothing.
    m_host->connectTo(m_app.get());
    m_app->connectTo(m_host.get());
}

// Defaulted here because unique_ptr needs the complete Endpoint type to delete it.
MessengerLink::~MessengerLink() = default;

BinaryMessenger& MessengerLink::host() { return *m_host; }

BinaryMessenger& MessengerLink::app() { return *m_app; }

QStringList MessengerLink::hostRegistrationOrder() const { return m_host->order(); }

QStringList MessengerLink::appRegistrationOrder() const { return m_app->order(); }

} // namespace embedder
