/*
 * Checks the record of installed tools, a JSON file, from its text form through changes in memory
 * to saving and loading. Times are parsed and formatted first, because every entry carries one and
 * the at helper is used throughout. Decoding is forgiving: unreadable input gives an empty record
 * instead of an error, while isReadable tells the two apart. Records are values, so withTool and
 * without return changed copies and the original stays as it was. Saving is where care for
 * existing files shows: unreadable ones are set aside, and a failed save throws and leaves the old
 * file in place.
 */
#include "app/toolchain/install_record.h"
#include "tests/support/test_support.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace corvane;
using namespace std::chrono;
using corvane::test::fixturePath;
using corvane::test::readFile;
using corvane::test::TempDir;

namespace {

QByteArray fixture(const char* name)
{
    return readFile(fixturePath(QStringLiteral("toolchain/record/") + name));
}

// Bad text is reported as a test failure and replaced by the epoch, so the remaining checks of the
// test still run.
InstallTime at(const char* iso)
{
    const std::optional<InstallTime> time = parseInstallTime(QString::fromUtf8(iso));
    EXPECT_TRUE(time.has_value()) << iso;
    return time.value_or(InstallTime());
}

// The entries of a record in a short form: "id path|version|installedAt|file>line;...".
QStringList summary(const InstallRecord& record)
{
    QStringList rows;
    for (const RecordedInstall& install : record.tools()) {
        QStringList lines;
        for (const RecordedPathLine& line : install.pathLines)
            lines.append(line.file + ">" + line.line);
        // All values go into a single arg call, which fills the places in one pass. Chained calls
        // would also replace a "%1" that happened to be part of a recorded path. A missing path or
        // version shows as "-".
        rows.append(
            QStringLiteral("%1 %2|%3|%4|%5")
                .arg(manifestId(install.tool), install.path.value_or("-"), install.version.value_or("-"),
                    formatInstallTime(install.installedAt), lines.join(";")));
    }
    return rows;
}

// The fraction has three digits when the time is a whole number of milliseconds and six otherwise,
// so 123000 microseconds give ".123" and 123456 give ".123456". Parsing accepts more forms than
// formatting produces.
TEST(InstallTime, FormatsMillisecondsAndMicrosecondsOnlyWhenNeeded)
{
    const InstallTime base = InstallTime(sys_days(year(2024) / 5 / 6)) + hours(7) + minutes(8) + seconds(9);
    EXPECT_EQ(formatInstallTime(base), "2024-05-06T07:08:09.000Z");
    EXPECT_EQ(formatInstallTime(base + microseconds(123000)), "2024-05-06T07:08:09.123Z");
    EXPECT_EQ(formatInstallTime(base + microseconds(123456)), "2024-05-06T07:08:09.123456Z");
    EXPECT_EQ(formatInstallTime(base + microseconds(1)), "2024-05-06T07:08:09.000001Z");
    EXPECT_EQ(formatInstallTime(InstallTime()), "1970-01-01T00:00:00.000Z");
    // A time before the epoch has a negative count and must round down: one microsecond less than
    // zero falls in the last second of 1969.
    EXPECT_EQ(formatInstallTime(InstallTime() - microseconds(1)), "1969-12-31T23:59:59.999999Z");
    // Years beyond 9999 are written with a sign and six digits.
    EXPECT_EQ(formatInstallTime(InstallTime(sys_days(year(12000) / 1 / 1))), "+012000-01-01T00:00:00.000Z");

    // Text already in the written form comes back unchanged, including the trailing zero of
    // ".120".
    for (const char* text :
        { "2024-05-06T07:08:09.123456Z", "2024-05-06T07:08:09.120Z", "0001-01-01T00:00:00.000Z" })
        EXPECT_EQ(formatInstallTime(at(text)), text);
    EXPECT_EQ(formatInstallTime(at("2024-05-06T09:08:09+02:00")), "2024-05-06T07:08:09.000Z");
    EXPECT_EQ(formatInstallTime(at("2024-05-06T05:38:09-0130")), "2024-05-06T07:08:09.000Z");
    // The compact form without separators is accepted too, with a comma before the fraction: ",5"
    // is 500 ms.
    EXPECT_EQ(formatInstallTime(at("20240506T070809,5Z")), "2024-05-06T07:08:09.500Z");
    EXPECT_EQ(formatInstallTime(at("2024-05-06T00:00Z")), "2024-05-06T00:00:00.000Z");
    // Without a zone the time is this machine's wall-clock time.
    const qint64 localMs
        = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9, 250), Qt::LocalTime).toMSecsSinceEpoch();
    EXPECT_EQ(at("2024-05-06T07:08:09.25"), InstallTime(milliseconds(localMs)));
    // A date alone means local midnight, so the expected value is computed with the machine's own
    // zone rather than written out.
    EXPECT_EQ(at("2024-05-06"),
        InstallTime(
            milliseconds(QDateTime(QDate(2024, 5, 6), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch())));
    // Refused are impossible months, days and hours, text after the zone, a zone on a date without
    // a time, free text and a signed year of five digits.
    for (const char* text : { "", "2024-13-01T00:00:00Z", "2024-02-30Z", "2024-05-06T24:00:00Z",
             "2024-05-06T07:08:09.5 Z x", "2024-05-06Z", "May 6, 2024", "+99999-01-01T00:00:00Z" })
        EXPECT_FALSE(parseInstallTime(QString::fromUtf8(text)).has_value()) << text;
}

