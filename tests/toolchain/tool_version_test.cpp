/*
 * Table-driven tests pin how version texts are parsed, printed, ordered and hashed, how constraint
 * texts become ranges, and which fixed values tool ids, hosts and wrapper paths map to. Most tests
 * walk an array of rows and stream the row's text into the assertion, so that a failure names its
 * input. The ordering, hashing and constraint tables build their versions through one helper, so
 * they rest on the parser that the first test checks. The range tests in turn rest on the version
 * order tested before them, including its unusual treatment of prereleases.
 */
#include "app/toolchain/tool_id.h"
#include "app/toolchain/tool_version.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

ToolVersion v(const char* text)
{
    const std::optional<ToolVersion> version = ToolVersion::tryParse(QString::fromUtf8(text));
    // The check is non-fatal because gtest's fatal assertions need a function returning void. A
    // text that does not parse is reported and becomes 0.0.0, so the calling test goes on and may
    // fail again on that value.
    EXPECT_TRUE(version.has_value()) << text;
    return version.value_or(ToolVersion(0, 0, 0));
}

TEST(ToolVersion, ParsesAndPrints)
{
    struct Row {
        const char* text;
        std::optional<QString> printed; // none: no version
    };
    // Missing numbers are filled with zero, a build suffix is dropped and a prerelease is kept as
    // written, even with an empty part as in "rc..1". Leading zeros vanish because the numbers are
    // stored as values. The major number may reach the largest signed 64-bit value; one more gives
    // no version at all, whereas an overflow in a later number only turns that number into 0.
    const Row rows[] = {
        { "v3.24.0", "3.24.0" }, { "  3.24.0\t", "3.24.0" }, { "3.24.0+hotfix.1", "3.24.0" },
        { "3", "3.0.0" }, { "3.24", "3.24.0" }, { "3.24.0-0.1.pre", "3.24.0-0.1.pre" },
        { "1.2.3-rc..1", "1.2.3-rc..1" }, { "007.08.09", "7.8.9" },
        { "1.99999999999999999999.3", "1.0.3" }, // minor out of range reads as 0
        { "1.2.99999999999999999999", "1.2.0" }, { "9223372036854775807", "9223372036854775807.0.0" },
        { "9223372036854775808", std::nullopt }, // major out of range: no version
        { "V1.0.0", std::nullopt }, { "3.24.0.1", std::nullopt }, { "3.x", std::nullopt },
        { "", std::nullopt }, { "v", std::nullopt }, { "1.2.3-", std::nullopt },
        { "1.2.3-beta_1", std::nullopt }, { "1.2.3\n4", std::nullopt },
        { "\xd9\xa3.0.0", std::nullopt }, // ARABIC-INDIC DIGIT THREE is not a digit here
    };
    for (const Row& row : rows) {
        const std::optional<ToolVersion> version = ToolVersion::tryParse(QString::fromUtf8(row.text));
        if (!row.printed) {
            EXPECT_FALSE(version.has_value()) << row.text;
            // Skipping here keeps the lines below from dereferencing an empty expectation.
            continue;
        }
        // This one is fatal because the next line dereferences the version; a failure ends the
        // test and leaves the later rows unchecked.
        ASSERT_TRUE(version.has_value()) << row.text;
        EXPECT_EQ(version->toString(), *row.printed) << row.text;
    }
    EXPECT_FALSE(ToolVersion::tryParse(std::nullopt).has_value());
    // The prerelease is split at its dots only, and numeric parts stay strings: "0.1.pre" gives
    // three entries.
    EXPECT_EQ(v("3.24.0-0.1.pre").pre(), (QStringList { "0", "1", "pre" }));
}

// SemVer sorts a prerelease below its release, but here that holds only when the first differing
// part is not a number. So 1.2.3-beta comes before 1.2.3, while 1.2.3-4 comes after it. Numeric
// parts compare by value: 10 is above 4 although "10" sorts first as text, and 0x0f, 16 and 0x11
// rank as 15, 16 and 17.
TEST(ToolVersion, OrderPutsNumericPrereleasesAboveTheRelease)
{
    // Each row is strictly ascending.
    const std::vector<std::vector<const char*>> chains = {
        { "1.2.3-beta", "1.2.3", "1.2.3-4", "1.2.3-10" }, { "1.2.3-rc", "1.2.3-rc.1", "1.2.3-rc.2" },
        { "1.2.3-alpha", "1.2.3-beta", "1.2.3-4" },
        { "1.2.3-alpha.1", "1.2.3-alpha.beta" }, // a numeric part below a lettered one
        { "1.2.3-0x0f", "1.2.3-16", "1.2.3-0x11" }, // hexadecimal parts are numbers
        { "1.2.3-B", "1.2.3-a" }, // code-unit order
        { "1.2.3-1.", "1.2.3", "1.2.3-1" }, // an empty part is not numeric
        { "1.2.3-99999999999999999999", "1.2.3" }, // out of range: not numeric
        { "1.2.3-5", "1.2.3-5.1" }, { "1.2.2-9", "1.2.3-beta", "1.3.0", "2.0.0" },
        { "1.2.3--1", "1.2.3-0" }, // a leading minus is a sign
    };
    for (const auto& chain : chains) {
        // Only neighbours are compared, so a chain of four gives three pairs. Writing i + 1 on the
        // left avoids the unsigned wrap that size() - 1 would have on an empty chain.
        for (size_t i = 0; i + 1 < chain.size(); ++i) {
            const ToolVersion lower = v(chain[i]);
            const ToolVersion upper = v(chain[i + 1]);
            EXPECT_LT(lower.compareTo(upper), 0) << chain[i] << " < " << chain[i + 1];
            // The reverse comparison catches an order that answers with the same sign whichever
            // side a version stands on.
            EXPECT_GT(upper.compareTo(lower), 0) << chain[i + 1] << " > " << chain[i];
        }
    }
}

