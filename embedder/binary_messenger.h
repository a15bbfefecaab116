#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace embedder {

using BinaryReplyCallback = std::function<void(const QByteArray& reply)>;

// The answer to one incoming message. Copies share one answer: the first send() wins and later
// ones are ignored with a warning. When the last copy goes away unanswered, the sender gets the
// empty reply (not implemented) instead of waiting forever.
class BinaryReply {
public:
    BinaryReply() = default;
    BinaryReply(QString channel, BinaryReplyCallback deliver);

    void send(const QByteArray& reply) const;
    [[nodiscard]] bool isAnswered() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

using BinaryMessageHandler = std::function<void(const QByteArray& message, const BinaryReply& reply)>;

// One side's view of the message link: send to the other side, and receive what it sends.
class BinaryMessenger {
public:
    virtual ~BinaryMessenger() = default;

    // Sends `message` on `channel`; `onReply` runs on this side's loop with the peer's answer
    // (empty when the peer has no handler). Without `onReply` no answer is expected.
    virtual void send(const QString& channel, const QByteArray& message, BinaryReplyCallback onReply = {})
        = 0;
    // Installs (or, with an empty handler, removes) the one handler of `channel` on this side.
    virtual void setMessageHandler(const QString& channel, BinaryMessageHandler handler) = 0;
    [[nodiscard]] virtual bool hasMessageHandler(const QString& channel) const = 0;
};

// Two connected messengers, one per side, living on the thread that created the link. Every
// message and every reply is queued onto the receiving side's event loop, never delivered
// inside the sender's call, and arrives in the order it was sent.
class MessengerLink {
public:
    MessengerLink();
    ~MessengerLink();
    MessengerLink(const MessengerLink&) = delete;
    MessengerLink& operator=(const MessengerLink&) = delete;

    [[nodiscard]] BinaryMessenger& host();
    [[nodiscard]] BinaryMessenger& app();

    // Channels in the order handlers were first installed on each side; start-up order is
    // part of the host's contract.
    [[nodiscard]] QStringList hostRegistrationOrder() const;
    [[nodiscard]] QStringList appRegistrationOrder() const;

private:
    class Endpoint;
    std::unique_ptr<Endpoint> m_host;
    std::unique_ptr<Endpoint> m_app;
};

// Set EMBEDDER_WIRE_LOG=1 to print every message and reply that crosses a link.
[[nodiscard]] bool wireLogEnabled();

} // namespace embedder
