#pragma once

// The fixture every screen test stands on: fonts registered before the first widget, a fixed
// time zone and locale, preferences in memory, and a themed root window in which screen parts are
// found by their "<screen>.<part>" object names.

#include "app/theme/app_theme.h"
#include "app/util/preferences.h"
#include "packages/tovril/src/foundation/fonts.h"
#include "packages/tovril/src/utils/mouse_area.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QApplication>
#include <QCursor>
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

    // A window of `size` in the given look holding `content` (owned by the window).
    QWidget* show(QWidget* content, QSize size = QSize(480, 320), AppLook look = AppLook::light)
    {
        // The pointer starts far from the window, so nothing starts out hovered.
        QCursor::setPos(4000, 4000);
        m_window = std::make_unique<QWidget>();
        m_theme = new tovril::TovrilThemeScope(m_window.get(), themeForLook(look));
        new tovril::TovrilMouseAreaSurface(m_window.get());
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content, 0, Qt::AlignLeft | Qt::AlignTop);
        layout->addStretch(1);
        m_window->setGeometry(QRect(QPoint(50, 50), size));
        m_window->show();
        m_window->activateWindow();
        QApplication::processEvents();
        return m_window.get();
    }

    void setLook(AppLook look)
    {
        m_theme->setData(themeForLook(look));
        QApplication::processEvents();
    }

    [[nodiscard]] QWidget* window() const { return m_window.get(); }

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
    std::shared_ptr<MemoryPreferences> m_preferences;
    std::unique_ptr<QWidget> m_window;
    tovril::TovrilThemeScope* m_theme = nullptr;
};

} // namespace corvane::test
