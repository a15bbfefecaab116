#pragma once

#include <QString>
#include <QtGlobal>

namespace embedder {

// A library loaded for the rest of the process and the entry point found in it. On failure the
// entry is null and the error says why, naming the file.
struct LibraryEntry {
    QFunctionPointer entry = nullptr;
    QString error;
};

// Loads the library at `path` and finds `symbol` in it. The library stays loaded to the end of
// the process: what it made may outlive any owner. The errors read "<module> <path> is
// missing.", "<loading> could not be loaded from <path>: <reason>" and "<module> <path> has no
// entry point <symbol>.", where `module` names the file ("The network module") and `loading`
// what did not load.
[[nodiscard]] LibraryEntry loadLibraryEntry(
    const QString& path, const char* symbol, const QString& module, const QString& loading);

} // namespace embedder
