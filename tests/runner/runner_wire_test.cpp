/*
 * Checks the path from a runner's raw bytes to decoded messages: LineFramer cuts chunks into lines
 * and refuses malformed UTF-8, JsonRpcPeer answers or dispatches a line, and runnerEventFromJson
 * decodes the event payload. Fixed cases pin down the line break, UTF-8 and JSON-RPC rules. The
 * last test drives the whole path with seeded mutations of kSamples and compares frame, which
 * feeds chunks, with referenceFrame, which walks the whole stream. LineFramer keeps state between
 * chunks, so each run takes a fresh one and ends with finish unless a feed has failed.
 */
#include "app/runner/json_rpc_peer.h"
#include "app/runner/line_framer.h"
#include "app/runner/runner_protocol.h"

#include "tests/support/tasks.h"

#include <gtest/gtest.h>

#include <random>

using namespace corvane;

namespace {

// Lines delivered before a failure stay in the list, so a test can check how far the framer got.
struct Framed {
    std::vector<std::string> lines;
    bool failed = false;
};

// Feeds the chunks in order and stops at the first failure without calling finish. Otherwise
// finish hands over a last line that has no line break, such as the "d" of "c\rd".
Framed frame(const std::vector<QByteArray>& chunks)
{
    Framed out;
    LineFramer framer;
    auto collect = [&](std::string_view line) {
        // The view does not own its text, so the line is copied into a string.
        out.lines.emplace_back(line);
        return true;
    };
    for (const QByteArray& chunk : chunks) {
        if (!framer.feed(chunk, collect)) {
            out.failed = true;
            return out;
        }
    }
    out.failed = !framer.finish(collect);
    return out;
}

// The same split done the plain way over the whole stream at once.
Framed referenceFrame(const std::string& stream)
{
    Framed out;
    std::string current;
    // Set only while text follows the last break, so "a\n" gives one line and no empty one after
    // it.
    bool pending = false;
    for (size_t i = 0; i < stream.size(); ++i) {
        const char c = stream[i];
        if (c == '\n' || c == '\r') {
            // Validity is judged when the line is complete, while LineFramer may fail in the
            // middle of it. Both leave the bad line out, so their lists can still be compared.
            if (!isValidUtf8(current)) {
                out.failed = true;
                return out;
            }
            out.lines.push_back(current);
            current.clear();
            pending = false;
            // Skips the second half of "\r\n", which would otherwise count as another, empty line.
            if (c == '\r' && i + 1 < stream.size() && stream[i + 1] == '\n')
                ++i;
        } else {
            current += c;
            pending = true;
        }
    }
    if (pending) {
        if (!isValidUtf8(current)) {
            out.failed = true;
            return out;
        }
        out.lines.push_back(current);
    }
    return out;
}

} // namespace

TEST(runner_wire, FramerSplitsAtEveryBreak)
{
    struct Case {
        std::vector<QByteArray> chunks;
        std::vector<std::string> lines;
    };
    // A "\r" ends its line at once, and a "\n" that opens a later chunk belongs to it, even with
    // an empty chunk in between. In "a\r", "\r", "\n" the second "\r" ends an empty line and takes
    // the "\n" with it, which leaves "a" and "". Characters cut between chunks are joined again.
    const std::vector<Case> cases = {
        { { "a\nb\r\nc\rd" }, { "a", "b", "c", "d" } },
        { { "a\r", "\nb\n" }, { "a", "b" } },
        { { "a\r", "", "\nb" }, { "a", "b" } },
        { { "a\r", "\r", "\n" }, { "a", "" } },
        { { "\n\n" }, { "", "" } },
        { { "ab", "c", "\n", "d" }, { "abc", "d" } },
        { { "caf\xc3", "\xa9\n" }, { "caf\xc3\xa9" } },
        { { "\xf0\x9f", "\x98\x80" }, { "\xf0\x9f\x98\x80" } },
        { { "last\n" }, { "last" } },
        { {}, {} },
    };
    for (const auto& c : cases) {
        const Framed framed = frame(c.chunks);
        EXPECT_FALSE(framed.failed);
        EXPECT_EQ(framed.lines, c.lines) << c.chunks.size();
    }
}

