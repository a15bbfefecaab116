/*
 * Builds a conversation out of the server's events: messages in order of arrival, made of typed
 * parts. apply() picks a handler by event type; the handler checks the fields it needs, changes
 * the messages and reports whether something changed and whether the agent is now busy or ready. A
 * permission or question request is kept twice, as a part inside a message and in a pending list,
 * and a reply removes it from the list. Parts may arrive before their message, which is then
 * created for them. describe() and latestAssistantSummary() read the result, and clear() empties
 * it.
 */
#include "app/agent/agent_transcript.h"

#include "app/util/clock.h"

#include <QRegularExpression>

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace corvane {

namespace {

// The first of `keys` present and not null, as text.
std::optional<QString> firstText(const Json& object, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        if (std::optional<QString> text = jsonText(object, key))
            return text;
    }
    return std::nullopt;
}

// Matches the type as well as the id, so a reasoning part is not found when a text part is asked
// for, even under the same id. The pointer leads into message.parts, so it must be used before
// parts are added or removed.
template <typename Part> Part* findPart(AgentChatMessage& message, const QString& id)
{
    for (AgentPart& part : message.parts) {
        if (Part* typed = std::get_if<Part>(&part); typed && typed->id == id)
            return typed;
    }
    return nullptr;
}

// Lives at namespace level because objectMember() returns a reference to it, which a local object
// could not outlive.
const Json kEmptyObject = Json::object();

// Gives a missing or wrongly typed member the look of an empty object, so callers can read fields
// from it without a check. The reference may point into `object`, which has to stay alive as long
// as it is used.
const Json& objectMember(const Json& object, std::string_view key)
{
    const Json* member = jsonMember(object, key);
    return member && member->is_object() ? *member : kEmptyObject;
}

} // namespace

QString toString(AgentMessageRole role)
{
    switch (role) {
    case AgentMessageRole::user:
        return QStringLiteral("AgentMessageRole.user");
    case AgentMessageRole::assistant:
        return QStringLiteral("AgentMessageRole.assistant");
    case AgentMessageRole::system:
        return QStringLiteral("AgentMessageRole.system");
    }
    return {};
}

QString toString(AgentPermissionReply reply)
{
    switch (reply) {
    case AgentPermissionReply::once:
        return QStringLiteral("AgentPermissionReply.once");
    case AgentPermissionReply::always:
        return QStringLiteral("AgentPermissionReply.always");
    case AgentPermissionReply::reject:
        return QStringLiteral("AgentPermissionReply.reject");
    }
    return {};
}

const QString& partId(const AgentPart& part)
{
    // The written return type matters: without it the lambda would return a copy of the id, and
    // the function would hand out a reference to a temporary.
    return std::visit([](const auto& typed) -> const QString& { return typed.id; }, part);
}

// The clock is read when the function is called and not once here, so the ids made in
// handleSessionError() carry the time of the error.
AgentTranscript::AgentTranscript()
    : microseconds([] {
        return std::chrono::duration_cast<std::chrono::microseconds>(
            Clock::instance().now().time_since_epoch())
            .count();
    })
{
}

// An event type not listed here gives nullopt. A listed one with missing fields gives a change
// whose flags are unset. applyAgentEvent() treats both as no change.
std::optional<AgentTranscriptChange> AgentTranscript::apply(const QString& type, const Json& properties)
{
    if (type == QLatin1String("message.updated"))
        return handleMessageUpdated(properties);
    if (type == QLatin1String("message.part.updated"))
        return handlePartUpdated(properties);
    if (type == QLatin1String("message.part.delta"))
        return handlePartDelta(properties);
    if (type == QLatin1String("permission.updated") || type == QLatin1String("permission.asked")
        || type == QLatin1String("permission.v2.asked"))
        return handlePermission(properties);
    if (type == QLatin1String("permission.replied") || type == QLatin1String("permission.v2.replied"))
        return handlePermissionReplied(properties);
    if (type == QLatin1String("question.asked") || type == QLatin1String("question.v2.asked"))
        return handleQuestion(properties);
    if (type == QLatin1String("question.replied") || type == QLatin1String("question.v2.replied"))
        return handleQuestionResolved(properties, false);
    if (type == QLatin1String("question.rejected") || type == QLatin1String("question.v2.rejected"))
        return handleQuestionResolved(properties, true);
    if (type == QLatin1String("session.error"))
        return handleSessionError(properties);
    return std::nullopt;
}

