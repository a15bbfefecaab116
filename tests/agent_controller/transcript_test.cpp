/*
 * Replays agent events, written as JSON lines, through `applyAgentEvent` and compares the printed
 * transcript, the connection state and the counts of changes and finishes with what is expected.
 * The state that one event yields is the input for the next, so the order of lines matters. Some
 * tests skip the event layer and call the transcript's handlers or the text helpers directly. The
 * last one runs the replay program as a separate process on a recorded stream, a damaged one and a
 * missing one. Many expectations are exact `describe()` lines, so a change to that format shows up
 * across these tests.
 */
#include "app/agent/agent_events.h"
#include "app/agent/agent_transcript.h"
#include "tests/support/test_support.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Applies `events` (one JSON event per line) to a fresh transcript from a busy agent.
struct Replay {
    AgentTranscript transcript;
    AgentConnectionState state = AgentConnectionState::busy;
    // Events whose outcome reported a change, whether to the transcript or only to the state.
    int changes = 0;
    int finished = 0;

    // All the work happens here, so the fields hold final results once the object exists, and
    // `events` need not live any longer than the constructor call.
    explicit Replay(const char* events, AgentConnectionState from = AgentConnectionState::busy,
        std::vector<AgentChatMessage> local = {})
        : state(from)
    {
        // Local messages go in first, as if typed before the server answered; `local` is a copy of
        // the caller's list, so its messages can be moved out.
        for (AgentChatMessage& message : local)
            transcript.appendLocal(std::move(message));
        qint64 tick = 0;
        // Replaces the time source with a counter that gives 1, 2, 3 and so on, which makes
        // generated ids predictable, such as `sess_err_1` followed by `err_2`. The lambda counts
        // in its own copy of `tick`.
        transcript.microseconds = [tick]() mutable { return ++tick; };
        // Each event has to fit on one line. Blank lines are skipped, and the indentation inside
        // the raw strings is harmless to the JSON parser.
        for (const QByteArray& line : QByteArray(events).split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            const AgentEventOutcome outcome
                = applyAgentEvent(transcript, state, Json::parse(line.toStdString()));
            // Carried over because the same event can mean different things: `session.idle` after
            // busy can finish the work, while from ready it does nothing.
            state = outcome.state;
            changes += outcome.changed;
            finished += outcome.finished;
        }
    }

    [[nodiscard]] QStringList lines() const { return transcript.describe(); }
};

struct MergeCase {
    const char* name;
    const char* events;
    // The complete output of `describe()`: a line per message, its parts indented by two spaces
    // below it, then the pending permissions and the pending questions.
    QStringList expected;
    // Typed here before the events come.
    std::vector<AgentChatMessage> local = {};
};

// Builds a user message with a single text part, under ids that the server has not given.
AgentChatMessage localUser(const char* id, const char* partId, const char* text)
{
    return { QString::fromUtf8(id), AgentMessageRole::user,
        { AgentTextPart { QString::fromUtf8(partId), QString::fromUtf8(text) } } };
}

// This and the next constant are the closing lines of `describe()` when nothing waits for an
// answer.
const QString kNoPending = QStringLiteral("pending permissions: none");
const QString kNoQuestions = QStringLiteral("pending questions: none");

} // namespace

