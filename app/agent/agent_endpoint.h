#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace corvane {

// Where a running agent server answers and how to prove we started it. The password is made
// anew for every start and lives only in memory: it is handed to the server through its
// environment and sent back as HTTP Basic on every request, never logged or shown.
struct AgentEndpoint {
    // The server's user name for HTTP Basic when none is configured.
    static inline const QString kDefaultUser = QStringLiteral("opencode");

    QUrl baseAddress;
    QString user = kDefaultUser;
    QString password;

    [[nodiscard]] bool isValid() const { return baseAddress.isValid() && !baseAddress.isEmpty(); }
    // The Authorization header value, or empty when the server runs without a password.
    [[nodiscard]] QByteArray authorization() const
    {
        if (password.isEmpty())
            return {};
        return "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
    }
    // The base address with `path` in place of its path.
    [[nodiscard]] QUrl url(const QString& path) const
    {
        QUrl url = baseAddress;
        url.setPath(path);
        url.setQuery(QString());
        return url;
    }

    friend bool operator==(const AgentEndpoint&, const AgentEndpoint&) = default;
};

} // namespace corvane
