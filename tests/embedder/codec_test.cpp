/*
 * Pins the binary message format down to single bytes: values are encoded, compared with expected
 * bytes and decoded again, and broken input has to end in a CodecError. A message is a type tag
 * followed by its payload, with little-endian sizes and numbers; doubles and typed number lists
 * are padded so that their numbers start at a multiple of their width, counted from the start of
 * the message. The method codec builds on this: a call is a name value and an arguments value, a
 * reply is a kind byte followed by values, and an empty reply means not implemented.
 */
#include "embedder/standard_codec.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <limits>

using namespace embedder;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so a typo in a literal gives a
// shorter message instead of an error.
QByteArray hex(const char* text) { return QByteArray::fromHex(QByteArray(text)); }

// Naming the pair type here lets nested braces such as { "a", 1.5 } convert to Value keys and
// values. The order given is the order written to the message.
ValueMap entries(std::initializer_list<std::pair<Value, Value>> list) { return ValueMap(list); }

// One value with its exact encoding; the test checks it in both directions, and `name` identifies
// the row when a check fails.
struct Golden {
    const char* name;
    Value value;
    QByteArray bytes;
};

// Every expected message below is worked out by hand from the wire format.
std::vector<Golden> goldens()
{
    // The size of the number, not its C++ type, picks the integer form: the 32-bit minimum passed
    // as a qint64 still takes tag 03, while 2147483648 needs tag 04. Padding depends on position.
    // A lone 1.5 has 7 zero bytes after its tag so that it starts at byte 8; in { "a": 1.5 } six
    // bytes come first and 2 suffice; in { "x": [1.5] } eight come first and there are none. Plain
    // 64-bit integers are not padded.
    return {
        { "null", Value(), hex("00") },
        { "true", Value(true), hex("01") },
        { "false", Value(false), hex("02") },
        { "int one", Value(1), hex("0301000000") },
        { "int minus one", Value(-1), hex("03ffffffff") },
        { "int32 min", Value(qint64(std::numeric_limits<qint32>::min())), hex("0300000080") },
        { "int32 max + 1 takes 64 bits", Value(qint64(2147483648LL)), hex("040000008000000000") },
        { "int64 min", Value(std::numeric_limits<qint64>::min()), hex("040000000000000080") },
        { "double aligned after tag", Value(1.5), hex("0600000000000000000000000000f83f") },
        { "integral double stays double", Value(416.0), hex("06000000000000000000000000007a40") },
        { "string", Value("hello"), hex("070568656c6c6f") },
        { "string utf8", Value(QStringLiteral("é")), hex("0702c3a9") },
        { "empty string", Value(""), hex("0700") },
        { "bytes", Value(QByteArray::fromHex("010203")), hex("0803010203") },
        { "int32 list", Value(std::vector<std::int32_t> { 1, -1 }),
            hex("09020000"
                "01000000ffffffff") },
        { "int64 list", Value(std::vector<std::int64_t> { 1 }),
            hex("0a01000000000000"
                "0100000000000000") },
        { "float32 list", Value(std::vector<float> { 1.0f }),
            hex("0e010000"
                "0000803f") },
        { "float64 list", Value(std::vector<double> { 1.0 }),
            hex("0b01000000000000"
                "000000000000f03f") },
        { "list", Value(ValueList { 1, "a" }),
            hex("0c02"
                "0301000000"
                "070161") },
        { "map keeps insertion order", Value(entries({ { "b", 1 }, { "a", true } })),
            hex("0d02"
                "070162"
                "0301000000"
                "070161"
                "01") },
        { "double in a map is aligned from the message start", Value(entries({ { "a", 1.5 } })),
            hex("0d01070161"
                "06"
                "0000"
                "000000000000f83f") },
        { "nested map and list, already aligned", Value(entries({ { "x", ValueList { 1.5 } } })),
            hex("0d01070178"
                "0c01"
                "06"
                "000000000000f83f") },
        { "nested maps", Value(entries({ { "outer", entries({ { "inner", Value() } }) } })),
            hex("0d01"
                "07056f75746572"
                "0d01"
                "0705696e6e6572"
                "00") },
        { "non-text map keys", Value(entries({ { 7, "seven" }, { Value(), false } })),
            hex("0d02"
                "0307000000"
                "0705736576656e"
                "00"
                "02") },
    };
}

} // namespace

