// agent_replay FILE.jsonl [--trace]
//
// Replays a recorded event stream of the agent server through the same handling the agent
// controller uses, starting from a ready agent, and prints the transcript it builds, the
// permission and question requests still waiting, the final state and every "agent finished"
// notification that would have been posted. Each line of the file is one event as a JSON object,
// or a server-sent-events "data:" line holding one; blank lines are skipped. With --trace, each
// event's type and the state after it are printed as they are applied.

#include "app/agent/agent_events.h"
#include "app/agent/agent_transcript.h"
#include "app/util/json.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

using namespace corvane;

namespace {

void say(const QString& text) { std::printf("%s\n", text.toUtf8().constData()); }
void complain(const QString& text) { std::fprintf(stderr, "%s\n", text.toUtf8().constData()); }

QString stateName(AgentConnectionState state) { return toString(state).section(QLatin1Char('.'), 1); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool trace = arguments.removeAll(QStringLiteral("--trace")) > 0;
    if (arguments.size() != 1 || arguments.first().startsWith(QLatin1Char('-'))) {
        complain(QStringLiteral("usage: agent_replay FILE.jsonl [--trace]"));
        return 2;
    }
    const QString path = arguments.first();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        complain(QStringLiteral("agent_replay: cannot read %1: %2").arg(path, file.errorString()));
        return 1;
    }

    AgentTranscript transcript;
    qint64 tick = 0;
    // Ids of session errors come from the time; a replay numbers them instead so it reads the
    // same every time.
    transcript.microseconds = [&tick] { return ++tick; };
    AgentConnectionState state = AgentConnectionState::ready;
    int lineNumber = 0;
    int events = 0;
    int skipped = 0;
    QStringList notifications;
    while (!file.atEnd()) {
        ++lineNumber;
        QByteArray line = file.readLine().trimmed();
        if (line.startsWith("data:"))
            line = line.mid(5).trimmed();
        if (line.isEmpty())
            continue;
        QString error;
        const std::optional<Json> event = parseJson(line, &error);
        if (!event || !event->is_object()) {
            complain(QStringLiteral("%1:%2: not a JSON object%3")
                         .arg(path)
                         .arg(lineNumber)
                         .arg(error.isEmpty() ? QString() : QStringLiteral(": ") + error));
            ++skipped;
            continue;
        }
        ++events;
        const AgentEventOutcome outcome = applyAgentEvent(transcript, state, *event);
        state = outcome.state;
        if (outcome.finished) {
            notifications.append(
                transcript.latestAssistantSummary().value_or(QStringLiteral("Agent finished working.")));
        }
        if (trace) {
            say(QStringLiteral("%1 %2 -> %3%4")
                    .arg(lineNumber)
                    .arg(jsonText(*event, "type").value_or(QStringLiteral("(no type)")), stateName(state),
                        outcome.changed ? QString() : QStringLiteral(" (ignored)")));
        }
    }

    say(QStringLiteral("%1 events from %2%3")
            .arg(events)
            .arg(path)
            .arg(skipped ? QStringLiteral(", %1 lines skipped").arg(skipped) : QString()));
    say(QStringLiteral("transcript:"));
    for (const QString& line : transcript.describe())
        say(line.startsWith(QLatin1String("pending")) ? line : QStringLiteral("  ") + line);
    say(QStringLiteral("state: ") + stateName(state));
    for (const QString& summary : notifications)
        say(QStringLiteral("notification: ") + summary);
    return 0;
}