AgentChatMessage* AgentTranscript::findMessage(const QString& id)
{
    const auto found = std::find_if(
        m_messages.begin(), m_messages.end(), [&](const AgentChatMessage& m) { return m.id == id; });
    return found == m_messages.end() ? nullptr : &*found;
}

// Parts and deltas name a message that may not have been announced yet. It is then added as an
// assistant message with no parts, and a later message.updated finds it by id. Callers finish with
// the reference before another message is added.
AgentChatMessage& AgentTranscript::findOrAddAssistant(const QString& id)
{
    if (AgentChatMessage* message = findMessage(id))
        return *message;
    m_messages.push_back(AgentChatMessage { id, AgentMessageRole::assistant, {} });
    return m_messages.back();
}

AgentTranscriptChange AgentTranscript::handleMessageUpdated(const Json& properties)
{
    const Json* info = jsonMember(properties, "info");
    if (!info || !info->is_object())
        return {};
    const std::optional<QString> id = jsonText(*info, "id");
    const std::optional<QString> role = jsonText(*info, "role");
    if (!id || !role)
        return {};
    // Roles other than user and assistant are ignored; the system messages in the transcript are
    // made here and not by the server.
    const bool user = *role == QLatin1String("user");
    if (!user && *role != QLatin1String("assistant"))
        return {};

    // For a known id nothing is altered, neither role nor parts, but listeners are still told to
    // read again.
    if (findMessage(*id))
        return { .changed = true };
    if (user) {
        // The last message the user typed here stands for the one the server now reports.
        const auto local
            = std::find_if(m_messages.rbegin(), m_messages.rend(), [](const AgentChatMessage& m) {
                  return m.role == AgentMessageRole::user && m.id.startsWith(QLatin1String("local_user_"));
              });
        if (local != m_messages.rend()) {
            // Taking over the server's id keeps the text typed here in place and avoids showing
            // the message twice. Later parts for that id then reach this message.
            local->id = *id;
            return { .changed = true };
        }
    }
    m_messages.push_back(
        AgentChatMessage { *id, user ? AgentMessageRole::user : AgentMessageRole::assistant, {} });
    // A new assistant message means the agent has begun to answer, hence busy; a user message
    // alone does not.
    return { .changed = true, .busy = !user };
}

AgentTranscriptChange AgentTranscript::handlePartUpdated(const Json& properties)
{
    const Json* part = jsonMember(properties, "part");
    if (!part || !part->is_object())
        return {};
    const std::optional<QString> messageId = jsonText(*part, "messageID");
    const std::optional<QString> id = jsonText(*part, "id");
    const std::optional<QString> type = jsonText(*part, "type");
    if (!messageId || !id || !type)
        return {};

    // The message is created before the type of the part is looked at, so the result counts as
    // changed from here on, even for a part type that is not shown.
    AgentChatMessage& message = findOrAddAssistant(*messageId);
    const QString delta = jsonText(properties, "delta").value_or(QString());
    AgentTranscriptChange change { .changed = true };

    if (*type == QLatin1String("text")) {
        const QString text = jsonText(*part, "text").value_or(QString());
        if (AgentTextPart* existing = findPart<AgentTextPart>(message, *id)) {
            // With "Hel" stored, a delta "lo" makes "Hello", and the full text sent along is
            // ignored so that nothing is added twice. Without a delta the full text replaces the
            // stored one, and an update with neither leaves it as it was.
            if (!delta.isEmpty())
                existing->text += delta;
            else if (!text.isEmpty())
                existing->text = text;
            return change;
        }
        // The first sight of a part prefers the full text to the delta, since the full text may
        // hold more than the latest piece.
        const QString initial = text.isEmpty() ? delta : text;
        // A part shown while the server had not yet answered gives way to the server's.
        for (AgentPart& candidate : message.parts) {
            AgentTextPart* local = std::get_if<AgentTextPart>(&candidate);
            if (local && local->id.startsWith(QLatin1String("local_"))) {
                candidate = AgentTextPart { *id, text.isEmpty() ? local->text : initial };
                return change;
            }
        }
        message.parts.push_back(AgentTextPart { *id, initial });
    } else if (*type == QLatin1String("reasoning")) {
        QString text = jsonText(*part, "text").value_or(QString());
        if (text.isEmpty())
            text = delta;
        // Reasoning that is still empty gets no part, so no blank entry appears; a later update
        // with text adds it.
        if (text.isEmpty())
            return change;
        if (AgentReasoningPart* existing = findPart<AgentReasoningPart>(message, *id)) {
            // As with text, a delta is appended and a full text replaces. Here `text` cannot be
            // empty, so the replacement does not erase what is there.
            if (!delta.isEmpty())
                existing->text += delta;
            else
                existing->text = text;
        } else {
            message.parts.push_back(AgentReasoningPart { *id, text });
        }
    } else if (*type == QLatin1String("tool")) {
        const std::optional<QString> callId = jsonText(*part, "callID");
        // A tool part without a state object is read as one with an empty state, so it is added
        // with its title, input, output and error unset.
        const Json& state = objectMember(*part, "state");
        const std::optional<QString> title = jsonText(state, "title");
        const std::optional<QString> output = jsonText(state, "output");
        const std::optional<QString> error = jsonText(state, "error");
        std::optional<QString> input;
        // The input may be text or structured JSON. Text is taken as it is, other values are
        // written out as JSON, and null counts as absent.
        if (const Json* value = jsonMember(state, "input"); value && !value->is_null())
            input = value->is_string() ? fromJsonString(*value) : QString::fromUtf8(jsonBytes(*value, -1));

        if (AgentToolPart* existing = findPart<AgentToolPart>(message, *id)) {
            // Updates carry what changed; what they leave out stays as it was.
            if (title)
                existing->title = title;
            if (input)
                existing->input = input;
            if (output)
                existing->output = output;
            if (error)
                existing->error = error;
        } else {
            message.parts.push_back(AgentToolPart { *id, callId, title, input, output, error });
        }
        // A tool update marks the agent as busy, whether the tool part was new or known.
        change.busy = true;
    }
    return change;
}