TEST(runner_wire, FramerRejectsMalformedUtf8)
{
    for (const QByteArray& bad : {
             QByteArray("\xc0\x80"), // overlong
             QByteArray("\xe0\x80\xaf"), // overlong
             QByteArray("\xed\xa0\x80"), // surrogate
             QByteArray("\xf4\x90\x80\x80"), // past U+10FFFF
             QByteArray("\xf5\x80\x80\x80"),
             QByteArray("\xe2\x82"), // cut short at the end of the stream
             QByteArray("\xc3\x28"),
             QByteArray("\xff"),
         }) {
        // The bad bytes sit between two good lines: "ok" must arrive, while neither the bad line
        // nor "never" may.
        const Framed framed = frame({ "ok\n", "x" + bad + "\n", "never\n" });
        EXPECT_TRUE(framed.failed) << bad.toHex().toStdString();
        EXPECT_EQ(framed.lines, std::vector<std::string> { "ok" }) << bad.toHex().toStdString();
    }
    // No line break follows here, so two bytes of a three-byte character are still waiting when
    // the chunks run out, and the failure comes from finish.
    const Framed cut = frame({ "ok\n", "tail \xe2\x82" });
    EXPECT_TRUE(cut.failed);
}

TEST(runner_wire, FramerFailsAtAMalformedByteBeforeTheLineEnds)
{
    // failsAt: the chunk whose feed fails; chunks.size() for the end of the stream; -1 never.
    struct Case {
        std::vector<QByteArray> chunks;
        int failsAt;
    };
    const std::vector<Case> cases = {
        { { "ok\n", "a line that never ends \xff", "more" }, 1 },
        { { "caf\xc3", "\x28 and on" }, 1 },
        { { "x\xed", "\xa0" }, 1 }, // a surrogate, seen once its second byte comes
        { { "x\xe2\x82", "\xac and on" }, -1 }, // a character cut by the read is fine
        { { "\xf0\x9f", "\x98" }, 2 }, // still short when the stream ends
        { { "long ", "ascii ", "text" }, -1 },
    };
    for (const Case& c : cases) {
        LineFramer framer;
        const auto ignore = [](std::string_view) { return true; };
        int failedAt = -1;
        // Stops at the first failing chunk, so failedAt keeps its index; finish is tried only when
        // no feed failed.
        for (size_t i = 0; i < c.chunks.size() && failedAt < 0; ++i) {
            if (!framer.feed(c.chunks[i], ignore))
                failedAt = int(i);
        }
        if (failedAt < 0 && !framer.finish(ignore))
            failedAt = int(c.chunks.size());
        EXPECT_EQ(failedAt, c.failsAt) << c.chunks.front().toHex().toStdString();
        // The framer must also remember the failure after the call that reported it.
        EXPECT_EQ(framer.failed(), c.failsAt >= 0);
    }
}