TEST(InstallRecord, DecodesFixtures)
{
    struct Row {
        const char* file;
        // An unreadable file also decodes to no entries, so the entries alone could not tell it
        // from a readable record that holds none.
        bool readable;
        QStringList entries;
    };
    const QString line = "export PATH=\"$HOME/develop/flutter/bin:$PATH\"";
    // In the readable rows a missing time becomes the epoch, and a missing path or version stays
    // absent. The entry itself is kept in both cases.
    const Row rows[] = {
        { "schema_two.json", false, {} },
        { "schema_string.json", false, {} },
        { "tools_array.json", false, {} },
        { "truncated.json", false, {} },
        { "empty_file.json", false, {} },
        { "invalid_utf8.json", false, {} },
        { "null.json", false, {} },
        // One wrongly typed field empties the whole record.
        { "path_number.json", false, {} },
        { "version_bool.json", false, {} },
        { "installed_at_number.json", false, {} },
        { "unknown_member.json", true, { "flutter -|3.27.0|2024-01-01T00:00:00.000Z|" } },
        { "installed_at_missing.json", true, { "git C:\\Program Files\\Git|-|1970-01-01T00:00:00.000Z|" } },
        { "installed_at_garbage.json", true,
            { "git -|-|1970-01-01T00:00:00.000Z|", "flutter -|-|1970-01-01T00:00:00.000Z|" } },
        { "installed_at_offset.json", true,
            { "flutter -|-|2024-05-06T07:08:09.500Z|", "git -|-|2024-05-06T07:08:09.123456Z|" } },
        { "path_lines_mixed.json", true, { "flutter -|-|2024-01-01T00:00:00.000Z|/h/.zprofile>" + line } },
        { "path_lines_not_array.json", true, { "flutter -|-|2024-01-01T00:00:00.000Z|" } },
        { "entry_not_object.json", true, { "git -|-|2024-01-01T00:00:00.000Z|" } },
        { "nulls.json", true, { "flutter -|-|1970-01-01T00:00:00.000Z|" } },
        // Values are read as they are; what may be done with them is decided where they are used.
        { "hostile_values.json", true,
            { QString("flutter /|99999999999999999999999.0.0-") + QChar(0) + "|1970-01-01T00:00:00.000Z|" } },
    };
    // Both functions get the same bytes, and the file name is printed with each failure to show
    // which row broke.
    for (const Row& row : rows) {
        const QByteArray bytes = fixture(row.file);
        EXPECT_EQ(InstallRecord::isReadable(bytes), row.readable) << row.file;
        const InstallRecord record = InstallRecord::decode(bytes);
        EXPECT_EQ(summary(record), row.entries) << row.file;
    }
}

TEST(InstallRecord, RoundTripsByteForByte)
{
    const QByteArray original = fixture("full.json");
    // Guards the fixture: encode writes no final newline, so one added by an editor would make the
    // byte comparison fail for the wrong reason.
    ASSERT_FALSE(original.endsWith('\n'));
    const InstallRecord record = InstallRecord::decode(original);
    ASSERT_EQ(record.tools().size(), 3);
    EXPECT_EQ(record.encode(), original);

    // Looking up a tool gives a pointer that is null when the record has no entry for it, as for
    // git below.
    const RecordedInstall* flutter = record[ToolId::flutter];
    ASSERT_NE(flutter, nullptr);
    EXPECT_EQ(flutter->installedAt, at("2024-05-06T07:08:09.123456Z"));
    EXPECT_EQ(record[ToolId::git], nullptr);

    TempDir dir;
    const QString path = dir.file(".vellmarch/app_corvane_installs.json");
    record.save(path); // creates the folder
    // The saved file holds exactly what encode returns, so loading it gives an equal record.
    EXPECT_EQ(readFile(path), original);
    EXPECT_EQ(InstallRecord::load(path), record);
}

