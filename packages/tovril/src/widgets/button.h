#pragma once

// The kit's push button: a themed, focusable, keyboard-activatable row of an optional leading
// part, a child (usually a label) and an optional trailing part, in one of six variants and four
// sizes. Every visual setting comes from the button's own argument, else the button theme of its
// variant, else a constant. The icon button is a square button of the sizes table's icon entry.

#include "packages/tovril/src/foundation/animation_controller.h"
#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/theme/components/button_theme.h"
#include "packages/tovril/src/theme/data.h"
#include "packages/tovril/src/utils/gestures.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace tovril {

class EffectLayer;
class TovrilDecorator;
class TovrilDisabled;
class TovrilFocusable;

struct TovrilButtonArgs {
    TovrilButtonVariant variant = TovrilButtonVariant::primary;
    std::optional<TovrilButtonSize> size {};
    std::function<void()> onPressed {};
    std::function<void(const TovrilTapDownDetails&)> onTapDown {};
    std::function<void(bool hovered)> onHoverChange {};
    std::function<void(bool focused)> onFocusChange {};
    bool enabled = true;
    // A caller's holder of the states (never deleted here); none: the button keeps its own.
    TovrilStatesController* statesController = nullptr;
    std::optional<double> iconSize {};
    std::optional<double> width {};
    std::optional<double> height {};
    std::optional<Insets> padding {};
    std::optional<double> gap {};
    std::optional<Color> backgroundColor {};
    std::optional<Color> hoverBackgroundColor {};
    std::optional<Color> foregroundColor {};
    std::optional<Color> hoverForegroundColor {};
    std::optional<Color> pressedForegroundColor {};
    std::optional<TovrilDecoration> decoration {};
    std::optional<TextStyle> textStyle {};
    // Whether the child takes the row's remaining width (a menu entry's label and shortcut
    // row); none: the theme's.
    std::optional<bool> expands {};
};

// Everything a button shows in one state, resolved from its arguments and the theme.
struct ResolvedButton {
    double height = 0;
    std::optional<double> width;
    Insets padding;
    double iconSize = 16;
    double gap = 0;
    std::optional<TextStyle> textStyle;
    TovrilDecoration decoration;
    MainAxisAlignment mainAxisAlignment = MainAxisAlignment::center;
    CrossAxisAlignment crossAxisAlignment = CrossAxisAlignment::center;
    std::optional<TextDirection> textDirection;
    TovrilHoverStrategies hoverStrategies;
    std::optional<Duration> longPressDuration;
    bool expands = false;
    double pressSlide = 1;
    Duration pressDuration { 100'000 };
    MouseCursor cursor = MouseCursor::click;
    // Per state.
    std::optional<Color> background;
    std::optional<Color> foreground;
    // The colour of decoration lines (the foreground at rest).
    std::optional<Color> decorationColor;
    std::optional<TextDecoration> textDecoration;
    // The box: the resolved decoration with the background and the theme's shadows.
    TovrilDecoration body;
    // Downward slide in pixels (0 unless pressed, enabled and pressable).
    double slide = 0;
};

// The theme record of a variant.
[[nodiscard]] const TovrilButtonTheme& buttonThemeFor(
    const TovrilThemeData& theme, TovrilButtonVariant variant);

[[nodiscard]] ResolvedButton resolveButton(
    const TovrilButtonArgs& args, const TovrilThemeData& theme, const TovrilStates& states);

// The style of the text inside a button in a resolved state (its label's style).
[[nodiscard]] TextStyle labelStyleOf(const ResolvedButton& resolved);

class TovrilButton : public QWidget, public ScopeDependent {
    Q_OBJECT
public:
    // Parts are owned by the button; any may be null.
    explicit TovrilButton(TovrilButtonArgs args, QWidget* child = nullptr, QWidget* leading = nullptr,
        QWidget* trailing = nullptr, QWidget* parent = nullptr);
    // A button with a text label.
    TovrilButton(TovrilButtonArgs args, const QString& label, QWidget* leading = nullptr,
        QWidget* trailing = nullptr, QWidget* parent = nullptr);
    ~TovrilButton() override;

    [[nodiscard]] const TovrilButtonArgs& args() const { return m_args; }
    // Replaces the arguments (the parts stay); the states follow a change of `enabled`.
    void setArgs(TovrilButtonArgs args);
    void setEnabled(bool enabled);
    void setOnPressed(std::function<void()> onPressed);

    [[nodiscard]] TovrilStatesController* statesController() const;
    [[nodiscard]] const ResolvedButton& resolved() const { return m_resolved; }
    [[nodiscard]] QWidget* child() const { return m_child; }
    [[nodiscard]] QWidget* leading() const { return m_leading; }
    [[nodiscard]] QWidget* trailing() const { return m_trailing; }
    [[nodiscard]] TovrilDecorator* body() const { return m_body; }
    [[nodiscard]] TovrilGestureDetector* gestureDetector() const { return m_gestures; }
    // The label's text, when the child is a text (what accessibility tools read).
    [[nodiscard]] QString labelText() const;
    // The current downward slide of the body, in pixels.
    [[nodiscard]] double currentSlide() const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

    void dependencyChanged() override { refresh(); }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build(QWidget* child, QWidget* leading, QWidget* trailing);
    void connectStates();
    void refresh();
    void applyLayout();
    void applySlide(double target);
    void activate();
    void applyFocusPolicy();

    TovrilButtonArgs m_args;
    TovrilStatesController* m_ownStates = nullptr;
    QMetaObject::Connection m_statesConnection;
    ResolvedButton m_resolved;
    TovrilDecorator* m_body = nullptr;
    QWidget* m_row = nullptr;
    QHBoxLayout* m_rowLayout = nullptr;
    QPointer<QWidget> m_child;
    QPointer<QWidget> m_leading;
    QPointer<QWidget> m_trailing;
    TovrilGestureDetector* m_gestures = nullptr;
    TovrilFocusable* m_focusable = nullptr;
    TovrilDisabled* m_disabled = nullptr;
    AnimationController* m_slide = nullptr;
    QPointer<EffectLayer> m_slideLayer;
    double m_slideFrom = 0;
    double m_slideTo = 0;
};

struct TovrilIconButtonArgs {
    TovrilButtonVariant variant = TovrilButtonVariant::ghost;
    std::function<void()> onPressed {};
    bool enabled = true;
    // When given, what accessibility tools announce.
    std::optional<QString> semanticsLabel {};
    std::optional<double> iconSize {};
    std::optional<double> width {};
    std::optional<double> height {};
    std::optional<Insets> padding {};
    std::optional<Color> hoverBackgroundColor {};
    std::optional<Color> foregroundColor {};
    std::optional<Color> hoverForegroundColor {};
    std::optional<Color> pressedForegroundColor {};
};

// The button arguments of an icon button: the `icon` entry of the theme's sizes table with the
// given overrides (width falls back to the height), no size.
[[nodiscard]] TovrilButtonArgs iconButtonArgs(const TovrilIconButtonArgs& args, const TovrilThemeData& theme);

// A square icon-only button (the icon is owned by it).
class TovrilIconButton final : public TovrilButton {
    Q_OBJECT
public:
    TovrilIconButton(TovrilIconButtonArgs args, QWidget* icon, QWidget* parent = nullptr);
    [[nodiscard]] const TovrilIconButtonArgs& iconArgs() const { return m_iconArgs; }
    void dependencyChanged() override;

private:
    TovrilIconButtonArgs m_iconArgs;
};

} // namespace tovril