TEST(runner_wire, PeerAnswersWhatItCannotServe)
{
    QList<Json> written;
    // Collects whatever the peer sends, replies and requests alike, so the indexes into written
    // follow the order of sending.
    JsonRpcPeer peer([&](const QByteArray& message) { written.append(Json::parse(message.toStdString())); });
    int notified = 0;
    peer.registerNotification("event", [&](const Json&) { ++notified; });

    // Six lines give three replies. The ping has an id and is answered, while the unknown
    // notification has none and stays unanswered. Broken JSON is answered with a null id, and the
    // bare number and the batch together add one reply. The event inside the batch does not reach
    // the handler, so notified stays at 1.
    peer.handleLine(R"({"jsonrpc":"2.0","id":7,"method":"ping"})");
    peer.handleLine(R"({"jsonrpc":"2.0","method":"event","params":{}})");
    peer.handleLine(R"({"jsonrpc":"2.0","method":"unknown","params":{}})");
    peer.handleLine("{broken");
    peer.handleLine("42");
    peer.handleLine(R"([{"jsonrpc":"2.0","method":"event"}])");
    ASSERT_EQ(written.size(), 3);
    EXPECT_EQ(written[0],
        Json::parse(R"({"jsonrpc":"2.0","error":{"code":-32601,"message":"Method not found"},"id":7})"));
    EXPECT_EQ(written[1]["error"]["code"], -32700);
    EXPECT_TRUE(written[1]["id"].is_null());
    EXPECT_EQ(written[2]["error"]["code"], -32600);
    EXPECT_EQ(notified, 1);

    // Requests count from 0; an answer for an unknown id changes nothing.
    Completer<Json> first = peer.request("snapshot", Json::object());
    Completer<Json> second = peer.request("stop", Json::object());
    EXPECT_EQ(written[3]["id"], 0);
    EXPECT_EQ(written[4]["id"], 1);
    EXPECT_EQ(written[4]["params"], Json::object());
    peer.handleLine(R"({"jsonrpc":"2.0","id":99,"result":1})");
    // Answers are matched by id, not by order: the second request fails while the first is still
    // open.
    peer.handleLine(R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"busy","data":{"x":1}}})");
    EXPECT_FALSE(first.isCompleted());
    EXPECT_TRUE(second.isCompleted());
    try {
        // The completer is passed as a parameter because a coroutine copies its parameters into
        // its own frame, while a capture would live in the temporary lambda.
        test::finish([](Completer<Json> c) -> QCoro::Task<Json> { co_return co_await c; }(second));
        FAIL() << "expected a failure";
    } catch (const JsonRpcError& e) {
        EXPECT_EQ(e.code(), -32000);
        EXPECT_EQ(e.message(), QStringLiteral("busy"));
        EXPECT_EQ(e.data(), Json::parse(R"({"x":1})"));
    }
    // Closing ends the request still open with an exception, and a request made afterwards comes
    // back already completed, so nothing waits forever.
    peer.close(QStringLiteral("gone"));
    EXPECT_THROW(test::finish([](Completer<Json> c) -> QCoro::Task<Json> { co_return co_await c; }(first)),
        JsonRpcClosedException);
    EXPECT_TRUE(peer.request("hotRestart", Json::object()).isCompleted());
}

TEST(runner_wire, PeerRefusesAMessageNestedTooDeeply)
{
    // Completing a request copies its result: a few hundred kilobytes of brackets from a lying
    // runner recursed once per level and overflowed the stack.
    QList<Json> written;
    JsonRpcPeer peer([&](const QByteArray& message) { written.append(Json::parse(message.toStdString())); });
    Completer<Json> pending = peer.request("snapshot", Json::object());
    const int depth = 200000;
    // Carries the id of the open request, so only the nesting keeps this message from completing
    // it.
    const std::string deep
        = R"({"jsonrpc":"2.0","id":0,"result":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    peer.handleLine(deep);
    // The first entry is the request itself, the second the refusal, sent as a parse error
    // although the brackets balance.
    ASSERT_EQ(written.size(), 2);
    EXPECT_EQ(written[1]["error"]["code"], -32700);
    EXPECT_FALSE(pending.isCompleted());
    // The peer goes on: the next answer completes the request.
    peer.handleLine(R"({"jsonrpc":"2.0","id":0,"result":[[1]]})");
    EXPECT_TRUE(pending.isCompleted());
}

