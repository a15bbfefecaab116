#pragma once

// The application's side of the window channel: it asks the host to turn the main window into
// the compact phone window, to re-shape it, to leave it, and to move or resize it with the mouse.
// Calls go one way only; the host answers each with no value and never calls back.

#include "embedder/standard_codec.h"

#include <QString>

#include <functional>

namespace embedder {
class BinaryMessenger;
}

namespace corvane {

enum class CompactResizeCorner { topLeft, topRight, bottomLeft, bottomRight };

// The name a corner is sent by: "topLeft", "topRight", "bottomLeft", "bottomRight".
[[nodiscard]] QString compactResizeCornerName(CompactResizeCorner corner);

// The compact window's shape, in logical points: the phone's outer frame at scale 1, what the
// compact layout adds around it at every scale, and the smallest window width.
struct CompactWindowGeometry {
    double aspectWidth = 0;
    double aspectHeight = 0;
    double chromeWidth = 0;
    double chromeHeight = 0;
    double minWidth = 0;

    // The argument map, keys in this order, every value a floating-point number.
    [[nodiscard]] embedder::Value toArgs() const;
    friend bool operator==(const CompactWindowGeometry&, const CompactWindowGeometry&) = default;
};

// One client per application; each call returns at once. The host's answer carries nothing, so
// only a failure (an error reply, or no handler on the host) comes back, as `onFailure` with its
// text. Two calls in a row reach the host in the order they were made.
class CompactWindowChannel {
public:
    using ResultHandler = std::function<void(const QString& failure)>;
    using MessengerSource = std::function<embedder::BinaryMessenger*()>;

    // Talks to the host that started the application library.
    CompactWindowChannel();
    // Talks through whatever messenger `messenger` gives at the time of each call.
    explicit CompactWindowChannel(MessengerSource messenger);

    [[nodiscard]] static QString channelName();

    void enterCompact(const CompactWindowGeometry& geometry, ResultHandler onFailure = {});
    // Sent as "updateCompactGeometry".
    void updateGeometry(const CompactWindowGeometry& geometry, ResultHandler onFailure = {});
    void exitCompact(ResultHandler onFailure = {});
    void startDrag(ResultHandler onFailure = {});
    void startResize(CompactResizeCorner corner, ResultHandler onFailure = {});
    void showResizeCursor(CompactResizeCorner corner, ResultHandler onFailure = {});

private:
    void invoke(const QString& method, const embedder::Value& arguments, ResultHandler onFailure);

    MessengerSource m_messenger;
};

} // namespace corvane
