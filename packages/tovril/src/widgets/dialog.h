#pragma once

// The kit's modal dialog: a themed surface with a title, an optional description, a body and a
// block of actions, and showTovrilDialog, which shows one above the current route behind a
// tinted, optionally blurred barrier and completes with the value the dialog closes with.

#include "packages/tovril/src/app/navigator.h"
#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/theme/data.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QBoxLayout;
class QScrollArea;

namespace tovril {

class EffectLayer;

enum class TovrilDialogVariant { primary, alert };

// What a dialog shows. The widgets are taken over by the dialog; a title or description given
// as text is laid out in the dialog's own styles and alignment.
struct TovrilDialogArgs {
    TovrilDialogVariant variant = TovrilDialogVariant::primary;
    QString title {};
    QWidget* titleWidget = nullptr;
    std::optional<QString> description {};
    QWidget* descriptionWidget = nullptr;
    QWidget* child = nullptr;
    std::vector<QWidget*> actions {};
    std::optional<BoxConstraints> constraints {};
    std::optional<MainAxisSize> actionsMainAxisSize {};
    std::optional<MainAxisAlignment> actionsMainAxisAlignment {};
};

// Everything a dialog's look and layout needs, from its arguments, the theme record of its
// variant and whether the area it is shown in is narrower than the theme's sm breakpoint.
struct ResolvedDialog {
    bool narrow = false;
    std::optional<IconGlyph> closeIcon;
    TovrilPosition closePosition;
    BoxConstraints constraints;
    Color backgroundColor;
    BorderRadius radius;
    std::optional<TovrilBoxBorder> border;
    ShadowList shadows;
    Insets padding;
    double gap = 8;
    TextStyle titleStyle;
    TextStyle descriptionStyle;
    TextAlign titleAlign = TextAlign::start;
    TextAlign descriptionAlign = TextAlign::start;
    Alignment alignment = Alignment::center();
    Axis actionsDirection = Axis::horizontal;
    MainAxisSize actionsMainAxisSize = MainAxisSize::min;
    MainAxisAlignment actionsMainAxisAlignment = MainAxisAlignment::end;
    VerticalDirection actionsVerticalDirection = VerticalDirection::down;
    double actionSpacing = 8;
    bool stretchActions = false;
    bool scrollable = true;
    bool pinTitle = false;
    bool pinDescription = false;
    bool pinActions = true;
};

[[nodiscard]] const TovrilDialogTheme& dialogThemeFor(
    const TovrilThemeData& theme, TovrilDialogVariant variant);
[[nodiscard]] ResolvedDialog resolveDialog(const TovrilDialogArgs& args, const TovrilThemeData& theme,
    double areaWidth, TextDirection direction = TextDirection::ltr);

// The dialog surface. It takes the width its constraints allow within the area it is placed in
// and the height of its content; a body too tall for the area scrolls while the actions stay
// in view. Its shadows are painted inside its own margin (shadowMargin()), so effects over it
// move them along.
class TovrilDialog final : public QWidget, public ScopeDependent {
    Q_OBJECT
public:
    explicit TovrilDialog(TovrilDialogArgs args, QWidget* parent = nullptr);
    ~TovrilDialog() override;

    [[nodiscard]] TovrilDialogVariant variant() const { return m_args.variant; }
    [[nodiscard]] const ResolvedDialog& resolved() const { return m_resolved; }
    // The width the placement is judged by (the area the dialog is shown in); set by the route.
    void setAreaWidth(double width);

    // The painted box, in this widget's coordinates (inside the shadow margin).
    [[nodiscard]] QRect boxRect() const;
    [[nodiscard]] int shadowMargin() const { return m_margin; }
    // The geometry for an area of `area` (the placement inside the route).
    [[nodiscard]] QRect placementIn(const QRect& area) const;