AgentTranscriptChange AgentTranscript::handlePartDelta(const Json& properties)
{
    const std::optional<QString> messageId = jsonText(properties, "messageID");
    const std::optional<QString> partIdText = jsonText(properties, "partID");
    const std::optional<QString> delta = jsonText(properties, "delta");
    // An empty delta is turned away before findOrAddAssistant(), which would otherwise create an
    // empty message for it.
    if (!messageId || !partIdText || !delta || delta->isEmpty())
        return {};
    // A delta without a field name is taken as text. A delta for another field is dropped, so that
    // it does not end up in the readable text.
    if (const std::optional<QString> field = jsonText(properties, "field");
        field && *field != QLatin1String("text"))
        return {};

    AgentChatMessage& message = findOrAddAssistant(*messageId);
    // Text parts are searched first, then reasoning parts. If neither has the id, the delta opens
    // a new text part, and an update with the full text can replace its content later.
    if (AgentTextPart* text = findPart<AgentTextPart>(message, *partIdText))
        text->text += *delta;
    else if (AgentReasoningPart* reasoning = findPart<AgentReasoningPart>(message, *partIdText))
        reasoning->text += *delta;
    else
        message.parts.push_back(AgentTextPart { *partIdText, *delta });
    return { .changed = true };
}

// Adds the request to the pending list and places its part in the conversation. The session id is
// required but not stored, and a request that is already pending is ignored, so a repeated event
// does not show it twice.
AgentTranscriptChange AgentTranscript::handlePermission(const Json& properties)
{
    // The event types sent here spell their fields differently. The names are tried from left to
    // right and the first with a value wins.
    const std::optional<QString> requestId = firstText(properties, { "id", "permissionID", "permissionId" });
    const std::optional<QString> sessionId = firstText(properties, { "sessionID", "sessionId" });
    if (!requestId || !sessionId)
        return {};
    const bool known = std::any_of(m_pendingPermissions.begin(), m_pendingPermissions.end(),
        [&](const AgentPermissionPart& pending) { return pending.requestId == *requestId; });
    if (known)
        return {};

    // The part's own id is the request id with a prefix: request "7" becomes part "perm_7", in
    // message "perm_msg_7" if no other message can take it.
    AgentPermissionPart part { QStringLiteral("perm_") + *requestId, *requestId, std::nullopt };
    m_pendingPermissions.push_back(part);
    attachRequestPart(QStringLiteral("perm_msg_") + *requestId, false, part, jsonMember(properties, "tool"));
    return { .changed = true };
}