// In the first row both events carry `msg_1`. The first event gives that id to `local_user_2`, the
// last local message; the second finds `msg_1` already there, so `local_user_1` keeps its own id.
// In the second row "Hello" is set as text, then the delta ", world" is appended while the text
// "ignored" sent with it is not used, and the third update has neither and leaves "Hello, world".
TEST(AgentTranscript, MergesRepeatedAndPartialEvents)
{
    // Rows about permissions and questions also check what is dropped. `p4` has no session id and
    // leaves no trace. `q1` lists only a string and a number, so no question remains, whereas the
    // empty object of `q3` is enough to record one. A rejected `q2` stays in the transcript and
    // only leaves the pending list. The permission for call `c1` lands between tool `k` and text
    // `t`, although `t` arrived before it.
    const std::vector<MergeCase> cases = {
        { "the last local user message takes the server's id and keeps its parts",
            R"({"type":"message.updated","properties":{"info":{"id":"msg_1","role":"user"}}}
               {"type":"message.updated","properties":{"info":{"id":"msg_1","role":"user"}}})",
            { "user local_user_1", "  text p1: \"first\"", "user msg_1", "  text p2: \"second\"", kNoPending,
                kNoQuestions },
            { localUser("local_user_1", "p1", "first"), localUser("local_user_2", "p2", "second") } },
        { "a text is set, then deltas are appended; an update without either leaves it",
            R"({"type":"message.part.updated","properties":{"part":{"messageID":"m","id":"t","type":"text","text":"Hello"}}}
               {"type":"message.part.updated","properties":{"part":{"messageID":"m","id":"t","type":"text","text":"ignored"},"delta":", world"}}
               {"type":"message.part.updated","properties":{"part":{"messageID":"m","id":"t","type":"text"}}})",
            { "assistant m", "  text t: \"Hello, world\"", kNoPending, kNoQuestions } },
        { "a local text part gives way to the server's, keeping its text when the server sends none",
            R"({"type":"message.updated","properties":{"info":{"id":"m","role":"assistant"}}}
               {"type":"message.part.delta","properties":{"messageID":"m","partID":"local_1","delta":"typed"}}
               {"type":"message.part.updated","properties":{"part":{"messageID":"m","id":"srv","type":"text","text":""}}})",
            { "assistant m", "  text srv: \"typed\"", kNoPending, kNoQuestions } },
        { "an empty new text part is kept, an empty reasoning part is not",
            R"({"type":"message.part.updated","properties":{"part":{"messageID":"m","id":"t","type":"text"}}}
               {"type":"message.part.updated","properties":{"part":{"messageID":"m","id":"r","type":"reasoning","text":""}}}
               {"type":"message.part.updated","properties":{"part":{"messageID":"m","id":"r2","type":"reasoning"},"delta":"think"}}
               {"type":"message.part.updated","properties":{"part":{"messageID":"m","id":"r2","type":"reasoning","text":"Think again"}}})",
            { "assistant m", "  text t: \"\"", "  reasoning r2: \"Think again\"", kNoPending,
                kNoQuestions } },
        { "deltas: field text or none append, another field is ignored, a new message is made",
            R"({"type":"message.part.delta","properties":{"messageID":"new","partID":"t","delta":"a"}}
               {"type":"message.part.delta","properties":{"messageID":"new","partID":"t","field":"text","delta":"b"}}
               {"type":"message.part.delta","properties":{"messageID":"new","partID":"t","field":"input","delta":"c"}}
               {"type":"message.part.delta","properties":{"messageID":"new","partID":"t","delta":""}}
               {"type":"message.part.delta","properties":{"messageID":"new","delta":"d"}})",
            { "assistant new", "  text t: \"ab\"", kNoPending, kNoQuestions } },
        { "a tool update keeps what it leaves out; an object input is stored as its JSON",
            R"({"type":"message.part.updated","properties":{"part":{"messageID":"m","id":"k","type":"tool","callID":"c1","state":{"title":"List","input":{"command":"ls","n":2}}}}}
               {"type":"message.part.updated","properties":{"part":{"messageID":"m","id":"k","type":"tool","callID":"other","state":{"output":"a.txt"}}}}
               {"type":"message.part.updated","properties":{"part":{"messageID":"m","id":"k2","type":"tool","state":{"input":"raw text","error":"boom"}}}})",
            { "assistant m",
                "  tool k call \"c1\" title \"List\" input \"{\"command\":\"ls\",\"n\":2}\" output \"a.txt\" "
                "error none",
                "  tool k2 call none title none input \"raw text\" output none error \"boom\"", kNoPending,
                kNoQuestions } },
        { "a permission goes right after the tool call that asks; asked twice it is recorded once",
            R"({"type":"message.part.updated","properties":{"part":{"messageID":"m","id":"k","type":"tool","callID":"c1"}}}
               {"type":"message.part.updated","properties":{"part":{"messageID":"m","id":"t","type":"text","text":"after"}}}
               {"type":"permission.asked","properties":{"id":"p1","sessionID":"s","permission":"bash","tool":{"messageID":"m","callID":"c1"}}}
               {"type":"permission.updated","properties":{"id":"p1","sessionID":"s","tool":{"messageID":"m","callID":"c1"}}})",
            { "assistant m", "  tool k call \"c1\" title none input none output none error none",
                "  permission perm_p1 request p1 reply none", "  text t: \"after\"",
                "pending permissions: p1", kNoQuestions } },
        { "a permission for an unknown message goes to the last assistant message",
            R"({"type":"message.updated","properties":{"info":{"id":"a1","role":"assistant"}}}
               {"type":"message.updated","properties":{"info":{"id":"u1","role":"user"}}}
               {"type":"permission.v2.asked","properties":{"permissionID":"p2","sessionId":"s","tool":{"messageID":"gone","callID":"c"}}})",
            { "assistant a1", "  permission perm_p2 request p2 reply none", "user u1",
                "pending permissions: p2", kNoQuestions } },
        { "without an assistant message a permission gets a system message of its own",
            R"({"type":"permission.asked","properties":{"id":"p3","sessionID":"s"}}
               {"type":"permission.asked","properties":{"id":"p4"}})",
            { "system perm_msg_p3", "  permission perm_p3 request p3 reply none", "pending permissions: p3",
                kNoQuestions } },
        { "a reply of always is kept; any other word only ends the wait",
            R"({"type":"permission.asked","properties":{"id":"p1","sessionID":"s"}}
               {"type":"permission.asked","properties":{"id":"p2","sessionID":"s"}}
               {"type":"permission.replied","properties":{"requestID":"p1","reply":"always"}}
               {"type":"permission.v2.replied","properties":{"permissionID":"p2","reply":"later"}})",
            { "system perm_msg_p1", "  permission perm_p1 request p1 reply always", "system perm_msg_p2",
                "  permission perm_p2 request p2 reply none", kNoPending, kNoQuestions } },
        { "questions: an empty list or one without objects is ignored; a resolved one stops waiting",
            R"({"type":"question.asked","properties":{"id":"q0","sessionID":"s","questions":[]}}
               {"type":"question.asked","properties":{"id":"q1","sessionID":"s","questions":["text",3]}}
               {"type":"question.asked","properties":{"id":"q2","sessionID":"s","questions":[{"question":"Which?","options":[{"label":""},7]}]}}
               {"type":"question.v2.asked","properties":{"requestID":"q3","sessionID":"s","questions":[{}],"tool":{"callID":"c9"}}}
               {"type":"question.rejected","properties":{"requestID":"q2"}})",
            { "system ques_msg_q2", "  question ques_q2 request q2", "system ques_msg_q3",
                "  question ques_q3 request q3", kNoPending, QStringLiteral("pending questions: q3") } },
    };
    for (const MergeCase& row : cases) {
        // The loop goes on after a failed row, so the row's name is attached to tell which one it
        // was.
        SCOPED_TRACE(row.name);
        // A fresh transcript for each row keeps ids and pending entries of one row out of the
        // next.
        EXPECT_EQ(Replay(row.events, AgentConnectionState::busy, row.local).lines(), row.expected);
    }
}

