#pragma once

// The fixture every screen test stands on: fonts registered before the first widget, a fixed
// time zone and locale, preferences in memory, the kit's time under the test's control, and an
// application root (theme, navigator for dialogs, overlays for tooltips and popovers) in which
// screen parts are found by their "<screen>.<part>" object names.

#include "app/theme/app_theme.h"
#include "app/util/preferences.h"
#include "packages/tovril/src/app/tovril_app.h"
#include "packages/tovril/src/foundation/fonts.h"
#include "packages/tovril/src/foundation/platform_appearance.h"
#include "packages/tovril/src/foundation/test_ticker.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QImage>
#include <QLocale>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

namespace corvane::test {

class ScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QStandardPaths::setTestModeEnabled(true);
        const QStringList& problems = tovril::ensureKitFonts();
        ASSERT_TRUE(problems.isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
    }

    void SetUp() override
    {
        m_preferences = std::make_shared<MemoryPreferences>();
        Preferences::setShared(m_preferences);
    }

    void TearDown() override
    {
        m_window.reset();
        Preferences::setShared(nullptr);
    }

    // An application root of `size` in the given look whose home page holds `content` at its
    // top left.
    QWidget* show(QWidget* content, QSize size = QSize(480, 320), AppLook look = AppLook::light)
    {
        // The pointer starts far from the window, so nothing starts out hovered.
        QCursor::setPos(4000, 4000);
        m_appearance.setBrightnessOverride(tovril::Brightness::light);
        tovril::TovrilAppOptions options;
        options.themeMode = tovril::ThemeMode::light;
        options.appearance = &m_appearance;
        options.ticker = &m_ticker;
        options.home = [content] {
            auto* home = new QWidget;
            auto* layout = new QVBoxLayout(home);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(content, 0, Qt::AlignLeft | Qt::AlignTop);
            layout->addStretch(1);
            return home;
        };
        m_window
            = std::make_unique<tovril::TovrilApp>(themeForLook(look), themeForLook(look), std::move(options));
        m_window->setGeometry(QRect(QPoint(50, 50), size));
        m_window->show();
        QApplication::setActiveWindow(m_window.get());
        QApplication::processEvents();
        return m_window.get();
    }

    // Switches the look and lets the theme's change run to its end.
    void setLook(AppLook look)
    {
        m_window->setThemes(themeForLook(look), themeForLook(look));
        m_ticker.advance(tovril::TovrilApp::themeDuration);
        QApplication::processEvents();
    }

    [[nodiscard]] tovril::TovrilApp* window() const { return m_window.get(); }
    [[nodiscard]] tovril::TestTicker& ticker() { return m_ticker; }

    // Lets queued completions (a dialog's result, deferred deletes) run.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // The part named "<screen>.<part>"; fails the test when there is none.
    template <class T = QWidget> T* find(const QString& name) const
    {
        T* found = m_window ? m_window->findChild<T*>(name) : nullptr;
        EXPECT_NE(found, nullptr) << "no " << name.toStdString();
        return found;
    }
    template <class T = QWidget> T* maybeFind(const QString& name) const
    {
        return m_window ? m_window->findChild<T*>(name) : nullptr;
    }

    // Whether `name` is present and shown.
    [[nodiscard]] bool isShown(const QString& name) const
    {
        const QWidget* widget = maybeFind(name);
        return widget && widget->isVisibleTo(m_window.get());
    }

    [[nodiscard]] QImage render() const { return m_window->grab().toImage(); }

    [[nodiscard]] MemoryPreferences& preferences() const { return *m_preferences; }

private:
    tovril::TestTicker m_ticker;
    tovril::ScopedTicker m_scopedTicker { m_ticker };
    tovril::PlatformAppearance m_appearance { QDBusConnection(QStringLiteral("corvane-no-bus")) };
    std::shared_ptr<MemoryPreferences> m_preferences;
    std::unique_ptr<tovril::TovrilApp> m_window;
};

} // namespace corvane::test