AgentTranscriptChange AgentTranscript::handlePermissionReplied(const Json& properties)
{
    // The order differs from handlePermission(): if both requestID and id are present, requestID
    // is taken here, since a reply may have an id of its own.
    const std::optional<QString> requestId = firstText(properties, { "requestID", "permissionID", "id" });
    if (!requestId)
        return {};
    // Stays unset for an unknown word. The part then keeps its open reply, but the request is
    // still removed from the pending list.
    std::optional<AgentPermissionReply> reply;
    const QString word = jsonText(properties, "reply").value_or(QString());
    if (word == QLatin1String("once"))
        reply = AgentPermissionReply::once;
    else if (word == QLatin1String("always"))
        reply = AgentPermissionReply::always;
    else if (word == QLatin1String("reject"))
        reply = AgentPermissionReply::reject;

    if (reply) {
        // The part in the message is a copy of the one in the pending list, so it has to be found
        // and marked separately. A reply already recorded is not overwritten.
        for (AgentChatMessage& message : m_messages) {
            for (AgentPart& part : message.parts) {
                AgentPermissionPart* permission = std::get_if<AgentPermissionPart>(&part);
                if (permission && permission->requestId == *requestId && !permission->reply)
                    permission->reply = reply;
            }
        }
    }
    std::erase_if(
        m_pendingPermissions, [&](const AgentPermissionPart& p) { return p.requestId == *requestId; });
    return { .changed = true };
}

AgentTranscriptChange AgentTranscript::handleQuestion(const Json& properties)
{
    const std::optional<QString> requestId = firstText(properties, { "id", "requestID" });
    const std::optional<QString> sessionId = firstText(properties, { "sessionID", "sessionId" });
    if (!requestId || !sessionId)
        return {};
    const bool known = std::any_of(m_pendingQuestions.begin(), m_pendingQuestions.end(),
        [&](const AgentQuestionPart& pending) { return pending.requestId == *requestId; });
    if (known)
        return {};
    const Json* questions = jsonMember(properties, "questions");
    // A question request without a single readable question is dropped, because as a pending entry
    // it would hold back the finished notification while there is nothing to answer. The parsed
    // questions serve this check and are not stored.
    if (!questions || !questions->is_array() || parseAgentQuestions(*questions).empty())
        return {};

    AgentQuestionPart part { QStringLiteral("ques_") + *requestId, *requestId };
    // The pending list gets a copy and the message gets another through attachRequestPart().
    // Resolving the question later touches just the list.
    m_pendingQuestions.push_back(part);
    attachRequestPart(QStringLiteral("ques_msg_") + *requestId, true, part, jsonMember(properties, "tool"));
    return { .changed = true };
}

AgentTranscriptChange AgentTranscript::handleQuestionResolved(const Json& properties, bool rejected)
{
    // Replied or rejected, the question no longer waits; its part stays as it was.
    Q_UNUSED(rejected);
    const std::optional<QString> requestId = firstText(properties, { "requestID", "id" });
    if (!requestId)
        return {};
    // The pending list decides hasPendingRequests()-style waiting, so removing the entry is what
    // lets a later idle report count as finished.
    std::erase_if(m_pendingQuestions, [&](const AgentQuestionPart& q) { return q.requestId == *requestId; });
    return { .changed = true };
}

// Ends the busy state through the ready flag. finished is not set on this path, and the idle
// report that may follow finds the agent ready and not busy, so a failed task sends no
// notification.
AgentTranscriptChange AgentTranscript::handleSessionError(const Json& properties)
{
    Q_UNUSED(properties);
    // The error's text is not kept: the transcript marks where the agent stopped.
    const QString messageId = QStringLiteral("sess_err_") + QString::number(microseconds());
    const QString errorId = QStringLiteral("err_") + QString::number(microseconds());
    m_messages.push_back(
        AgentChatMessage { messageId, AgentMessageRole::system, { AgentErrorPart { errorId } } });
    return { .changed = true, .ready = true };
}

