// The loader of the Windows system libraries. Only a Windows build has them; every other build
// reaches the Windows logic through the same table filled with fakes.
#ifdef _WIN32

#include "app/platform/windows_api.h"

#include <windows.h>

#include <mutex>
#include <type_traits>

namespace corvane::win32 {

namespace {

// One library, opened on first use and kept for the life of the process.
class Library {
public:
    explicit Library(const wchar_t* name)
        : m_name(name)
    {
    }

    FARPROC lookup(const char* function)
    {
        std::call_once(m_opened, [this] { m_module = ::LoadLibraryW(m_name); });
        return m_module ? ::GetProcAddress(m_module, function) : nullptr;
    }

private:
    const wchar_t* m_name;
    std::once_flag m_opened;
    HMODULE m_module = nullptr;
};

enum class Dll { advapi32, user32, shell32, kernel32, shlwapi, crypt32 };

Library& library(Dll dll)
{
    static Library libraries[] = { Library(L"advapi32.dll"), Library(L"user32.dll"), Library(L"shell32.dll"),
        Library(L"kernel32.dll"), Library(L"shlwapi.dll"), Library(L"crypt32.dll") };
    return libraries[static_cast<int>(dll)];
}

// A table entry that looks its function up on the first call, once per process. A function
// that cannot be found answers `missing` (an error status, a null handle or FALSE) or, when it
// returns nothing, does nothing.
template <typename Result, typename... Args, typename Missing>
std::function<Result(Args...)> lazy(Dll dll, const char* name, Missing missing)
{
    struct Slot {
        std::once_flag found;
        Result(WINAPI* function)(Args...) = nullptr;
    };
    auto slot = std::make_shared<Slot>();
    return [slot, dll, name, missing](Args... args) -> Result {
        std::call_once(slot->found, [&] {
            slot->function = reinterpret_cast<Result(WINAPI*)(Args...)>(
                reinterpret_cast<void*>(library(dll).lookup(name)));
        });
        if constexpr (std::is_void_v<Result>) {
            if (slot->function)
                slot->function(args...);
        } else {
            if (!slot->function)
                return missing;
            return slot->function(args...);
        }
    };
}

} // namespace

std::shared_ptr<const Win32Api> systemWin32Api()
{
    static const std::shared_ptr<const Win32Api> api = [] {
        auto table = std::make_shared<Win32Api>();
        table->regGetValue = lazy<Status, Hkey, const Wchar*, const Wchar*, Dword, Dword*, void*, Dword*>(
            Dll::advapi32, "RegGetValueW", kErrorProcNotFound);
        table->regSetKeyValue = lazy<Status, Hkey, const Wchar*, const Wchar*, Dword, const void*, Dword>(
            Dll::advapi32, "RegSetKeyValueW", kErrorProcNotFound);
        table->sendMessageTimeout = lazy<LResult, void*, std::uint32_t, WParam, LParam, std::uint32_t,
            std::uint32_t, std::uintptr_t*>(Dll::user32, "SendMessageTimeoutW", 0);
        table->shellExecute = lazy<void*, void*, const Wchar*, const Wchar*, const Wchar*, const Wchar*, int>(
            Dll::shell32, "ShellExecuteW", nullptr);
        table->shellExecuteEx = lazy<Bool, ShellExecuteInfo*>(Dll::shell32, "ShellExecuteExW", FALSE);
        table->waitForSingleObject
            = lazy<Dword, Handle, Dword>(Dll::kernel32, "WaitForSingleObject", 0xFFFFFFFFu);
        table->getExitCodeProcess = lazy<Bool, Handle, Dword*>(Dll::kernel32, "GetExitCodeProcess", FALSE);
        table->closeHandle = lazy<Bool, Handle>(Dll::kernel32, "CloseHandle", FALSE);
        table->assocQueryString
            = lazy<Status, std::uint32_t, std::uint32_t, const Wchar*, const Wchar*, Wchar*, Dword*>(
                Dll::shlwapi, "AssocQueryStringW", kErrorProcNotFound);
        table->certCreateCertificateContext = lazy<const void*, Dword, const std::uint8_t*, Dword>(
            Dll::crypt32, "CertCreateCertificateContext", nullptr);
        table->certGetCertificateChain
            = lazy<Bool, void*, const void*, void*, void*, void*, Dword, void*, const void**>(
                Dll::crypt32, "CertGetCertificateChain", FALSE);
        table->certFreeCertificateChain
            = lazy<void, const void*>(Dll::crypt32, "CertFreeCertificateChain", nullptr);
        table->certFreeCertificateContext
            = lazy<Bool, const void*>(Dll::crypt32, "CertFreeCertificateContext", FALSE);
        return std::shared_ptr<const Win32Api>(std::move(table));
    }();
    return api;
}

} // namespace corvane::win32

#endif
