/*
 * Builds a table of Win32 functions whose entries work on the public fields of one object. A test
 * fills the registry, the environment and the result switches, hands the table to the code under
 * test, and then reads the recorded calls and the counters of open handles, certificates and
 * chains. The functions capture the object by pointer, so it must stay in place and outlive every
 * use of the table. Nothing here waits or starts a process.
 */
#pragma once

#include "app/platform/windows_api.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <variant>

namespace corvane::test {

// An in-memory stand-in for the Windows functions behind Win32System, following the documented
// RegGetValueW rules (and what was measured under Wine): a size query with no buffer, 234 for a
// short buffer, 2 for a missing value, 1630 for a value of another type, 87 for an expandable
// type filter without RRF_NOEXPAND, and %NAME% references expanded from `environment`.
class FakeWin32 {
public:
    using Value = std::variant<QString, quint32>;
    // The type and the value must agree: a kRegDword entry holds a quint32 and any other type a
    // QString. The read function takes the value out by type, and std::get throws on a mismatch.
    struct Stored {
        win32::Dword type;
        Value value;
    };

    QMap<QString, Stored> registry; // key(root, subKey, name) → value
    QHash<QString, QString> environment;
    // Runs before every RegGetValueW call (for example to grow a value between two calls).
    std::function<void(int call)> beforeRead;
    // beforeRead receives this count before it is raised, so the first read is call 0.
    int readCalls = 0;
    QStringList calls; // one line per call of interest

    // Process polling for ShellExecuteExW / WaitForSingleObject / GetExitCodeProcess.
    bool elevationAccepted = true;
    // When false, ShellExecuteExW still succeeds but leaves hProcess as the caller set it.
    bool giveProcessHandle = true;
    // Counts down with each wait. With 2, the first two waits report a timeout and the third
    // reports that the process has ended.
    int timeoutsBeforeExit = 0;
    // With no value, GetExitCodeProcess fails and leaves the caller's variable untouched.
    std::optional<win32::Dword> exitCode = 0;
    // Goes up when a process handle is given out and down on each CloseHandle, so 0 after a run
    // means that every handle was closed exactly once.
    int openHandles = 0;

    // ShellExecuteW reports success with a value above 32, so the default counts as success.
    std::intptr_t shellExecuteResult = 42;
    std::optional<QString> friendlyAppName;
    // Any status other than 0 is returned before the output buffer or its length is touched.
    win32::Status assocStatus = 0;

    // Certificate chains: what the chain reports and whether each step succeeds.
    bool certificateCreated = true;
    bool chainBuilt = true;
    // Copied into the chain context when a chain is built; 0 means that the chain has no error.
    win32::Dword chainErrorStatus = 0;
    QByteArray lastCertificate;
    win32::Dword lastChainParaSize = 0;
    QString lastChainUsage;
    // This count and the next one rise on creation and fall on release. Both should be back at 0
    // when the code under test has finished, also after a failed step.
    int liveCertificates = 0;
    int liveChains = 0;

    // Lower-casing the whole key makes lookups ignore case, as registry names do: the Path value
    // under Environment becomes "hkcu\environment\path". Any root other than the current user is
    // filed under HKLM.
    static QString key(win32::Hkey root, const QString& subKey, const QString& name)
    {
        const QString rootName
            = root == win32::hkeyCurrentUser() ? QStringLiteral("HKCU") : QStringLiteral("HKLM");
        return (rootName + QLatin1Char('\\') + subKey + QLatin1Char('\\') + name).toLower();
    }
    void set(win32::Hkey root, const QString& subKey, const QString& name, win32::Dword type, Value value)
    {
        registry.insert(key(root, subKey, name), Stored { type, std::move(value) });
    }

    // Names match without regard to case, and references to unknown names stay as they are. With
    // ROOT set to C:\W, "%root%\bin" becomes "C:\W\bin".
    QString expand(QString text) const
    {
        for (auto it = environment.begin(); it != environment.end(); ++it)
            text.replace(QLatin1Char('%') + it.key() + QLatin1Char('%'), it.value(), Qt::CaseInsensitive);
        return text;
    }

