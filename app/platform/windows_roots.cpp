/*
 * Recovers from TLS handshakes that fail because Windows has not yet stored a root certificate.
 * WindowsRootsClient sends through an inner client; on a handshake failure it runs the fetcher,
 * replaces the inner client and sends a copy of the request once more. The default fetcher probes
 * the hosts side by side and passes each untrusted certificate to WindowsSystem, which builds the
 * chain. Closing stops later sends and also a resend that is still waiting for its fetch.
 */
#include "app/platform/windows_roots.h"

#include "app/net/net_loader.h"
#include "app/util/clock.h"
#include "app/util/completer.h"
#include "app/util/debug_log.h"

namespace corvane {

namespace {

constexpr std::chrono::seconds kConnectLimit(15);

} // namespace

const QStringList& toolchainHosts()
{
    static const QStringList hosts {
        QStringLiteral("api.github.com"),
        QStringLiteral("github.com"),
        QStringLiteral("objects.githubusercontent.com"),
        QStringLiteral("release-assets.githubusercontent.com"),
        QStringLiteral("storage.googleapis.com"),
        QStringLiteral("pub.dev"),
        QStringLiteral("repo.maven.apache.org"),
    };
    return hosts;
}

QCoro::Task<bool> fetchWindowsRootFor(QString host, WindowsSystem& system, quint16 port)
{
    const net::LoadedModule loaded = co_await net::loadModule();
    if (!loaded.module) {
        debugLog(QStringLiteral("windows_roots: %1 was not checked: %2").arg(host, loaded.error));
        co_return false;
    }
    // Declared before the timer and the probe because both callbacks hold a reference to it:
    // locals are destroyed in reverse order, so it outlives them.
    Completer<net::TlsProbeResult> connected;
    const std::unique_ptr<TimerHandle> limit
        = Clock::instance().schedule(kConnectLimit, [&] { connected.complete(net::TlsProbeResult {}); });
    std::unique_ptr<net::TlsProbe> probe = loaded.module->probeTls(
        host, port, [&](const net::TlsProbeResult& result) { connected.complete(result); });
    const net::TlsProbeResult result = co_await connected;
    probe.reset();
    if (result.encrypted)
        co_return false; // nothing was missing
    // Chain building needs the certificate the host presented, so a connection that failed for
    // another reason, such as a refused one, ends here with false.
    if (!result.handshakeFailed || result.untrustedCertificate.isEmpty())
        co_return false;
    const QByteArray presented = result.untrustedCertificate;

    const bool trusted = co_await system.buildCertificateChain(presented);
    debugLog(
        QStringLiteral("windows_roots: %1 was untrusted; Windows %2.")
            .arg(host,
                trusted ? QStringLiteral("fetched its root") : QStringLiteral("does not trust it either")));
    co_return trusted;
}

QCoro::Task<bool> fetchWindowsRoots(WindowsSystem& system, QStringList hosts, quint16 port)
{
    // A QCoro task starts running when it is created, so this loop sets all probes going and the
    // next one only collects their answers.
    std::vector<QCoro::Task<bool>> running;
    running.reserve(static_cast<size_t>(hosts.size()));
    for (const QString& host : hosts)
        running.push_back(fetchWindowsRootFor(host, system, port));
    bool any = false;
    // The co_await stands left of the || so that it runs for every task. With the operands
    // swapped, the first true would short-circuit and the remaining tasks would not be awaited.
    for (QCoro::Task<bool>& task : running)
        any = (co_await std::move(task)) || any;
    co_return any;
}

WindowsRootsClient::WindowsRootsClient(RootsFetcher fetcher, ClientFactory factory)
    : m_fetcher(std::move(fetcher))
    , m_factory(std::move(factory))
{
    if (!m_fetcher) {
        m_fetcher = [](QStringList hosts) {
            return fetchWindowsRoots(windowsSystemFor(HostPlatform(HostOs::windows)), std::move(hosts));
        };
    }
    if (!m_factory)
        m_factory = [] { return std::make_unique<NetworkHttpClient>(net::TrustedRoots::systemNow()); };
}

WindowsRootsClient::~WindowsRootsClient() = default;

QCoro::Task<std::unique_ptr<HttpResponse>> WindowsRootsClient::send(HttpRequest request)
{
    if (m_closed) {
        throw HttpFailure(HttpFailure::Kind::closed,
            QStringLiteral("Could not send the request to %1: the connection was closed.")
                .arg(request.url.toDisplayString()));
    }
    // A request goes on the wire once; the copy is what a retry sends.
    HttpRequest copy = request;
    if (!m_inner)
        m_inner = m_factory();
    // The failure is kept in an exception_ptr because C++ does not allow co_await inside a catch
    // handler; the fetch and the resend therefore come after the try block.
    std::exception_ptr handshakeFailure;
    try {
        co_return co_await m_inner->send(std::move(request));
    } catch (const HttpFailure& failure) {
        if (failure.kind() != HttpFailure::Kind::tlsHandshake)
            throw;
        handshakeFailure = std::current_exception();
    }

    const QString host = copy.url.host();
    if (m_retriedHosts.contains(host))
        std::rethrow_exception(handshakeFailure);
    // Recorded before the fetch is awaited, so another request to this host that fails meanwhile
    // reports its own failure instead of starting a second fetch.
    m_retriedHosts.insert(host);
    // The failing host goes first and is not repeated: for pub.dev the list has 7 entries, for a
    // host outside toolchainHosts it has 8.
    QStringList hosts { host };
    for (const QString& other : toolchainHosts()) {
        if (!hosts.contains(other))
            hosts.append(other);
    }
    // The answer is not used: the resend follows whether or not a root was fetched.
    co_await m_fetcher(hosts);
    // close() may have run during the fetch. Without this second check a new inner client would be
    // made after closing, and the request would still go out.
    if (m_closed)
        std::rethrow_exception(handshakeFailure);

    // The old client may still be serving other requests: it is retired, not closed.
    m_retired.push_back(std::move(m_inner));
    m_inner = m_factory();
    co_return co_await m_inner->send(std::move(copy));
}

void WindowsRootsClient::close()
{
    // Set before the inner clients are closed, so a send that resumes from here on finds the flag
    // and makes no new client.
    m_closed = true;
    for (const std::unique_ptr<HttpClient>& retired : m_retired)
        retired->close();
    if (m_inner)
        m_inner->close();
}

std::unique_ptr<HttpClient> corvaneHttpClient(const HostPlatform& host)
{
    if (host.isWindows())
        return std::make_unique<WindowsRootsClient>();
    return std::make_unique<NetworkHttpClient>();
}

} // namespace corvane