TEST(StandardMessageCodec, EncodesEveryTypeToTheGoldenBytesAndBack)
{
    for (const Golden& g : goldens()) {
        SCOPED_TRACE(g.name);
        // Compared as hex text so that a failure prints readable bytes.
        EXPECT_EQ(StandardMessageCodec::encode(g.value).toHex(), g.bytes.toHex());
        EXPECT_EQ(StandardMessageCodec::decode(g.bytes), g.value);
    }
}

TEST(StandardMessageCodec, SizeEncodingThresholds)
{
    struct Row {
        int length;
        QByteArray header;
    };
    // A size below 254 is a single byte. From 254 on, the byte fe announces two size bytes and ff
    // announces four, so 254 becomes fe fe00, 65535 still fits as fe ffff, and 65536 becomes ff
    // 00000100. The rows sit on either side of both switches.
    const Row rows[] = {
        { 253, hex("07fd") },
        { 254, hex("07fefe00") },
        { 65535, hex("07feffff") },
        { 65536, hex("07ff00000100") },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.length);
        const Value text(QString(row.length, u'x'));
        const QByteArray bytes = StandardMessageCodec::encode(text);
        EXPECT_EQ(bytes.left(row.header.size()).toHex(), row.header.toHex());
        EXPECT_EQ(bytes.size(), row.header.size() + row.length);
        EXPECT_EQ(StandardMessageCodec::decode(bytes), text);
    }
}