namespace {

// One sample for each of nine event kinds plus a request. Samples are picked modulo the list size,
// so adding one changes the rounds that the fixed seed produces.
const std::vector<std::string> kSamples = {
    R"({"jsonrpc":"2.0","method":"event","params":{"event":"log","message":"Server started","level":"warn","scope":{"label":"db","id":"s"},"time":"2024-01-31T12:00:00.123Z","error":"e","stackTrace":"#0"}})",
    R"({"jsonrpc":"2.0","method":"event","params":{"event":"operationStarted","id":"op","label":"Build","startedAt":"2024-01-31T12:00:00Z"}})",
    R"({"jsonrpc":"2.0","method":"event","params":{"event":"operationCompleted","operationId":"op","label":"Build","success":true,"durationMs":12.5,"completedAt":"2024-01-31T12:00:01Z"}})",
    R"({"jsonrpc":"2.0","method":"event","params":{"event":"operationsDiscarded","operationIds":["a","b"]}})",
    R"({"jsonrpc":"2.0","method":"event","params":{"event":"flutterLine","appId":"web","line":"hello"}})",
    R"({"jsonrpc":"2.0","method":"event","params":{"event":"flutterLog","appendedToLines":true,"appId":"web","message":"m","error":"e"}})",
    R"({"jsonrpc":"2.0","method":"event","params":{"event":"stage","stage":"running","exitCode":null}})",
    R"({"jsonrpc":"2.0","method":"event","params":{"event":"flutterApps","apps":[{"id":"web","name":"Web","autoLaunch":true,"device":"web-server"}]}})",
    R"({"jsonrpc":"2.0","method":"event","params":{"event":"flutterAppState","appId":"web","running":true,"launching":false,"url":"http://x/","launchStage":"s"}})",
    R"({"jsonrpc":"2.0","id":3,"method":"ping","params":{}})",
};

// Members that must be a boolean, or text, when present: any other value drops the event.
const std::vector<std::pair<std::string, std::string>> kStrictMembers = { { "success", "boolean" },
    { "running", "boolean" }, { "launching", "boolean" }, { "url", "text" }, { "launchStage", "text" } };

// Picks one of eight kinds of value. The integers run from -2000000000 to 2294967295, past the
// 32-bit signed range, and the doubles reach 1e20, past the 64-bit one. The standard fixes the
// engine's numbers but not those of the distribution, so the rounds may differ between standard
// libraries.
Json randomValue(std::mt19937& random)
{
    switch (random() % 8) {
    case 0:
        return nullptr;
    case 1:
        return random() % 2 == 0;
    case 2:
        return static_cast<qint64>(random()) - 2'000'000'000;
    case 3:
        return std::uniform_real_distribution<double>(-1e20, 1e20)(random);
    case 4:
        return "text";
    case 5:
        return Json::array({ 1, "a" });
    case 6:
        return Json::object({ { "k", 1 } });
    default:
        return "";
    }
}

// Makes one to three edits: overwrite a byte, remove up to seven, repeat up to six, cut the tail
// or insert a three-byte character. The result may be empty or malformed UTF-8.
QByteArray mutateBytes(QByteArray bytes, std::mt19937& random)
{
    const int edits = 1 + int(random() % 3);
    // An edit can empty the array, and the modulo by its size would then divide by zero.
    for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
        const qsizetype at = qsizetype(random() % bytes.size());
        switch (random() % 5) {
        case 0:
            bytes[at] = char(random() % 256);
            break;
        case 1:
            bytes.remove(at, qsizetype(random() % 8));
            break;
        case 2:
            bytes.insert(at, bytes.mid(qsizetype(random() % bytes.size()), 6));
            break;
        case 3:
            bytes.truncate(at);
            break;
        default:
            bytes.insert(at, "\xe2\x82\xac");
            break;
        }
    }
    // A mutation must not add line breaks of its own: one sample, one line.
    bytes.replace('\n', ' ').replace('\r', ' ');
    return bytes;
}

} // namespace

