// Begins loading the network module and ends the application at once, then prints how many
// threads the process still runs.

#include "app/net/net_loader.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>
#include <optional>

int main(int argc, char** argv)
{
    // Outlives the application: nothing resumes it once the application is gone.
    std::optional<QCoro::Task<corvane::net::LoadedModule>> loading;
    {
        QCoreApplication app(argc, argv);
        loading.emplace(corvane::net::loadModule());
    }
    const qsizetype threads
        = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    std::printf("%lld\n", static_cast<long long>(threads));
    return 0;
}