TEST(AgentTranscript, QuestionCallIdsAndStatesOfEvents)
{
    // `q2` names a message but no call, so it adds nothing to the set of call ids and only `c1` is
    // expected.
    Replay replay(
        R"({"type":"question.asked","properties":{"id":"q1","sessionID":"s","questions":[{}],"tool":{"callID":"c1"}}}
                     {"type":"question.asked","properties":{"id":"q2","sessionID":"s","questions":[{}],"tool":{"messageID":"m"}}})",
        AgentConnectionState::ready);
    EXPECT_EQ(replay.transcript.questionCallIds(), QSet<QString> { QStringLiteral("c1") });
    // A question by itself does not make a ready agent busy.
    EXPECT_EQ(replay.state, AgentConnectionState::ready);

    struct Row {
        const char* event;
        AgentConnectionState from;
        AgentConnectionState to;
        // Separate from the state: a user message changes the transcript while the state stays
        // ready, and a busy status changes the state without adding a message.
        bool changed;
    };
    // Assistant messages and tool parts move ready to busy, while user messages and text parts do
    // not. A status may be an object with a `type` or a bare string, and "running" leads to busy
    // even from error. Events with an unknown type, no type, or properties that are not an object
    // must leave both state and transcript as they were.
    const Row rows[] = {
        { R"({"type":"message.updated","properties":{"info":{"id":"a","role":"assistant"}}})",
            AgentConnectionState::ready, AgentConnectionState::busy, true },
        { R"({"type":"message.updated","properties":{"info":{"id":"u","role":"user"}}})",
            AgentConnectionState::ready, AgentConnectionState::ready, true },
        { R"({"type":"message.updated","properties":{"info":{"id":"x","role":"system"}}})",
            AgentConnectionState::ready, AgentConnectionState::ready, false },
        { R"({"type":"message.part.updated","properties":{"part":{"messageID":"m","id":"k","type":"tool"}}})",
            AgentConnectionState::ready, AgentConnectionState::busy, true },
        { R"({"type":"message.part.updated","properties":{"part":{"messageID":"m","id":"t","type":"text","text":"x"}}})",
            AgentConnectionState::ready, AgentConnectionState::ready, true },
        { R"({"type":"session.error","properties":{"error":{"name":"APIError","data":{"message":"quota"}}}})",
            AgentConnectionState::busy, AgentConnectionState::ready, true },
        { R"({"type":"session.status","properties":{"status":{"type":"busy"}}})", AgentConnectionState::ready,
            AgentConnectionState::busy, true },
        { R"({"type":"session.status","properties":{"status":"running"}})", AgentConnectionState::error,
            AgentConnectionState::busy, true },
        { R"({"type":"session.status","properties":{"status":"retry"}})", AgentConnectionState::busy,
            AgentConnectionState::busy, false },
        { R"({"type":"session.idle","properties":{}})", AgentConnectionState::ready,
            AgentConnectionState::ready, false },
        { R"({"type":"server.heartbeat","properties":{}})", AgentConnectionState::busy,
            AgentConnectionState::busy, false },
        { R"({"properties":{"info":{"id":"a","role":"assistant"}}})", AgentConnectionState::ready,
            AgentConnectionState::ready, false },
        { R"({"type":"message.updated","properties":[1]})", AgentConnectionState::ready,
            AgentConnectionState::ready, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.event);
        Replay one(row.event, row.from);
        EXPECT_EQ(one.state, row.to);
        // Each row replays a single event, so the count can only be 0 or 1.
        EXPECT_EQ(one.changes, row.changed ? 1 : 0);
    }
}

