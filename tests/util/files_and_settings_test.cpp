/*
 * Checks the helpers for files, JSON, stored settings and change notification, with much of the
 * weight on awkward input: links, pipes, devices, deep nesting, wrong value types and interrupted
 * saves. Trouble is reported in several ways: file reads and JSON parsing return an empty optional
 * or an error text, while SettingsPreferences throws a Failure when a write cannot be saved. The
 * preference tests reopen the file, with a second store or with QSettings, so that they see what
 * reached the disk and not what the first store holds in memory.
 */
#include "app/util/atomic_file.h"
#include "app/util/change_notifier.h"
#include "app/util/failure.h"
#include "app/util/file_read.h"
#include "app/util/json.h"
#include "app/util/preferences.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <functional>
#include <memory>
#include <vector>

using namespace corvane;
using corvane::test::readFile;
using corvane::test::TempDir;

namespace {

TEST(AtomicFile, ReplacesContentKeepsModeAndFollowsLinks)
{
    TempDir dir;
    const QString target = dir.write("real/profile", "old\n");
    // With a usual umask a new file would get another mode, so finding 0640 afterwards shows that
    // the mode was carried over.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    const QString link = dir.file("link");
    ASSERT_TRUE(QFile::link(target, link));

    // The write goes through the link. Replacing the link's own path would turn it into a regular
    // file and leave the target with its old content.
    EXPECT_EQ(writeFileAtomically(link, "new\n"), std::nullopt);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(target), "new\n");
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    // The mask strips the file type from st_mode and leaves the permission bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.file("real")).entryList(QDir::Files | QDir::Hidden), QStringList { "profile" });
}

TEST(AtomicFile, CreatesNewFilesAndNamesThePathOnFailure)
{
    TempDir dir;
    EXPECT_EQ(writeFileAtomically(dir.file("fresh.json"), "{}"), std::nullopt);
    EXPECT_EQ(readFile(dir.file("fresh.json")), "{}");
    // The parent folders do not exist and are not created. An empty result means success, so here
    // it must hold a message.
    const std::optional<QString> error = writeFileAtomically(dir.file("missing/folder/x.json"), "{}");
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(dir.file("missing/folder/x.json")));
    EXPECT_FALSE(readWholeFile(dir.file("missing/folder/x.json")).has_value());
}

TEST(FileRead, OnlyRegularFilesWithinTheBoundAreRead)
{
    TempDir dir;
    // Opening a pipe for reading normally blocks until a writer comes, so a reader that opens it
    // carelessly would hang.
    const QString fifo = corvane::test::makeFifo(dir, "pipe");
    const QString zero = dir.file("zero");
    // The device reports a size of zero yet never ends, so looking at the size alone would not
    // bound the read.
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    ASSERT_TRUE(QDir().mkpath(dir.file("folder")));
    // bytes is filled only for reads that succeed. missing separates a path that does not exist
    // from one that exists but is refused, and reason is a fragment looked for in the error.
    struct Case {
        QString path;
        qint64 maxBytes;
        std::optional<QByteArray> bytes;
        bool missing;
        QString reason;
    };
    // The rows build on each other: the first writes "plain", and braces evaluate their entries in
    // order, so later rows can use that file. Its ten bytes pass a bound of 10 and fail a bound of
    // 9, so the bound itself is still allowed. A path below a regular file counts as missing.
    const std::vector<Case> cases = {
        { dir.write("plain", "0123456789"), 10, "0123456789", false, {} },
        { dir.write("empty", ""), 10, "", false, {} },
        { dir.file("plain"), 9, std::nullopt, false, "it is larger than 9 bytes" },
        { dir.file("absent"), 10, std::nullopt, true, "No such file" },
        { dir.file("plain/below"), 10, std::nullopt, true, "Not a directory" },
        { fifo, 10, std::nullopt, false, "it is not a regular file" },
        { zero, kMaxReadFileBytes, std::nullopt, false, "it is not a regular file" },
        { dir.file("folder"), 10, std::nullopt, false, "it is not a regular file" },
    };
    for (const Case& c : cases) {
        FileRead read;
        // Each case runs under this guard, so a read that blocks on the pipe becomes a failed
        // expectation instead of a test that hangs.
        EXPECT_TRUE(corvane::test::returnsWithoutWaitingOn(fifo, [&] {
            read = readFileBounded(c.path, c.maxBytes);
        })) << c.path.toStdString();
        EXPECT_EQ(read.bytes, c.bytes) << c.path.toStdString();
        EXPECT_EQ(read.missing, c.missing) << c.path.toStdString();
        if (c.bytes) {
            EXPECT_TRUE(read.error.isEmpty());
        } else {
            EXPECT_TRUE(
                read.error.startsWith(QStringLiteral("Could not read ") + c.path + QStringLiteral(": ")))
                << read.error.toStdString();
            EXPECT_TRUE(read.error.contains(c.reason)) << read.error.toStdString();
        }
    }
    // A regular file that grows past the bound while it is read is refused as well.
    EXPECT_FALSE(readWholeFile(QStringLiteral("/proc/self/status"), 16).has_value());
    // The same file passes under the default bound, so the refusal above is due to the 16 bytes.
    // Files in /proc report a size of zero, which means the bound has to be applied to what is
    // really read.
    EXPECT_TRUE(readWholeFile(QStringLiteral("/proc/self/status")).has_value());
}

