#include "embedder/library_entry.h"

#include <QFileInfo>
#include <QLibrary>

namespace embedder {

LibraryEntry loadLibraryEntry(
    const QString& path, const char* symbol, const QString& module, const QString& loading)
{
    // The loader's own message for a missing file names the variants it tried instead.
    if (!QFileInfo::exists(path))
        return { nullptr, QStringLiteral("%1 %2 is missing.").arg(module, path) };
    QLibrary library(path);
    if (!library.load())
        return { nullptr,
            QStringLiteral("%1 could not be loaded from %2: %3").arg(loading, path, library.errorString()) };
    if (const QFunctionPointer entry = library.resolve(symbol))
        return { entry, {} };
    return { nullptr,
        QStringLiteral("%1 %2 has no entry point %3.").arg(module, path, QString::fromLatin1(symbol)) };
}

} // namespace embedder
