#pragma once

#include "app/util/json.h"
#include "tests/support/loopback_server.h"

#include <QCryptographicHash>
#include <QUrl>

#include <memory>
#include <optional>

namespace corvane::test {

// Where the server offers the Flutter archive that the shipped manifest names for Linux.
inline const QByteArray kArchivePath
    = "/flutter_infra_release/releases/stable/linux/flutter_linux_3.29.3-stable.tar.xz";

// How the server hands out one file. Counters tell the test what was asked.
struct ServedFile {
    ServedFile() = default;
    ServedFile(QByteArray content)
        : body(std::move(content))
    {
    }

    QByteArray body;
    bool honourRange = true;
    // The first N GET requests answer with this status and no body.
    int failFirst = 0;
    int failStatus = 503;
    // Hang up after this many body bytes, for the first `dropTimes` requests.
    std::optional<qint64> dropAfter;
    int dropTimes = 1;
    // Send this many body bytes, then go silent (the connection stays open).
    std::optional<qint64> stallAfter;
    // Announce no length: the body ends when the connection closes.
    bool withoutLength = false;

    int gets = 0;
    int heads = 0;
    QList<QByteArray> ranges; // the Range header of each GET, empty when none

    [[nodiscard]] QString sha256() const
    {
        return QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex());
    }
};

// The release indexes and files of the toolchain on 127.0.0.1, at the paths of the public
// services, so ToolchainEndpoints::at(base()) reaches them all.
class ReleaseServer {
public:
    LoopbackServer server;

    [[nodiscard]] QUrl base() const { return QUrl(QString::fromLatin1(server.url(""))); }
    [[nodiscard]] QString url(const QByteArray& path) const { return QString::fromLatin1(server.url(path)); }

    // The request heads that contain `fragment`, in arrival order.
    [[nodiscard]] QList<QByteArray> requestsWith(const QByteArray& fragment) const
    {
        QList<QByteArray> found;
        for (const QByteArray& request : server.requests) {
            if (request.contains(fragment))
                found.append(request);
        }
        return found;
    }

    void serveText(const QByteArray& path, QByteArray body, int status = 200)
    {
        server.route(path, [body, status](QTcpSocket* socket, const QByteArray&) {
            LoopbackServer::reply(socket, status, body);
        });
    }

    static QByteArray header(const QByteArray& head, const QByteArray& name)
    {
        for (const QByteArray& line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }

    std::shared_ptr<ServedFile> serveFile(const QByteArray& path, ServedFile file)
    {
        auto served = std::make_shared<ServedFile>(std::move(file));
        server.route(path, [served](QTcpSocket* socket, const QByteArray& head) {
            if (head.startsWith("HEAD ")) {
                ++served->heads;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(served->body.size())
                    + "\r\n\r\n");
                return;
            }
            ++served->gets;
            const QByteArray range = header(head, "Range");
            served->ranges.append(range);
            if (served->gets <= served->failFirst) {
                LoopbackServer::reply(socket, served->failStatus, {});
                return;
            }
            qint64 start = 0;
            QByteArray status = "200 OK";
            QByteArray extra;
            if (served->honourRange && range.startsWith("bytes=")) {
                start = range.mid(6, range.indexOf('-') - 6).toLongLong();
                if (start >= served->body.size()) {
                    LoopbackServer::reply(socket, 416, {});
                    return;
                }
                status = "206 Partial Content";
                extra = "Content-Range: bytes " + QByteArray::number(start) + "-"
                    + QByteArray::number(served->body.size() - 1) + "/"
                    + QByteArray::number(served->body.size()) + "\r\n";
            }
            QByteArray body = served->body.mid(start);
            const bool drop = served->dropAfter && served->dropTimes > 0;
            if (drop) {
                --served->dropTimes;
                body = body.left(*served->dropAfter);
            }
            if (served->stallAfter)
                body = body.left(*served->stallAfter);
            QByteArray response = "HTTP/1.1 " + status + "\r\n" + extra;
            if (served->withoutLength)
                response += "Connection: close\r\n";
            else
                response += "Content-Length: " + QByteArray::number(served->body.size() - start) + "\r\n";
            socket->write(response + "\r\n" + body);
            if (drop || served->withoutLength)
                socket->disconnectFromHost();
        });
        return served;
    }

    // A Flutter release index whose base_url points back at this server.
    struct Release {
        QString version;
        QString archive;
        QString sha256;
        std::optional<QString> arch = QStringLiteral("x64");
        QString channel = QStringLiteral("stable");
    };
    void serveFlutterIndex(const QByteArray& indexName, const QList<Release>& releases)
    {
        Json list = Json::array();
        for (const Release& release : releases) {
            Json entry = Json::object();
            entry["channel"] = release.channel.toStdString();
            entry["version"] = release.version.toStdString();
            if (release.arch)
                entry["dart_sdk_arch"] = release.arch->toStdString();
            entry["archive"] = release.archive.toStdString();
            entry["sha256"] = release.sha256.toStdString();
            list.push_back(entry);
        }
        Json index = Json::object();
        index["base_url"] = url("/flutter_infra_release/releases").toStdString();
        index["releases"] = list;
        serveText("/flutter_infra_release/releases/" + indexName, jsonBytes(index));
    }

    void servePubVersions(const QStringList& versions)
    {
        Json list = Json::array();
        for (const QString& version : versions)
            list.push_back(Json { { "version", version.toStdString() } });
        serveText("/api/packages/vellmarch_cli", jsonBytes(Json { { "versions", list } }));
    }
};

} // namespace corvane::test
