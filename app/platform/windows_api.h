#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace corvane::win32 {

// Our own spellings of the few Windows types the system services pass across the boundary.
// Their sizes match the Windows ABI on 64-bit hosts (LONG and DWORD are 32 bits there).
using Dword = std::uint32_t;
using Status = std::int32_t; // LSTATUS, HRESULT
using Bool = std::int32_t;
using Handle = void*;
using Hkey = void*;
using Wchar = char16_t;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

// Predefined registry roots are these pseudo-handle values.
inline Hkey hkeyCurrentUser() { return reinterpret_cast<Hkey>(static_cast<std::uintptr_t>(0x80000001u)); }
inline Hkey hkeyLocalMachine() { return reinterpret_cast<Hkey>(static_cast<std::uintptr_t>(0x80000002u)); }

inline constexpr Status kErrorSuccess = 0;
inline constexpr Status kErrorFileNotFound = 2;
inline constexpr Status kErrorInvalidParameter = 87;
inline constexpr Status kErrorProcNotFound = 127;
inline constexpr Status kErrorMoreData = 234;
inline constexpr Status kErrorUnsupportedType = 1630;

inline constexpr Dword kRrfRtRegSz = 0x00000002;
inline constexpr Dword kRrfRtRegExpandSz = 0x00000004;
inline constexpr Dword kRrfRtRegDword = 0x00000010;
inline constexpr Dword kRrfNoExpand = 0x10000000;

inline constexpr Dword kRegSz = 1;
inline constexpr Dword kRegExpandSz = 2;
inline constexpr Dword kRegDword = 4;

inline constexpr std::uintptr_t kHwndBroadcast = 0xFFFF;
inline constexpr std::uint32_t kWmSettingChange = 0x001A;
inline constexpr std::uint32_t kSmtoAbortIfHung = 0x0002;

inline constexpr int kSwHide = 0;
inline constexpr int kSwShowNormal = 1;
inline constexpr std::uint32_t kSeeMaskNoCloseProcess = 0x00000040;
inline constexpr Dword kWaitTimeout = 258;

inline constexpr std::uint32_t kAssocfIsProtocol = 0x00001000;
inline constexpr std::uint32_t kAssocstrFriendlyAppName = 4;

inline constexpr Dword kX509AsnEncoding = 0x00000001;
inline constexpr Dword kPkcs7AsnEncoding = 0x00010000;
inline constexpr Dword kUsageMatchTypeAnd = 0;

// SHELLEXECUTEINFOW as laid out on 64-bit Windows (112 bytes).
struct ShellExecuteInfo {
    Dword cbSize;
    std::uint32_t fMask;
    void* hwnd;
    const Wchar* lpVerb;
    const Wchar* lpFile;
    const Wchar* lpParameters;
    const Wchar* lpDirectory;
    int nShow;
    void* hInstApp;
    void* lpIDList;
    const Wchar* lpClass;
    Hkey hkeyClass;
    Dword dwHotKey;
    Handle hIconOrMonitor;
    Handle hProcess;
};

// CERT_CHAIN_PARA's leading part: the size field and the requested usage. The services hand
// Windows a zero-filled block of kChainParaSize bytes that starts with this.
struct CertChainPara {
    Dword cbSize;
    Dword dwType;
    Dword cUsageIdentifier;
    char** rgpszUsageIdentifier;
};
inline constexpr Dword kChainParaSize = 32;

static_assert(sizeof(void*) != 8 || sizeof(ShellExecuteInfo) == 112);
static_assert(sizeof(void*) != 8 || sizeof(CertChainPara) <= kChainParaSize);

// The Windows functions the system services call, one entry per function, in the calling
// conventions of the Windows API. On Windows every entry opens its library and looks the
// function up on first use; tests fill the table with fakes so the logic above it runs on any
// host.
struct Win32Api {
    // advapi32
    std::function<Status(Hkey root, const Wchar* subKey, const Wchar* value, Dword flags, Dword* type,
        void* data, Dword* dataBytes)>
        regGetValue;
    std::function<Status(Hkey root, const Wchar* subKey, const Wchar* valueName, Dword type, const void* data,
        Dword dataBytes)>
        regSetKeyValue;
    // user32
    std::function<LResult(void* hwnd, std::uint32_t message, WParam wParam, LParam lParam,
        std::uint32_t flags, std::uint32_t timeoutMs, std::uintptr_t* result)>
        sendMessageTimeout;
    // shell32
    std::function<void*(void* hwnd, const Wchar* operation, const Wchar* file, const Wchar* parameters,
        const Wchar* directory, int show)>
        shellExecute;
    std::function<Bool(ShellExecuteInfo* info)> shellExecuteEx;
    // kernel32
    std::function<Dword(Handle handle, Dword milliseconds)> waitForSingleObject;
    std::function<Bool(Handle process, Dword* exitCode)> getExitCodeProcess;
    std::function<Bool(Handle handle)> closeHandle;
    // shlwapi
    std::function<Status(std::uint32_t flags, std::uint32_t what, const Wchar* association,
        const Wchar* extra, Wchar* out, Dword* outLength)>
        assocQueryString;
    // crypt32
    std::function<const void*(Dword encoding, const std::uint8_t* encoded, Dword length)>
        certCreateCertificateContext;
    std::function<Bool(void* engine, const void* certificate, void* time, void* additionalStore,
        void* chainPara, Dword flags, void* reserved, const void** chainContext)>
        certGetCertificateChain;
    std::function<void(const void* chainContext)> certFreeCertificateChain;
    std::function<Bool(const void* certificate)> certFreeCertificateContext;
};

// The process's table over the real system libraries; built only on Windows.
#ifdef _WIN32
[[nodiscard]] std::shared_ptr<const Win32Api> systemWin32Api();
#endif

} // namespace corvane::win32
