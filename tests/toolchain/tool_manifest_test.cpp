/*
 * Tests how a JSON manifest becomes the list of tools a host needs, first from fixture files, then
 * from the bundled asset and from text supplied by a small loader. Each fixture is parsed for
 * macOS, Windows and Linux, since the same document gives different tools on each. Two kinds of
 * failure are kept apart throughout: an invalid document yields no manifest, while a value of the
 * wrong JSON type throws. Helpers turn both into plain values so that one table can cover all
 * cases.
 */
#include "app/toolchain/tool_manifest.h"
#include "tests/support/tasks.h"
#include "tests/support/test_support.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::fixturePath;
using corvane::test::readFile;

namespace {

const HostPlatform kMacos(HostOs::macos);
const HostPlatform kWindows(HostOs::windows);
const HostPlatform kLinux(HostOs::linux);

using Ids = QList<ToolId>;
constexpr ToolId kClt = ToolId::commandLineTools;
constexpr ToolId kDev = ToolId::developerMode;
constexpr ToolId kGit = ToolId::git;
constexpr ToolId kFlutter = ToolId::flutter;
constexpr ToolId kCli = ToolId::vellmarchCli;

// What a host makes of a document: the tools in manifest order, no manifest, or a type error.
struct Outcome {
    // The ids have a meaning only for the manifest kind; the other two leave them empty.
    enum Kind { manifest, invalid, typeError } kind;
    Ids ids;
};
Outcome tools(Ids ids) { return { Outcome::manifest, std::move(ids) }; }
const Outcome kInvalid { Outcome::invalid, {} };
const Outcome kTypeError { Outcome::typeError, {} };

// tryParse reports an invalid document with an empty optional and a wrong JSON type with an
// exception. Both are folded into one value here, so a table row can expect either. Other
// exceptions pass through and fail the test.
Outcome parse(const QByteArray& text, const HostPlatform& host)
{
    try {
        const std::optional<ToolManifest> manifest = ToolManifest::tryParse(text, host);
        return manifest ? tools(manifest->ids()) : kInvalid;
    } catch (const ManifestTypeError&) {
        return kTypeError;
    }
}

// The table compares these texts instead of the outcomes, so a failure prints readable names. The
// ids are joined in manifest order, so a wrong order fails as well as a wrong set.
std::string describe(const Outcome& outcome)
{
    if (outcome.kind == Outcome::invalid)
        return "invalid";
    if (outcome.kind == Outcome::typeError)
        return "type error";
    std::string text = "[";
    for (ToolId id : outcome.ids)
        text += manifestId(id).toStdString() + " ";
    return text + "]";
}

TEST(ToolManifest, FixtureTable)
{
    struct Row {
        const char* file;
        Outcome macos;
        Outcome windows;
        Outcome linux;
    };
    // The order of the ids is part of the expectation. In all_five.json Flutter and the CLI remain
    // on every host, while the command line tools remain only on macOS, and Git and developer mode
    // only on Windows.
    const Row rows[] = {
        { "all_five.json", tools({ kCli, kFlutter, kClt }), tools({ kCli, kGit, kFlutter, kDev }),
            tools({ kCli, kFlutter }) },
        { "schema_float.json", tools({ kFlutter, kCli, kClt }), tools({ kFlutter, kCli, kGit, kDev }),
            tools({ kFlutter, kCli }) },
        { "schema_one.json", kInvalid, kInvalid, kInvalid },
        { "schema_string.json", kInvalid, kInvalid, kInvalid },
        { "schema_missing.json", kInvalid, kInvalid, kInvalid },
        { "tools_object.json", kInvalid, kInvalid, kInvalid },
        { "no_tools.json", kInvalid, kInvalid, kInvalid },
        { "truncated.json", kInvalid, kInvalid, kInvalid },
        { "empty_file.json", kInvalid, kInvalid, kInvalid },
        { "top_level_array.json", kInvalid, kInvalid, kInvalid },
        { "invalid_utf8.json", kInvalid, kInvalid, kInvalid },
        { "blank_after_operator.json", kInvalid, kInvalid, kInvalid },
        // Avoid lists are checked under every host key, so one bad list drops the entry everywhere.
        { "windows_avoid_unparsable.json", kInvalid, kInvalid, kInvalid },
        { "avoid_text_not_array.json", kInvalid, kInvalid, kInvalid },
        { "avoid_number_element.json", kInvalid, kInvalid, kInvalid },
        { "avoid_null_and_unknown_keys.json", tools({ kFlutter, kCli, kClt }),
            tools({ kFlutter, kCli, kGit, kDev }), tools({ kFlutter, kCli }) },
        { "missing_flutter.json", kInvalid, kInvalid, kInvalid },
        { "hostile_major.json", kInvalid, kInvalid, kInvalid },
        { "hostile_patch.json", tools({ kFlutter, kCli, kClt }), tools({ kFlutter, kCli, kGit, kDev }),
            tools({ kFlutter, kCli }) },
        { "hostile_avoid_control.json", kInvalid, kInvalid, kInvalid },
        // A wrong JSON type fails the load instead of dropping the entry.
        { "id_number.json", kTypeError, kTypeError, kTypeError },
        { "accepts_number.json", kTypeError, kTypeError, kTypeError },
        { "display_name_number.json", kTypeError, kTypeError, kTypeError },
        { "description_object.json", kTypeError, kTypeError, kTypeError },
        // ...unless the entry was already dropped for naming no tool.
        { "unknown_id_with_bad_types.json", tools({ kFlutter, kCli, kClt }),
            tools({ kFlutter, kCli, kGit, kDev }), tools({ kFlutter, kCli }) },
        { "duplicate_id.json", tools({ kFlutter, kCli, kClt }), tools({ kFlutter, kCli, kGit, kDev }),
            tools({ kFlutter, kCli }) },
        { "elements_not_objects.json", tools({ kFlutter, kCli, kClt }), tools({ kFlutter, kCli, kGit, kDev }),
            tools({ kFlutter, kCli }) },
    };
    for (const Row& row : rows) {
        const QByteArray text = readFile(fixturePath(QStringLiteral("toolchain/manifest/") + row.file));
        // The hosts are passed as pointers to the constants at the top, while the expected
        // outcomes are copied out of the row.
        for (const auto& [host, expected] : { std::pair { &kMacos, row.macos },
                 std::pair { &kWindows, row.windows }, std::pair { &kLinux, row.linux } }) {
            const Outcome actual = parse(text, *host);
            EXPECT_EQ(describe(actual), describe(expected))
                << row.file << " on " << host->toString().toStdString();
        }
    }
}

TEST(ToolManifest, EntryDetails)
{
    // Dereferences the result without a check, so it suits only fixtures that give a valid
    // manifest on the chosen host.
    const auto load = [](const char* file, const HostPlatform& host) {
        return *ToolManifest::tryParse(
            readFile(fixturePath(QStringLiteral("toolchain/manifest/") + file)), host);
    };

    // Indexing by tool gives a pointer, and a tool that the host does not need gives null. The
    // other lookups rely on the tool being present.
    const ToolManifest all = load("all_five.json", kMacos);
    EXPECT_EQ(all[kFlutter]->displayName, "Flutter SDK");
    EXPECT_EQ(all[kFlutter]->accepts.text(), ">=3.24.0 <4.0.0");
    EXPECT_EQ(all[kCli]->displayName, "Vellmarch"); // the tool's own name by default
    EXPECT_EQ(all[kGit], nullptr); // not required on macOS
    const ToolManifest windows = load("all_five.json", kWindows);
    EXPECT_EQ(windows[kDev]->accepts.text(), "*"); // no "accepts": every version
    // A star means no constraint at all, so the list is empty and does not hold one entry that
    // matches everything.
    EXPECT_TRUE(windows[kDev]->accepts.constraints().isEmpty());

    // For a repeated id the entry named "Second" is the one that survives, and its accepted range
    // comes with it. The checks look at both, so a mix of two entries would fail.
    const ToolManifest duplicate = load("duplicate_id.json", kLinux);
    EXPECT_EQ(duplicate.tools().first().displayName, "Second");
    EXPECT_EQ(duplicate.tools().first().accepts.text(), ">=3.24.0");

    // Only the running host's avoid list is kept.
    const auto avoided
        = [&](const HostPlatform& host) { return load("avoid_per_host.json", host)[kFlutter]->avoid; };
    // The fixture gives each host different versions: 3.24.1 on macOS, 3.24.2 and 3.24.3 on
    // Windows, and 3.24.4 on Linux. A list taken from the wrong host therefore cannot match.
    EXPECT_EQ(avoided(kMacos), (QSet<ToolVersion> { *ToolVersion::tryParse(QString("3.24.1")) }));
    EXPECT_EQ(avoided(kWindows),
        (QSet<ToolVersion> {
            *ToolVersion::tryParse(QString("3.24.2")), *ToolVersion::tryParse(QString("3.24.3")) }));
    EXPECT_EQ(avoided(kLinux), (QSet<ToolVersion> { *ToolVersion::tryParse(QString("3.24.4")) }));

    EXPECT_EQ(load("hostile_patch.json", kLinux)[kFlutter]->accepts.constraints().first().version.toString(),
        "3.24.0");
}

TEST(ToolManifest, ShippedAssetLoadsOnEveryHost)
{
    for (const HostPlatform* host : { &kMacos, &kWindows, &kLinux }) {
        const ToolManifest manifest
            = corvane::test::finish(ToolManifest::loadBaked(bundledAssetLoader(), *host));
        // The manifest keeps the order of the document, so a copy is sorted before it is compared
        // with the required ids. Entries in the asset can be reordered without failing this test,
        // but a missing or extra tool is caught.
        QList<ToolId> sorted = manifest.ids();
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, ToolIds::requiredOn(*host)) << host->toString().toStdString();
        // The names in the asset must equal the built-in ones, so changing one of them means
        // changing the other.
        for (const ToolSpec& spec : manifest.tools())
            EXPECT_EQ(spec.displayName, displayName(spec.id));
    }
    // The asset is also a valid document byte for byte from the source tree.
    const QByteArray source
        = readFile(QStringLiteral(CORVANE_SOURCE_DIR "/app/assets/toolchain_manifest.json"));
    EXPECT_TRUE(ToolManifest::tryParse(source, kLinux).has_value());
}

