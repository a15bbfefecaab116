#pragma once

// A kit application root in the application's themes, driven by a test ticker, for screens that
// push routes and show dialogs.

#include "app/theme/app_theme.h"
#include "packages/tovril/src/app/tovril_app.h"
#include "packages/tovril/src/foundation/platform_appearance.h"
#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/dialog.h"
#include "tests/support/tasks.h"

#include <QApplication>
#include <QDBusConnection>
#include <QPointer>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>

namespace corvane::test {

struct AppScene {
    tovril::TestTicker ticker;
    tovril::ScopedTicker scoped { ticker };
    tovril::PlatformAppearance appearance { QDBusConnection(QStringLiteral("corvane-no-bus")) };
    QPointer<QWidget> home;
    std::unique_ptr<tovril::TovrilApp> app;

    explicit AppScene(std::function<QWidget*()> makeHome = {}, QSize size = QSize(900, 760),
        tovril::ThemeMode mode = tovril::ThemeMode::light)
    {
        appearance.setBrightnessOverride(tovril::Brightness::light);
        tovril::TovrilAppOptions options;
        options.themeMode = mode;
        options.appearance = &appearance;
        options.ticker = &ticker;
        options.home = [this, makeHome] { return home = makeHome ? makeHome() : new QWidget; };
        app = std::make_unique<tovril::TovrilApp>(buildLightTheme(), buildDarkTheme(), std::move(options));
        app->resize(size);
        app->show();
        QApplication::processEvents();
    }

    [[nodiscard]] tovril::TovrilNavigator* navigator() const { return app->navigator(); }
    [[nodiscard]] int routeCount() const { return int(navigator()->routes().size()); }

    // Runs route transitions to their end and lets queued completions run.
    void settle()
    {
        using namespace std::chrono_literals;
        for (int i = 0; i < 3; ++i) {
            ticker.advance(400ms);
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // A click at `at` in `area`, delivered to the widget that lies there.
    static void clickAt(QWidget* area, QPoint at)
    {
        QWidget* target = area->childAt(at);
        if (!target)
            target = area;
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(area, at));
    }
    // Clicks the current route's barrier, away from its dialog.
    void clickBarrier() { clickAt(navigator()->currentRoute()->layer(), QPoint(10, 10)); }

    template <class T = QWidget> T* find(const QString& name) const { return app->findChild<T*>(name); }

    // Moves the pointer over the kit button `name`, clicks it and settles; false without one.
    bool press(const QString& name)
    {
        auto* button = find<tovril::TovrilButton>(name);
        if (!button)
            return false;
        QTest::mouseMove(button->body());
        QTest::mouseClick(button->body(), Qt::LeftButton);
        settle();
        return true;
    }
};

} // namespace corvane::test