// QSet finds an entry by hash before it tests equality, so two equal versions with different
// hashes could both end up in one set.
TEST(ToolVersion, EqualityAndHashAgree)
{
    // Equality follows the value of each part and not its spelling: 0x10 equals 16, and 01 equals
    // 1. A hash taken over the prerelease text would therefore break these pairs. Build suffixes
    // take no part in either.
    const std::vector<std::pair<const char*, const char*>> equal = { { "1.2", "1.2.0" }, { "1.2", "v1.2.0" },
        { "1.2.3+a", "1.2.3+b" }, { "1.2.3-0x10", "1.2.3-16" }, { "1.2.3-01", "1.2.3-1" } };
    for (const auto& [a, b] : equal) {
        EXPECT_EQ(v(a), v(b)) << a << " == " << b;
        EXPECT_EQ(qHash(v(a)), qHash(v(b))) << a << " hash " << b;
    }
    EXPECT_NE(v("1.2.3-rc"), v("1.2.3-RC"));
    // The text 3.24 is filled up to 3.24.0, so the second entry is a duplicate and the set keeps
    // one.
    QSet<ToolVersion> set { v("3.24.0"), v("3.24") };
    EXPECT_EQ(set.size(), 1);
}

// Spaces and commas both separate constraints, and a bare version, "=" and "==" all mean equality.
// An operator must touch its version, so ">= 3.24.0" is refused.
TEST(VersionRange, ParsesConstraints)
{
    using Op = VersionRange::Op;
    struct Row {
        const char* text;
        bool valid;
        // A range keeps its own text with the outer whitespace trimmed and the inner spacing
        // untouched; a blank text reads as "*". Rejected rows leave this empty, and it is not read
        // for them.
        const char* printed;
        // An empty list in a valid row means a range that sets no limits. Blank text gets there,
        // but a text made only of separators is invalid.
        QList<VersionRange::Constraint> constraints;
    };
    const Row rows[] = {
        { "", true, "*", {} },
        { "   ", true, "*", {} },
        { "*", true, "*", {} },
        { " any ", true, "any", {} },
        { ">=3.24.0 <4.0.0", true, ">=3.24.0 <4.0.0", { { Op::gte, v("3.24.0") }, { Op::lt, v("4.0.0") } } },
        { ">=3.24.0,<4.0.0", true, ">=3.24.0,<4.0.0", { { Op::gte, v("3.24.0") }, { Op::lt, v("4.0.0") } } },
        { "  >=3.24.0 , <4.0.0  ", true, ">=3.24.0 , <4.0.0",
            { { Op::gte, v("3.24.0") }, { Op::lt, v("4.0.0") } } },
        { "3.24.0", true, "3.24.0", { { Op::eq, v("3.24.0") } } },
        { "=3.24.0", true, "=3.24.0", { { Op::eq, v("3.24.0") } } },
        { "==3.24", true, "==3.24", { { Op::eq, v("3.24.0") } } },
        { ">1.0.0 <=2.0.0", true, ">1.0.0 <=2.0.0", { { Op::gt, v("1.0.0") }, { Op::lte, v("2.0.0") } } },
        { ">= 3.24.0", false, "", {} },
        { "ANY", false, "", {} },
        { ",", false, "", {} },
        { " , ,", false, "", {} },
        { ">=3.x", false, "", {} },
        { "=>3.0.0", false, "", {} },
        { "^3.0.0", false, "", {} },
        { ">=3.0.0 || <2.0.0", false, "", {} },
    };
    for (const Row& row : rows) {
        const std::optional<VersionRange> range = VersionRange::tryParse(QString::fromUtf8(row.text));
        // Presence must match the row exactly, so past this line a missing range can only belong
        // to a row that expects rejection.
        ASSERT_EQ(range.has_value(), row.valid) << '"' << row.text << '"';
        if (!range)
            continue;
        EXPECT_EQ(range->text(), QString::fromUtf8(row.printed)) << row.text;
        EXPECT_EQ(range->constraints(), row.constraints) << row.text;
    }
}

