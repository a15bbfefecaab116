#include "app/platform/windows_system.h"

namespace corvane {

NoWindowsSystem& NoWindowsSystem::instance()
{
    static NoWindowsSystem system;
    return system;
}

} // namespace corvane
