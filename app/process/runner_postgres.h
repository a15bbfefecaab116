#pragma once

#include "app/platform/host_platform.h"
#include "app/util/process_runner.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace corvane {

using LivenessCheck = std::function<QCoro::Task<bool>(qint64 pid)>;

// Stops development database servers of a project that outlived their runner (Windows hosts).
// The database's own files name the server program, and a project folder can come from anyone,
// so no program found inside the project is ever run: the server program must lie outside the
// project, the running postmaster must really be that program, and the pg_ctl beside it must
// lie outside the project too.
class OrphanedPostgresStopper {
public:
    explicit OrphanedPostgresStopper(HostPlatform host = currentHost());

    HostPlatform host;
    ProcessLauncher launcher = defaultProcessLauncher();
    // Whether the running process `pid` is the program at `programPath`; by default the
    // process's executable on Linux and its image name on Windows.
    std::function<QCoro::Task<bool>(qint64 pid, QString programPath)> isProcessOfProgram;

    // `projectFolder` is the opened project when known; the server folder's parent stands for
    // it otherwise (the usual <project>/<name>_server layout).
    QCoro::Task<> stop(QString serverFolder, LivenessCheck isAlive,
        std::optional<QString> projectFolder = std::nullopt) const;

    // The data folders of the project's databases: <server>/.vellmarch/*/pgdata holding a
    // postmaster.pid, links not followed, in listing order.
    [[nodiscard]] static QStringList dataFolders(const QString& serverFolder);
    // The postgres program named at the start of postmaster.opts; none when it names none.
    [[nodiscard]] static std::optional<QString> programFromOpts(const QString& optsText);

private:
    QCoro::Task<bool> processIsProgram(qint64 pid, QString programPath) const;
    QCoro::Task<> stopOne(QString dataFolder, QStringList projectTrees, LivenessCheck isAlive) const;
};

QCoro::Task<> stopOrphanedPostgres(QString serverFolder, LivenessCheck isAlive);

} // namespace corvane
