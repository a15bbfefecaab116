/*
 * Lays out toasts as a pile that fans out under the pointer, over the application's content. The
 * stack widget reports enter and leave, which run the animation forward or back; each value it
 * reports, like an added or removed toast, a resize or a theme change, ends in relayout(). That
 * measures the toasts, lets the pure function sonnerLayout() compute their boxes for the current
 * expansion, then places, fades and scales the widgets. Nothing shows until a theme has been
 * found, because relayout() takes its padding, gaps and alignment from the stored copy.
 */
#include "packages/tovril/src/widgets/sonner.h"

#include "packages/tovril/src/foundation/effect_layer.h"
#include "packages/tovril/src/widgets/building_blocks.h"
#include "packages/tovril/src/widgets/theme.h"
#include "packages/tovril/src/widgets/toaster.h"

#include <QEnterEvent>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tovril {
namespace {

// A toast paints its shadows inside a margin of its own; the stack lays out the boxes.
int shadowMarginOf(const QWidget* widget)
{
    // Any widget may be stacked; one that is not a toast counts as having no margin.
    const auto* toast = qobject_cast<const TovrilToast*>(widget);
    return toast ? toast->shadowMargin() : 0;
}

} // namespace

// Interpolates between pile and column. Heights 40 and 60 with a gap of 8 and an offset of 16 give
// a total of 76 collapsed and 108 expanded. At t = 0.5 the total is 92: the front box stays 60
// high at y 32, and the one behind it is 50 high at y 8, halfway between its collapsed place 16
// and its expanded place 0.
SonnerLayout sonnerLayout(const std::vector<QSizeF>& natural, double minWidth, double maxWidth, double t,
    double expandedGap, double collapsedOffset)
{
    SonnerLayout layout;
    const std::size_t n = natural.size();
    // Must come before back() and n - 1 below: the first needs an element, and the second would
    // wrap around for an unsigned zero.
    if (n == 0)
        return layout;
    double widest = 0;
    double expandedHeight = 0;
    for (const QSizeF& size : natural) {
        widest = std::max(widest, size.width());
        expandedHeight += size.height();
    }
    const double width = std::max(widest, maxWidth);
    const double last = natural.back().height();
    const double collapsed = last + double(n - 1) * collapsedOffset;
    expandedHeight += double(n - 1) * expandedGap;
    const double height = collapsed + (expandedHeight - collapsed) * t;
    double above = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double own = natural[i].height();
        const double childWidth = std::clamp(natural[i].width(), minWidth, maxWidth);
        double y = height - last;
        double h = last;
        if (i + 1 < n) {
            // Collapsed, a box takes the front one's height whatever its own, so a tall toast does
            // not stick out from under a short one.
            h = last + (own - last) * t;
            const double expandedY = above + double(i) * expandedGap;
            // Counted up from the bottom of the current total height, so the front box keeps to
            // the bottom edge while the total grows.
            const double collapsedY = (height - last) - double(n - 1 - i) * collapsedOffset;
            y = collapsedY + (expandedY - collapsedY) * t;
        }
        // The interpolated y can fall below zero when the column is shorter than the pile: heights
        // 10 and 60, gap 8 and offset 40 give -5.5 at t = 0.5.
        layout.children.emplace_back(0, std::max(0.0, y), childWidth, h);
        above += own;
    }
    layout.size = QSizeF(width, height);
    return layout;
}

TovrilThemeData sonnerSubtreeTheme(const TovrilThemeData& theme)
{
    // Built once and shared by all adjusted themes; the widget it makes takes no room.
    static const TovrilWidgetBuilder noCloseButton {
        std::make_shared<const std::function<QWidget*(QWidget*)>>([](QWidget* parent) {
            auto* empty = new QWidget(parent);
            empty->setFixedSize(0, 0);
            return empty;
        })
    };
    auto adjusted = [](TovrilToastTheme record) {
        record.closeIcon = noCloseButton;
        TextStyle size13;
        size13.fontSize = 13;
        record.titleStyle = record.titleStyle.value_or(TextStyle {}).copyWith(size13);
        record.descriptionStyle = record.descriptionStyle.value_or(TextStyle {}).copyWith(size13);
        record.padding = Insets::all(16);
        return record;
    };
    TovrilThemeData::Changes changes;
    changes.primaryToastTheme = adjusted(theme.primaryToastTheme());
    changes.destructiveToastTheme = adjusted(theme.destructiveToastTheme());
    return theme.copyWith(changes);
}