    [[nodiscard]] QWidget* titleWidget() const { return m_title; }
    [[nodiscard]] QWidget* descriptionWidget() const { return m_description; }
    [[nodiscard]] QWidget* body() const { return m_child; }
    [[nodiscard]] QWidget* actionsBlock() const { return m_actions; }
    [[nodiscard]] const std::vector<QPointer<QWidget>>& actions() const { return m_actionWidgets; }
    [[nodiscard]] QWidget* closeButton() const { return m_closeButton; }
    [[nodiscard]] QScrollArea* scrollArea() const { return m_scroll; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

    void dependencyChanged() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void restyle();
    void layoutParts();
    [[nodiscard]] int contentHeightForWidth(int innerWidth) const;

    TovrilDialogArgs m_args;
    ResolvedDialog m_resolved;
    double m_areaWidth = -1;
    int m_margin = 0;
    QPointer<QWidget> m_title;
    QPointer<QWidget> m_description;
    QPointer<QWidget> m_child;
    std::vector<QPointer<QWidget>> m_actionWidgets;
    QWidget* m_actions = nullptr;
    QBoxLayout* m_actionsLayout = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_scrolled = nullptr;
    QBoxLayout* m_scrolledLayout = nullptr;
    QWidget* m_closeButton = nullptr;
};

struct TovrilDialogRouteOptions {
    bool barrierDismissible = true;
    Color barrierColor { 0x1A000000 };
    double blurSigma = 0;
    Microseconds transitionDuration { 300'000 };
    Microseconds reverseTransitionDuration { 300'000 };
    // The theme the page is built with (the caller's at the time of the call).
    std::optional<TovrilThemeData> theme {};
};

// How often at most the blurred picture behind a resting dialog is taken again while what lies
// below keeps changing.
inline constexpr Microseconds kBackdropRefreshInterval { 200'000 };

// A modal route that keeps the routes below it visible: a barrier in the barrier colour (over a
// blurred picture of what lies below when the blur sigma is above 0, taken again when that
// changes, at most once per kBackdropRefreshInterval) fades in with the route, and the page fades and scales
// in and out. Its content is placed at its size whenever that or the area changes. Escape and a tap on the
// barrier dismiss it (pop without a value) when it is dismissible; the page stays modal to the pointer either
// way.
class TovrilDialogRoute : public TovrilRoute {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* context)>;

    TovrilDialogRoute(Builder builder, TovrilDialogRouteOptions options, QObject* parent = nullptr);

    [[nodiscard]] bool opaque() const override { return false; }
    [[nodiscard]] bool barrierDismissible() const { return m_options.barrierDismissible; }
    [[nodiscard]] const Color& barrierColor() const { return m_options.barrierColor; }
    [[nodiscard]] QString barrierLabel() const { return QString(); }
    [[nodiscard]] double blurSigma() const { return m_options.blurSigma; }
    [[nodiscard]] Microseconds reverseTransitionDuration() const
    {
        return m_options.reverseTransitionDuration;
    }
    bool handleDismiss() override;

    // The page's content (what the builder made), once pushed.
    [[nodiscard]] QWidget* content() const;
    // Whether a blurred picture of the routes below is painted under the barrier colour.
    [[nodiscard]] bool hasBlurLayer() const;

protected:
    QWidget* buildPage(QWidget* layer) override;
    void applyTransition(double t) override;

private:
    class Page;
    Builder m_builder;
    TovrilDialogRouteOptions m_options;
    QPointer<Page> m_page;
};

// Shows the dialog `builder` makes above the current route of the navigator nearest `context`
// and completes with the value the route is popped with, or none when it is dismissed (barrier,
// Escape, close button), when `context` goes away while it is open (the dialog is then taken
// off the navigator) or when the navigator itself goes away. The dialog keeps the theme in
// force at the call. Completion comes on a later turn of the event loop.
QCoro::Task<std::optional<QVariant>> showTovrilDialog(QWidget* context,
    std::function<QWidget*(QWidget* context)> builder, bool barrierDismissible = true,
    std::optional<double> barrierBlurSigma = std::nullopt);

// The same, with the value converted to T (none when it was popped with something else).
template <class T>
QCoro::Task<std::optional<T>> showTovrilDialogFor(QWidget* context,
    std::function<QWidget*(QWidget* context)> builder, bool barrierDismissible = true,
    std::optional<double> barrierBlurSigma = std::nullopt)
{
    const std::optional<QVariant> value
        = co_await showTovrilDialog(context, std::move(builder), barrierDismissible, barrierBlurSigma);
    if (!value || !value->canConvert<T>())
        co_return std::nullopt;
    co_return value->value<T>();
}

} // namespace tovril
