#pragma once

// The client app a fake runner serves once it has launched it: a small page on 127.0.0.1 that
// behaves as the framework's web loader does (a start function, the main-ran flag, a rendering
// host element) and follows the page's light or dark preference, so that a preview shows a live
// app offline.

#include <QByteArray>
#include <QString>
#include <QTcpServer>

namespace fake {

class ClientPageServer : public QTcpServer {
public:
    ClientPageServer() = default;
    // Listens on a free loopback port the first time; the page's address, or empty when no port
    // could be had.
    QString serve(const QString& appName);

    // The page's HTML for an app name (text only; the name is escaped).
    [[nodiscard]] static QByteArray page(const QString& appName);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QString m_appName;
};

} // namespace fake
