#pragma once
// What one event of the agent server does to the conversation and to the agent's state, apart
// from any connection, so that a recorded stream replays exactly as it ran.

#include "app/agent/agent_transcript.h"
#include "app/util/json.h"

#include <QString>

namespace corvane {

enum class AgentConnectionState { idle, starting, ready, busy, error };

// "AgentConnectionState.ready" and so on.
[[nodiscard]] QString toString(AgentConnectionState state);

struct AgentEventOutcome {
    // Listeners should re-read.
    bool changed = false;
    AgentConnectionState state = AgentConnectionState::idle;
    // The agent finished its task with nothing left waiting for the user: time to tell them.
    bool finished = false;
};

// Applies `event` (an object with "type" and "properties") to `transcript` in place.
[[nodiscard]] AgentEventOutcome applyAgentEvent(
    AgentTranscript& transcript, AgentConnectionState state, const Json& event);

} // namespace corvane
