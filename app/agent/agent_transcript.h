#pragma once
// The agent's conversation as the server's events describe it: messages of the user, the
// assistant and the system, made of parts, and the permission and question requests that still
// wait for an answer. Events arrive repeated and in pieces; the handlers merge them so that the
// transcript reads as the conversation did.

#include "app/util/json.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace corvane {

enum class AgentMessageRole { user, assistant, system };
enum class AgentPermissionReply { once, always, reject };

// "AgentMessageRole.user", "AgentPermissionReply.always" and so on.
[[nodiscard]] QString toString(AgentMessageRole role);
[[nodiscard]] QString toString(AgentPermissionReply reply);

struct AgentTextPart {
    QString id;
    QString text;
    friend bool operator==(const AgentTextPart&, const AgentTextPart&) = default;
};

struct AgentReasoningPart {
    QString id;
    QString text;
    friend bool operator==(const AgentReasoningPart&, const AgentReasoningPart&) = default;
};

struct AgentToolPart {
    QString id;
    std::optional<QString> callId;
    std::optional<QString> title;
    std::optional<QString> input;
    std::optional<QString> output;
    std::optional<QString> error;
    friend bool operator==(const AgentToolPart&, const AgentToolPart&) = default;
};

struct AgentPermissionPart {
    QString id;
    QString requestId;
    std::optional<AgentPermissionReply> reply;
    friend bool operator==(const AgentPermissionPart&, const AgentPermissionPart&) = default;
};

struct AgentQuestionPart {
    QString id;
    QString requestId;
    friend bool operator==(const AgentQuestionPart&, const AgentQuestionPart&) = default;
};

struct AgentErrorPart {
    QString id;
    friend bool operator==(const AgentErrorPart&, const AgentErrorPart&) = default;
};

using AgentPart = std::variant<AgentTextPart, AgentReasoningPart, AgentToolPart, AgentPermissionPart,
    AgentQuestionPart, AgentErrorPart>;

[[nodiscard]] const QString& partId(const AgentPart& part);

struct AgentChatMessage {
    QString id;
    AgentMessageRole role = AgentMessageRole::assistant;
    std::vector<AgentPart> parts;
    friend bool operator==(const AgentChatMessage&, const AgentChatMessage&) = default;
};

struct AgentQuestionOption {
    QString label;
    std::optional<QString> description;
};

// One question of a question request. Only whether a request holds any decides whether it is
// taken; the answers are given outside this application.
struct AgentQuestion {
    std::optional<QString> header;
    std::optional<QString> question;
    bool multiple = false;
    bool custom = false;
    std::vector<AgentQuestionOption> options;
};

// What an event did beyond the transcript itself.
struct AgentTranscriptChange {
    // The event was taken; listeners should re-read.
    bool changed = false;
    // The agent is working (a new assistant message, a tool part).
    bool busy = false;
    // The agent stopped with an error and waits for the user.
    bool ready = false;
};

class AgentTranscript {
public:
    // The current time in microseconds since 1970, for the ids of session errors.
    std::function<qint64()> microseconds;

    AgentTranscript();

    // Hands the event to its handler; none when the type is not one of the transcript's.
    std::optional<AgentTranscriptChange> apply(const QString& type, const Json& properties);

    AgentTranscriptChange handleMessageUpdated(const Json& properties);
    AgentTranscriptChange handlePartUpdated(const Json& properties);
    AgentTranscriptChange handlePartDelta(const Json& properties);
    AgentTranscriptChange handlePermission(const Json& properties);
    AgentTranscriptChange handlePermissionReplied(const Json& properties);
    AgentTranscriptChange handleQuestion(const Json& properties);
    AgentTranscriptChange handleQuestionResolved(const Json& properties, bool rejected);
    AgentTranscriptChange handleSessionError(const Json& properties);

    [[nodiscard]] const std::vector<AgentChatMessage>& messages() const { return m_messages; }
    [[nodiscard]] const std::vector<AgentPermissionPart>& pendingPermissions() const
    {
        return m_pendingPermissions;
    }
    [[nodiscard]] const std::vector<AgentQuestionPart>& pendingQuestions() const
    {
        return m_pendingQuestions;
    }
    [[nodiscard]] const QSet<QString>& questionCallIds() const { return m_questionCallIds; }
    [[nodiscard]] bool hasPendingRequests() const
    {
        return !m_pendingPermissions.empty() || !m_pendingQuestions.empty();
    }

    // The last assistant message's text in one line of at most 120 UTF-16 units, or none.
    [[nodiscard]] std::optional<QString> latestAssistantSummary() const;

    // A message shown before the server has confirmed it: a user message whose id begins with
    // "local_user_", or one holding text parts whose ids begin with "local_". The server's
    // entries take their place as they arrive.
    void appendLocal(AgentChatMessage message) { m_messages.push_back(std::move(message)); }

    // Empties the transcript, both pending lists and the question call ids.
    void clear();

    // Every request and message as readable lines, for tools and failing tests.
    [[nodiscard]] QStringList describe() const;

private:
    AgentChatMessage* findMessage(const QString& id);
    AgentChatMessage& findOrAddAssistant(const QString& id);
    void attachRequestPart(const QString& fallbackMessageId, bool question, AgentPart part, const Json* tool);

    std::vector<AgentChatMessage> m_messages;
    std::vector<AgentPermissionPart> m_pendingPermissions;
    std::vector<AgentQuestionPart> m_pendingQuestions;
    QSet<QString> m_questionCallIds;
};

// The text forms of a list's elements that are not null and not empty, in order; empty for
// anything but a list.
[[nodiscard]] QStringList agentStringList(const Json* value);

// What a person is asked to allow for a permission of `kind`.
[[nodiscard]] QString permissionTitle(const QString& kind);

// The questions of a question request; elements that are not objects, and options without a
// label, are skipped.
[[nodiscard]] std::vector<AgentQuestion> parseAgentQuestions(const Json& list);

} // namespace corvane
