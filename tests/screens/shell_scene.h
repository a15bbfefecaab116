#pragma once

// The main shell inside the kit's application root (navigator, toaster, theme), built from fakes,
// for the shell, toolbar and migration tests.

#include "app/preview/preview_place.h"
#include "app/theme/app_theme.h"
#include "app/ui/shell/corvane_shell.h"
#include "app/ui/shell/corvane_toolbar.h"
#include "fakes/screens/fake_shell_services.h"
#include "packages/tovril/src/app/tovril_app.h"
#include "packages/tovril/src/foundation/platform_appearance.h"
#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/dialog.h"
#include "packages/tovril/src/widgets/toaster.h"
#include "tests/screens/screen_test.h"

#include <QDBusConnection>
#include <QPointer>

#include <chrono>
#include <memory>

namespace corvane::test {

// The parts of a shell test: stand-ins with a log pane that may be 400 px narrow; `previewPanes`,
// when given, counts the preview panes made.
inline ShellParts testParts(int* previewPanes = nullptr)
{
    ShellParts result = defaultShellParts();
    result.logMinWidth = [] { return 400.0; };
    result.previewPane = [previewPanes]() -> PreviewPaneWidget* {
        if (previewPanes)
            ++*previewPanes;
        return new PreviewPanePlaceholder;
    };
    return result;
}

// Whether a kit button takes presses now.
inline bool isButtonEnabled(const tovril::TovrilButton* button)
{
    return !button->statesController()->contains(tovril::TovrilState::disabled);
}

class ShellScene {
public:
    explicit ShellScene(ShellFakes& fakes, QSize size = QSize(1280, 800), ShellParts parts = testParts(),
        tovril::ThemeMode mode = tovril::ThemeMode::light)
    {
        QCursor::setPos(4000, 4000);
        m_appearance.setBrightnessOverride(tovril::Brightness::light);
        tovril::TovrilAppOptions options;
        options.themeMode = mode;
        options.appearance = &m_appearance;
        options.ticker = &ticker;
        options.home = [this, &fakes, parts] {
            m_shell = new CorvaneShell(fakes.services(), parts);
            return m_shell.data();
        };
        app = std::make_unique<tovril::TovrilApp>(buildLightTheme(), buildDarkTheme(), std::move(options));
        app->setGeometry(QRect(QPoint(40, 40), size));
        app->show();
        app->activateWindow();
        settle();
    }

    ~ShellScene() { app.reset(); }

    [[nodiscard]] CorvaneShell* shell() const { return m_shell; }
    [[nodiscard]] tovril::TovrilNavigator* navigator() const { return app->navigator(); }
    [[nodiscard]] tovril::TovrilToaster* toaster() const { return tovril::TovrilToaster::maybeOf(m_shell); }
    [[nodiscard]] tovril::TovrilToast* toast() const { return toaster() ? toaster()->toast() : nullptr; }

    template <class T = QWidget> T* find(const QString& name) const { return app->findChild<T*>(name); }

    // The dialog on top of the navigator, if any.
    [[nodiscard]] tovril::TovrilDialog* dialog() const
    {
        auto* route = qobject_cast<tovril::TovrilDialogRoute*>(navigator()->currentRoute());
        return route ? qobject_cast<tovril::TovrilDialog*>(route->content()) : nullptr;
    }

    // Lets queued completions, deferred deletions and the kit's animations run out.
    void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ticker.advance(std::chrono::milliseconds(400));
        }
        QApplication::processEvents();
    }

    tovril::TestTicker ticker;
    tovril::ScopedTicker scopedTicker { ticker };
    std::unique_ptr<tovril::TovrilApp> app;

private:
    tovril::PlatformAppearance m_appearance { QDBusConnection(QStringLiteral("corvane-no-bus")) };
    QPointer<CorvaneShell> m_shell;
};

// Clicks a kit button (its decorated body takes the clicks) or any other widget in its centre.
inline void clickWidget(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    if (auto* button = qobject_cast<tovril::TovrilButton*>(widget))
        widget = button->body();
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

} // namespace corvane::test