// Absent values are left out of the JSON altogether, not written as null, and an empty list of
// path lines is left out as well.
TEST(InstallRecord, EncodesOnlyPresentMembers)
{
    const RecordedInstall bare { ToolId::developerMode, std::nullopt, std::nullopt,
        at("2024-01-02T03:04:05.006Z"), {} };
    const InstallRecord record = InstallRecord::empty().withTool(bare);
    EXPECT_EQ(record.encode(),
        "{\n  \"schemaVersion\": 1,\n  \"installedBy\": \"App Corvane\",\n  \"tools\": {\n    "
        "\"developer_mode\": {\n"
        "      \"installedAt\": \"2024-01-02T03:04:05.006Z\"\n    }\n  }\n}");
    // The entry's own JSON does not contain the tool's id, because the record uses that id as the
    // key under "tools".
    EXPECT_EQ(bare.toJson().dump(), R"({"installedAt":"2024-01-02T03:04:05.006Z"})");
    EXPECT_EQ((RecordedPathLine { "f", "l" }).toJson().dump(), R"({"file":"f","line":"l"})");
}

// Replacing a tool keeps its position and removing one closes the gap, so the order of first
// addition survives later changes.
TEST(InstallRecord, ChangesKeepOrder)
{
    const InstallTime time = at("2024-01-01T00:00:00Z");
    const RecordedInstall flutter { ToolId::flutter, QString("/h/develop/flutter"), QString("3.27.0"), time,
        {} };
    const RecordedInstall cli { ToolId::vellmarchCli, QString("/h/bin/vellmarch"), QString("2.0.0"), time,
        {} };
    const RecordedInstall git { ToolId::git, QString("C:\\Git"), QString("2.45.0"), time, {} };
    const InstallRecord record = InstallRecord::empty().withTool(flutter).withTool(cli).withTool(git);

    // Adding a tool that is already recorded replaces its entry. The copy takes the new version
    // and keeps the path and the original install time.
    const InstallRecord updated = record.withTool(flutter.copyWith(QString("3.27.1")));
    EXPECT_EQ(updated.tools()[0].tool, ToolId::flutter);
    EXPECT_EQ(updated.tools()[0].version, QString("3.27.1"));
    EXPECT_EQ(updated.tools()[0].path, flutter.path);
    EXPECT_EQ(updated.tools()[0].installedAt, time);
    EXPECT_EQ(record.tools()[0].version, QString("3.27.0")); // the original is unchanged

    const InstallRecord removed = record.without(ToolId::vellmarchCli);
    ASSERT_EQ(removed.tools().size(), 2);
    EXPECT_EQ(removed.tools()[0].tool, ToolId::flutter);
    EXPECT_EQ(removed.tools()[1].tool, ToolId::git);

    const QList<RecordedPathLine> lines { { "/h/.zprofile", "x" } };
    // A null version passed to copyWith means "keep the old one", not "clear it", as the next line
    // confirms.
    EXPECT_EQ(cli.copyWith(std::nullopt, lines).pathLines, lines);
    EXPECT_EQ(cli.copyWith(std::nullopt, lines).version, QString("2.0.0"));
}

// A recorded tool is owned when no location is asked about or when the location is the same place.
// The platform is an argument, so Windows path rules can be checked on any system.
TEST(InstallRecord, OwnsComparesLocations)
{
    const InstallTime time = at("2024-01-01T00:00:00Z");
    const InstallRecord record
        = InstallRecord::empty()
              .withTool({ ToolId::flutter, QString("/h/develop/flutter"), std::nullopt, time, {} })
              .withTool({ ToolId::developerMode, std::nullopt, std::nullopt, time, {} })
              .withTool({ ToolId::git, QString("C:\\Program Files\\Git"), std::nullopt, time, {} });
    const HostPlatform linux(HostOs::linux);
    EXPECT_TRUE(record.owns(ToolId::flutter));
    // Paths are compared after tidying: a trailing slash and a "develop/.." detour make no
    // difference, but on Linux a capital letter does.
    EXPECT_TRUE(record.owns(ToolId::flutter, QString("/h/develop/flutter/"), linux));
    EXPECT_TRUE(record.owns(ToolId::flutter, QString("/h/develop/../develop/flutter"), linux));
    EXPECT_FALSE(record.owns(ToolId::flutter, QString("/h/develop/Flutter"), linux));
    EXPECT_TRUE(record.owns(ToolId::developerMode, QString("/anything"), linux)); // no recorded path
    EXPECT_FALSE(record.owns(ToolId::vellmarchCli));
    // The path is recorded, but for another tool, so it does not count.
    EXPECT_FALSE(record.owns(ToolId::vellmarchCli, QString("/h/develop/flutter"), linux));
    // On Windows the comparison ignores case and treats both kinds of slash alike.
    EXPECT_TRUE(record.owns(ToolId::git, QString("c:/program files/git"), HostPlatform(HostOs::windows)));
}