    std::shared_ptr<win32::Win32Api> table()
    {
        using namespace win32;
        auto api = std::make_shared<Win32Api>();
        // The checks run in a fixed order: flags, existence, type, then buffer size. A caller
        // therefore learns about a wrong type already in its size query.
        api->regGetValue = [this](Hkey root, const Wchar* subKey, const Wchar* name, Dword flags, Dword* type,
                               void* data, Dword* dataBytes) -> Status {
            // The hook runs before the lookup, so a change it makes to the registry is seen by
            // this same call.
            if (beforeRead)
                beforeRead(readCalls);
            ++readCalls;
            calls.append(QStringLiteral("RegGetValueW flags=0x%1 buffer=%2")
                             .arg(flags, 0, 16)
                             .arg(data ? QString::number(*dataBytes) : QStringLiteral("none")));
            // Checked before the lookup, so the bad combination of flags is reported even when the
            // value does not exist.
            if ((flags & kRrfRtRegExpandSz) && !(flags & kRrfNoExpand))
                return kErrorInvalidParameter;
            const auto found
                = registry.constFind(key(root, QString::fromUtf16(subKey), QString::fromUtf16(name)));
            if (found == registry.constEnd())
                return kErrorFileNotFound;
            QByteArray bytes;
            Dword reportedType = found->type;
            if (found->type == kRegDword) {
                if (!(flags & kRrfRtRegDword))
                    return kErrorUnsupportedType;
                const quint32 number = std::get<quint32>(found->value);
                bytes = QByteArray(reinterpret_cast<const char*>(&number), sizeof(number));
            } else {
                QString text = std::get<QString>(found->value);
                // An expanded value is reported as plain REG_SZ. The filter must then allow
                // REG_SZ; a caller that allows only the expandable type has to pass kRrfNoExpand.
                if (found->type == kRegExpandSz && !(flags & kRrfNoExpand)) {
                    text = expand(text);
                    reportedType = kRegSz;
                }
                const Dword wanted = reportedType == kRegSz ? kRrfRtRegSz : kRrfRtRegExpandSz;
                if (!(flags & wanted))
                    return kErrorUnsupportedType;
                // The size is in bytes and includes the terminating null, so "abc" takes (3 + 1) *
                // 2 = 8 bytes.
                bytes = QByteArray(reinterpret_cast<const char*>(text.utf16()), (text.size() + 1) * 2);
            }
            // The type pointer may be null. It is filled before the size is checked, so size
            // queries and short buffers report the type too.
            if (type)
                *type = reportedType;
            const Dword needed = static_cast<Dword>(bytes.size());
            if (!data) {
                *dataBytes = needed;
                return kErrorSuccess;
            }
            // The needed size goes back to the caller and the buffer stays untouched. If
            // beforeRead makes the value longer after the size query, the second call ends here
            // and the caller has to try again with the new size.
            if (*dataBytes < needed) {
                *dataBytes = needed;
                return kErrorMoreData;
            }
            std::memcpy(data, bytes.constData(), needed);
            *dataBytes = needed;
            return kErrorSuccess;
        };
        api->regSetKeyValue = [this](Hkey root, const Wchar* subKey, const Wchar* name, Dword type,
                                  const void* data, Dword bytes) -> Status {
            // The byte count covers UTF-16 units of two bytes, including any terminator. The log
            // shows each null as <NUL>, so a test can see whether the terminator was counted: "P"
            // with its null is logged as bytes=4 text=P<NUL>. The stored value is cut at the first
            // null.
            const QString text = QString::fromUtf16(static_cast<const Wchar*>(data), bytes / 2);
            calls.append(QStringLiteral("RegSetKeyValueW %1 type=%2 bytes=%3 text=%4")
                             .arg(key(root, QString::fromUtf16(subKey), QString::fromUtf16(name)))
                             .arg(type)
                             .arg(bytes)
                             .arg(QString(text).replace(QChar(0), QStringLiteral("<NUL>"))));
            set(root, QString::fromUtf16(subKey), QString::fromUtf16(name), type,
                text.left(text.indexOf(QChar(0))));
            return kErrorSuccess;
        };
        api->sendMessageTimeout
            = [this](void* hwnd, std::uint32_t message, WParam wParam, LParam lParam, std::uint32_t flags,
                  std::uint32_t timeout, std::uintptr_t*) -> LResult {
            // lParam is read as a null-terminated UTF-16 string, so the caller must pass a valid
            // text pointer here.
            calls.append(
                QStringLiteral("SendMessageTimeoutW hwnd=0x%1 message=0x%2 wParam=%3 lParam=%4 flags=%5 "
                               "timeout=%6")
                    .arg(reinterpret_cast<std::uintptr_t>(hwnd), 0, 16)
                    .arg(message, 0, 16)
                    .arg(wParam)
                    .arg(QString::fromUtf16(reinterpret_cast<const Wchar*>(lParam)))
                    .arg(flags)
                    .arg(timeout));
            // A result other than 0 means that the message was delivered without a timeout.
            return 1;
        };
        api->shellExecute = [this](void* hwnd, const Wchar* operation, const Wchar* file,
                                const Wchar* parameters, const Wchar* directory, int show) -> void* {
            calls.append(
                QStringLiteral("ShellExecuteW owner=%1 verb=%2 file=%3 parameters=%4 directory=%5 show=%6")
                    .arg(hwnd ? "set" : "none", QString::fromUtf16(operation), QString::fromUtf16(file),
                        parameters ? "set" : "none", directory ? "set" : "none")
                    .arg(show));
            return reinterpret_cast<void*>(shellExecuteResult);
        };
        api->shellExecuteEx = [this](ShellExecuteInfo* info) -> Bool {
            calls.append(
                QStringLiteral("ShellExecuteExW size=%1 mask=0x%2 verb=%3 file=%4 parameters=%5 show=%6")
                    .arg(info->cbSize)
                    .arg(info->fMask, 0, 16)
                    .arg(QString::fromUtf16(info->lpVerb), QString::fromUtf16(info->lpFile),
                        QString::fromUtf16(info->lpParameters))
                    .arg(info->nShow));
            // A refused elevation is still logged, but it gives out no handle and leaves
            // openHandles alone.
            if (!elevationAccepted)
                return 0;
            if (giveProcessHandle) {
                // The handle only has to differ from null, because the wait, exit code and close
                // functions ignore which handle they are given.
                info->hProcess = reinterpret_cast<Handle>(static_cast<std::uintptr_t>(0x1234));
                ++openHandles;
            }
            return 1;
        };
        api->waitForSingleObject = [this](Handle, Dword timeout) -> Dword {
            calls.append(QStringLiteral("WaitForSingleObject timeout=%1").arg(timeout));
            if (timeoutsBeforeExit > 0) {
                --timeoutsBeforeExit;
                return kWaitTimeout;
            }
            // 0 is the result for a signalled object, which for a process handle means that it has
            // ended.
            return 0;
        };
        api->getExitCodeProcess = [this](Handle, Dword* code) -> Bool {
            if (!exitCode)
                return 0;
            *code = *exitCode;
            return 1;
        };
        api->closeHandle = [this](Handle) -> Bool {
            calls.append(QStringLiteral("CloseHandle"));
            --openHandles;
            return 1;
        };
        api->assocQueryString = [this](std::uint32_t flags, std::uint32_t what, const Wchar* association,
                                    const Wchar* extra, Wchar* out, Dword* length) -> Status {
            calls.append(QStringLiteral("AssocQueryStringW flags=0x%1 what=%2 scheme=%3 extra=%4 capacity=%5")
                             .arg(flags, 0, 16)
                             .arg(what)
                             .arg(QString::fromUtf16(association), extra ? "set" : "none")
                             .arg(*length));
            if (assocStatus != 0)
                return assocStatus;
            // A missing name is answered as an empty string with success, not as an error. The
            // length reported back counts the terminator, so an empty name gives 1.
            const QString name = friendlyAppName.value_or(QString());
            std::copy(name.utf16(), name.utf16() + name.size(), out);
            out[name.size()] = 0;
            *length = static_cast<Dword>(name.size() + 1);
            return kErrorSuccess;
        };
        api->certCreateCertificateContext
            = [this](Dword encoding, const std::uint8_t* encoded, Dword length) -> const void* {
            calls.append(QStringLiteral("CertCreateCertificateContext encoding=0x%1").arg(encoding, 0, 16));
            // The bytes are copied, so a test can compare them after the caller's buffer is gone.
            // They are recorded even when the creation is set to fail.
            lastCertificate
                = QByteArray(reinterpret_cast<const char*>(encoded), static_cast<qsizetype>(length));
            if (!certificateCreated)
                return nullptr;
            ++liveCertificates;
            // Any address other than null will do as the context, since the other certificate
            // functions never look at it.
            return this;
        };
        api->certGetCertificateChain = [this](void*, const void*, void*, void*, void* chainPara, Dword flags,
                                           void*, const void** chain) -> Bool {
            const auto* para = static_cast<const CertChainPara*>(chainPara);
            lastChainParaSize = para->cbSize;
            // The usage is recorded only when exactly one is requested; with none or several the
            // field becomes empty.
            lastChainUsage = para->cUsageIdentifier == 1 ? QString::fromLatin1(para->rgpszUsageIdentifier[0])
                                                         : QString();
            calls.append(
                QStringLiteral("CertGetCertificateChain type=%1 flags=%2").arg(para->dwType).arg(flags));
            // A failed build leaves the output pointer unset and the count unchanged, so the
            // caller must not free a chain afterwards.
            if (!chainBuilt)
                return 0;
            // The caller reads this array as the start of a chain context, where the error status
            // follows directly after the structure size.
            m_chain[0] = 88;
            m_chain[1] = chainErrorStatus;
            *chain = m_chain;
            ++liveChains;
            return 1;
        };
        api->certFreeCertificateChain = [this](const void*) { --liveChains; };
        api->certFreeCertificateContext = [this](const void*) -> Bool {
            --liveCertificates;
            return 1;
        };
        return api;
    }

private:
    // A member and not a local, because the caller still reads the chain after the function has
    // returned. Each new chain overwrites the one before.
    win32::Dword m_chain[4] = {};
};

} // namespace corvane::test
