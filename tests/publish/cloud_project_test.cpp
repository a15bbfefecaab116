/*
 * Covers the two steps from a server folder to its web addresses: finding the project id in a
 * project file, and building links from that id. The first test writes real files into temporary
 * folders and compares what readCloudProjectId returns, where std::nullopt means that no usable id
 * was found. The second test calls CloudProjectLinks::forProject directly, without any file, and
 * checks the addresses it builds as well as the ids it refuses.
 */
#include "app/cloud/cloud_project.h"
#include "tests/support/test_support.h"

#include <QDir>

#include <gtest/gtest.h>

namespace corvane {

using test::TempDir;

TEST(cloud_project, the_id_comes_from_the_first_project_file_that_exists)
{
    struct File {
        const char* name;
        QByteArray content;
    };
    struct Case {
        const char* what;
        std::vector<File> files;
        // A missing file, malformed content and a value of the wrong type all give std::nullopt,
        // so a caller can't tell these cases apart by the result.
        std::optional<QString> id;
    };
    const Case cases[] = {
        { "no project file", {}, std::nullopt },
        { "yaml", { { "nimbrel.yaml", "project:\n  projectId: demo-1\n  region: eu\n" } },
            QStringLiteral("demo-1") },
        { "yml", { { "nimbrel.yml", "project:\n  projectId: 'yml-id'\n" } }, QStringLiteral("yml-id") },
        { "json", { { "nimbrel.json", R"({"project": {"projectId": "json-id"}})" } },
            QStringLiteral("json-id") },
        { "yaml without the id hides the json that has one",
            { { "nimbrel.yaml", "project:\n  name: x\n" },
                { "nimbrel.json", R"({"project":{"projectId":"j"}})" } },
            std::nullopt },
        { "yaml before yml",
            { { "nimbrel.yaml", "project:\n  projectId: a\n" },
                { "nimbrel.yml", "project:\n  projectId: b\n" } },
            QStringLiteral("a") },
        { "malformed yaml", { { "nimbrel.yaml", "project: [unclosed\n" } }, std::nullopt },
        { "a number is not text", { { "nimbrel.yaml", "project:\n  projectId: 123\n" } }, std::nullopt },
        { "quoted digits are text", { { "nimbrel.yaml", "project:\n  projectId: \"123\"\n" } },
            QStringLiteral("123") },
        { "empty id", { { "nimbrel.yaml", "project:\n  projectId: ''\n" } }, std::nullopt },
        { "null id", { { "nimbrel.yaml", "project:\n  projectId: ~\n" } }, std::nullopt },
        { "project is a list", { { "nimbrel.yaml", "project:\n  - projectId: x\n" } }, std::nullopt },
        { "document is a list", { { "nimbrel.yaml", "- project\n" } }, std::nullopt },
        { "id is a map", { { "nimbrel.yaml", "project:\n  projectId:\n    a: b\n" } }, std::nullopt },
    };
    for (const Case& row : cases) {
        // Each row needs a folder of its own. The search stops at the first file that exists, so a
        // nimbrel.yaml left by an earlier row would hide the yml or json file of a later one.
        TempDir server;
        for (const File& file : row.files)
            server.write(QString::fromLatin1(file.name), file.content);
        EXPECT_EQ(readCloudProjectId(server.path()), row.id) << row.what;
    }

    TempDir folder;
    // The name exists but can't be read as a file. The search must still stop there, so the valid
    // id in nimbrel.json is not used as a fallback.
    QDir(folder.path()).mkdir(QStringLiteral("nimbrel.yaml"));
    folder.write(QStringLiteral("nimbrel.json"), R"({"project":{"projectId":"j"}})");
    EXPECT_EQ(readCloudProjectId(folder.path()), std::nullopt)
        << "a folder in the file's place is unreadable";
}

TEST(cloud_project, links_are_built_only_from_an_id_that_is_a_host_label)
{
    const std::optional<CloudProjectLinks> links = CloudProjectLinks::forProject(QStringLiteral("demo"));
    ASSERT_TRUE(links);
    EXPECT_EQ(links->projectId(), QStringLiteral("demo"));
    EXPECT_EQ(links->web().toString(), QStringLiteral("https://demo.vellmarch.cloud"));
    EXPECT_EQ(links->api().toString(), QStringLiteral("https://demo.api.vellmarch.cloud"));
    EXPECT_EQ(links->perspexa().toString(), QStringLiteral("https://demo.perspexa.vellmarch.cloud"));
    // The second argument replaces the default domain, so id x with example.test gives the host
    // x.example.test.
    EXPECT_EQ(
        CloudProjectLinks::forProject(QStringLiteral("x"), QStringLiteral("example.test"))->web().host(),
        QStringLiteral("x.example.test"));

    // The lengths 1 and 63 are the two ends of what a DNS label may have.
    for (const QString& valid :
        { QStringLiteral("a"), QStringLiteral("my-app-2"), QString(63, QLatin1Char('z')) })
        EXPECT_TRUE(CloudProjectLinks::forProject(valid)) << valid.toStdString();
    // Each id would change the host, add another part to the address or break the rules for a
    // label. The 64 letters are one over the limit, and the last entry makes sure that a trailing
    // newline is not overlooked by the check.
    for (const QString& hostile :
        { QStringLiteral("evil.example/x?"), QStringLiteral("a@b"), QStringLiteral("evil.com#"),
            QStringLiteral("Upper"), QStringLiteral("-lead"), QStringLiteral("trail-"), QString(),
            QString(64, QLatin1Char('z')), QStringLiteral("a b"), QStringLiteral("dé"),
            QStringLiteral("a\nb"), QStringLiteral("x:8080"), QStringLiteral("demo\n") })
        EXPECT_FALSE(CloudProjectLinks::forProject(hostile)) << hostile.toStdString();
}

} // namespace corvane
