#include "packages/brisquel/native/brisquel_module.h"
#include "packages/brisquel/native/brisquel_qt_plugin.h"

extern "C" Q_DECL_EXPORT embedder::Plugin* brisquel_create_plugin(
    embedder::BinaryMessenger* messenger, embedder::NativeViewRegistry* views)
{
    // The signature must stay what the host expects.
    [[maybe_unused]] constexpr brisquel::ModuleEntry checked = &brisquel_create_plugin;
    if (!messenger || !views)
        return nullptr;
    try {
        return new brisquel::BrisquelQtPlugin(*messenger, *views);
    } catch (...) {
        // No failure crosses into the program: it reports that the module did not start.
        return nullptr;
    }
}