TEST(runner_wire, SeededRandomMessagesNeverBreakTheParser)
{
    std::mt19937 random(20240131);
    int dropped = 0;
    for (int round = 0; round < 4000; ++round) {
        // Member-level mutation: a random member gets a value of a random type.
        Json message = Json::parse(kSamples[random() % kSamples.size()]);
        // A reference into message, so the assignment below changes it in place. The ping sample
        // has empty params and skips this part.
        Json& params = message["params"];
        if (params.is_object() && !params.empty()) {
            auto member = params.begin();
            std::advance(member, random() % params.size());
            const std::string key = member.key();
            const Json value = randomValue(random);
            params[key] = value;
            // Null counts as absent and so is not a wrong type. Only top-level members are
            // replaced, which is why strict members inside an app are not in the table.
            const bool strict = std::any_of(kStrictMembers.begin(), kStrictMembers.end(), [&](const auto& m) {
                return m.first == key && !value.is_null()
                    && (m.second == "boolean" ? !value.is_boolean() : !value.is_string());
            });
            std::optional<RunnerEvent> event;
            EXPECT_NO_THROW(event = runnerEventFromJson(params)) << params.dump();
            if (strict) {
                EXPECT_FALSE(event) << "a wrongly typed " << key << " must drop the event: " << params.dump();
                ++dropped;
            }
            // The params are shaped like an event, so both decoders may refuse them, but
            // RunnerPayloadException is the one exception they may throw.
            EXPECT_NO_THROW({
                try {
                    (void)RunnerSnapshot::fromJson(params);
                    (void)MigrationResult::fromJson(params);
                } catch (const RunnerPayloadException&) {
                }
            }) << params.dump();
        }

        // Byte-level mutation through the framer and the peer: every line that is not JSON is
        // answered once with a parse error, and nothing escapes.
        std::string stream;
        int expectedParseErrors = 0;
        for (int i = 0; i < 5; ++i) {
            const QByteArray mutated
                = mutateBytes(QByteArray::fromStdString(kSamples[random() % kSamples.size()]), random);
            stream += mutated.toStdString();
            // Picks each of the three line breaks about a third of the time.
            stream += (random() % 3 == 0) ? "\r\n" : (random() % 2 ? "\n" : "\r");
        }
        const Framed expected = referenceFrame(stream);
        // Counted over the framed lines and not over the five samples: an empty line is not JSON
        // either, a "\r" can merge with the "\n" after an emptied sample, and a malformed line
        // ends the stream early.
        for (const std::string& line : expected.lines) {
            if (!Json::accept(line))
                ++expectedParseErrors;
        }
        std::vector<QByteArray> chunks;
        for (size_t at = 0; at < stream.size();) {
            // Chunks of 1 to 40 bytes cut through line breaks and multi-byte characters alike.
            const size_t size = std::min<size_t>(stream.size() - at, 1 + random() % 40);
            chunks.push_back(QByteArray::fromStdString(stream.substr(at, size)));
            at += size;
        }
        const Framed framed = frame(chunks);
        ASSERT_EQ(framed.failed, expected.failed) << stream;
        ASSERT_EQ(framed.lines, expected.lines) << stream;

        int parseErrors = 0;
        JsonRpcPeer peer([&](const QByteArray& reply) {
            // Other replies, such as the one to the ping, are not counted.
            if (Json::parse(reply.toStdString())["error"]["code"] == -32700)
                ++parseErrors;
        });
        peer.registerNotification("event", [](const Json& p) { (void)runnerEventFromJson(p); });
        for (const std::string& line : framed.lines)
            EXPECT_NO_THROW(peer.handleLine(line)) << line;
        EXPECT_EQ(parseErrors, expectedParseErrors) << stream;
    }
    // Keeps the strict check from passing without having run. A wrong type lands on a strict
    // member in about 5.8 percent of the rounds, some 230 of 4000, so 100 leaves ample room.
    EXPECT_GT(dropped, 100);
}
