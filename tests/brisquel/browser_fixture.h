#pragma once

#include "embedder/binary_messenger.h"
#include "embedder/method_channel.h"
#include "embedder/native_view_registry.h"
#include "packages/brisquel/native/brisquel_qt_plugin.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_support.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace corvane::test {

// One host-side browser plug-in over a message link, with a loopback server for the pages.
class BrowserFixture : public ::testing::Test {
protected:
    BrowserFixture()
    {
        // An in-memory profile: nothing is written to disk, and no test sees another's data.
        brisquel::BrisquelQtPlugin::Options options;
        options.profileName.clear();
        plugin = std::make_unique<brisquel::BrisquelQtPlugin>(link.host(), views, options);
    }

    ~BrowserFixture() override { plugin.reset(); }

    // Serves `body` as an HTML page at `path`, counting requests.
    QString servePage(const QByteArray& path, const QByteArray& body)
    {
        server.route(path, [body](QTcpSocket* socket, const QByteArray&) {
            LoopbackServer::reply(
                socket, 200, body, "Content-Type: text/html\r\nCache-Control: max-age=3600\r\n");
        });
        return QString::fromLatin1(server.url(path));
    }

    embedder::MessengerLink link;
    embedder::NativeViewRegistry views;
    LoopbackServer server;
    std::unique_ptr<brisquel::BrisquelQtPlugin> plugin;
};

template <typename T> T waitForTask(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }

} // namespace corvane::test
