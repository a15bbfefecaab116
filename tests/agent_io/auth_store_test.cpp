/*
 * Checks which provider ids the store reads from a JSON file and where it looks for that file by
 * default. One test writes a table of contents to fresh paths and reads each through a store of
 * its own; the other passes environment maps to defaultPath.
 */
#include "app/agent/opencode_auth_store.h"
#include "tests/support/tasks.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::finish;
using corvane::test::TempDir;

namespace {

TEST(AgentAuthStore, OnlyTopLevelKeysOfAnObject)
{
    const TempDir dir;
    struct Case {
        const char* name;
        std::optional<QByteArray> content; // none: no file
        QSet<QString> ids;
    };
    const std::vector<Case> cases = {
        { "missing", std::nullopt, {} },
        { "not JSON", QByteArray("{oops"), {} },
        { "a list", QByteArray(R"(["anthropic"])"), {} },
        { "empty object", QByteArray("{}"), {} },
        { "providers", QByteArray(R"({"anthropic":{"type":"api","key":"secret"},"openai":{"type":"oauth"}})"),
            { QStringLiteral("anthropic"), QStringLiteral("openai") } },
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file(QStringLiteral("auth-%1.json").arg(++n));
        // A case without content leaves the path unwritten, so an absent file must read as an
        // empty set, not as a failure.
        if (c.content)
            dir.write(QStringLiteral("auth-%1.json").arg(n), *c.content);
        const OpenCodeAuthStore store(path);
        EXPECT_EQ(finish(store.connectedProviderIds()), c.ids);
        // An entry counts whatever its fields: openai has no key, yet both calls find two entries.
        EXPECT_EQ(finish(store.readAll()).size(), size_t(c.ids.size()));
    }
}

TEST(AgentAuthStore, DefaultPathFollowsTheHome)
{
    const HostPlatform& host = currentHost();
    // HOME wins when both are set.
    EXPECT_EQ(
        OpenCodeAuthStore::defaultPath(EnvMap { { "HOME", "/home/ada" }, { "USERPROFILE", "/u" } }, host),
        QStringLiteral("/home/ada/.local/share/opencode/auth.json"));
    EXPECT_EQ(OpenCodeAuthStore::defaultPath(EnvMap { { "USERPROFILE", "/u" } }, host),
        QStringLiteral("/u/.local/share/opencode/auth.json"));
    // With neither variable set the path starts at the current folder.
    EXPECT_EQ(
        OpenCodeAuthStore::defaultPath(EnvMap {}, host), QStringLiteral("./.local/share/opencode/auth.json"));
}

} // namespace
