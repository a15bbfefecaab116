#pragma once

#include "app/net/http_client.h"
#include "app/platform/host_platform.h"
#include "app/platform/windows_system.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace corvane {

// The hosts the toolchain's downloads and lookups reach, in this order: the source-hosting
// service's API host, its web host, its two release-asset hosts, the storage host of the
// Flutter release index and archives, the package registry and the central Maven repository.
[[nodiscard]] const QStringList& toolchainHosts();

// Opens a TLS connection to `host` and, when the handshake fails on a certificate the default
// roots do not trust, asks Windows to build a chain for it, which makes Windows fetch a root it
// trusts but had not stored yet. True only when that chain is trusted; never fails. The
// connection is given 15 seconds.
QCoro::Task<bool> fetchWindowsRootFor(QString host, WindowsSystem& system, quint16 port = 443);
// Runs fetchWindowsRootFor for every host at once; true when any of them is.
QCoro::Task<bool> fetchWindowsRoots(
    WindowsSystem& system, QStringList hosts = toolchainHosts(), quint16 port = 443);

// An HTTP client that recovers once per host from an untrusted root certificate: after a TLS
// handshake failure it has Windows fetch the roots of that host and the toolchain hosts, then
// resends through a fresh inner client whose TLS settings read the system's roots again.
class WindowsRootsClient final : public HttpClient {
public:
    using RootsFetcher = std::function<QCoro::Task<bool>(QStringList hosts)>;
    using ClientFactory = std::function<std::unique_ptr<HttpClient>()>;

    // Empty arguments take the defaults: fetchWindowsRoots on this host's Windows services,
    // and a network client trusting the system's roots as they are when it is made.
    explicit WindowsRootsClient(RootsFetcher fetcher = {}, ClientFactory factory = {});
    ~WindowsRootsClient() override;

    QCoro::Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) override;
    // Closes the retired inner clients, then the current one.
    void close() override;

private:
    RootsFetcher m_fetcher;
    ClientFactory m_factory;
    std::unique_ptr<HttpClient> m_inner;
    std::vector<std::unique_ptr<HttpClient>> m_retired;
    QSet<QString> m_retriedHosts;
    bool m_closed = false;
};

// The HTTP client of toolchain lookups and downloads: on a Windows host a WindowsRootsClient,
// elsewhere the plain network client.
[[nodiscard]] std::unique_ptr<HttpClient> corvaneHttpClient(const HostPlatform& host);

} // namespace corvane