TEST(AgentTranscript, SessionErrorAddsASystemMessageWithAnErrorPart)
{
    // Here the error is a bare string; the table above covers the object form with a name and a
    // nested message.
    Replay replay(R"({"type":"session.error","properties":{"error":"plain"}})");
    // The counter gives 1 to the message and 2 to its part, so the ids also fix the order in which
    // they are made. The extra parentheses keep the commas of the list from splitting the macro's
    // arguments.
    EXPECT_EQ(
        replay.lines(), (QStringList { "system sess_err_1", "  error err_2", kNoPending, kNoQuestions }));
    // The replay started as busy, so an error ends the work and leaves the agent ready for more.
    EXPECT_EQ(replay.state, AgentConnectionState::ready);
}

TEST(AgentTranscript, FinishedOnlyFromBusyAndWithNothingPending)
{
    // Moves a ready agent to busy. The line break at the end is needed, because the tests glue the
    // next event directly onto this text.
    const char* work = R"({"type":"message.updated","properties":{"info":{"id":"a","role":"assistant"}}}
)";
    // The joined text is a temporary that lives until the end of this expression, which suffices
    // because the constructor reads it completely. The idle event has no properties and still
    // counts as a finish.
    EXPECT_EQ(
        Replay((QByteArray(work) + R"({"type":"session.idle"})").constData(), AgentConnectionState::ready)
            .finished,
        1);
    // The status "completed" ends the work just as an idle event does.
    EXPECT_EQ(Replay((QByteArray(work) + R"({"type":"session.status","properties":{"status":"completed"}})")
                         .constData(),
                  AgentConnectionState::ready)
                  .finished,
        1);
    // The permission is still unanswered when the idle status arrives. The state returns to ready,
    // but the work is not reported as finished, since the agent is waiting for the user.
    Replay waiting((QByteArray(work) + R"({"type":"permission.asked","properties":{"id":"p","sessionID":"s"}}
        {"type":"session.status","properties":{"status":{"type":"idle"}}})")
                       .constData(),
        AgentConnectionState::ready);
    EXPECT_EQ(waiting.finished, 0);
    EXPECT_EQ(waiting.state, AgentConnectionState::ready);
    // Without work before it, idle finds the agent ready and reports no finish.
    EXPECT_EQ(Replay(R"({"type":"session.idle"})", AgentConnectionState::ready).finished, 0);
}

