/*
 * Checks how NativeEvent::parse turns a list of loosely typed values into a typed event. The first
 * value selects the event type, 1 to 10, and the values after it are that type's fields. Small
 * helpers build the values, and formatErrorOf turns a rejection into text so that malformed
 * messages can be compared in one table. Further tests cover accepted messages, the looser test
 * for a session-closed message and the printed forms of the result types.
 */
#include "packages/termwell/lib/native_event.h"

#include <gtest/gtest.h>

namespace termwell {

namespace {

// i32 and i64 make values of different widths on purpose: the parser takes either where it wants
// an integer, as the i64(0) row shows by failing on its number and not on its type.
NativeValue i32(std::int32_t v) { return v; }
NativeValue i64(std::int64_t v) { return v; }
NativeValue text(const char* v) { return QString::fromUtf8(v); }
// Built from a C string, so the content ends at the first zero byte.
NativeValue bytes(const char* v) { return QByteArray(v); }

// Catches only NativeEventFormatError, so another exception type escapes and fails the test.
QString formatErrorOf(const NativeMessage& message)
{
    try {
        (void)NativeEvent::parse(message);
    } catch (const NativeEventFormatError& error) {
        return error.message();
    }
    // Matches none of the expected texts, so a malformed message that is wrongly accepted shows up
    // as a mismatch.
    return QStringLiteral("<decoded>");
}

struct MalformedCase {
    const char* label;
    NativeMessage message;
    const char* error;
};

} // namespace

TEST(binding_decoder, reports_each_malformed_message_with_its_exact_text)
{
    // The rows also fix the order of the checks: event type, field count, field types, then enum
    // ranges. For example { 5 } fails on its count, and the type 2 row with domain 77, kind 77 and
    // a bytes message reports the message, not the enums. The range rows sit next to valid values:
    // domains 0 and 5 are refused while 1 and 4 decode in the next test.
    const std::vector<MalformedCase> cases {
        { "empty", {}, "Native event must be a non-empty list" },
        { "unknown type", { i32(99) }, "Unknown native event type: 99" },
        { "type zero", { i64(0) }, "Unknown native event type: 0" },
        { "type not an integer", { text("1") }, "Native event field 0 must be an integer; got String (1)" },
        { "extra field", { i32(4), i32(0) }, "Native event type 4 must contain exactly 1 fields; got 2" },
        { "count before fields", { i32(5) }, "Native event type 5 must contain exactly 2 fields; got 1" },
        { "spawned short", { i32(1), i64(5) }, "Native event type 1 must contain exactly 3 fields; got 2" },
        { "output not bytes", { i32(3), text("abc") }, "Native event field 1 must be Uint8List" },
        { "output integer", { i32(3), i32(7) }, "Native event field 1 must be Uint8List" },
        { "message not text", { i32(9), i32(1), i32(6), i64(5), i32(7) },
            "Native error message must be a string" },
        { "message checked before enums", { i32(2), i32(77), i32(77), i64(5), bytes("x") },
            "Native error message must be a string" },
        { "domain out of range", { i32(9), i32(5), i32(6), i64(5), text("boom") },
            "Unknown error domain: 5" },
        { "domain zero", { i32(7), i32(0), i32(6), i64(5), text("boom") }, "Unknown error domain: 0" },
        { "kind out of range", { i32(9), i32(1), i32(11), i64(5), text("boom") }, "Unknown error kind: 11" },
        { "exit kind", { i32(8), i32(2), i64(0) }, "Unknown process exit kind: 2" },
        { "token as text", { i32(5), text("7") }, "Native event field 1 must be an integer; got String (7)" },
        { "token as bytes", { i32(5), bytes("\x01\x02") },
            "Native event field 1 must be an integer; got Uint8List ([1, 2])" },
        { "closed with a field", { i32(10), i32(1) },
            "Native event type 10 must contain exactly 1 fields; got 2" },
    };
    // EXPECT rather than ASSERT lets the loop go on after a failure, and the label tells which row
    // failed.
    for (const MalformedCase& row : cases)
        EXPECT_EQ(formatErrorOf(row.message), QString::fromUtf8(row.error)) << row.label;
}

TEST(binding_decoder, decodes_every_event_type)
{
    const NativeEvent spawned = NativeEvent::parse({ i32(1), i64(123), i64(7) });
    // as returns null when the event holds another type, so this stops the test before the next
    // line dereferences it.
    ASSERT_NE(spawned.as<NativeSpawned>(), nullptr);
    // The capabilities are the third value; the 123 before them is the pid.
    EXPECT_EQ(spawned.as<NativeSpawned>()->capabilities.bits, 7);

    const NativeEvent failed = NativeEvent::parse({ i32(2), i32(1), i32(2), i64(2), text("not found") });
    ASSERT_NE(failed.as<NativeSpawnFailed>(), nullptr);
    EXPECT_EQ(failed.as<NativeSpawnFailed>()->error,
        (PtyNativeError { PtyErrorDomain::posix, PtyErrorKind::notFound, 2, QStringLiteral("not found") }));

    const NativeEvent output = NativeEvent::parse({ i32(3), bytes("hi") });
    ASSERT_NE(output.as<NativeOutput>(), nullptr);
    EXPECT_EQ(output.as<NativeOutput>()->bytes, QByteArray("hi"));

    EXPECT_NE(NativeEvent::parse({ i32(4) }).as<NativeOutputClosed>(), nullptr);
    EXPECT_EQ(NativeEvent::parse({ i32(5), i64(42) }).as<NativeWriteComplete>()->token, 42u);
    EXPECT_NE(NativeEvent::parse({ i32(6) }).as<NativeWritable>(), nullptr);

    // The two sevens mean different things: the first is the event type, the second the error kind
    // closed. The 4 between them is the internal domain.
    const NativeEvent inputClosed = NativeEvent::parse({ i32(7), i32(4), i32(7), i64(32), text("closed") });
    ASSERT_NE(inputClosed.as<NativeInputClosed>(), nullptr);
    EXPECT_EQ(inputClosed.as<NativeInputClosed>()->error.kind, PtyErrorKind::closed);
    EXPECT_EQ(inputClosed.as<NativeInputClosed>()->error.domain, PtyErrorDomain::internal);

    // Exit kind 1 makes the last value a signal number and kind 0 makes it an exit code, so the
    // same field is read in two ways.
    EXPECT_EQ(
        NativeEvent::parse({ i32(8), i32(1), i64(9) }).as<NativeProcessExit>()->exit, PtyExit::signalExit(9));
    EXPECT_EQ(
        NativeEvent::parse({ i32(8), i32(0), i64(0) }).as<NativeProcessExit>()->exit, PtyExit::exitCode(0));
    EXPECT_EQ(NativeEvent::parse({ i32(9), i32(1), i32(6), i64(5), text("EIO") })
                  .as<NativeAsyncError>()
                  ->error.code,
        5);
    EXPECT_NE(NativeEvent::parse({ i32(10) }).as<NativeSessionClosed>(), nullptr);
}

TEST(binding_decoder, recognises_a_malformed_session_closed_message)
{
    // Only the leading value counts, in either integer width. A message with surplus fields, which
    // parse rejects, is still recognised as the end of the session; the text "10" and an empty
    // list are not.
    EXPECT_TRUE(isSessionClosedMessage({ i32(10), i32(1) }));
    EXPECT_TRUE(isSessionClosedMessage({ i64(10), text("x") }));
    EXPECT_FALSE(isSessionClosedMessage({ i32(4) }));
    EXPECT_FALSE(isSessionClosedMessage({ text("10") }));
    EXPECT_FALSE(isSessionClosedMessage({}));
}

TEST(binding_decoder, text_forms_of_values)
{
    // These texts carry the type name in front of the value, so renaming a type or enumerator
    // changes what is printed.
    EXPECT_EQ(PtyExit::exitCode(3).toString(), QStringLiteral("PtyExitCode(3)"));
    EXPECT_EQ(PtyExit::signalExit(9).toString(), QStringLiteral("PtySignalExit(9)"));
    EXPECT_EQ(toString(PtyErrorKind::notFound), QStringLiteral("PtyErrorKind.notFound"));
    EXPECT_EQ(toString(PtyErrorDomain::internal), QStringLiteral("PtyErrorDomain.internal"));
    EXPECT_EQ(toString(PtyWriteResult::backpressured), QStringLiteral("PtyWriteResult.backpressured"));
}

} // namespace termwell