TEST(StandardMessageCodec, LargeListsRoundTrip)
{
    ValueList items;
    // Mixing integers, doubles and strings keeps shifting the position at which the next double
    // starts, so the padding is tried at many offsets and must agree between writer and reader.
    for (int i = 0; i < 70'000; ++i)
        items.push_back(i % 3 == 0 ? Value(i)
                : i % 3 == 1       ? Value(double(i) / 4)
                                   : Value(QString::number(i)));
    const Value list(items);
    const QByteArray bytes = StandardMessageCodec::encode(list);
    // 70000 is 0x11170, written as 70 11 01 00 after the four-byte size marker.
    EXPECT_EQ(bytes.left(6).toHex(), hex("0cff70110100").toHex());
    EXPECT_EQ(StandardMessageCodec::decode(bytes), list);

    std::vector<double> doubles(300, 0.25);
    const Value typed(doubles);
    const QByteArray typedBytes = StandardMessageCodec::encode(typed);
    EXPECT_EQ(typedBytes.left(4).toHex(), hex("0bfe2c01").toHex());
    // Tag, marker and two size bytes (300 is 0x012c) make 4 bytes, padding brings them to 8, and
    // 300 doubles of 8 bytes follow: 2408 in total.
    EXPECT_EQ(typedBytes.size(), 8 + 300 * 8);
    EXPECT_EQ(StandardMessageCodec::decode(typedBytes), typed);
}

TEST(StandardMessageCodec, LargeIntegerAsTextDecodesToText)
{
    // Tag 05 carries an integer as text. It is handed on as a string without being parsed, which
    // is why even "abc" is accepted.
    EXPECT_EQ(StandardMessageCodec::decode(hex("0503616263")), Value("abc"));
}

TEST(StandardMessageCodec, MalformedMessagesFailWithAClearError)
{
    struct Row {
        const char* name;
        QByteArray bytes;
        const char* fragment;
    };
    QByteArray deep;
    // A thousand one-item lists around a null. The message is complete in every other respect, so
    // depth is the one thing that can get it refused.
    for (int i = 0; i < 1000; ++i)
        deep += hex("0c01");
    deep += hex("00");
    // Positions in the messages count from 0 at the start of the whole message: in 0c 02 00 2a the
    // list tag, the count and a null come first, so tag 2a, which is 42, is reported at byte 3.
    // Counts larger than the remaining bytes must be reported as truncated, not attempted as an
    // allocation.
    const Row rows[] = {
        { "truncated int", hex("030100"), "truncated" },
        { "truncated double", hex("0600000000000000000000"), "truncated" },
        { "unknown tag", hex("63"), "unknown type tag 99 at byte 0" },
        { "unknown tag inside a list",
            hex("0c02"
                "00"
                "2a"),
            "unknown type tag 42 at byte 3" },
        { "string longer than the message", hex("070a6869"), "truncated" },
        { "list claiming four billion items", hex("0cffffffffff00"), "truncated" },
        { "map missing its value", hex("0d01070161"), "truncated" },
        { "int64 list claiming more than is there",
            hex("0a05000000000000"
                "0100000000000000"),
            "truncated" },
        { "trailing bytes", hex("0000"), "unexpected bytes" },
        { "size marker without its size", hex("07fe01"), "truncated" },
        { "nesting too deep", deep, "nested too deeply" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            (void)StandardMessageCodec::decode(row.bytes);
            ADD_FAILURE() << "decoded without an error";
        } catch (const CodecError& error) {
            // The fragment is checked as well as the type, so a row cannot pass by failing for
            // some other reason.
            EXPECT_TRUE(error.message().contains(QLatin1String(row.fragment))) << error.what();
        }
    }
}

TEST(StandardMessageCodec, StringsMustBeWellFormedUtf8)
{
    struct Row {
        const char* name;
        QByteArray bytes;
    };
    // These are cases a lenient decoder would replace or let through. The sequence e2 82 is the
    // start of a three-byte character, and the string's declared length of 2 ends before the
    // third; f4 90 80 80 would be U+110000, one past the last code point.
    const Row malformed[] = {
        { "lone continuation byte", hex("070180") },
        { "overlong encoding of NUL", hex("0702c080") },
        { "encoded surrogate", hex("0703eda080") },
        { "beyond U+10FFFF", hex("0704f4908080") },
        { "sequence cut by the string's end", hex("0702e282") },
        { "invalid byte inside a list",
            hex("0c02"
                "070161"
                "0701ff") },
    };
    for (const Row& row : malformed) {
        SCOPED_TRACE(row.name);
        try {
            (void)StandardMessageCodec::decode(row.bytes);
            ADD_FAILURE() << "decoded without an error";
        } catch (const CodecError& error) {
            EXPECT_TRUE(error.message().contains(QLatin1String("UTF-8"))) << error.what();
        }
    }
    // A byte-order mark is a character like any other and survives the round trip.
    EXPECT_EQ(StandardMessageCodec::decode(hex("0705efbbbf6f6b")), Value(QStringLiteral("\uFEFFok")));
    // One character of four bytes in UTF-8 but two QChars in the string: the size prefix counts
    // bytes, here 04.
    EXPECT_EQ(StandardMessageCodec::decode(hex("0704f09f9880")), Value(QStringLiteral("\U0001F600")));
}

TEST(StandardMessageCodec, LoneSurrogatesAreWrittenAsReplacementCharacters)
{
    // Built from single QChars because a lone surrogate is half of a UTF-16 pair and has no UTF-8
    // form of its own.
    QString high;
    high.append(QChar(0xD800));
    high.append(u'a');
    QString low;
    low.append(u'a');
    low.append(QChar(0xDC00));
    // A valid pair stays one four-byte character.
    EXPECT_EQ(StandardMessageCodec::encode(Value(QStringLiteral("\U0001F600"))).toHex(),
        hex("0704f09f9880").toHex());
    // The replacement character takes three bytes, ef bf bd, so with the "a" the size is 4
    // although the string has two QChars.
    EXPECT_EQ(StandardMessageCodec::encode(Value(high)).toHex(), hex("0704efbfbd61").toHex());
    EXPECT_EQ(StandardMessageCodec::encode(Value(low)).toHex(), hex("070461efbfbd").toHex());
    // What is written decodes again: the peer never receives bytes it has to refuse.
    EXPECT_EQ(StandardMessageCodec::decode(StandardMessageCodec::encode(Value(high))),
        Value(QStringLiteral("\uFFFDa")));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Nested lists whose counts each claim nearly the whole message: a decoder that reserves what
// every level claims asks for gigabytes of address space for one megabyte of input.
TEST(StandardMessageCodec, ForgedNestedCountsReserveNoMoreThanTheMessageCanFill)
{
    constexpr int kMessageSize = 1 << 20;
    // Has to stay within the nesting the decoder accepts; a "nested too deeply" error lacks the
    // expected word and would make the child exit with 1.
    constexpr int kLevels = 200;
    QByteArray message;
    for (int level = 0; level < kLevels; ++level) {
        // Exactly the number of bytes left after this level's 6-byte header: 1048570 at the first
        // level, 1047376 at the last. Since an item takes at least one byte, no single count looks
        // impossible; only their sum, about 209 million items, is.
        const quint32 count = quint32(kMessageSize - 6 * (level + 1));
        message += char(0x0c);
        message += char(0xff);
        message += QByteArray(reinterpret_cast<const char*>(&count), 4); // little-endian host
    }
    // Fills up with null items. They satisfy the innermost list completely, and the list around it
    // then finds no bytes for its second item, which makes the message truncated.
    message += QByteArray(kMessageSize - message.size(), '\0');

    QFile statm(QStringLiteral("/proc/self/statm"));
    ASSERT_TRUE(statm.open(QIODevice::ReadOnly));
    // The first field of statm is the total address space of the process in pages.
    const qint64 pages = statm.readAll().split(' ').value(0).toLongLong();
    ASSERT_GT(pages, 0);
    // What the process already uses plus 256 MiB, since RLIMIT_AS limits the total and not just
    // what is added later.
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);

    // The bound is measured in a child whose address space is capped: an allocation beyond it
    // fails there and is reported as a value too large instead of a truncated message.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit cap { limit, limit };
        // Set in the child alone, so the cap does not carry over to the tests that follow in the
        // parent.
        if (setrlimit(RLIMIT_AS, &cap) != 0)
            _exit(3);
        try {
            (void)StandardMessageCodec::decode(message);
        } catch (const CodecError& error) {
            // _exit leaves at once, without running the exit handlers or flushing the output
            // buffers the child inherited from the test runner.
            _exit(error.message().contains(QLatin1String("truncated")) ? 0 : 1);
        }
        _exit(2);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False when the child was killed by a signal, in which case there is no exit code to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: ran out of the capped address space; 2: decoded; 3: no cap";
}
#endif

TEST(StandardMessageCodec, RandomAndTruncatedInputNeverCrashes)
{
    // A fixed seed gives the same inputs on each run, so a failure can be repeated.
    QRandomGenerator random(20261217);
    int decoded = 0;
    for (int round = 0; round < 20'000; ++round) {
        // Lengths run from 1 to 39, as the upper bound is exclusive.
        QByteArray bytes(int(random.bounded(1, 40)), '\0');
        for (char& c : bytes)
            c = char(random.bounded(256));
        // Bias the first byte towards real tags so that deeper paths are reached.
        bytes[0] = char(random.bounded(16));
        // A CodecError is an acceptable outcome; an exception of another type is not caught here
        // and fails the test.
        try {
            (void)StandardMessageCodec::decode(bytes);
            ++decoded;
        } catch (const CodecError&) {
        }
    }
    // Guards the test itself: if no input decoded, the loop would have tried nothing but
    // rejections. A single byte 00, 01 or 02 is already a valid message.
    EXPECT_GT(decoded, 0);

    const Value nested(
        ValueMap { { "x", ValueList { 1.5, "text", ValueMap { { 1, std::vector<double> { 2.0 } } } } } });
    const QByteArray full = StandardMessageCodec::encode(Value(ValueList { nested, "tail", 3.25 }));
    // Counts are written ahead of their items and the last item is a double, so cutting off even
    // the final byte leaves something promised but absent.
    for (int cut = 1; cut < full.size(); ++cut) {
        EXPECT_THROW((void)StandardMessageCodec::decode(full.left(cut)), CodecError) << "cut at " << cut;
    }
}

TEST(StandardMethodCodec, CallsAndEnvelopesMatchTheGoldenBytes)
{
    // The encoded call is the two values back to back, with no tag or count around them.
    const MethodCall call { QStringLiteral("show"), Value(entries({ { "force", true } })) };
    const QByteArray callBytes = StandardMethodCodec::encodeMethodCall(call);
    EXPECT_EQ(callBytes.toHex(),
        hex("070473686f77"
            "0d01"
            "0705666f726365"
            "01")
            .toHex());
    const MethodCall back = StandardMethodCodec::decodeMethodCall(callBytes);
    EXPECT_EQ(back.method, QStringLiteral("show"));
    EXPECT_EQ(back.arguments, call.arguments);

    // The double's padding counts the envelope byte.
    EXPECT_EQ(StandardMethodCodec::encodeSuccessEnvelope(1.5).toHex(),
        hex("0006"
            "000000000000"
            "000000000000f83f")
            .toHex());
    // An absent message is written as null, and the details follow even when they are null, so the
    // reader finds code, message and details in fixed places.
    EXPECT_EQ(StandardMethodCodec::encodeErrorEnvelope(QStringLiteral("unavailable"), std::nullopt, Value())
                  .toHex(),
        hex("01"
            "070b756e617661696c61626c65"
            "00"
            "00")
            .toHex());
    EXPECT_EQ(StandardMethodCodec::encodeNotImplemented(), QByteArray());
}

TEST(StandardMethodCodec, DecodesTheThreeKindsOfReply)
{
    EXPECT_EQ(StandardMethodCodec::decodeEnvelope(hex("0002")), MethodResult::success(Value(false)));
    EXPECT_EQ(StandardMethodCodec::decodeEnvelope(hex("01"
                                                      "070161"
                                                      "070162"
                                                      "0301000000")),
        MethodResult::error(QStringLiteral("a"), QStringLiteral("b"), Value(1)));
    // An error may carry a fourth value, which is read past and does not appear in the result.
    EXPECT_EQ(StandardMethodCodec::decodeEnvelope(hex("01"
                                                      "070161"
                                                      "00"
                                                      "00"
                                                      "070173")),
        MethodResult::error(QStringLiteral("a"), std::nullopt, Value()))
        << "a trailing stack trace is accepted";
    // Not implemented is a kind of its own and must not compare equal to an error, whatever that
    // error's code says.
    EXPECT_EQ(StandardMethodCodec::decodeEnvelope(QByteArray()), MethodResult::notImplemented());
    EXPECT_NE(StandardMethodCodec::decodeEnvelope(QByteArray()),
        MethodResult::error(QStringLiteral("UNIMPLEMENTED")));
}

TEST(StandardMethodCodec, RejectsMalformedCallsAndReplies)
{
    // Arguments are mandatory: a call without any still has to send a null, so the bare name 07 01
    // 61 is refused.
    const QByteArray bad[] = {
        hex("0301000000"
            "00"), // method name is not text
        hex("0704736877"), // truncated name
        hex("070161"), // no arguments
        hex("070161"
            "00"
            "00"), // trailing byte
    };
    for (const QByteArray& bytes : bad)
        EXPECT_THROW((void)StandardMethodCodec::decodeMethodCall(bytes), CodecError)
            << bytes.toHex().constData();

    // A success takes exactly one value, so 00 00 00 is refused although an error tolerates one
    // extra value. In an error the code must be text, while the message may be text or null but
    // not a number.
    const QByteArray badReplies[] = {
        hex("02"), // unknown envelope kind
        hex("00"), // success without a value
        hex("0000"
            "00"), // trailing byte
        hex("01"
            "0301000000"
            "00"
            "00"), // code is not text
        hex("01"
            "070161"
            "0301000000"
            "00"), // message is not text
        hex("01"
            "070161"
            "00"), // missing details
    };
    for (const QByteArray& bytes : badReplies)
        EXPECT_THROW((void)StandardMethodCodec::decodeEnvelope(bytes), CodecError)
            << bytes.toHex().constData();
}
