#include "app/util/module_path.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace corvane {

QString besideApplicationLibrary(const QString& fileName)
{
    // The file holding this function is the application library.
    Dl_info info {};
    if (::dladdr(reinterpret_cast<void*>(&besideApplicationLibrary), &info) == 0 || !info.dli_fname)
        return fileName;
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir().filePath(fileName);
}

} // namespace corvane
