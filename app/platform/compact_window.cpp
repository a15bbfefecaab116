/*
 * Turns each window request into one named call on the platform channel, and a failed answer into
 * text. The request methods differ only in the method name and arguments they hand to invoke,
 * which finds the messenger, sends the call and judges the reply. The object holds nothing but its
 * messenger source, so it does not know whether the window is compact at the moment.
 */
#include "app/platform/compact_window.h"

#include "app/platform/app_channels.h"

#include "embedder/engine.h"
#include "embedder/method_channel.h"

namespace corvane {

QString compactResizeCornerName(CompactResizeCorner corner)
{
    switch (corner) {
    case CompactResizeCorner::topLeft:
        return QStringLiteral("topLeft");
    case CompactResizeCorner::topRight:
        return QStringLiteral("topRight");
    case CompactResizeCorner::bottomLeft:
        return QStringLiteral("bottomLeft");
    case CompactResizeCorner::bottomRight:
        // Leaves the switch for the return below it, so the function also ends in a return for a
        // value outside the enumeration.
        break;
    }
    return QStringLiteral("bottomRight");
}

embedder::Value CompactWindowGeometry::toArgs() const
{
    return embedder::Value(embedder::ValueMap {
        { "aspectWidth", aspectWidth },
        { "aspectHeight", aspectHeight },
        { "chromeWidth", chromeWidth },
        { "chromeHeight", chromeHeight },
        { "minWidth", minWidth },
    });
}

// The messenger is looked up by the lambda at each call, not here, so the object can be built
// before there is a messenger.
CompactWindowChannel::CompactWindowChannel()
    : CompactWindowChannel([] { return embedder::AppBinding::messenger(); })
{
}

CompactWindowChannel::CompactWindowChannel(MessengerSource messenger)
    : m_messenger(std::move(messenger))
{
}

QString CompactWindowChannel::channelName() { return appChannelName("/window"); }

void CompactWindowChannel::enterCompact(const CompactWindowGeometry& geometry, ResultHandler onFailure)
{
    invoke(QStringLiteral("enterCompact"), geometry.toArgs(), std::move(onFailure));
}

void CompactWindowChannel::updateGeometry(const CompactWindowGeometry& geometry, ResultHandler onFailure)
{
    invoke(QStringLiteral("updateCompactGeometry"), geometry.toArgs(), std::move(onFailure));
}

void CompactWindowChannel::exitCompact(ResultHandler onFailure)
{
    invoke(QStringLiteral("exitCompact"), {}, std::move(onFailure));
}

void CompactWindowChannel::startDrag(ResultHandler onFailure)
{
    invoke(QStringLiteral("startDrag"), {}, std::move(onFailure));
}

void CompactWindowChannel::startResize(CompactResizeCorner corner, ResultHandler onFailure)
{
    invoke(QStringLiteral("startResize"),
        embedder::Value(embedder::ValueMap { { "corner", compactResizeCornerName(corner) } }),
        std::move(onFailure));
}

void CompactWindowChannel::showResizeCursor(CompactResizeCorner corner, ResultHandler onFailure)
{
    invoke(QStringLiteral("showResizeCursor"),
        embedder::Value(embedder::ValueMap { { "corner", compactResizeCornerName(corner) } }),
        std::move(onFailure));
}

void CompactWindowChannel::invoke(
    const QString& method, const embedder::Value& arguments, ResultHandler onFailure)
{
    const QString channel = channelName();
    // Captures copies, because the reply handler below keeps this lambda and may run after invoke
    // has returned.
    const auto missing = [method, channel] {
        return QStringLiteral("MissingPluginException(No implementation found for method %1 on channel %2)")
            .arg(method, channel);
    };
    // An empty source counts as having no messenger.
    embedder::BinaryMessenger* messenger = m_messenger ? m_messenger() : nullptr;
    if (!messenger) {
        // Without a host the call fails as it would against a host without the channel.
        if (onFailure)
            onFailure(missing());
        return;
    }
    embedder::MethodChannel(*messenger, channel)
        .invokeMethod(
            method, arguments, [onFailure = std::move(onFailure), missing](embedder::MethodResult result) {
                if (!onFailure || result.isSuccess())
                    return;
                // Tested before error() is read: a host without a handler gives no error details,
                // and its failure gets the same text as a missing messenger.
                if (result.isNotImplemented()) {
                    onFailure(missing());
                    return;
                }
                const embedder::PlatformErrorInfo& error = result.error();
                // A code of "denied" without a message starts the text as
                // "PlatformException(denied, null, ". The three-argument arg() fills all places in
                // one pass, so a "%2" inside the code or message stays as it is.
                onFailure(QStringLiteral("PlatformException(%1, %2, %3)")
                              .arg(error.code, error.message.value_or(QStringLiteral("null")),
                                  error.details.debugText()));
            });
}

} // namespace corvane
