#include "app/util/atomic_file.h"
#include "app/util/change_notifier.h"
#include "app/util/json.h"
#include "app/util/preferences.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace corvane;
using corvane::test::TempDir;
using corvane::test::readFile;

namespace {

TEST(AtomicFile, ReplacesContentKeepsModeAndFollowsLinks)
{
    TempDir dir;
    const QString target = dir.write("real/profile", "old\n");
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    const QString link = dir.file("link");
    ASSERT_TRUE(QFile::link(target, link));

    EXPECT_EQ(writeFileAtomically(link, "new\n"), std::nullopt);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(target), "new\n");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.file("real")).entryList(QDir::Files | QDir::Hidden), QStringList{"profile"});
}

TEST(AtomicFile, CreatesNewFilesAndNamesThePathOnFailure)
{
    TempDir dir;
    EXPECT_EQ(writeFileAtomically(dir.file("fresh.json"), "{}"), std::nullopt);
    EXPECT_EQ(readFile(dir.file("fresh.json")), "{}");
    const std::optional<QString> error = writeFileAtomically(dir.file("missing/folder/x.json"), "{}");
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(dir.file("missing/folder/x.json")));
    EXPECT_FALSE(readWholeFile(dir.file("missing/folder/x.json")).has_value());
}

TEST(Json, ParsesWithoutThrowingAndKeepsOrderAndNumberKinds)
{
    QString error;
    EXPECT_FALSE(parseJson(QByteArray("{\"a\": "), &error).has_value());
    EXPECT_FALSE(error.isEmpty());
    const std::optional<Json> value = parseJson(QByteArray(R"({"z":1,"a":12.0,"s":"x","n":null,"b":true})"));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(jsonBytes(*value, -1), R"({"z":1,"a":12.0,"s":"x","n":null,"b":true})");
    EXPECT_EQ(jsonString(*value, "s"), QString("x"));
    EXPECT_EQ(jsonString(*value, "z"), std::nullopt);
    EXPECT_EQ(jsonText(*value, "z"), QString("1"));
    EXPECT_EQ(jsonText(*value, "n"), std::nullopt);
    EXPECT_EQ(jsonInt(*value, "z"), 1);
    EXPECT_EQ(jsonInt(*value, "a"), std::nullopt);
    EXPECT_EQ(jsonNumber(*value, "a"), 12.0);
    EXPECT_EQ(jsonBool(*value, "b"), true);
    EXPECT_EQ(jsonMember(Json::array(), "a"), nullptr);
    // Invalid UTF-8 inside a string is replaced on output, not thrown about.
    Json bad = Json::object();
    bad["t"] = std::string("\xff");
    EXPECT_EQ(jsonBytes(bad, -1), "{\"t\":\"\xEF\xBF\xBD\"}");
}

TEST(Preferences, SettingsRoundTripAndWrongTypesReadAsAbsent)
{
    TempDir dir;
    const QString file = dir.file("prefs.ini");
    {
        SettingsPreferences prefs(file);
        prefs.setStringList("recent_projects", {"/a", "/b"});
        prefs.setStringList("one", {"/only"});
        prefs.setBool("setup.flutter_notice_seen", true);
        prefs.setString("theme_mode", "dark");
    }
    SettingsPreferences prefs(file);
    EXPECT_EQ(prefs.getStringList("recent_projects"), (QStringList{"/a", "/b"}));
    EXPECT_EQ(prefs.getStringList("one"), QStringList{"/only"});
    EXPECT_EQ(prefs.getBool("setup.flutter_notice_seen"), true);
    EXPECT_EQ(prefs.getString("theme_mode"), QString("dark"));
    EXPECT_EQ(prefs.getBool("theme_mode"), std::nullopt);
    EXPECT_EQ(prefs.getString("absent"), std::nullopt);
    prefs.remove("theme_mode");
    EXPECT_EQ(prefs.getString("theme_mode"), std::nullopt);

    MemoryPreferences memory;
    memory.setRaw("recent_projects", 42);
    EXPECT_EQ(memory.getStringList("recent_projects"), std::nullopt);
    memory.setBool("flag", false);
    EXPECT_EQ(memory.getBool("flag"), false);
    EXPECT_EQ(memory.getString("flag"), std::nullopt);
}

TEST(ChangeNotifier, FallsSilentAfterDispose)
{
    ChangeNotifier notifier;
    QSignalSpy spy(&notifier, &ChangeNotifier::changed);
    notifier.notifyListeners();
    notifier.dispose();
    notifier.notifyListeners();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(notifier.isDisposed());
}

} // namespace
