#pragma once

// Transient messages. The toaster wraps the application's content and shows one toast at a time
// at a corner or edge of the window: it slides or fades in, stays five seconds (the timer waits
// while the pointer is over the toast, so a message being read or closed does not vanish under
// the pointer) and leaves the same way.

#include "packages/tovril/src/foundation/animation_controller.h"
#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/theme/data.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace tovril {

class EffectLayer;
class TovrilText;

enum class TovrilToastVariant { primary, destructive };

[[nodiscard]] const TovrilToastTheme& toastThemeFor(const TovrilThemeData& theme, TovrilToastVariant variant);

struct TovrilToastArgs {
    QString title {};
    std::optional<QString> description {};
    TovrilToastVariant variant = TovrilToastVariant::primary;
    // An optional control after the texts (a button such as "Undo"); owned by the toast.
    QWidget* action = nullptr;
};

// A bordered, shadowed box with a title, an optional description, an optional action and a close
// button that shows while the pointer is over it. Its shadows are painted inside its own margin.
class TovrilToast final : public QWidget, public ScopeDependent {
    Q_OBJECT
public:
    explicit TovrilToast(TovrilToastArgs args, QWidget* parent = nullptr);
    ~TovrilToast() override;

    [[nodiscard]] TovrilToastVariant variant() const { return m_args.variant; }
    [[nodiscard]] bool isHovered() const { return m_hovered; }
    [[nodiscard]] QRect boxRect() const;
    [[nodiscard]] int shadowMargin() const { return m_margin; }
    [[nodiscard]] QWidget* closeButton() const { return m_close; }
    [[nodiscard]] TovrilText* titleText() const { return m_title; }
    [[nodiscard]] TovrilText* descriptionText() const { return m_description; }
    [[nodiscard]] QWidget* action() const { return m_action; }
    // The opacity of what the box holds (texts, action, close button); the box stays. A sonner
    // fades the content of the toasts piled under the front one, which would peek out of the
    // strips it leaves them.
    void setContentOpacity(double opacity);
    [[nodiscard]] double contentOpacity() const { return m_contentOpacity; }
    // The box's height for a box of `boxWidth`.
    [[nodiscard]] int boxHeightForWidth(int boxWidth) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

    void dependencyChanged() override;

signals:
    void hoveredChanged(bool hovered);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void restyle();
    void layoutParts();
    void setHovered(bool hovered);
    [[nodiscard]] Insets padding() const;

    TovrilToastArgs m_args;
    TovrilToastTheme m_theme;
    BorderRadius m_radius;
    int m_margin = 0;
    bool m_hovered = false;
    TovrilText* m_title = nullptr;
    TovrilText* m_description = nullptr;
    QPointer<QWidget> m_action;
    QPointer<QWidget> m_close;
    bool m_customClose = false;
    double m_contentOpacity = 1.0;
};

// The host of one toast over its child.
class TovrilToaster final : public QWidget, public ScopeDependent {
    Q_OBJECT
public:
    static constexpr Microseconds defaultDuration { 5'000'000 };
    static constexpr Microseconds effectDuration { 300'000 };

    explicit TovrilToaster(QWidget* child, QWidget* parent = nullptr);
    ~TovrilToaster() override;

    // The nearest toaster above `context` (or `context` itself), or nullptr.
    [[nodiscard]] static TovrilToaster* maybeOf(const QWidget* context);
    // The same; throws MissingAncestor when there is none.
    [[nodiscard]] static TovrilToaster& of(const QWidget* context);

    // Shows `toast` now (taking it over), replacing any toast on display at once; it enters,
    // and hides itself after the toast theme's duration (five seconds by default).
    void show(TovrilToast* toast);
    // Hides the toast (with the exit effects when `animate`) and completes once it is cleared;
    // a show or hide that interrupts the exit completes it without clearing.
    QCoro::Task<> hide(bool animate = true);

    [[nodiscard]] TovrilToast* toast() const { return m_toast; }
    [[nodiscard]] bool isVisibleToast() const { return m_visible; }
    [[nodiscard]] QWidget* child() const { return m_child; }
    [[nodiscard]] AnimationController* controller() const { return m_controller; }
    // The pending automatic hide, if any, and the time left on it.
    [[nodiscard]] bool hideTimerPending() const { return m_timer != nullptr; }
    [[nodiscard]] std::optional<Microseconds> remainingTime() const;
    // The toast's box when shown at rest, in this widget's coordinates.
    [[nodiscard]] QRect restingBoxRect() const;

    void dependencyChanged() override { placeToast(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class ExitRun;
    void startTimer(Microseconds delay);
    void cancelTimer();
    void endExitRun(bool completed);
    void placeToast();
    void applyEffects();
    void clearToast();
    [[nodiscard]] const TovrilToastTheme* currentTheme() const;

    QPointer<QWidget> m_child;
    QPointer<TovrilToast> m_toast;
    AnimationController* m_controller;
    QPointer<EffectLayer> m_effect;
    bool m_visible = false;
    std::unique_ptr<TickerHandle> m_timer;
    Microseconds m_timerDue { 0 };
    std::optional<Microseconds> m_paused;
    QPointer<ExitRun> m_exitRun;
};

} // namespace tovril