// The stack's area: it takes the pointer only where it has entries, and reports entering and
// leaving to the sonner.
class TovrilSonner::Stack final : public QWidget {
public:
    explicit Stack(TovrilSonner* sonner)
        : QWidget(sonner)
        , m_sonner(sonner)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
    }

protected:
    // Qt sends no leave to a parent when the pointer moves onto its child, so crossing from one
    // toast to the next keeps the stack expanded.
    void enterEvent(QEnterEvent*) override { m_sonner->onEnter(); }
    void leaveEvent(QEvent*) override { m_sonner->onExit(); }

private:
    TovrilSonner* m_sonner;
};

TovrilSonner::TovrilSonner(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
{
    setObjectName(QStringLiteral("tovril-sonner"));
    setAttribute(Qt::WA_TranslucentBackground);
    publishObject(this, this);
    if (child) {
        child->setParent(this);
        child->setGeometry(rect());
        child->show();
    }
    // Created after the child is reparented, so it starts above the content.
    m_stack = new Stack(this);
    m_stack->hide();
    dependencyChanged();
}

TovrilSonner::~TovrilSonner()
{
    m_shownToasts.clear();
    m_otherToasts.clear();
}

TovrilSonner* TovrilSonner::maybeOf(const QWidget* context) { return publishedObject<TovrilSonner>(context); }

void TovrilSonner::dependencyChanged()
{
    const TovrilThemeData* theme = TovrilTheme::maybeOf(this);
    if (!theme)
        return;
    // An equal theme needs no new scope value, only a new layout.
    if (m_lastThemeData && *m_lastThemeData == *theme) {
        relayout();
        return;
    }
    // Keeps the theme as found, not the adjusted one published below.
    m_lastThemeData = *theme;
    TovrilThemeData below = sonnerSubtreeTheme(*theme);
    if (auto* scope = Scope<TovrilThemeData>::attached(this))
        scope->setValue(std::move(below));
    else
        new TovrilTheme(this, std::move(below));
    relayout();
}

// Until the first enter or a call of animationController() there is no controller, and expansion()
// starts from 0.
AnimationController* TovrilSonner::controller()
{
    if (!m_controller) {
        // The duration is taken once, when the expansion is first needed.
        m_controller = new AnimationController(this);
        const Duration duration = m_lastThemeData
            ? m_lastThemeData->sonnerTheme().animationDuration.value_or(Duration(300'000))
            : Duration(300'000);
        m_controller->setDuration(duration);
        connect(m_controller, &AnimationController::valueChanged, this, [this] { relayout(); });
    }
    return m_controller;
}

double TovrilSonner::expansion() const
{
    const double t = m_controller ? m_controller->value() : 0.0;
    // Read at each call, so a new theme's curve applies at once, unlike the duration.
    const Curve curve = m_lastThemeData
        ? m_lastThemeData->sonnerTheme().animationCurve.value_or(Curve::linear())
        : Curve::linear();
    return curve.transform(t);
}

void TovrilSonner::add(QWidget* toast)
{
    if (!toast)
        return;
    // Reparenting hides a widget, hence the show() after it. As the last entry, the new toast
    // becomes the front one.
    toast->setParent(m_stack);
    toast->show();
    m_shownToasts.push_back(TovrilToastInfo { toast });
    relayout();
}

void TovrilSonner::remove(QWidget* toast)
{
    // A widget that is not in the stack is left alone and not deleted. One that is gets deleted at
    // once, so the caller's pointer is dead on return.
    const auto it = std::find_if(m_shownToasts.begin(), m_shownToasts.end(),
        [toast](const TovrilToastInfo& info) { return info.widget == toast; });
    if (it == m_shownToasts.end())
        return;
    m_shownToasts.erase(it);
    delete toast;
    relayout();
}

void TovrilSonner::onEnter()
{
    if (m_expanded)
        return;
    m_expanded = true;
    controller()->forward();
}

void TovrilSonner::onExit()
{
    if (!m_expanded)
        return;
    m_expanded = false;
    controller()->reverse();
}

// Without the shadow margin around the stack; empty also while an ancestor is hidden, since
// isVisible() asks for the whole chain.
QRect TovrilSonner::stackRect() const { return m_stack->isVisible() ? m_stackArea : QRect(); }

void TovrilSonner::relayout()
{
    if (m_child)
        m_child->setGeometry(rect());
    // Toasts deleted elsewhere leave null pointers, which have to go before anything below
    // measures or counts the entries.
    std::erase_if(m_shownToasts, [](const TovrilToastInfo& info) { return info.widget.isNull(); });
    if (m_shownToasts.empty() || !m_lastThemeData) {
        // Nothing to show: no area, no pointer handling.
        m_stack->hide();
        return;
    }
    const TovrilThemeData& theme = *m_lastThemeData;
    const TovrilSonnerTheme& sonner = theme.sonnerTheme();
    const Insets padding = sonner.padding.value_or(Insets::zero()).resolve(TextDirection::ltr);
    const QRectF area = QRectF(rect()).adjusted(padding.left, padding.top, -padding.right, -padding.bottom);
    const bool wide
        = TovrilResponsiveBuilder::breakpointAt(this, &theme).sizeClass >= TovrilBreakpointClass::md;
    // From the md breakpoint up the width stops at 420: an area of 900 gives 420, one of 360 stays
    // 360. Below it the toasts fill the area.
    const double maxWidth = wide ? std::min(420.0, area.width()) : area.width();

    std::vector<QSizeF> natural;
    int reach = 0;
    for (const TovrilToastInfo& info : m_shownToasts) {
        const int m = shadowMarginOf(info.widget);
        reach = std::max(reach, m);
        // The height is asked for the box plus its shadow margins, which are then taken off again:
        // with a margin of 10 and a width of 420, a toast asked at 440 that answers 100 counts as
        // a box 80 high.
        const int w = int(std::lround(maxWidth)) + 2 * m;
        const int h = info.widget->hasHeightForWidth()
            ? info.widget->heightForWidth(w)
            : std::max(info.widget->sizeHint().height(), info.widget->minimumHeight());
        natural.emplace_back(maxWidth, h - 2 * m);
    }
    const double t = expansion();
    const SonnerLayout layout = sonnerLayout(natural, wide ? 0 : maxWidth, maxWidth, t,
        sonner.expandedGap.value_or(8), sonner.collapsedOffset.value_or(16));
    // The room left beside the stack, within which the alignment places its top left corner.
    const QRectF free(area.topLeft(), area.size() - layout.size);
    const QPointF topLeft
        = sonner.alignment.value_or(Alignment::bottomRight()).withinRect(free, TextDirection::ltr);
    m_stackArea = QRectF(topLeft, layout.size).toAlignedRect();
    // The area grows by the widest shadow so that no toast's shadow is cut.
    m_stack->setGeometry(m_stackArea.adjusted(-reach, -reach, reach, reach));
    m_stack->show();
    m_stack->raise();
    const double step = sonner.collapsedScaleStep.value_or(0);
    const std::size_t n = m_shownToasts.size();
    for (std::size_t i = 0; i < n; ++i) {
        QWidget* widget = m_shownToasts[i].widget;
        const int m = shadowMarginOf(widget);
        // Boxes are relative to the stack area, whose origin lies `reach` inside the stack widget.
        // With a reach of 10, a toast of margin 6 and box y 0 starts at 4, its box at 10.
        widget->setGeometry(
            layout.children[i].toAlignedRect().translated(reach, reach).adjusted(-m, -m, m, m));
        // Piled under the front toast, a toast shows only its strip of box; its content comes in
        // as the stack fans out.
        if (auto* toast = qobject_cast<TovrilToast*>(widget))
            toast->setContentOpacity(i + 1 == n ? 1.0 : t);
        // Raising in list order leaves the last toast on top.
        widget->raise();
        // Piled toasts shrink a step for each toast above them; expanded, all are full size.
        const double scale = 1 - double(n - 1 - i) * step * (1 - t);
        // With three toasts and a step of 0.05 the rearmost is at 0.9 when collapsed. The front
        // toast, and every toast at t = 1, gets exactly 1 and asks for no effect.
        auto* effect = syncGraphicsEffect<EffectLayer>(widget, scale != 1.0);
        if (!effect)
            continue;
        EffectState state;
        state.scaleX = state.scaleY = scale;
        state.scaleOrigin = QPointF(0.5, 0);
        effect->setState(state);
    }
}

void TovrilSonner::resizeEvent(QResizeEvent*) { relayout(); }

} // namespace tovril
