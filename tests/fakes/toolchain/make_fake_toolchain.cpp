// Writes a machine's worth of fake tools into one folder, for trying the probe by hand and for
// the benchmark: <folder>/flutter (an SDK) and <folder>/bin with `flutter` (a link into the SDK)
// and `vellmarch` (a link to the fake framework tool, answering with a version this build
// accepts).
#include "tests/fakes/toolchain/fake_toolchain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: make_fake_toolchain <folder> <fake vellmarch program>\n");
        return 64;
    }
    const QString folder = QDir(arguments[1]).absolutePath();
    QDir(folder + QStringLiteral("/flutter")).removeRecursively();
    corvane::fakes::writeFlutterSdk(folder + QStringLiteral("/flutter"));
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
