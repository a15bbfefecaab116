/*
 * Carries out registry, shell, process and certificate requests through a table of Windows API
 * functions held by shared pointer. Methods that take text copy it into NUL-terminated UTF-16
 * buffers that outlive the call, then turn the returned status into an optional, a flag or a
 * RegistryRead. Two operations are coroutines: the elevated run checks its process between sleeps,
 * and the chain build awaits a future that a detached thread fulfils. Both take their own
 * reference to the table, so the work does not depend on this object staying alive.
 */
#include "app/platform/windows_win32_system.h"

#include "app/util/clock.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <cstring>
#include <thread>
#include <vector>

namespace corvane {

using namespace win32;

namespace {

// A NUL-terminated UTF-16 copy of a text, alive as long as this object.
class WideText {
public:
    explicit WideText(const QString& text)
        : m_units(text.utf16(), text.utf16() + text.size())
    {
        // An empty text still yields one unit, so get() points at a valid empty string. "Path"
        // yields 5 units, or 10 bytes.
        m_units.push_back(0);
    }
    [[nodiscard]] const Wchar* get() const { return m_units.data(); }
    // Bytes including the terminating NUL.
    [[nodiscard]] Dword bytes() const { return static_cast<Dword>(m_units.size() * sizeof(Wchar)); }

private:
    std::vector<Wchar> m_units;
};

Hkey rootKey(RegistryRoot root)
{
    return root == RegistryRoot::currentUser ? hkeyCurrentUser() : hkeyLocalMachine();
}

// Stops at the first NUL or at the capacity, whichever comes first, so a value stored without a
// terminator is not read past the buffer.
QString textUpToNul(const Wchar* units, qsizetype capacity)
{
    qsizetype length = 0;
    while (length < capacity && units[length] != 0)
        ++length;
    return QString::fromUtf16(units, length);
}

// Closes a process handle however the wait ends, including when the waiting coroutine is
// destroyed part-way.
class HandleGuard {
public:
    HandleGuard(std::shared_ptr<const Win32Api> api, Handle handle)
        : m_api(std::move(api))
        , m_handle(handle)
    {
    }
    ~HandleGuard()
    {
        if (m_handle)
            m_api->closeHandle(m_handle);
    }
    // A copy would close the same handle a second time.
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;

private:
    // Keeps the function table alive until the handle has been closed.
    std::shared_ptr<const Win32Api> m_api;
    Handle m_handle;
};

// Blocks while the system builds the chain, which is why it runs on a worker thread. A certificate
// that cannot be decoded, a failed build and a chain with errors all give false.
bool buildChain(const Win32Api& api, const QByteArray& der)
{
    const std::vector<std::uint8_t> encoded(der.begin(), der.end());
    const void* certificate = api.certCreateCertificateContext(
        kX509AsnEncoding | kPkcs7AsnEncoding, encoded.data(), static_cast<Dword>(encoded.size()));
    if (!certificate)
        return false;

    // The object identifier of the server authentication usage, in a writable array because the
    // usage list takes non-const pointers.
    char serverAuthentication[] = "1.3.6.1.5.5.7.3.1";
    char* usages[] = { serverAuthentication };
    // CertChainPara declares just the leading fields, while cbSize announces kChainParaSize bytes.
    // The zeroed tail supplies the difference, so the system reads memory that exists and finds
    // the other fields unset.
    struct {
        CertChainPara para;
        unsigned char rest[kChainParaSize - sizeof(CertChainPara)];
    } block {};
    block.para.cbSize = kChainParaSize;
    block.para.dwType = kUsageMatchTypeAnd;
    block.para.cUsageIdentifier = 1;
    block.para.rgpszUsageIdentifier = usages;

    const void* chain = nullptr;
    if (!api.certGetCertificateChain(nullptr, certificate, nullptr, nullptr, &block, 0, nullptr, &chain)
        || !chain) {
        api.certFreeCertificateContext(certificate);
        return false;
    }
    // CERT_CHAIN_CONTEXT starts with cbSize, then TrustStatus.dwErrorStatus.
    Dword errorStatus = 0;
    // Must happen before the chain is freed. The field sits 4 bytes in, right after cbSize.
    std::memcpy(&errorStatus, static_cast<const char*>(chain) + sizeof(Dword), sizeof(Dword));
    api.certFreeCertificateChain(chain);
    api.certFreeCertificateContext(certificate);
    // Any error bit in the status, whatever its cause, makes the certificate count as not trusted.
    return errorStatus == 0;
}

} // namespace

#ifdef _WIN32
Win32System::Win32System()
    : m_api(systemWin32Api())
{
}
#endif

Win32System::Win32System(std::shared_ptr<const Win32Api> api)
    : m_api(std::move(api))
{
}

RegistryRead Win32System::readString(
    RegistryRoot root, const QString& subKey, const QString& valueName, RegistryExpansion expansion) const
{
    const Dword flags = expansion == RegistryExpansion::expanded
        ? kRrfRtRegSz
        : (kRrfRtRegSz | kRrfRtRegExpandSz | kRrfNoExpand);
    const WideText key(subKey);
    const WideText name(valueName);
    // Just the "file not found" status means absent. Others, such as access denied, must stay
    // distinct so that a caller does not take the value for empty.
    auto outcome = [](Status status) {
        return status == kErrorFileNotFound ? RegistryRead::notFound() : RegistryRead::failed(status);
    };
    // The size query is repeated along with the read, since a size from an earlier attempt is
    // known to be too small.
    for (int attempt = 0; attempt < 3; ++attempt) {
        Dword size = 0;
        Status status
            = m_api->regGetValue(rootKey(root), key.get(), name.get(), flags, nullptr, nullptr, &size);
        if (status != kErrorSuccess)
            return outcome(status);
        const Dword capacity = size + 2;
        // Rounds the byte count up to whole units: a size of 10 gives capacity 12 and 6 units, an
        // odd size of 11 gives 13 and 7 units.
        std::vector<Wchar> buffer((capacity + 1) / 2, 0);
        // Goes in as the capacity and is overwritten by the call, so it is a separate variable set
        // afresh for each attempt.
        Dword filled = capacity;
        status = m_api->regGetValue(
            rootKey(root), key.get(), name.get(), flags, nullptr, buffer.data(), &filled);
        if (status == kErrorMoreData)
            continue; // the value grew in between
        if (status != kErrorSuccess)
            return outcome(status);
        return RegistryRead::found(textUpToNul(buffer.data(), static_cast<qsizetype>(buffer.size())));
    }
    return RegistryRead::failed(kErrorMoreData);
}

std::optional<quint32> Win32System::readDword(
    RegistryRoot root, const QString& subKey, const QString& valueName) const
{
    const WideText key(subKey);
    const WideText name(valueName);
    Dword value = 0;
    Dword size = sizeof(value);
    if (m_api->regGetValue(rootKey(root), key.get(), name.get(), kRrfRtRegDword, nullptr, &value, &size)
        != kErrorSuccess)
        return std::nullopt;
    return value;
}

bool Win32System::writeUserExpandString(const QString& subKey, const QString& valueName, const QString& value)
{
    const WideText key(subKey);
    const WideText name(valueName);
    const WideText data(value);
    // The length is in bytes and counts the terminating NUL, which registry strings are expected
    // to store.
    return m_api->regSetKeyValue(
               hkeyCurrentUser(), key.get(), name.get(), kRegExpandSz, data.get(), data.bytes())
        == kErrorSuccess;
}

void Win32System::broadcastEnvironmentChange()
{
    // Programs that listen for the setting change compare this exact word to decide whether to
    // reload their environment. The send is synchronous, so the buffer outlives it, and a window
    // may hold it up for as long as 5000 ms.
    const WideText environment(QStringLiteral("Environment"));
    std::uintptr_t result = 0;
    (void)m_api->sendMessageTimeout(reinterpret_cast<void*>(kHwndBroadcast), kWmSettingChange, 0,
        reinterpret_cast<LParam>(environment.get()), kSmtoAbortIfHung, 5000, &result);
}

QCoro::Task<std::optional<int>> Win32System::runElevated(QString executable, QString parameters)
{
    // Lives in the coroutine's frame, and no member is used after this line, so the wait can
    // outlast this object.
    const std::shared_ptr<const Win32Api> api = m_api;
    const WideText verb(QStringLiteral("runas"));
    const WideText file(executable);
    const WideText arguments(parameters);
    ShellExecuteInfo info {};
    info.cbSize = sizeof(ShellExecuteInfo);
    // Without this flag the call returns no process handle, and there would be nothing to wait on.
    info.fMask = kSeeMaskNoCloseProcess;
    info.lpVerb = verb.get();
    info.lpFile = file.get();
    info.lpParameters = arguments.get();
    info.nShow = kSwHide;
    if (!api->shellExecuteEx(&info) || !info.hProcess)
        co_return std::nullopt; // declined, or nothing to wait for
    const HandleGuard guard(api, info.hProcess);
    while (api->waitForSingleObject(info.hProcess, 0) == kWaitTimeout)
        co_await Clock::instance().sleep(std::chrono::milliseconds(200));
    Dword exitCode = 0;
    if (!api->getExitCodeProcess(info.hProcess, &exitCode))
        co_return std::nullopt;
    // Codes above the int range turn negative: 0xC0000005 becomes -1073741819.
    co_return static_cast<int>(exitCode);
}

bool Win32System::shellOpen(const QString& target)
{
    const WideText verb(QStringLiteral("open"));
    const WideText file(target);
    void* result = m_api->shellExecute(nullptr, verb.get(), file.get(), nullptr, nullptr, kSwShowNormal);
    // The returned handle is really a number: values above 32 mean success, and 32 or less is an
    // error code.
    return reinterpret_cast<std::intptr_t>(result) > 32;
}

std::optional<QString> Win32System::protocolHandler(const QString& scheme) const
{
    const WideText association(scheme);
    std::vector<Wchar> buffer(512, 0);
    // Counted in UTF-16 units, not bytes.
    Dword length = static_cast<Dword>(buffer.size());
    if (m_api->assocQueryString(
            kAssocfIsProtocol, kAssocstrFriendlyAppName, association.get(), nullptr, buffer.data(), &length)
        != kErrorSuccess)
        return std::nullopt;
    const QString name = textUpToNul(buffer.data(), static_cast<qsizetype>(buffer.size()));
    if (name.isEmpty())
        return std::nullopt;
    return name;
}

QCoro::Task<bool> Win32System::buildCertificateChain(QByteArray der)
{
    QPromise<bool> promise;
    QFuture<bool> future = promise.future();
    promise.start();
    // The thread owns the promise, the certificate bytes and a reference to the table, so it can
    // finish even when the waiting coroutine or this object has been destroyed.
    std::thread([api = m_api, der, promise = std::move(promise)]() mutable {
        promise.addResult(buildChain(*api, der));
        promise.finish();
    }).detach();
    co_return co_await future;
}

} // namespace corvane
