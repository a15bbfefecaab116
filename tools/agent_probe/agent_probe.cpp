// agent_probe <project-folder> [--events N] [--wait SECONDS]
//
// Starts the coding-agent server for a project folder as the application does (the program
// found on this PATH, a loopback port, a fresh password), then prints its base address, the
// providers the user has connected, the models they offer and the first events of its stream
// (at most N, default 3, waiting at most SECONDS, default 5), and stops it with everything it
// started. The password is never printed.

#include "app/agent/opencode_client.h"
#include "app/agent/opencode_serve.h"
#include "app/agent/opencode_sse.h"
#include "app/util/async.h"
#include "app/util/clock.h"
#include "app/util/failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

using namespace corvane;

namespace {

void say(const QString& text) { std::printf("%s\n", text.toUtf8().constData()); }

QCoro::Task<int> probe(QString folder, int maxEvents, int waitSeconds)
{
    OpenCodeServe serve { [] { return Toolchain(); } };
    OpenCodeClient client;
    OpenCodeSse events;
    int status = 0;
    try {
        say(QStringLiteral("starting the agent server in %1").arg(folder));
        const AgentEndpoint endpoint = co_await serve.start(folder);
        say(QStringLiteral("base address: %1 (pid %2)")
                .arg(endpoint.baseAddress.toString())
                .arg(*serve.pid()));

        // The stream first, so the first events are not missed while the lists load.
        std::vector<QString> received;
        Completer<> enough;
        AgentEventSubscription subscription = events.listen(
            [&](const Json& event) {
                if (int(received.size()) < maxEvents)
                    received.push_back(QString::fromStdString(event.dump()));
                if (int(received.size()) >= maxEvents)
                    enough.complete();
            },
            [&](const QString& error) { received.push_back(QStringLiteral("(stream error) ") + error); });
        co_await events.connect(endpoint);

        client.attach(endpoint);
        const AgentProviderList providers = co_await client.listProviders();
        say(QStringLiteral("connected providers (%1 known): %2")
                .arg(providers.all.size())
                .arg(providers.connected.isEmpty() ? QStringLiteral("none")
                                                   : providers.connected.join(QStringLiteral(", "))));
        const QList<AgentModelRecord> models = co_await client.listModels();
        say(QStringLiteral("models (%1):").arg(models.size()));
        for (const AgentModelRecord& model : models)
            say(QStringLiteral("  %1  [%2/%3]").arg(model.label, model.providerId, model.modelId));

        const std::unique_ptr<TimerHandle> limit = Clock::instance().schedule(
            std::chrono::seconds(waitSeconds), [enough]() mutable { enough.complete(); });
        co_await enough;
        say(QStringLiteral("first events (%1):").arg(received.size()));
        for (const QString& event : received)
            say(QStringLiteral("  ") + event);
    } catch (...) {
        say(QStringLiteral("failed: ") + failureText(std::current_exception()));
        const QString log = serve.outputLog().trimmed();
        if (!log.isEmpty())
            say(QStringLiteral("server output:\n") + log);
        status = 1;
    }
    co_await events.dispose();
    client.close();
    co_await serve.stop();
    say(QStringLiteral("stopped"));
    co_return status;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    int maxEvents = 3;
    int waitSeconds = 5;
    if (const qsizetype at = args.indexOf(QStringLiteral("--events")); at >= 0) {
        maxEvents = qMax(1, args.value(at + 1).toInt());
        args.remove(at, 2);
    }
    if (const qsizetype at = args.indexOf(QStringLiteral("--wait")); at >= 0) {
        waitSeconds = qMax(0, args.value(at + 1).toInt());
        args.remove(at, 2);
    }
    if (args.size() != 1 || !QFileInfo(args[0]).isDir()) {
        std::fprintf(stderr, "usage: agent_probe <project-folder> [--events N] [--wait SECONDS]\n");
        return 2;
    }
    return runToCompletion(probe(QDir(args[0]).absolutePath(), maxEvents, waitSeconds));
}
