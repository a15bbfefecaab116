// The real program's main road with the stand-in tools: the application library starts in the
// host's window, the demo project is opened from the start page's recents, the stand-in runner
// comes up and its server log streams into the window, and closing the window stops the runner
// and leaves no process of it behind.

#include "host/main_window.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvane;
using namespace corvane::host;

namespace {

// The processes whose command line mentions `fragment`, other than this test.
QList<qint64> processesMentioning(const QString& fragment)
{
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric || pid == QCoreApplication::applicationPid())
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (cmdline.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(cmdline.readAll()).contains(fragment))
            found << pid;
    }
    return found;
}

bool alive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // A zombie has ended; only its parent has not collected it yet.
    const QByteArray text = stat.readAll();
    return !text.mid(text.lastIndexOf(')') + 2, 1).startsWith('Z');
}

} // namespace

TEST(real_program, OpensTheDemoProjectStreamsTheRunnerLogAndLeavesNothingRunningWhenClosed)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray savedPath = qgetenv("PATH");
    for (const char* name :
        { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" }) {
        const QString folder = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv(name, folder.toLocal8Bit());
    }
    qputenv("PATH", QByteArray(CORVANE_BIN_DIR "/fake-toolchain/bin:") + savedPath);

    // The demo project, made by the project creator with the stand-in tools.
    const QString projects = home.filePath(QStringLiteral("projects"));
    QDir().mkpath(projects);
    QProcess create;
    create.start(
        QStringLiteral(CORVANE_BIN_DIR "/corvane_create_demo"), { projects, QStringLiteral("demo_app") });
    ASSERT_TRUE(create.waitForFinished(60'000));
    ASSERT_EQ(create.exitCode(), 0) << create.readAll().toStdString();
    const QString project = projects + QStringLiteral("/demo_app");
    {
        QSettings settings(QStringLiteral("App Corvane"), QStringLiteral("App Corvane"));
        settings.setValue(QStringLiteral("recent_projects"), QStringList { project });
        // A clean picture of the shell: the notices were switched off before.
        settings.setValue(QStringLiteral("project.startup_notice_dismissed"), true);
        settings.setValue(QStringLiteral("project.started_notice_dismissed"), true);
    }

    MainWindowOptions options;
    options.startApplication = [](embedder::Engine& engine) {
        return engine.run(QStringLiteral(CORVANE_BIN_DIR "/" CORVANE_APP_LIBRARY));
    };
    auto window = std::make_unique<MainWindow>(std::move(options));
    window->show();
    QSignalSpy allowed(window.get(), &MainWindow::exitAllowed);

    QWidget* tile = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            return (tile = window->findChild<QWidget*>(QStringLiteral("start.recent.0")))
                && tile->isVisible();
        },
        60'000))
        << "the start page lists the demo project";
    QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());

    // The runner comes up and its server log streams into the window.
    QWidget* log = nullptr;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            log = window->findChild<QWidget*>(QStringLiteral("logPane.logView"));
            return log && log->isVisible() && log->property("visibleRowCount").toInt() >= 12;
        },
        60'000))
        << "log rows: " << (log ? log->property("visibleRowCount").toInt() : -1);
    const QList<qint64> runners = processesMentioning(project);
    EXPECT_FALSE(runners.isEmpty()) << "a runner for the demo project runs";
    // The preview's browser comes from the browser's module, loaded only now.
    EXPECT_TRUE(test::waitUntil(
        [&] {
            const QList<QWidget*> widgets = window->findChildren<QWidget*>();
            return std::any_of(widgets.begin(), widgets.end(),
                [](QWidget* widget) { return widget->inherits("QWebEngineView") && widget->isVisible(); });
        },
        60'000))
        << "the preview shows the app in the browser";
    const QString screenshot = QStringLiteral(CORVANE_TEST_OUTPUT_DIR "/real_program.png");
    QDir().mkpath(QFileInfo(screenshot).absolutePath());
    window->grab().save(screenshot);

    // Closing the window tears the session down before the program may end.
    window->close();
    ASSERT_TRUE(test::waitUntil([&] { return allowed.count() == 1; }, 30'000));
    EXPECT_FALSE(window->isVisible());
    window.reset();
    for (const qint64 pid : runners)
        EXPECT_TRUE(test::waitUntil([&] { return !alive(pid); }, 10'000))
            << "process " << pid << " still runs";
    EXPECT_TRUE(test::waitUntil([&] { return processesMentioning(project).isEmpty(); }, 10'000));
    qputenv("PATH", savedPath);
}