TEST(AgentTranscript, SummaryOfTheLastAssistantMessage)
{
    // Builds one assistant message from a text, a reasoning part and a second text, and returns
    // its summary. When `second` is left out, its part holds an empty text that adds nothing to
    // the result.
    const auto summaryOf = [](const QString& first, const QString& second = QString()) {
        AgentTranscript transcript;
        // The handlers take the content of `properties` directly, without the type and wrapper of
        // a whole event.
        const Json event = { { "info", { { "id", "a" }, { "role", "assistant" } } } };
        (void)transcript.handleMessageUpdated(event);
        const Json part = { { "part",
            { { "messageID", "a" }, { "id", "t1" }, { "type", "text" }, { "text", first.toStdString() } } } };
        (void)transcript.handlePartUpdated(part);
        // Placed between the two texts to show that reasoning is left out and does not keep them
        // from being joined.
        const Json reasoning = { { "part",
            { { "messageID", "a" }, { "id", "r" }, { "type", "reasoning" }, { "text", "hidden" } } } };
        (void)transcript.handlePartUpdated(reasoning);
        const Json other = { { "part",
            { { "messageID", "a" }, { "id", "t2" }, { "type", "text" },
                { "text", second.toStdString() } } } };
        (void)transcript.handlePartUpdated(other);
        return transcript.latestAssistantSummary();
    };
    // Line breaks, tabs and repeated spaces each shrink to one space and the ends are trimmed,
    // also where the two parts meet.
    EXPECT_EQ(summaryOf(QStringLiteral("  Done.\n\n"), QStringLiteral("Tests\tpass  now ")),
        QStringLiteral("Done. Tests pass now"));
    // Text made only of white space gives no summary at all rather than an empty one.
    EXPECT_EQ(summaryOf(QStringLiteral(" \n ")), std::nullopt);
    // 120 units is the longest summary that is passed on uncut.
    const QString exact(120, QLatin1Char('x'));
    EXPECT_EQ(summaryOf(exact), exact);
    const QString over = QString(120, QLatin1Char('z')) + QLatin1Char('y');
    // At 121 units the text is over the limit: the first 117 are kept and an ellipsis is added,
    // 118 in total.
    EXPECT_EQ(summaryOf(over), over.left(117) + QChar(0x2026));
    // Counted in UTF-16 units, each of these characters taking two; the cut keeps pairs whole.
    const QString wide = QString::fromUtf8("😀").repeated(60) + QLatin1Char('y');
    // 60 characters of two units plus one make 121, so this is cut as well. Unit 117 would be the
    // first half of the 59th character, so the cut moves back to 116, which is 58 whole
    // characters.
    EXPECT_EQ(summaryOf(wide), wide.left(116) + QChar(0x2026));
    // A transcript without messages has no summary either.
    EXPECT_EQ(AgentTranscript().latestAssistantSummary(), std::nullopt);
}

