#pragma once

#include "embedder/standard_codec.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QString>

#include <functional>
#include <optional>

namespace corvane::host {

// Shows desktop notifications through the session's notification server
// (org.freedesktop.Notifications). There is no permission to ask for on this desktop; asking the
// server what it can do takes that place, so a missing server is a failed request.
class DesktopNotifier {
public:
    struct Options {
        // None: the session bus, looked up when the first notification is shown (connecting
        // to it is slow; the window does not need it to start).
        std::optional<QDBusConnection> connection;
        // Whether the program is the active one; nothing is shown then unless forced.
        std::function<bool()> isApplicationActive;
        QString applicationName = QStringLiteral("App Corvane");
    };

    DesktopNotifier();
    explicit DesktopNotifier(Options options);

    // Answers as the notifications channel does: no value when shown or skipped, the error
    // "auth_failed" when the server could not be asked, "post_failed" when it refused or cannot
    // show the text.
    [[nodiscard]] QCoro::Task<embedder::MethodResult> show(QString title, QString body, bool force) const;

    // Escapes what a server that reads markup would interpret in plain text.
    [[nodiscard]] static QString escapeMarkup(const QString& text);

private:
    Options m_options;
};

} // namespace corvane::host