TEST(ToolManifest, LoadBakedAsksOnceWithCachingAndFailsWithTheSentence)
{
    // Declared before the loaders that write to them by reference, so both lists live until the
    // last load is finished.
    QStringList asked;
    QList<bool> caching;
    const auto loader = [&](QByteArray text) -> AssetLoader {
        // The text is captured by copy because the parameter of the outer lambda is gone by the
        // time the loader is called. The path and the flag are taken by value, so the coroutine
        // owns them.
        return [&, text](QString path, bool cache) -> QCoro::Task<QString> {
            asked.append(path);
            caching.append(cache);
            co_return QString::fromUtf8(text);
        };
    };
    // Entries with nothing but an id are enough, and on Linux these two tools make a complete
    // manifest.
    const ToolManifest linux = corvane::test::finish(ToolManifest::loadBaked(
        loader(R"({"schemaVersion":2,"tools":[{"id":"flutter"},{"id":"vellmarch_cli"}]})"), kLinux));
    EXPECT_EQ(linux.ids(), (Ids { kFlutter, kCli }));
    // One recorded path also proves that the loader was asked only once. This has to be checked
    // before the loads below, which add to the same lists.
    EXPECT_EQ(asked, QStringList { "assets/toolchain_manifest.json" });
    EXPECT_EQ(caching, QList<bool> { true });

    // Written as try and catch because the message is checked too, which EXPECT_THROW cannot do.
    try {
        (void)corvane::test::finish(
            ToolManifest::loadBaked(loader(R"({"schemaVersion":2,"tools":[]})"), kLinux));
        // Reached only when the load did not throw, so a silent success is reported as a failure.
        ADD_FAILURE() << "an empty manifest must not load on Linux";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), "Bundled assets/toolchain_manifest.json is not a valid manifest");
    }
    // The type error reaches the caller as it is and is not turned into the sentence checked
    // above. The cast to void discards the result, since only the exception matters.
    EXPECT_THROW((void)corvane::test::finish(
                     ToolManifest::loadBaked(loader(R"({"schemaVersion":2,"tools":[{"id":true}]})"), kLinux)),
        ManifestTypeError);
}

} // namespace