TEST(AgentTranscript, PermissionTitlesAndStringLists)
{
    // Known kinds match after trimming and in any letter case, as " Bash " and "WRITE" show. An
    // unknown kind is trimmed but keeps its capitals, giving "Allow Deploy Site", and a blank one
    // falls back to the general title.
    const std::pair<const char*, const char*> titles[] = {
        { " Bash ", "Run a terminal command" },
        { "edit", "Change files" },
        { "WRITE", "Change files" },
        { "patch", "Change files" },
        { "read", "Read a file outside the project" },
        { "list", "Look outside the project" },
        { "glob", "Look outside the project" },
        { "grep", "Look outside the project" },
        { "webfetch", "Fetch a web page" },
        { "fetch", "Fetch a web page" },
        { "  ", "Permission required" },
        { " Deploy Site ", "Allow Deploy Site" },
    };
    for (const auto& [kind, title] : titles)
        EXPECT_EQ(permissionTitle(QString::fromUtf8(kind)), QString::fromUtf8(title)) << kind;

    // Null and the empty string are dropped. Other values that are not strings become their JSON
    // text, so 3 turns into "3" and the object into its compact form.
    const Json list = Json::parse(R"(["a", null, "", 3, true, {"k":1}])");
    EXPECT_EQ(agentStringList(&list), (QStringList { "a", "3", "true", "{\"k\":1}" }));
    // A single string is not taken for a list of one.
    const Json notAList = "a";
    EXPECT_TRUE(agentStringList(&notAList).isEmpty());
    // A null pointer gives an empty list, so a caller can pass on a failed lookup without testing
    // it first.
    EXPECT_TRUE(agentStringList(nullptr).isEmpty());
}

TEST(AgentReplay, PrintsTheTranscriptOfARecordedStream)
{
    // One process object serves all three runs, so each run has to finish before the next start.
    QProcess replay;
    replay.start(
        QStringLiteral(CORVANE_AGENT_REPLAY), { test::fixturePath(QStringLiteral("agent/session.jsonl")) });
    ASSERT_TRUE(replay.waitForFinished(30'000));
    // The program's own error output is added to the failure message, as the exit code alone would
    // not explain much.
    EXPECT_EQ(replay.exitCode(), 0) << replay.readAllStandardError().toStdString();
    const QString output = QString::fromUtf8(replay.readAllStandardOutput());
    // The printed report contains the path of its input, which differs between machines, so the
    // expected text holds the word FIXTURE in its place.
    const QString expected
        = QString::fromUtf8(test::readFile(test::fixturePath(QStringLiteral("agent/session.expected.txt"))))
              .replace(QStringLiteral("FIXTURE"), test::fixturePath(QStringLiteral("agent/session.jsonl")));
    EXPECT_EQ(output, expected);

    test::TempDir dir;
    // Four lines: text that is no JSON, valid JSON that is an array, a blank line, and one usable
    // event.
    const QString broken
        = dir.write(QStringLiteral("broken.jsonl"), "not json\n[1]\n\n{\"type\":\"session.idle\"}\n");
    replay.start(QStringLiteral(CORVANE_AGENT_REPLAY), { broken });
    ASSERT_TRUE(replay.waitForFinished(30'000));
    // Unusable lines are reported but do not make the run fail, unlike the unreadable file below.
    EXPECT_EQ(replay.exitCode(), 0);
    const QString errors = QString::fromUtf8(replay.readAllStandardError());
    EXPECT_TRUE(errors.contains(broken + QStringLiteral(":1: not a JSON object"))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(broken + QStringLiteral(":2: not a JSON object"))) << errors.toStdString();
    // The blank third line counts neither as an event nor as skipped, which leaves 1 and 2 out of
    // four lines.
    EXPECT_TRUE(
        QString::fromUtf8(replay.readAllStandardOutput())
            .startsWith(QStringLiteral("1 events from ") + broken + QStringLiteral(", 2 lines skipped\n")));

    // This name was never written to the folder, so opening it fails and the exit code becomes 1.
    replay.start(QStringLiteral(CORVANE_AGENT_REPLAY), { dir.file(QStringLiteral("missing.jsonl")) });
    ASSERT_TRUE(replay.waitForFinished(30'000));
    EXPECT_EQ(replay.exitCode(), 1);
    // Only the start is compared, so the rest of the message is left open.
    EXPECT_TRUE(QString::fromUtf8(replay.readAllStandardError())
                    .startsWith(QStringLiteral("agent_replay: cannot read ")));
}
