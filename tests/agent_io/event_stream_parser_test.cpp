/*
 * Feeds bytes to the event stream parser in chosen chunks and checks which JSON objects come out.
 * The helper parse wires both callbacks to a Parsed record, feeds the chunks in order to one
 * parser and returns what was collected, with events as dumped text. The chunk borders matter,
 * since the parser must carry unfinished lines and characters over to the next feed.
 */
#include "app/agent/server_sent_events.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace corvane;

namespace {

struct Parsed {
    std::vector<std::string> events; // each delivered object, dumped
    std::vector<QString> overflows;
};

Parsed parse(
    const std::vector<QByteArray>& chunks, qsizetype maxBytes = ServerSentEventParser::kDefaultMaxEventBytes)
{
    Parsed parsed;
    ServerSentEventParser parser(maxBytes);
    parser.onEvent = [&](const Json& object) { parsed.events.push_back(object.dump()); };
    parser.onOverflow = [&](const QString& message) { parsed.overflows.push_back(message); };
    for (const QByteArray& chunk : chunks)
        parser.feed(chunk);
    return parsed;
}

struct Case {
    const char* name;
    std::vector<QByteArray> chunks;
    std::vector<std::string> expected;
};

TEST(EventStreamParser, Blocks)
{
    const QByteArray e = "\xC3\xA9"; // é, two bytes
    // A blank line ends an event, so "data: {}\n" alone gives none. In the lone CR case the last
    // byte fed is itself a CR: the event must come out then, without waiting to see whether an LF
    // follows. The data lines "{" and "}" are joined by a newline, which JSON ignores, giving {}.
    const std::vector<Case> cases = {
        { "one object", { "data: {\"type\":\"a\"}\n\n" }, { R"({"type":"a"})" } },
        { "object split over chunks", { "data: {\"ty", "pe\":\"a\"}\n", "\n" }, { R"({"type":"a"})" } },
        { "character split over chunks", { "data: {\"t\":\"" + e.left(1), e.mid(1) + "\"}\n\n" },
            { "{\"t\":\"\xC3\xA9\"}" } },
        { "two data lines joined", { "data: {\ndata: }\n\n" }, { "{}" } },
        { "comment only", { ": keep-alive\n\n" }, {} },
        { "event name only", { "event: message\n\n" }, {} },
        { "list and text skipped, later kept", { "data: [1]\n\ndata: nope\n\ndata: {\"n\":2}\n\n" },
            { R"({"n":2})" } },
        { "CRLF lines and block end", { "event: x\r\ndata: {\"n\":1}\r\n\r\n" }, { R"({"n":1})" } },
        { "CR LF split between chunks", { "data: {\"n\":1}\r", "\n\r", "\n" }, { R"({"n":1})" } },
        { "lone CR ends lines", { "data: {\"n\":1}\r\r" }, { R"({"n":1})" } },
        { "id and retry carry no data", { "id: 4\nretry: 10\ndata: {}\n\n" }, { "{}" } },
        { "no blank line yet", { "data: {}\n" }, {} },
        { "malformed UTF-8 replaced", { "data: {\"t\":\"\xFF\"}\n\n" }, { "{\"t\":\"\xEF\xBF\xBD\"}" } },
        { "member order kept", { "data: {\"b\":1,\"a\":2}\n\n" }, { R"({"b":1,"a":2})" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Parsed parsed = parse(c.chunks);
        EXPECT_EQ(parsed.events, c.expected);
        EXPECT_TRUE(parsed.overflows.empty());
    }
}

TEST(EventStreamParser, RetryIsKept)
{
    ServerSentEventParser parser;
    EXPECT_FALSE(parser.retry());
    // The first value is stored without any data line; "soon" is no number and must leave 2500 in
    // place.
    parser.feed("retry: 2500\n\nretry: soon\n\n");
    ASSERT_TRUE(parser.retry());
    EXPECT_EQ(parser.retry()->count(), 2500);
}

TEST(EventStreamParser, AnOversizedEventIsDroppedAndTheStreamGoesOn)
{
    // A line that never ends, then an event whose data lines add up past the bound.
    const Parsed unterminated
        = parse({ "data: " + QByteArray(60, 'x'), QByteArray(60, 'x'), "\n\ndata: {}\n\n" }, 100);
    // The x bytes total 120 against a bound of 100, spread over two chunks. The event is reported
    // once, and the blank line after it lets the next one through.
    EXPECT_EQ(unterminated.overflows.size(), 1u);
    EXPECT_EQ(unterminated.events, std::vector<std::string> { "{}" });

    // No line here is longer than 46 bytes, but the three data lines hold 120 bytes together, so
    // the bound applies to the event.
    const Parsed manyLines = parse({ "data: " + QByteArray(40, 'x') + "\ndata: " + QByteArray(40, 'x')
                                       + "\ndata: " + QByteArray(40, 'x') + "\n\ndata: {\"after\":1}\n\n" },
        100);
    EXPECT_EQ(manyLines.overflows.size(), 1u);
    EXPECT_EQ(manyLines.events, std::vector<std::string> { R"({"after":1})" });
}

TEST(EventStreamParser, AnEventNestedTooDeeplyIsDroppedAndTheStreamGoesOn)
{
    // A few hundred kilobytes of brackets: copying or printing such a value recursed once per
    // level and overflowed the stack.
    const int depth = 200000;
    // The brackets balance, 200000 opening and 200000 closing, so the text is valid JSON and its
    // depth is the reason to drop it.
    const QByteArray deep = "data: {\"type\":\"message.part.updated\",\"properties\":"
        + QByteArray(depth, '[') + QByteArray(depth, ']') + "}\n\n";
    const Parsed parsed = parse({ deep, "data: {\"n\":1}\n\n" });
    EXPECT_EQ(parsed.events, std::vector<std::string> { R"({"n":1})" });
}

} // namespace