// A version has to meet every constraint: 4.0.0 passes >=3.24.0 but fails <4.0.0, so the pair
// refuses it. A missing version is refused even by a range without limits, which keeps "any
// version" apart from "not installed".
TEST(VersionRange, Allows)
{
    struct Row {
        const char* range;
        const char* version; // nullptr: a missing version
        bool allowed;
    };
    const Row rows[] = {
        { "", "0.0.1", true }, { "*", "99.0.0-beta", true }, { "any", nullptr, false },
        { "", nullptr, false }, { ">=3.24.0 <4.0.0", "3.24.0", true },
        { ">=3.24.0 <4.0.0", "3.24.0-1", true }, // a numeric revision sits above its release
        { ">=3.24.0 <4.0.0", "3.24.0-beta", false },
        { ">=3.24.0 <4.0.0", "4.0.0-beta", true }, // below 4.0.0 in this order
        { ">=3.24.0 <4.0.0", "4.0.0", false }, { "3.24.0", "3.24", true }, { "=3.24.0", "3.24.0", true },
        { "==3.24.0", "v3.24", true }, { "3.24.0", "3.24.1", false }, { ">3.24.0", "3.24.0", false },
        { "<=3.24.0", "3.24.0", true }, { ">=1.0.0,<=1.0.0", "1.0.0", true },
        { ">=2.0.0 <1.0.0", "1.5.0", false }, // constraints are conjunctive
    };
    for (const Row& row : rows) {
        // The result is dereferenced unchecked, so each range text in the table has to be one that
        // parses.
        const VersionRange range = *VersionRange::tryParse(QString::fromUtf8(row.range));
        const std::optional<ToolVersion> version
            = row.version ? ToolVersion::tryParse(QString::fromUtf8(row.version)) : std::nullopt;
        EXPECT_EQ(range.allows(version), row.allowed)
            << row.range << " / " << (row.version ? row.version : "none");
    }
}

// Manifest ids are matched exactly; neither a capital letter nor a leading space is forgiven.
TEST(ToolId, ManifestIdsAndHosts)
{
    EXPECT_EQ(ToolIds::fromManifestId("vellmarch_cli"), ToolId::vellmarchCli);
    EXPECT_EQ(ToolIds::fromManifestId("command_line_tools"), ToolId::commandLineTools);
    EXPECT_FALSE(ToolIds::fromManifestId("Flutter").has_value());
    EXPECT_FALSE(ToolIds::fromManifestId(" flutter").has_value());
    // The round trip covers each listed tool, so one added to only one direction of the mapping
    // fails here. Two tools sharing an id would fail as well, since the lookup can return only one
    // of them.
    for (ToolId tool : ToolIds::all())
        EXPECT_EQ(ToolIds::fromManifestId(manifestId(tool)), tool);

    // List equality includes the order, so the sequence of the required tools is fixed too.
    // Flutter and the Vellmarch tool end each list; macOS and Windows put their own requirements
    // in front.
    EXPECT_EQ(ToolIds::requiredOn(HostPlatform(HostOs::macos)),
        (QList<ToolId> { ToolId::commandLineTools, ToolId::flutter, ToolId::vellmarchCli }));
    EXPECT_EQ(ToolIds::requiredOn(HostPlatform(HostOs::windows)),
        (QList<ToolId> { ToolId::developerMode, ToolId::git, ToolId::flutter, ToolId::vellmarchCli }));
    EXPECT_EQ(ToolIds::requiredOn(HostPlatform(HostOs::linux)),
        (QList<ToolId> { ToolId::flutter, ToolId::vellmarchCli }));

    EXPECT_EQ(displayName(ToolId::vellmarchCli), "Vellmarch");
    EXPECT_EQ(displayName(ToolId::commandLineTools), "Apple's command line tools");
    EXPECT_EQ(toString(ToolId::vellmarchCli), "ToolId.vellmarchCli");
    EXPECT_EQ(label(ToolSource::appCorvane), "App Corvane");
    EXPECT_EQ(label(ToolSource::host), "Native");
}

// A folder name must match as a whole: "myfvm" contains "fvm" but is not detected. Backslashes
// divide segments as slashes do, so a Windows path is recognised whatever machine runs the test.
TEST(FlutterWrapper, DetectsVersionManagersBySegment)
{
    struct Row {
        const char* path;
        std::optional<FlutterWrapper> expected;
    };
    const Row rows[] = {
        { "/Users/ann/.puro/envs/stable/flutter", FlutterWrapper::puro },
        { "/home/ann/fvm/versions/3.24.0", FlutterWrapper::fvm },
        { "/work/app/.fvm/flutter_sdk", FlutterWrapper::fvm },
        { "C:\\Users\\ann\\fvm\\versions\\stable", FlutterWrapper::fvm },
        { "/home/ann/fvm/.puro/envs/x", FlutterWrapper::puro }, // Puro is tested first
        { "/home/ann/develop/flutter", std::nullopt },
        { "/home/ann/myfvm/flutter", std::nullopt },
        { "", std::nullopt },
    };
    for (const Row& row : rows)
        EXPECT_EQ(flutterWrapperFor(QString::fromUtf8(row.path)), row.expected) << row.path;
    EXPECT_EQ(command(FlutterWrapper::fvm), "fvm");
    EXPECT_EQ(displayName(FlutterWrapper::puro), "Puro");
}

} // namespace
