#pragma once

// What the host program needs to know of the browser's module: the module links the browser
// engine, the program does not, so the engine's libraries are loaded only when the preview first
// asks for a browser. This header names no engine type.

namespace embedder {
class BinaryMessenger;
class NativeViewRegistry;
class Plugin;
} // namespace embedder

namespace brisquel {

// The function the module exports: it makes the browser's native half on the "brisquel" channel
// of `messenger`. The caller owns the plug-in and deletes it before the program ends; the module
// itself is never unloaded.
using ModuleEntry
    = embedder::Plugin* (*)(embedder::BinaryMessenger* messenger, embedder::NativeViewRegistry* views);
inline constexpr char kModuleEntryName[] = "brisquel_create_plugin";

} // namespace brisquel