// An empty record is stored as no file at all. Before save replaces or removes a file, it matters
// whether that file can be read: a readable one simply goes, an unreadable one moves to a
// ".corrupt" name.
TEST(InstallRecord, SaveDeletesForEmptyAndKeepsUnreadableFilesAside)
{
    TempDir dir;
    const QString path = dir.file("app_corvane_installs.json");
    const InstallRecord one = InstallRecord::empty().withTool({ ToolId::flutter,
        QString("/h/develop/flutter"), QString("3.27.0"), at("2024-01-01T00:00:00Z"), {} });

    InstallRecord::empty().save(path); // nothing there: nothing happens
    EXPECT_FALSE(QFileInfo::exists(path));
    one.save(path);
    EXPECT_TRUE(QFileInfo::exists(path));
    InstallRecord::empty().save(path);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(path + ".corrupt")); // our own file is not kept

    // A record this version cannot read is kept beside the new one instead of being lost.
    const QByteArray unreadable = fixture("path_number.json");
    dir.write("app_corvane_installs.json", unreadable);
    // Loading reports nothing about the damage and simply gives an empty record; the bytes stay on
    // disk until the next save moves them.
    EXPECT_TRUE(InstallRecord::load(path).isEmpty());
    one.save(path);
    EXPECT_EQ(readFile(path + ".corrupt"), unreadable);
    EXPECT_EQ(InstallRecord::load(path), one);
    // Later saves replace our own readable file and leave the kept copy alone.
    one.without(ToolId::flutter).save(path);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(readFile(path + ".corrupt"), unreadable);

    // Deleting for an empty record keeps an unreadable file too.
    dir.write("app_corvane_installs.json", "{ not json");
    InstallRecord::empty().save(path);
    EXPECT_FALSE(QFileInfo::exists(path));
    // There is one kept copy: the newer unreadable file has taken the place of the earlier one.
    EXPECT_EQ(readFile(path + ".corrupt"), "{ not json");

    EXPECT_TRUE(InstallRecord::load(dir.file("missing.json")).isEmpty());
    EXPECT_TRUE(InstallRecord::load(dir.path()).isEmpty()); // a folder, not a file
}

// Opening a pipe for reading normally blocks until a writer appears, and reading /dev/zero never
// reaches an end. Either would hang a loader that just opens the path and reads it all.
TEST(InstallRecord, APipeOrAnEndlessFileReadsAsEmptyWithoutWaiting)
{
    TempDir dir;
    const QString fifo = corvane::test::makeFifo(dir, "app_corvane_installs.json");
    // Starts with an entry in it, so finding it empty afterwards proves that load ran and
    // returned.
    InstallRecord loaded = InstallRecord::empty().withTool(
        { ToolId::git, std::nullopt, std::nullopt, at("2024-01-01T00:00:00Z"), {} });
    EXPECT_TRUE(corvane::test::returnsWithoutWaitingOn(fifo, [&] { loaded = InstallRecord::load(fifo); }));
    EXPECT_TRUE(loaded.isEmpty());
    const QString zero = dir.file("zero.json");
    // The link has an ordinary name, so load can recognise the endless file only by what the link
    // leads to.
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    EXPECT_TRUE(InstallRecord::load(zero).isEmpty());
}

TEST(InstallRecord, SaveFailureLeavesThePreviousFile)
{
    // Permission bits do not stop root, so the save below would succeed and the test would prove
    // nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    TempDir dir;
    const QString path = dir.file("locked/app_corvane_installs.json");
    const InstallRecord one = InstallRecord::empty().withTool({ ToolId::flutter,
        QString("/h/develop/flutter"), QString("3.27.0"), at("2024-01-01T00:00:00Z"), {} });
    // The first save has to come before the folder is locked, because it creates both the folder
    // and the file.
    one.save(path);
    // Mode 0500 allows listing and entering the folder but not creating, renaming or deleting
    // files in it. Write access is given back after the failed save so that the folder can be
    // cleaned up.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.file("locked")).constData(), 0500), 0);
    EXPECT_THROW(one.withTool(one.tools()[0].copyWith(QString("3.28.0"))).save(path), InstallRecordError);
    ::chmod(QFile::encodeName(dir.file("locked")).constData(), 0700);
    // The file must still hold version 3.27.0, with no trace of the attempted 3.28.0.
    EXPECT_EQ(InstallRecord::load(path), one);
}

} // namespace
