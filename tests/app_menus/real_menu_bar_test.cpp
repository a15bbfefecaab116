// The application's menus in a real menu bar, through the channel and the host's native half:
// the window's keys reach the menus' commands, and a focused terminal keeps the plain Ctrl
// chords for its program while Ctrl+Shift chords still reach the menus.

#include "app/terminal/terminal_model.h"
#include "app/ui/terminal/interactive_terminal_view.h"
#include "packages/menuloom/lib/menuloom_method_channel.h"
#include "packages/menuloom/native/menuloom_plugin.h"
#include "tests/app_menus/menu_scene.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

// The host's window: its own menus as the host makes them, the native half over its menu bar.
struct HostWindow {
    HostWindow()
    {
        QMenu* appMenu = window.menuBar()->addMenu(QStringLiteral("App Corvane"));
        QAction* settings = appMenu->addAction(QStringLiteral("Settings..."));
        settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
        appMenu->addAction(QStringLiteral("Quit App Corvane"));
        QMenu* edit = window.menuBar()->addMenu(QStringLiteral("Edit"));
        for (const char* selector : { "cut:", "copy:", "paste:", "selectAll:" })
            menuloom::setStandardAction(edit->addAction(QString::fromLatin1(selector).chopped(1)), selector);
        window.menuBar()->addMenu(QStringLiteral("View"));
        window.menuBar()->addMenu(QStringLiteral("Window"));
        window.menuBar()->addMenu(QStringLiteral("Help"));
        plugin = menuloom::MenuloomPlugin::registerWith(link.host(), [this] { return window.menuBar(); });
    }

    [[nodiscard]] QStringList topLevel() const
    {
        QStringList titles;
        for (const QAction* action : window.menuBar()->actions())
            titles << action->text();
        return titles;
    }

    embedder::MessengerLink link;
    QMainWindow window;
    std::unique_ptr<menuloom::MenuloomPlugin> plugin;
};

class real_menu_bar : public ::testing::Test {
protected:
    void SetUp() override
    {
        menuloom::MenuloomPlatform::setInstance(
            std::make_unique<menuloom::MethodChannelMenuloom>(host.link.app(), true));
        model = std::make_shared<TerminalModel>();
        model->onOutput = [this](QByteArrayView bytes) { sent += bytes.toByteArray(); };
        terminal = new InteractiveTerminalView(model, false, true);
        terminal->setHost(HostOs::linux);
        host.window.setCentralWidget(terminal);
        host.window.resize(700, 400);
        host.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window));
        startWithoutWaiting(scene.menu->install(), QStringLiteral("real_menu_bar"));
        ASSERT_TRUE(waitUntil([this] { return scene.menu->isInstalled(); }, 5000));
        // The last edits of the install are on their way; the Logs menu's level items come last.
        ASSERT_TRUE(waitUntil(
            [this] {
                return action(QStringLiteral("Error"))
                    && action(QStringLiteral("Error"))->isChecked() == false && hotRestart()
                    && hotRestart()->isEnabled();
            },
            5000));
    }

    [[nodiscard]] QAction* action(const QString& text) const
    {
        for (QAction* candidate : host.window.menuBar()->findChildren<QAction*>()) {
            if (candidate->text() == text)
                return candidate;
        }
        return nullptr;
    }
    [[nodiscard]] QAction* hotRestart() const { return action(QStringLiteral("Hot Restart")); }

    void press(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QTest::keyClick(
            QApplication::focusWidget() ? QApplication::focusWidget() : &host.window, key, modifiers);
        scene.settle();
        QCoreApplication::processEvents();
    }

    HostWindow host;
    MenuScene scene;
    std::shared_ptr<TerminalModel> model;
    InteractiveTerminalView* terminal = nullptr;
    QByteArray sent;
};

TEST_F(real_menu_bar, TheMenusSitBetweenTheHostsOwnAndTheirKeysRunTheirCommands)
{
    EXPECT_EQ(host.topLevel(),
        QStringList({ "App Corvane", "File", "Edit", "View", "Server", "Logs", "Window", "Help" }));
    ASSERT_NE(hotRestart(), nullptr);
    EXPECT_EQ(hotRestart()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));

    host.window.setFocus();
    QApplication::setActiveWindow(&host.window);
    host.window.centralWidget()->clearFocus();
    press(Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([this] { return !scene.runner.calls.empty(); }, 5000));
    EXPECT_EQ(scene.runner.calls.front().action, RunnerAction::hotRestart);
    press(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([this] { return scene.restart.restartCalls == 1; }, 5000));
    press(Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([this] { return scene.logView.visible(); }, 5000));
}

TEST_F(real_menu_bar, AFocusedTerminalKeepsPlainCtrlChordsAndPassesCtrlShiftOnes)
{
    terminal->setFocus();
    QApplication::setActiveWindow(&host.window);
    ASSERT_TRUE(waitUntil([this] { return terminal->hasFocus(); }, 5000));
    sent.clear();
    // Ctrl+R and Ctrl+W go to the program (reverse search, delete a word), not to Hot Restart
    // and Close.
    press(Qt::Key_R, Qt::ControlModifier);
    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(sent, QByteArray("\x12\x17"));
    EXPECT_TRUE(scene.runner.calls.empty());
    EXPECT_TRUE(scene.project.path);
    // Ctrl+Shift+R is the application's: the menu's Full Restart runs.
    press(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(waitUntil([this] { return scene.restart.restartCalls == 1; }, 5000));
    EXPECT_EQ(sent, QByteArray("\x12\x17"));
}

} // namespace
} // namespace corvane::test