TEST(Json, NestingIsBoundedOutsideStrings)
{
    // A depth of 3 gives [[[]]].
    const auto nested = [](int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    EXPECT_TRUE(parseJson(nested(kMaxJsonDepth)).has_value());
    QString error;
    EXPECT_FALSE(parseJson(nested(kMaxJsonDepth + 1), &error).has_value());
    EXPECT_EQ(error, QStringLiteral("JSON nested deeper than %1 levels").arg(kMaxJsonDepth));
    // Brackets inside strings, escaped quotes among them, are text.
    const QByteArray inString = "[\"\\\"" + QByteArray(kMaxJsonDepth + 10, '{') + "\"]";
    const std::optional<Json> text = parseJson(inString);
    ASSERT_TRUE(text.has_value());
    // The escaped quote counts as one character and the braces as kMaxJsonDepth + 10, which makes
    // + 11 in all.
    EXPECT_EQ(text->at(0).get<std::string>().size(), std::size_t(kMaxJsonDepth + 11));
}

TEST(Json, ParsesWithoutThrowingAndKeepsOrderAndNumberKinds)
{
    QString error;
    EXPECT_FALSE(parseJson(QByteArray("{\"a\": "), &error).has_value());
    EXPECT_FALSE(error.isEmpty());
    const std::optional<Json> value = parseJson(QByteArray(R"({"z":1,"a":12.0,"s":"x","n":null,"b":true})"));
    ASSERT_TRUE(value.has_value());
    // Getting the input back unchanged shows that members are not sorted and that 12.0 is not
    // shortened to 12.
    EXPECT_EQ(jsonBytes(*value, -1), R"({"z":1,"a":12.0,"s":"x","n":null,"b":true})");
    EXPECT_EQ(jsonString(*value, "s"), QString("x"));
    // jsonString accepts only a real string, so the number 1 reads as absent. jsonText also takes
    // a number and spells it out, but gives nothing for null.
    EXPECT_EQ(jsonString(*value, "z"), std::nullopt);
    EXPECT_EQ(jsonText(*value, "z"), QString("1"));
    EXPECT_EQ(jsonText(*value, "n"), std::nullopt);
    EXPECT_EQ(jsonInt(*value, "z"), 1);
    // 12.0 was parsed as a floating-point number, so jsonInt refuses it although it is whole.
    EXPECT_EQ(jsonInt(*value, "a"), std::nullopt);
    EXPECT_EQ(jsonNumber(*value, "a"), 12.0);
    EXPECT_EQ(jsonBool(*value, "b"), true);
    // Asking an array for a member gives a null pointer, not an exception.
    EXPECT_EQ(jsonMember(Json::array(), "a"), nullptr);
    // Invalid UTF-8 inside a string is replaced on output, not thrown about.
    Json bad = Json::object();
    bad["t"] = std::string("\xff");
    // The byte 0xFF cannot occur in UTF-8. The three bytes expected here are the encoding of
    // U+FFFD, the replacement character.
    EXPECT_EQ(jsonBytes(bad, -1), "{\"t\":\"\xEF\xBF\xBD\"}");
}

TEST(Preferences, SettingsRoundTripAndWrongTypesReadAsAbsent)
{
    TempDir dir;
    const QString file = dir.file("prefs.ini");
    {
        // This store is destroyed before the next one opens the file, so the values below must
        // come from disk.
        SettingsPreferences prefs(file);
        prefs.setStringList("recent_projects", { "/a", "/b" });
        // A list of one is easily confused with a plain string in an INI file, so it gets its own
        // check.
        prefs.setStringList("one", { "/only" });
        prefs.setBool("setup.flutter_notice_seen", true);
        prefs.setString("theme_mode", "dark");
    }
    SettingsPreferences prefs(file);
    EXPECT_EQ(prefs.getStringList("recent_projects"), (QStringList { "/a", "/b" }));
    EXPECT_EQ(prefs.getStringList("one"), QStringList { "/only" });
    EXPECT_EQ(prefs.getBool("setup.flutter_notice_seen"), true);
    EXPECT_EQ(prefs.getString("theme_mode"), QString("dark"));
    // "dark" is no boolean and reads as absent, not as false, so a caller can still apply its own
    // default.
    EXPECT_EQ(prefs.getBool("theme_mode"), std::nullopt);
    EXPECT_EQ(prefs.getString("absent"), std::nullopt);
    prefs.remove("theme_mode");
    EXPECT_EQ(prefs.getString("theme_mode"), std::nullopt);

    MemoryPreferences memory;
    // Stores a number where a list is expected, which the typed setters cannot do.
    memory.setRaw("recent_projects", 42);
    EXPECT_EQ(memory.getStringList("recent_projects"), std::nullopt);
    memory.setBool("flag", false);
    EXPECT_EQ(memory.getBool("flag"), false);
    EXPECT_EQ(memory.getString("flag"), std::nullopt);
}

TEST(Preferences, AnyTextAndListSurvivesAReloadAndQSettingsReadsItAsWritten)
{
    struct Row {
        const char* name;
        QString key;
        QVariant value;
    };
    // The texts contain what an INI file has to escape or quote: outer spaces, separators, comment
    // marks, backslashes, control characters and a leading @, with which QSettings marks its own
    // typed values. The control literal is split after \x01 because the 2 that follows would
    // otherwise be taken as part of the hex escape.
    const std::vector<Row> rows {
        { "plain", "theme_mode", QString("dark") },
        { "empty", "empty", QString() },
        { "outer spaces", "spaces", QString("  padded  ") },
        { "separators and comment marks", "marks", QString("a,b;c=d#e [f]") },
        { "quotes and backslashes", "quotes", QString(R"(say "hi" \ C:\dir\)") },
        { "line breaks, tabs and a control character before a digit", "control",
            QString("one\ntwo\tthree\r\x01"
                    "2\x7f") },
        { "beyond ASCII", "unicode", QString::fromUtf8("Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x9A\x80") },
        { "leading at sign", "at", QString("@Invalid()") },
        { "key in a group with odd characters", "group/sub key%\xC3\xA9", QString("nested") },
        { "list", "recent_projects", QStringList { "/a b", "/c,d", "\"e\"", "@f" } },
        { "one-item list", "one", QStringList { "/only" } },
        { "boolean", "setup.flutter_notice_seen", true },
    };
    TempDir dir;
    const QString file = dir.file("config/prefs.ini");
    {
        SettingsPreferences prefs(file);
        for (const Row& row : rows) {
            // The type held in the QVariant picks the setter, and the same test picks the getter
            // when reading back.
            if (row.value.typeId() == QMetaType::QStringList)
                prefs.setStringList(row.key, row.value.toStringList());
            else if (row.value.typeId() == QMetaType::Bool)
                prefs.setBool(row.key, row.value.toBool());
            else
                prefs.setString(row.key, row.value.toString());
        }
    }
    SettingsPreferences prefs(file);
    // Opened after the writes as an independent reader of the same file, so a private dialect that
    // only our own store understands would be noticed.
    QSettings plain(file, QSettings::IniFormat);
    EXPECT_EQ(plain.status(), QSettings::NoError);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.value.typeId() == QMetaType::QStringList) {
            EXPECT_EQ(prefs.getStringList(row.key), row.value.toStringList());
            if (row.value.toStringList().size() > 1) {
                EXPECT_EQ(plain.value(row.key).toStringList(), row.value.toStringList());
            }
        } else if (row.value.typeId() == QMetaType::Bool) {
            EXPECT_EQ(prefs.getBool(row.key), row.value.toBool());
        } else {
            EXPECT_EQ(prefs.getString(row.key), row.value.toString());
            EXPECT_EQ(plain.value(row.key), row.value);
        }
    }
    // One key for each row: a key escaped wrongly or a stray entry would change the count.
    EXPECT_EQ(plain.allKeys().size(), qsizetype(rows.size()));

    // Removing a group key removes the keys below it; clearing leaves nothing.
    prefs.remove("group");
    // A fresh store is opened for each check, so the removal must have reached the file.
    EXPECT_EQ(SettingsPreferences(file).getString("group/sub key%\xC3\xA9"), std::nullopt);
    EXPECT_EQ(SettingsPreferences(file).getString("theme_mode"), QString("dark"));
    prefs.clear();
    EXPECT_EQ(QSettings(file, QSettings::IniFormat).allKeys(), QStringList());
}

