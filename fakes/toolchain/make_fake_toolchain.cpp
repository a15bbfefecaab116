// Writes a machine's worth of fake tools into one folder, for trying the probe by hand and for
// the benchmark: <folder>/flutter (an SDK) and <folder>/bin with `flutter` (a link into the SDK)
// and `vellmarch` (a link to the fake framework tool, answering with a version this build
// accepts). Given the folder of the fake `pub` programs, the SDK's `flutter pub` and `dart pub`
// run them, resolving package:vellmarch to <folder>/pub-cache/vellmarch, so that a project opens
// end to end.
#include "fakes/toolchain/fake_toolchain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3 && arguments.size() != 4) {
        std::fprintf(
            stderr, "usage: make_fake_toolchain <folder> <fake vellmarch program> [<fake pub folder>]\n");
        return 64;
    }
    const QString folder = QDir(arguments[1]).absolutePath();
    QDir(folder + QStringLiteral("/flutter")).removeRecursively();
    corvane::fakes::FakeFlutterSdk sdk;
    if (arguments.size() == 4) {
        const QString package = folder + QStringLiteral("/pub-cache/vellmarch");
        QDir().mkpath(package + QStringLiteral("/lib"));
        QFile library(package + QStringLiteral("/lib/vellmarch.dart"));
        if (!library.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 1;
        library.write("library;\n");
        // Build folders hold no quotes or dollar signs, so plain double quotes do.
        sdk.pubCommand = QStringLiteral("env FAKE_PUB_VELLMARCH=\"${FAKE_PUB_VELLMARCH:-%1}\" \"%2/flutter\"")
                             .arg(package, QDir(arguments[3]).absolutePath());
    }
    corvane::fakes::writeFlutterSdk(folder + QStringLiteral("/flutter"), sdk);
    QDir().mkpath(folder + QStringLiteral("/bin"));
    QFile::remove(folder + QStringLiteral("/bin/flutter"));
    QFile::link(QStringLiteral("../flutter/bin/flutter"), folder + QStringLiteral("/bin/flutter"));
    const QString cli = folder + QStringLiteral("/bin/vellmarch");
    QFile::remove(cli);
    QFile::link(arguments[2], cli);
    QFile version(cli + QStringLiteral(".version"));
    if (!version.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    version.write("Vellmarch CLI 2.3.1\n");
    return 0;
}
