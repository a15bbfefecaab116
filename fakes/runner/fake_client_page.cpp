/*
 * Serves one generated HTML page over a loopback HTTP server. serve() stores the app name and
 * opens the port if needed, and each connection then gets one response, built from the template
 * with the name current at that moment. The server runs on the owner's Qt event loop, so nothing
 * is answered until that loop turns.
 */
#include "fakes/runner/fake_client_page.h"

#include <QPointer>
#include <QTcpSocket>

#include <memory>

namespace fake {

namespace {

// Starts main a moment after the page loads, as the development loader does, and renders into a
// `flutter-view` element. The size line shows what the page believes its viewport is.
const char kPageTemplate[] = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>@NAME@</title>
<style>
  html, body { margin: 0; height: 100%; font-family: sans-serif; }
  flutter-view { position: fixed; inset: 0; display: flex; flex-direction: column; }
  .bar { height: 56px; display: flex; align-items: center; padding: 0 20px; font-size: 20px;
         font-weight: 600; color: #fff; background: #3a5bd9; }
  .body { flex: 1; display: flex; flex-direction: column; align-items: center; justify-content: center;
          gap: 12px; }
  .count { font-size: 56px; font-weight: 700; }
  .size { font-size: 14px; opacity: 0.6; }
  button { font-size: 28px; width: 64px; height: 64px; border-radius: 20px; border: none;
           color: #fff; background: #3a5bd9; }
  .light { background: #ffffff; color: #1b1b1f; }
  .dark { background: #121318; color: #e4e4ea; }
</style></head>
<body><script>
(function () {
  var query = '(prefers-color-scheme: dark)';
  function main() {
    var view = document.createElement('flutter-view');
    view.innerHTML = '<div class="bar">@NAME@</div><div class="body"><div class="count" id="count">0</div>'
      + '<div>times pressed</div><button id="add">+</button><div class="size" id="size"></div></div>';
    document.body.appendChild(view);
    var count = 0;
    document.getElementById('add').onclick = function () {
      document.getElementById('count').textContent = String(++count);
    };
    function paint() {
      var dark = window.matchMedia(query).matches;
      view.className = dark ? 'dark' : 'light';
      document.getElementById('size').textContent = window.innerWidth + ' \u00d7 ' + window.innerHeight;
    }
    var list = window.matchMedia(query);
    if (list.addEventListener) list.addEventListener('change', paint);
    window.addEventListener('resize', paint);
    paint();
  }
  window.$dartRunMain = function () {
    if (window.$dartMainExecuted) return;
    main();
    window.$dartMainExecuted = true;
  };
  setTimeout(function () { window.$dartRunMain(); }, 150);
})();
</script></body></html>
)HTML";

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

} // namespace

QByteArray ClientPageServer::page(const QString& appName)
{
    // Fills both places in the template, the title and the bar. The name is escaped first, so "A &
    // B" goes in as "A &amp; B".
    return QByteArray(kPageTemplate).replace("@NAME@", escaped(appName).toUtf8());
}

QString ClientPageServer::serve(const QString& appName)
{
    // Set even when the server already listens: a second call keeps the port and address, and
    // later requests show the new name.
    m_appName = appName;
    // No port is given, so the system picks a free one, and serverPort() is meaningful only after
    // this succeeds.
    if (!isListening() && !listen(QHostAddress::LocalHost))
        return {};
    return QStringLiteral("http://127.0.0.1:%1/").arg(serverPort());
}

void ClientPageServer::incomingConnection(qintptr descriptor)
{
    auto* socket = new QTcpSocket(this);
    socket->setSocketDescriptor(descriptor);
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The socket is the context object, so this handler goes away with it, and the shared buffer
    // too.
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
        buffer->append(socket->readAll());
        // One request per connection: the page and nothing else.
        if (!buffer->contains("\r\n\r\n"))
            return;
        // The request line is split at spaces: "GET /?a=1 HTTP/1.1" gives the path "/?a=1", which
        // still counts as the page, while "/favicon.ico" gets a 404. A line with fewer than two
        // words leaves the path empty and also ends in a 404.
        const QList<QByteArray> requestLine = buffer->left(buffer->indexOf("\r\n")).split(' ');
        const QByteArray path = requestLine.size() >= 2 ? requestLine[1] : QByteArray();
        const bool isPage = requestLine.value(0) == "GET" && (path == "/" || path.startsWith("/?"));
        const QByteArray body = isPage ? page(m_appName) : QByteArray("Not found\n");
        const QByteArray type = isPage ? "text/html; charset=utf-8" : "text/plain";
        // The length counts the bytes of the UTF-8 body, not its characters. With no-store a
        // reload fetches the page again and so picks up a changed name.
        socket->write("HTTP/1.1 " + QByteArray(isPage ? "200 OK" : "404 Not Found")
            + "\r\nContent-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the pending bytes are written; the disconnected signal then deletes
        // the socket.
        socket->disconnectFromHost();
    });
}

} // namespace fake
