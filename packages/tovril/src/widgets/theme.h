#pragma once

// Access to the kit's theme at run time: TovrilTheme publishes theme data to everything below
// a widget, TovrilAnimatedTheme moves between theme data over time, and TovrilThemeScope
// re-publishes a captured theme (with the default text style, icon theme and Qt palette derived
// from it) in a subtree that lives elsewhere, such as a dialog's route.

#include "packages/tovril/src/foundation/animated_scope.h"
#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/theme/data.h"

#include <QPalette>
#include <QWidget>

namespace tovril {

// Publishes theme data to the logical descendants of its host widget. Dependents are told of a
// new value only when it differs from the old one.
class TovrilTheme final : public Scope<TovrilThemeData> {
public:
    TovrilTheme(QWidget* host, TovrilThemeData data);

    // The nearest theme data above `context`. With `listen`, `context` hears of changes
    // (ScopeDependent::dependencyChanged, or a repaint). Throws MissingAncestor with the kit's
    // text when there is none.
    [[nodiscard]] static const TovrilThemeData& of(const QWidget* context, bool listen = true);
    [[nodiscard]] static const TovrilThemeData* maybeOf(const QWidget* context, bool listen = true);

    // The error text for a widget without a theme above it.
    [[nodiscard]] static QString missingText(const QWidget* context);
};

// Theme data that moves to each new target over `duration` along `curve` (the application root
// uses 200 ms, linear), restarting from the theme shown at that moment. Every frame publishes
// freshly interpolated theme data.
class TovrilAnimatedTheme final : public QObject {
    Q_OBJECT
public:
    static constexpr Microseconds defaultDuration { 200'000 };

    TovrilAnimatedTheme(QWidget* host, TovrilThemeData data, Microseconds duration = defaultDuration,
        Curve curve = Curve::linear(), Ticker* ticker = nullptr);

    void setData(TovrilThemeData data);
    [[nodiscard]] const TovrilThemeData& target() const { return m_animated->target(); }
    [[nodiscard]] const TovrilThemeData& current() const { return m_animated->current(); }
    [[nodiscard]] AnimationController* controller() const { return m_animated->controller(); }

private:
    AnimatedScope<TovrilThemeData>* m_animated;
};

// The Qt palette that matches theme data: window and base in the background colour, text in the
// foreground, highlight in the selection colour, buttons in primary.
[[nodiscard]] QPalette tovrilPaletteFrom(const TovrilThemeData& data);

// The style text below a theme scope inherits: the paragraph role in the foreground colour.
[[nodiscard]] TextStyle defaultTextStyleOf(const TovrilThemeData& data);

// A subtree with a theme of its own (a dialog keeps the theme it was opened with): the theme,
// the paragraph style in the foreground colour as default text style, icons of 16 px in the
// foreground, and the matching palette and font on the host. Updating the data updates all four.
class TovrilThemeScope final : public QObject {
    Q_OBJECT
public:
    TovrilThemeScope(QWidget* host, TovrilThemeData data, bool scopeFlag = false);
    void setData(TovrilThemeData data);
    [[nodiscard]] bool scopeFlag() const { return m_scopeFlag; }

private:
    void applyDerived(const TovrilThemeData& data);

    QWidget* m_host;
    TovrilTheme* m_theme;
    bool m_scopeFlag;
};

} // namespace tovril