TEST(Preferences, ValuesQSettingsWroteSurviveOurSaves)
{
    TempDir dir;
    const QString file = dir.file("prefs.ini");
    {
        // The scope matters: QSettings writes pending changes when it is destroyed, before our
        // store opens the file.
        QSettings earlier(file, QSettings::IniFormat);
        earlier.setValue("recent_projects", QStringList { "/x", "/y, z" });
        // Preferences has no getter or setter for a byte array. The entry survives only if a save
        // carries along values it was not asked about.
        earlier.setValue("window/geometry", QByteArray("\x01\x02raw", 5));
        earlier.setValue("theme_mode", "light");
    }
    {
        SettingsPreferences prefs(file);
        prefs.setString("theme_mode", "dark");
        EXPECT_EQ(prefs.getStringList("recent_projects"), (QStringList { "/x", "/y, z" }));
    }
    QSettings later(file, QSettings::IniFormat);
    EXPECT_EQ(later.value("theme_mode"), QString("dark"));
    EXPECT_EQ(later.value("recent_projects").toStringList(), (QStringList { "/x", "/y, z" }));
    EXPECT_EQ(later.value("window/geometry").toByteArray(), QByteArray("\x01\x02raw", 5));
}

TEST(Preferences, AProgramDyingInTheMiddleOfASaveLeavesTheOldFile)
{
    TempDir dir;
    const QString file = dir.file("prefs.ini");
    {
        SettingsPreferences prefs(file);
        prefs.setString("theme_mode", "dark");
        prefs.setStringList("recent_projects", { "/a", "/b" });
    }
    const QByteArray before = readFile(file);

    // The writer may not make a file larger than 4 KiB and is stopped by the system when it
    // tries: half-way through a 64 KiB value.
    QProcess writer;
    // The modifier runs in the child after the fork and before the program starts, so the limit
    // does not touch the test process.
    writer.setChildProcessModifier([] {
        // Soft and hard limit are both 4096 bytes. Writing past them raises SIGXFSZ, which by
        // default ends the process, and QProcess reports that as CrashExit.
        const rlimit limit { 4096, 4096 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    writer.start(QStringLiteral(SETTINGS_WRITE_PROGRAM), { file, "notes", "65536" });
    ASSERT_TRUE(writer.waitForFinished(30000)) << writer.errorString().toStdString();
    ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit) << writer.readAllStandardError().toStdString();

    // Compared byte for byte, so the broken save may neither truncate the old file nor write over
    // its beginning.
    EXPECT_EQ(readFile(file), before);
    SettingsPreferences prefs(file);
    EXPECT_EQ(prefs.getString("theme_mode"), QString("dark"));
    EXPECT_EQ(prefs.getStringList("recent_projects"), (QStringList { "/a", "/b" }));
    EXPECT_EQ(prefs.getString("notes"), std::nullopt);

    // Without the limit the same write takes.
    QProcess again;
    again.start(QStringLiteral(SETTINGS_WRITE_PROGRAM), { file, "notes", "65536" });
    ASSERT_TRUE(again.waitForFinished(30000));
    EXPECT_EQ(again.exitCode(), 0) << again.readAllStandardError().toStdString();
    // The third argument is the length: the program stores 65536 times the letter x.
    EXPECT_EQ(SettingsPreferences(file).getString("notes"), QString(65536, 'x'));
}

TEST(Preferences, SettingsThatCannotBeSavedSayWhy)
{
    TempDir dir;
    // A file where a folder should be: no user, root included, can save there.
    dir.write("blocker", "");
    const QString file = dir.file("blocker/prefs.ini");
    SettingsPreferences prefs(file);
    // An unreachable file is no error for reading; the values are simply absent. Only writes
    // complain.
    EXPECT_EQ(prefs.getStringList("recent_projects"), std::nullopt);
    // One entry for each kind of change. Removing is among them, since it has to be saved like the
    // others.
    const std::vector<std::function<void()>> writes = {
        [&] { prefs.setStringList("recent_projects", { "/a" }); },
        [&] { prefs.setString("new_project_directory", "/b"); },
        [&] { prefs.setBool("setup.flutter_notice_seen", true); },
        [&] { prefs.remove("recent_projects"); },
    };
    for (const auto& write : writes) {
        try {
            write();
            // Reached only when the write returned without throwing.
            ADD_FAILURE() << "a write that could not be saved passed";
        } catch (const Failure& failure) {
            // The message has to name the settings file, so the user can tell which path is at
            // fault.
            EXPECT_TRUE(failure.text().contains(file)) << failure.text().toStdString();
        }
    }
}

TEST(Preferences, ASettingsFileWithTextTheFormatCannotReadIsWrittenAnewWithoutAFailure)
{
    TempDir dir;
    // Readable settings, then a section header broken off.
    const QString file = dir.write("prefs.ini", "[General]\ntheme_mode=dark\n[bro");
    SettingsPreferences prefs(file);
    EXPECT_EQ(prefs.getString("theme_mode"), QString("dark"));
    // The broken header is a format error to QSettings, but it must not stop a save: the entries
    // that could be read are written out again with the new one.
    EXPECT_NO_THROW(prefs.setStringList("recent_projects", { "/a", "/b" }));
    EXPECT_NO_THROW(prefs.setString("new_project_directory", "/c"));

    SettingsPreferences reread(file);
    EXPECT_EQ(reread.getStringList("recent_projects"), (QStringList { "/a", "/b" }));
    EXPECT_EQ(reread.getString("new_project_directory"), QString("/c"));
    EXPECT_EQ(reread.getString("theme_mode"), QString("dark"));
    // The unreadable tail is given up, while theme_mode, which stood before it, is kept.
    EXPECT_FALSE(readFile(file).contains("[bro"));
}

TEST(Preferences, ASettingsFileThatIsAPipeReadsAsEmptyAndIsNotWritten)
{
    TempDir dir;
    const QString fifo = corvane::test::makeFifo(dir, "prefs.ini");
    // Held by pointer so that the constructor, which reads the file, can run inside the guarded
    // call.
    std::unique_ptr<SettingsPreferences> prefs;
    ASSERT_TRUE(corvane::test::returnsWithoutWaitingOn(
        fifo, [&] { prefs = std::make_unique<SettingsPreferences>(fifo); }));
    EXPECT_EQ(prefs->getStringList("recent_projects"), std::nullopt);
    // Stays false both when the write passes and when the message does not name the path.
    bool refused = false;
    EXPECT_TRUE(corvane::test::returnsWithoutWaitingOn(fifo, [&] {
        try {
            prefs->setStringList("recent_projects", { "/a" });
        } catch (const Failure& failure) {
            refused = failure.text().contains(fifo);
        }
    }));
    EXPECT_TRUE(refused);
    // A save that swaps in a new file would have left a regular file where the pipe was.
    EXPECT_FALSE(QFileInfo(fifo).isFile());
}

TEST(ChangeNotifier, FallsSilentAfterDispose)
{
    ChangeNotifier notifier;
    QSignalSpy spy(&notifier, &ChangeNotifier::changed);
    notifier.notifyListeners();
    notifier.dispose();
    notifier.notifyListeners();
    // Of the two notifications only the one before dispose() is delivered. The later one is
    // ignored and is not an error.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(notifier.isDisposed());
}

} // namespace