// Looks for a place in steps: after the tool call that asks, else at the end of the message named
// by `tool`, else at the end of the last assistant message, else in a system message of its own
// under fallbackMessageId.
void AgentTranscript::attachRequestPart(
    const QString& fallbackMessageId, bool question, AgentPart part, const Json* tool)
{
    std::optional<QString> messageId;
    std::optional<QString> callId;
    if (tool && tool->is_object()) {
        messageId = jsonText(*tool, "messageID");
        callId = jsonText(*tool, "callID");
    }
    if (question && callId)
        m_questionCallIds.insert(*callId);

    // A message id that is not known gives null here, which leads on to the last assistant
    // message.
    AgentChatMessage* message = messageId ? findMessage(*messageId) : nullptr;
    if (message && callId) {
        // Right after the tool call that asks, so the request reads where it arose.
        const auto call = std::find_if(message->parts.begin(), message->parts.end(), [&](const AgentPart& p) {
            const AgentToolPart* toolPart = std::get_if<AgentToolPart>(&p);
            // Both sides are optionals, but callId is known to be set at this point, so a tool
            // part without a call id does not match.
            return toolPart && toolPart->callId == callId;
        });
        if (call != message->parts.end()) {
            message->parts.insert(call + 1, std::move(part));
            return;
        }
    }
    // Skipped when the message was found but the tool call was not: the request then still goes to
    // the message it names.
    if (!message) {
        const auto last = std::find_if(m_messages.rbegin(), m_messages.rend(),
            [](const AgentChatMessage& m) { return m.role == AgentMessageRole::assistant; });
        message = last == m_messages.rend() ? nullptr : &*last;
    }
    if (!message) {
        m_messages.push_back(
            AgentChatMessage { fallbackMessageId, AgentMessageRole::system, { std::move(part) } });
        return;
    }
    message->parts.push_back(std::move(part));
}

// Takes the text parts of the last assistant message, leaving out reasoning, tools and requests,
// and joins them into one line. Gives nullopt if there is no such message or it has no visible
// text, even when an earlier message has some.
std::optional<QString> AgentTranscript::latestAssistantSummary() const
{
    const auto last = std::find_if(m_messages.rbegin(), m_messages.rend(),
        [](const AgentChatMessage& m) { return m.role == AgentMessageRole::assistant; });
    if (last == m_messages.rend())
        return std::nullopt;
    QStringList texts;
    for (const AgentPart& part : last->parts) {
        if (const AgentTextPart* text = std::get_if<AgentTextPart>(&part)) {
            const QString trimmed = text->text.trimmed();
            if (!trimmed.isEmpty())
                texts.append(trimmed);
        }
    }
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    // Line breaks, tabs and runs of blanks become one space, so "Done.\n\n  Two files" reads
    // "Done. Two files".
    const QString summary = texts.join(QLatin1Char(' ')).replace(whiteSpace, QStringLiteral(" ")).trimmed();
    if (summary.isEmpty())
        return std::nullopt;
    constexpr qsizetype kLimit = 120;
    if (summary.size() <= kLimit)
        return summary;
    // Lengths are UTF-16 units. A summary of 120 is returned whole; one of 121 is cut to 117 plus
    // the ellipsis, 118 in total. If unit 117 is the first half of a pair, the cut moves to 116.
    qsizetype cut = kLimit - 3;
    // Never half a character: a cut between the two units of a pair would show as garbage.
    if (summary.at(cut - 1).isHighSurrogate())
        --cut;
    return summary.left(cut) + QChar(0x2026);
}

// Messages, pending requests and call ids go together, since a pending request left over from one
// run would keep the next from counting as finished.
void AgentTranscript::clear()
{
    m_messages.clear();
    m_pendingPermissions.clear();
    m_pendingQuestions.clear();
    m_questionCallIds.clear();
}

