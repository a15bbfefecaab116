#pragma once

#include "packages/menuloom/native/menuloom_plugin.h"
#include "tests/embedder/call_and_wait.h"
#include "tests/support/test_support.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace corvane::test {

// A menu bar laid out as the host's (application menu with Settings, Edit with the standard
// actions, View, Window, Help), the native half over it, and the application's end of the
// channel, which records what the host sends.
class NativeMenus : public ::testing::Test {
protected:
    NativeMenus()
        : app(link.app(), QStringLiteral("menuloom"))
    {
        appMenu = bar.addMenu(QStringLiteral("App Corvane"));
        settings = appMenu->addAction(QStringLiteral("Settings\u2026"));
        settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
        appMenu->addSeparator();
        quit = appMenu->addAction(QStringLiteral("Quit App Corvane"));
        edit = bar.addMenu(QStringLiteral("Edit"));
        for (const char* selector : { "cut:", "copy:", "paste:", "selectAll:" }) {
            QAction* item = edit->addAction(QString::fromLatin1(selector).chopped(1));
            menuloom::setStandardAction(item, selector);
        }
        view = bar.addMenu(QStringLiteral("View"));
        view->addAction(QStringLiteral("Enter Full Screen"));
        bar.addMenu(QStringLiteral("Window"));
        help = bar.addMenu(QStringLiteral("Help"));
        help->addAction(QStringLiteral("App Corvane Help"));
        app.setMethodCallHandler(
            [this](const embedder::MethodCall& call, const embedder::MethodReply& reply) {
                received.push_back(call);
                reply.send(answer);
            });
    }

    // Registers the native half over the bar; its takeovers wait for the loop's next turn.
    void registerPlugin()
    {
        plugin = menuloom::MenuloomPlugin::registerWith(link.host(), [this] { return &bar; });
    }
    void registerAndSettle()
    {
        registerPlugin();
        QCoreApplication::processEvents();
    }

    embedder::MethodResult call(const QString& method, const embedder::Value& arguments = {})
    {
        return callAndWait(app, method, arguments);
    }
    // Calls that should succeed with the flag `expected`.
    void expectCall(const QString& method, const embedder::Value& arguments, bool expected = true)
    {
        EXPECT_EQ(call(method, arguments), embedder::MethodResult::success(expected))
            << method.toStdString() << " " << arguments.debugText().toStdString();
    }
    void addItem(const QString& menuId, const QString& itemId, std::optional<qint64> index = std::nullopt)
    {
        embedder::ValueMap arguments { { "menuId", menuId }, { "itemId", itemId }, { "title", itemId } };
        if (index)
            arguments.emplace_back("index", *index);
        expectCall(QStringLiteral("addMenuItem"), arguments);
    }

    // The texts of a menu's items in order, separators as "-".
    static QStringList texts(const QWidget* menu)
    {
        QStringList result;
        for (const QAction* action : menu->actions())
            result << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return result;
    }
    // The host's sends of `method` to the application so far.
    [[nodiscard]] int sent(const QString& method) const
    {
        int count = 0;
        for (const embedder::MethodCall& call : received)
            count += call.method == method;
        return count;
    }

    embedder::MessengerLink link;
    QMenuBar bar;
    QMenu* appMenu = nullptr;
    QAction* settings = nullptr;
    QAction* quit = nullptr;
    QMenu* edit = nullptr;
    QMenu* view = nullptr;
    QMenu* help = nullptr;
    std::unique_ptr<menuloom::MenuloomPlugin> plugin;
    embedder::MethodChannel app;
    std::vector<embedder::MethodCall> received;
    embedder::MethodResult answer = embedder::MethodResult::success(false);
};

} // namespace corvane::test
