#pragma once

// Small building blocks of the application's controls that read the kit theme in force: a box
// painted from the theme, selectable text in a theme text style, the kit's tooltip with a line
// of text, and hover and taps for hand-painted controls.

#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/painting/box_painting.h"
#include "packages/tovril/src/theme/data.h"
#include "packages/tovril/src/widgets/tooltip.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tovril {
class ShadowUnderlay;
class TovrilGestureDetector;
class TovrilText;
} // namespace tovril

namespace corvane {

// The theme above `widget` (read with listen, so the widget hears of changes); the light look
// when a widget is shown outside any theme.
[[nodiscard]] const tovril::TovrilThemeData& themeAbove(const QWidget* widget);

// A container whose background is a decoration resolved from the theme on every paint. Its
// box fills the rectangle; outer shadows lie around it, painted by an underlay beside the box.
class ThemedBox : public QWidget {
    Q_OBJECT
public:
    using Resolver = std::function<tovril::TovrilShadowDecoration(const tovril::TovrilThemeData&)>;
    explicit ThemedBox(Resolver resolver, QWidget* parent = nullptr);
    ~ThemedBox() override;
    // Children are clipped to the decoration's shape.
    void setClipsChildren(bool clips) { m_clips = clips; }
    [[nodiscard]] tovril::TovrilShadowDecoration decoration() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncShadows(const tovril::TovrilShadowDecoration& decoration);

    Resolver m_resolver;
    bool m_clips = false;
    QPointer<tovril::ShadowUnderlay> m_shadows;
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

// The kit's tooltip reading one line of text above `child`; a new text shows at once in an open
// tooltip.
class TextTooltip : public tovril::TovrilTooltip {
    Q_OBJECT
public:
    TextTooltip(const QString& text, QWidget* child, QWidget* parent = nullptr);
    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString& text);

private:
    QString m_text;
    QPointer<tovril::TovrilText> m_shown;
};

// `child` under a tooltip of `text`, or `child` itself when there is no text.
[[nodiscard]] QWidget* withTooltip(const QString& text, QWidget* child);
// The tooltip `widget` sits under, or none.
[[nodiscard]] TextTooltip* tooltipAbove(const QWidget* widget);
// The text of the tooltip `widget` sits under, or empty when none.
[[nodiscard]] QString tooltipOf(const QWidget* widget);

// Hover and primary taps of a hand-painted control through the kit's gesture detector, so that
// tooltips above it hear the hover too. Hover is reported always; taps call `onTap` (a copy, so
// the handler may rebuild the control) and the pointer shows a hand only while it is set. Call
// again whenever the handler changes.
void setHoverAndTap(tovril::TovrilGestureDetector* detector, std::function<void(bool hovered)> onHover,
    std::function<void()> onTap);

} // namespace corvane
