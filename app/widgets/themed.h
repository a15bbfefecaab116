#pragma once

// Small building blocks of the application's controls that read the kit theme in force: a box
// painted from the theme, and selectable text in a theme text style.

#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/painting/box_painting.h"
#include "packages/tovril/src/theme/data.h"

#include <QLabel>
#include <QWidget>

#include <functional>

namespace corvane {

// The theme above `widget` (read with listen, so the widget hears of changes); the light look
// when a widget is shown outside any theme.
[[nodiscard]] const tovril::TovrilThemeData& themeAbove(const QWidget* widget);

// A container whose background is a decoration resolved from the theme on every paint.
class ThemedBox : public QWidget {
    Q_OBJECT
public:
    using Resolver = std::function<tovril::TovrilShadowDecoration(const tovril::TovrilThemeData&)>;
    explicit ThemedBox(Resolver resolver, QWidget* parent = nullptr);
    void setResolver(Resolver resolver);
    // Children are clipped to the decoration's shape.
    void setClipsChildren(bool clips) { m_clips = clips; }
    [[nodiscard]] tovril::TovrilShadowDecoration decoration() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Resolver m_resolver;
    bool m_clips = false;
};

// Text the user can select and copy (mouse, keyboard and the standard menu), styled from the
// theme and kept in step with it.
class SelectableText : public QLabel, public tovril::ScopeDependent {
    Q_OBJECT
public:
    using StyleResolver = std::function<tovril::TextStyle(const tovril::TovrilThemeData&)>;
    SelectableText(const QString& text, StyleResolver style, QWidget* parent = nullptr);
    void dependencyChanged() override { restyle(); }
    [[nodiscard]] tovril::TextStyle effectiveStyle() const;

protected:
    bool event(QEvent* event) override;

private:
    void restyle();
    StyleResolver m_style;
};

} // namespace corvane
