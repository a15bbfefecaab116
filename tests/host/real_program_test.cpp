// The real program's main road with the stand-in tools: the application library starts in the
// host's window, the demo project is opened from the start page's recents, the stand-in runner
// comes up and its server log streams into the window, the preview turns the window into the
// see-through compact phone window and back, and closing the window stops the runner and leaves
// no process of it behind.

#include "host/main_window.h"
#include "packages/tovril/src/widgets/text.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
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

// The real window over a private home whose start page lists the demo project, made by the
// project creator with the stand-in tools.
class real_program : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        for (const auto& [name, folder] : test::privateHomeVariables(home.path()))
            qputenv(name, folder.toLocal8Bit());
        qputenv("PATH", QByteArray(CORVANE_BIN_DIR "/fake-toolchain/bin:") + savedPath);

        const QString projects = home.filePath(QStringLiteral("projects"));
        QDir().mkpath(projects);
        QProcess create;
        create.start(
            QStringLiteral(CORVANE_BIN_DIR "/corvane_create_demo"), { projects, QStringLiteral("demo_app") });
        ASSERT_TRUE(create.waitForFinished(60'000));
        ASSERT_EQ(create.exitCode(), 0) << create.readAll().toStdString();
        project = projects + QStringLiteral("/demo_app");
        QSettings settings(QStringLiteral("App Corvane"), QStringLiteral("App Corvane"));
        settings.setValue(QStringLiteral("recent_projects"), QStringList { project });
        // A clean picture of the shell: the notices were switched off before.
        settings.setValue(QStringLiteral("project.startup_notice_dismissed"), true);
        settings.setValue(QStringLiteral("project.started_notice_dismissed"), true);
    }

    void TearDown() override { qputenv("PATH", savedPath); }

    // Opens the demo project from the start page and waits for its runner's log.
    void openDemoProject(MainWindowOptions options)
    {
        options.startApplication = [](embedder::Engine& engine) {
            return engine.run(QStringLiteral(CORVANE_BIN_DIR "/" CORVANE_LINKED_APP_LIBRARY));
        };
        window = std::make_unique<MainWindow>(std::move(options));
        window->showWhenReady();
        allowed = std::make_unique<QSignalSpy>(window.get(), &MainWindow::exitAllowed);

        QWidget* tile = nullptr;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return (tile = window->findChild<QWidget*>(QStringLiteral("start.recent.0")))
                    && tile->isVisible();
            },
            60'000))
            << "the start page lists the demo project";
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());

        // A newly opened project starts with its log pane hidden; the Logs menu shows it.
        QAction* showLogs = nullptr;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                showLogs = nullptr;
                for (QAction* action : window->menuBar()->findChildren<QAction*>()) {
                    if (action->text() == QLatin1String("Show Logs"))
                        showLogs = action;
                }
                return showLogs && showLogs->isEnabled();
            },
            60'000))
            << "the Logs menu offers Show Logs";
        showLogs->trigger();

        // The runner comes up and its server log streams into the window.
        QWidget* log = nullptr;
        ASSERT_TRUE(test::waitUntil(
            [&] {
                log = window->findChild<QWidget*>(QStringLiteral("logPane.logView"));
                return log && log->isVisible() && log->property("visibleRowCount").toInt() >= 12;
            },
            60'000))
            << "log rows: " << (log ? log->property("visibleRowCount").toInt() : -1);
        runners = processesMentioning(project);
        EXPECT_FALSE(runners.isEmpty()) << "a runner for the demo project runs";
    }

    // Closing the window tears the session down before the program may end, and nothing of the
    // runner is left.
    void closeAndExpectNothingLeft()
    {
        window->close();
        ASSERT_TRUE(test::waitUntil([&] { return allowed->count() == 1; }, 30'000));
        EXPECT_FALSE(window->isVisible());
        allowed.reset();
        window.reset();
        for (const qint64 pid : runners)
            EXPECT_TRUE(test::waitUntil([&] { return !alive(pid); }, 10'000))
                << "process " << pid << " still runs";
        EXPECT_TRUE(test::waitUntil([&] { return processesMentioning(project).isEmpty(); }, 10'000));
    }

    QTemporaryDir home;
    const QByteArray savedPath = qgetenv("PATH");
    QString project;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<QSignalSpy> allowed;
    QList<qint64> runners;
};

} // namespace

TEST_F(real_program, OpensTheDemoProjectStreamsTheRunnerLogAndLeavesNothingRunningWhenClosed)
{
    MainWindowOptions options;
    // As on a desktop with a compositing window manager.
    options.compactEnvironment.translucentWindows = [] { return true; };
    ASSERT_NO_FATAL_FAILURE(openDemoProject(std::move(options)));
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

    // Minimized, the phone preview becomes the compact window; around the phone the desktop
    // shows through it.
    const auto click = [&](const QString& name) {
        QWidget* button = window->findChild<QWidget*>(name);
        ASSERT_TRUE(button && button->isVisible()) << name.toStdString();
        // The event goes to the part under the pointer, as the window system would send it.
        const QPoint centre = button->rect().center();
        QWidget* target = button->childAt(centre) ? button->childAt(centre) : button;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(button, centre));
    };
    click(QStringLiteral("preview.header.toggle"));
    ASSERT_TRUE(test::waitUntil([&] { return window->compactMode().isCompact(); }, 10'000));
    ASSERT_TRUE(test::waitUntil([&] {
        const QWidget* bar = window->findChild<QWidget*>(QStringLiteral("preview.compactBar"));
        return bar && bar->isVisible();
    }));
    QApplication::processEvents();
    const QImage compact = window->grab().toImage();
    compact.save(QStringLiteral(CORVANE_TEST_OUTPUT_DIR "/real_program_compact.png"));
    EXPECT_EQ(qAlpha(compact.pixel(2, 2)), 0) << "the corner of the compact window is see-through";
    EXPECT_EQ(qAlpha(compact.pixel(compact.width() - 3, compact.height() / 2)), 0);
    for (const char* part : { "preview.phone", "preview.compactBar.box" }) {
        const QWidget* widget = window->findChild<QWidget*>(QString::fromLatin1(part));
        ASSERT_NE(widget, nullptr) << part;
        EXPECT_EQ(qAlpha(compact.pixel(widget->mapTo(window.get(), widget->rect().center()))), 255)
            << part << " is drawn";
    }

    click(QStringLiteral("preview.compactBar.expand"));
    ASSERT_TRUE(test::waitUntil([&] { return !window->compactMode().isCompact(); }, 10'000));
    QApplication::processEvents();
    EXPECT_EQ(qAlpha(window->grab().toImage().pixel(window->width() / 2, window->height() - 3)), 255)
        << "the normal window is opaque again";

    closeAndExpectNothingLeft();
}

TEST_F(real_program, AsRootWithoutTheSandboxOptOutThePreviewSaysWhyAndTheProgramLives)
{
    const QByteArray optOut = qgetenv("QTWEBENGINE_DISABLE_SANDBOX");
    qunsetenv("QTWEBENGINE_DISABLE_SANDBOX");
    MainWindowOptions options;
    options.runsAsRoot = [] { return true; };
    ASSERT_NO_FATAL_FAILURE(openDemoProject(std::move(options)));

    tovril::TovrilText* detail = nullptr;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            detail = window->findChild<tovril::TovrilText*>(QStringLiteral("preview.overlay.detail"));
            return detail && detail->isVisible()
                && detail->text().contains(QStringLiteral("The preview does not run as root"));
        },
        60'000))
        << (detail ? detail->text().toStdString() : std::string("no overlay detail"));
    EXPECT_TRUE(detail && detail->text().contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX=1")));
    window->grab().save(QStringLiteral(CORVANE_TEST_OUTPUT_DIR "/real_program_root.png"));
    const QList<QWidget*> widgets = window->findChildren<QWidget*>();
    EXPECT_FALSE(std::any_of(
        widgets.begin(), widgets.end(), [](QWidget* widget) { return widget->inherits("QWebEngineView"); }));
    for (const qint64 pid : runners)
        EXPECT_TRUE(alive(pid)) << "the runner " << pid << " runs on";

    closeAndExpectNothingLeft();
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", optOut);
}
