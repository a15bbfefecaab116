#pragma once

// The root of an application built on the kit: it picks the light or the dark theme (or follows
// the desktop), animates every change of theme, gives the plain Qt widgets below it a matching
// look, installs the shared pointer services (mouse-area surface, shared cursor), and hosts the
// navigator inside the page wrapper, a box in the background colour that the application's
// builder may wrap.

#include "packages/tovril/src/app/navigator.h"
#include "packages/tovril/src/foundation/platform_appearance.h"
#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/i18n/localizations_delegate.h"
#include "packages/tovril/src/theme/data.h"
#include "packages/tovril/src/utils/curves.h"

#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tovril {

class TovrilAnimatedTheme;
class TovrilMouseAreaSurface;
class TovrilMouseCursorProvider;

enum class ThemeMode { light, dark, system };

// Kinds of application shell; this kit builds its own only.
enum class TovrilAppType { tovril };

// Lays the page stack on a box of one colour (the given one, else the theme's background) and
// lets the application wrap it.
class TovrilAppBuilder final : public QWidget, public ScopeDependent {
    Q_OBJECT
public:
    // Wraps the page (never none in practice: an application returns its menu bar around it);
    // a result of nullptr keeps the page as it is.
    using Builder = std::function<QWidget*(QWidget* context, QWidget* page)>;

    TovrilAppBuilder(Builder builder, QWidget* page, std::optional<Color> color, QWidget* parent = nullptr);

    [[nodiscard]] QWidget* page() const { return m_page; }
    // What fills the box: the builder's result, else the page inside the toaster and sonner.
    [[nodiscard]] QWidget* content() const { return m_content; }
    void setColor(std::optional<Color> color);
    [[nodiscard]] Color effectiveColor() const;

    void dependencyChanged() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void colorChanged();

    QPointer<QWidget> m_page;
    QPointer<QWidget> m_content;
    std::optional<Color> m_color;
};

struct TovrilAppOptions {
    TovrilAppType appType = TovrilAppType::tovril;
    ThemeMode themeMode = ThemeMode::system;
    // Makes the screen of the first route.
    std::function<QWidget*()> home {};
    // Pages the navigator pushes by name.
    std::map<QString, std::function<QWidget*()>> routes {};
    std::vector<TovrilNavigatorObserver*> navigatorObservers {};
    TovrilAppBuilder::Builder builder {};
    QString title {};
    QList<QLocale> supportedLocales { QLocale(QLocale::English, QLocale::UnitedStates) };
    // The locale wanted (none: the desktop's); the one shown is the closest supported one, whose
    // kit texts serve everything below the root.
    std::optional<QLocale> locale {};
    // Under every route; none means the scheme's background.
    std::optional<Color> backgroundColor {};
    Curve themeCurve = Curve::linear();
    // The desktop appearance followed in system mode (the process's when none).
    PlatformAppearance* appearance = nullptr;
    // Time for the theme animation (the kit's ticker when none).
    Ticker* ticker = nullptr;
};

class TovrilApp final : public QWidget {
    Q_OBJECT
public:
    static constexpr Microseconds themeDuration { 200'000 };

    TovrilApp(TovrilThemeData theme, TovrilThemeData darkTheme, TovrilAppOptions options = {},
        QWidget* parent = nullptr);
    // The dark theme is made the first time it is selected: an application that starts in the
    // light theme does not resolve a theme it may never show.
    TovrilApp(TovrilThemeData theme, std::function<TovrilThemeData()> makeDarkTheme,
        TovrilAppOptions options = {}, QWidget* parent = nullptr);
    ~TovrilApp() override;

    // The application root above `context`, if any.
    [[nodiscard]] static TovrilApp* maybeOf(const QWidget* context);

    // The theme data selected by the mode (not the animated value shown on the way to it).
    [[nodiscard]] const TovrilThemeData& theme() const;
    [[nodiscard]] ThemeMode themeMode() const { return m_options.themeMode; }
    void setThemeMode(ThemeMode mode);
    void setThemes(TovrilThemeData theme, TovrilThemeData darkTheme);
    void setBackgroundColor(std::optional<Color> color);
    void setLocale(std::optional<QLocale> locale);
    // The supported locale chosen for the wanted one: the first of the same language and
    // country, else the first of the same language, else the first supported.
    [[nodiscard]] QLocale resolvedLocale() const;

    [[nodiscard]] const TovrilAppOptions& options() const { return m_options; }
    [[nodiscard]] TovrilNavigator* navigator() const { return m_navigator; }
    [[nodiscard]] TovrilAnimatedTheme* animatedTheme() const { return m_animatedTheme; }
    [[nodiscard]] TovrilAppBuilder* appBuilder() const { return m_appBuilder; }
    [[nodiscard]] TovrilMouseAreaSurface* mouseAreaSurface() const { return m_surface; }
    [[nodiscard]] TovrilMouseCursorProvider* cursorProvider() const { return m_cursorProvider; }

signals:
    // The selected theme changed (the animation towards it has started).
    void themeChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool darkSelected() const;
    void select();
    void applyDerived();
    // Loads the kit's texts for the resolved locale and registers them once they arrive; a
    // locale that did not change keeps the table it has.
    void loadLocalizations();

    [[nodiscard]] const TovrilThemeData& darkTheme() const;

    TovrilThemeData m_theme;
    mutable std::optional<TovrilThemeData> m_darkTheme;
    std::function<TovrilThemeData()> m_makeDarkTheme;
    TovrilAppOptions m_options;
    QPointer<PlatformAppearance> m_appearance;
    TovrilAnimatedTheme* m_animatedTheme = nullptr;
    TovrilMouseAreaSurface* m_surface = nullptr;
    TovrilMouseCursorProvider* m_cursorProvider = nullptr;
    TovrilAppBuilder* m_appBuilder = nullptr;
    TovrilNavigator* m_navigator = nullptr;
    std::optional<TovrilLocaleRequest> m_localizationsRequest;
    int m_localizationsGeneration = 0;
};

} // namespace tovril
