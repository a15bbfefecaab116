#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(NetworkModule, TheThreadLoadingItHasEndedOnceTheApplicationIsGone)
{
    // A loading thread still running while the process unloads its libraries at exit could
    // crash it; the program below ends its application while the module is still loading.
    QProcess program;
    program.start(QStringLiteral(NET_MODULE_EXIT_PROGRAM), {});
    ASSERT_TRUE(program.waitForFinished(60000)) << program.errorString().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.readAllStandardOutput().trimmed(), "1");
}

} // namespace
