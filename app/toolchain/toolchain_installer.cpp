#include "app/toolchain/toolchain_installer.h"

#include "app/platform/windows_roots.h"
#include "app/platform/windows_system.h"

namespace corvane {

ToolchainInstaller::ToolchainInstaller(
    ToolchainPaths paths, ShellProfile profile, std::unique_ptr<HttpClient> client)
    : launch(defaultProcessLauncher())
    , environment(EnvMap::fromProcess())
    , windows(&windowsSystemFor(paths.host()))
    , m_paths(std::move(paths))
    , m_profile(std::move(profile))
    , m_client(client ? std::move(client) : corvaneHttpClient(m_paths.host()))
{
}

ToolchainInstaller::~ToolchainInstaller()
{
    if (m_client)
        m_client->close();
}

} // namespace corvane
