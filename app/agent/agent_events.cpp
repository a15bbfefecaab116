/*
 * Works out what one server event means for the agent's state. applyAgentEvent() sends idle and
 * status reports to sessionStatus(), which judges them by the current state, and passes the rest
 * to the transcript, whose busy or ready answer it turns into a state. Nothing is stored here: the
 * caller hands in the current state and takes over the one in the outcome.
 */
#include "app/agent/agent_events.h"

namespace corvane {

QString toString(AgentConnectionState state)
{
    switch (state) {
    case AgentConnectionState::idle:
        return QStringLiteral("AgentConnectionState.idle");
    case AgentConnectionState::starting:
        return QStringLiteral("AgentConnectionState.starting");
    case AgentConnectionState::ready:
        return QStringLiteral("AgentConnectionState.ready");
    case AgentConnectionState::busy:
        return QStringLiteral("AgentConnectionState.busy");
    case AgentConnectionState::error:
        return QStringLiteral("AgentConnectionState.error");
    }
    return {};
}

namespace {

AgentEventOutcome sessionStatus(const AgentTranscript& transcript, AgentConnectionState state,
    const QString& type, const Json& properties)
{
    bool idle = type == QLatin1String("session.idle");
    if (!idle) {
        // The status comes either as an object with a "type" or as plain text. If it is missing or
        // unknown, neither comparison below matches and the state stays.
        std::optional<QString> status;
        if (const Json* value = jsonMember(properties, "status"); value && value->is_object())
            status = jsonText(*value, "type");
        else
            status = jsonText(properties, "status");
        if (status == QLatin1String("busy") || status == QLatin1String("running"))
            return { .changed = true, .state = AgentConnectionState::busy };
        idle = status == QLatin1String("idle") || status == QLatin1String("completed");
    }
    // Only a task that was running can finish; an idle report while ready says nothing new.
    if (!idle || state != AgentConnectionState::busy)
        return { .state = state };
    // A task that stops to ask the user has not finished.
    return {
        .changed = true, .state = AgentConnectionState::ready, .finished = !transcript.hasPendingRequests()
    };
}

} // namespace

AgentEventOutcome applyAgentEvent(AgentTranscript& transcript, AgentConnectionState state, const Json& event)
{
    const std::optional<QString> type = jsonText(event, "type");
    if (!type)
        return { .state = state };
    const Json* member = jsonMember(event, "properties");
    // An event without properties is read with an empty object, so a bare session.idle still
    // counts.
    const Json properties = member && member->is_object() ? *member : Json::object();

    if (*type == QLatin1String("session.idle") || *type == QLatin1String("session.status"))
        return sessionStatus(transcript, state, *type, properties);

    const std::optional<AgentTranscriptChange> change = transcript.apply(*type, properties);
    // The state is passed back explicitly, because the outcome's default is idle and not the
    // current state.
    if (!change || !change->changed)
        return { .state = state };
    AgentEventOutcome outcome { .changed = true, .state = state };
    if (change->busy)
        outcome.state = AgentConnectionState::busy;
    // Comes after busy, so ready wins if a change carries both.
    if (change->ready)
        outcome.state = AgentConnectionState::ready;
    return outcome;
}

} // namespace corvane