// Writes the transcript as plain lines: one for each message, its parts indented below it, and two
// closing lines for the pending requests. Absent values appear as none without quotes, which sets
// them apart from an empty text, shown as "".
QStringList AgentTranscript::describe() const
{
    // One line per part: line breaks inside texts are shown as \n.
    const auto quoted = [](QString text) {
        return QLatin1Char('"') + text.replace(QLatin1Char('\n'), QStringLiteral("\\n")) + QLatin1Char('"');
    };
    const auto optional
        = [&](const std::optional<QString>& text) { return text ? quoted(*text) : QStringLiteral("none"); };
    QStringList lines;
    for (const AgentChatMessage& message : m_messages) {
        // The section after the first dot drops the type name, so "AgentMessageRole.user" is
        // written as "user".
        lines.append(
            QStringLiteral("%1 %2").arg(toString(message.role).section(QLatin1Char('.'), 1), message.id));
        for (const AgentPart& part : message.parts) {
            QString line;
            // The values go into one arg() call together, which fills the places in a single pass.
            // With chained calls, a "%2" inside a message text would be taken for a place to fill.
            if (const auto* text = std::get_if<AgentTextPart>(&part))
                line = QStringLiteral("text %1: %2").arg(text->id, quoted(text->text));
            else if (const auto* reasoning = std::get_if<AgentReasoningPart>(&part))
                line = QStringLiteral("reasoning %1: %2").arg(reasoning->id, quoted(reasoning->text));
            else if (const auto* tool = std::get_if<AgentToolPart>(&part))
                line = QStringLiteral("tool %1 call %2 title %3 input %4 output %5 error %6")
                           .arg(tool->id, optional(tool->callId), optional(tool->title),
                               optional(tool->input), optional(tool->output), optional(tool->error));
            else if (const auto* permission = std::get_if<AgentPermissionPart>(&part))
                line = QStringLiteral("permission %1 request %2 reply %3")
                           .arg(permission->id, permission->requestId,
                               permission->reply ? toString(*permission->reply).section(QLatin1Char('.'), 1)
                                                 : QStringLiteral("none"));
            else if (const auto* question = std::get_if<AgentQuestionPart>(&part))
                line = QStringLiteral("question %1 request %2").arg(question->id, question->requestId);
            else
                line = QStringLiteral("error %1").arg(partId(part));
            lines.append(QStringLiteral("  ") + line);
        }
    }
    QStringList permissions;
    for (const AgentPermissionPart& pending : m_pendingPermissions)
        permissions.append(pending.requestId);
    QStringList questions;
    for (const AgentQuestionPart& pending : m_pendingQuestions)
        questions.append(pending.requestId);
    lines.append(QStringLiteral("pending permissions: ")
        + (permissions.isEmpty() ? QStringLiteral("none") : permissions.join(QStringLiteral(", "))));
    lines.append(QStringLiteral("pending questions: ")
        + (questions.isEmpty() ? QStringLiteral("none") : questions.join(QStringLiteral(", "))));
    return lines;
}

// A null pointer or a value that is not an array gives an empty list. Null and empty elements are
// left out, and elements that are not strings are written out as JSON: ["a", null, 3, ""] gives
// "a" and "3".
QStringList agentStringList(const Json* value)
{
    QStringList result;
    if (!value || !value->is_array())
        return result;
    for (const Json& element : *value) {
        if (element.is_null())
            continue;
        const QString text
            = element.is_string() ? fromJsonString(element) : QString::fromUtf8(jsonBytes(element, -1));
        if (!text.isEmpty())
            result.append(text);
    }
    return result;
}

QString permissionTitle(const QString& kind)
{
    // The lowered copy is for comparing; the trimmed one keeps its case for the fallback. " Bash "
    // gives the terminal title, while " WebSearch " gives "Allow WebSearch".
    const QString trimmed = kind.trimmed();
    const QString key = trimmed.toLower();
    if (key == QLatin1String("bash"))
        return QStringLiteral("Run a terminal command");
    if (key == QLatin1String("edit") || key == QLatin1String("write") || key == QLatin1String("patch"))
        return QStringLiteral("Change files");
    if (key == QLatin1String("read"))
        return QStringLiteral("Read a file outside the project");
    if (key == QLatin1String("list") || key == QLatin1String("glob") || key == QLatin1String("grep"))
        return QStringLiteral("Look outside the project");
    if (key == QLatin1String("webfetch") || key == QLatin1String("fetch"))
        return QStringLiteral("Fetch a web page");
    // Checked before the fallback, which would otherwise read "Allow " with nothing after it.
    if (key.isEmpty())
        return QStringLiteral("Permission required");
    return QStringLiteral("Allow ") + trimmed;
}

// Reads leniently: elements that are not objects are skipped, and a missing header or question
// text stays unset without dropping the question. An empty object therefore still counts as one
// question.
std::vector<AgentQuestion> parseAgentQuestions(const Json& list)
{
    std::vector<AgentQuestion> questions;
    if (!list.is_array())
        return questions;
    for (const Json& element : list) {
        if (!element.is_object())
            continue;
        AgentQuestion question;
        question.header = jsonText(element, "header");
        question.question = jsonText(element, "question");
        // Comparing with true makes a missing flag count as false.
        question.multiple = jsonBool(element, "multiple") == true;
        question.custom = jsonBool(element, "custom") == true;
        if (const Json* options = jsonMember(element, "options"); options && options->is_array()) {
            for (const Json& option : *options) {
                if (!option.is_object())
                    continue;
                const std::optional<QString> label = jsonText(option, "label");
                // An option without a label could not be shown or chosen, so it is left out; its
                // description may be missing.
                if (label && !label->isEmpty())
                    question.options.push_back(
                        AgentQuestionOption { *label, jsonText(option, "description") });
            }
        }
        questions.push_back(std::move(question));
    }
    return questions;
}

} // namespace corvane
