// A stand-in for the browser's module, for the host's loader: it notes the thread its library
// was loaded on, and answers every call on the browser's channel with the method's name and
// that thread (as the kernel numbers it), so a test sees where the load happened and in what
// order the calls reached the module.

#include "embedder/method_channel.h"
#include "embedder/plugin_registry.h"
#include "packages/brisquel/native/brisquel_module.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace {

qint64 s_loadedOnThread = 0;

__attribute__((constructor)) void noteTheLoadingThread() { s_loadedOnThread = qint64(::syscall(SYS_gettid)); }

class StubBrowser final : public embedder::Plugin {
public:
    explicit StubBrowser(embedder::BinaryMessenger& messenger)
        : m_channel(messenger, QStringLiteral("brisquel"))
    {
        m_channel.setMethodCallHandler(
            [](const embedder::MethodCall& call, const embedder::MethodReply& reply) {
                reply.success(embedder::ValueList { call.method, s_loadedOnThread });
            });
    }

private:
    embedder::MethodChannel m_channel;
};

} // namespace

extern "C" Q_DECL_EXPORT embedder::Plugin* brisquel_create_plugin(
    embedder::BinaryMessenger* messenger, embedder::NativeViewRegistry*)
{
    [[maybe_unused]] constexpr brisquel::ModuleEntry checked = &brisquel_create_plugin;
    return messenger ? new StubBrowser(*messenger) : nullptr;
}
