/*
 * Makes kit dialogs take in content that changed after they were laid out, and supplies small
 * parts for building them. Placement runs from the inside out: placeDialogParts() refreshes the
 * layouts of the parts and has the dialog place them, then placeDialogHolder() has the page above
 * place the holder by its new size hint. Body spacing is worked out from the dialog theme found
 * from the widget.
 */
#include "app/widgets/dialog_pieces.h"

#include "app/theme/app_theme.h"
#include "app/widgets/themed.h"
#include "packages/tovril/src/app/navigator.h"
#include "packages/tovril/src/widgets/text.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvane {

using namespace tovril;

namespace {
double dialogGap(const QWidget* widget) { return themeAbove(widget).alertDialogTheme().gap.value_or(8); }
} // namespace

TovrilRoute* routeHolding(TovrilNavigator* navigator, const QWidget* widget)
{
    if (!navigator)
        return nullptr;
    for (TovrilRoute* route : navigator->routes()) {
        // A widget does not count as its own ancestor, so passing a route's layer itself does not
        // find that route.
        if (route->layer() && route->layer()->isAncestorOf(widget))
            return route;
    }
    return nullptr;
}

void placeDialogParts(TovrilDialog* dialog, QWidget* holder)
{
    if (!dialog)
        return;
    for (QWidget* part : { dialog->body(), dialog->actionsBlock() }) {
        if (!part)
            continue;
        // Nested layouts cache their size hints too; they are cleared first so that activating the
        // part's own layout measures afresh.
        for (QLayout* layout : part->findChildren<QLayout*>())
            layout->invalidate();
        if (part->layout()) {
            part->layout()->invalidate();
            part->layout()->activate();
        }
    }
    dialog->updateGeometry();
    if (holder && holder->layout()) {
        holder->layout()->invalidate();
        holder->layout()->activate();
    }
    if (holder)
        holder->updateGeometry();
    // Resizing to the present size would send no event, so one with equal old and new sizes is
    // sent by hand.
    QResizeEvent placed(dialog->size(), dialog->size());
    QCoreApplication::sendEvent(dialog, &placed);
}

void placeDialogHolder(QWidget* holder)
{
    QWidget* page = holder ? holder->parentWidget() : nullptr;
    if (!page)
        return;
    if (holder->layout())
        holder->layout()->invalidate();
    holder->updateGeometry();
    QResizeEvent placed(page->size(), page->size());
    QCoreApplication::sendEvent(page, &placed);
}

void placeRebuiltDialogSoon(tovril::TovrilDialog* dialog, QWidget* holder)
{
    // The holder is the timer's context, so the call is dropped if the holder dies first. The
    // dialog can die separately; the guard then reads null, placeDialogParts() returns early and
    // the holder is still placed.
    QTimer::singleShot(0, holder, [holder, guarded = QPointer<tovril::TovrilDialog>(dialog)] {
        placeDialogParts(guarded, holder);
        placeDialogHolder(holder);
    });
}

DialogBody::DialogBody(QWidget* child, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    if (m_child)
        column->addWidget(m_child);
    apply();
}

int DialogBody::bottomSpacing() const
{
    const double gap = dialogGap(this);
    // With a gap of 8 this gives 16 - 8 = 8 below a child and 16 - 16 = 0 without one; with a gap
    // of 4 it gives 12 and 8. A gap of 20 would give -4, which the clamp raises to 0.
    return int(std::lround(std::clamp(m_child ? 16 - gap : 16 - 2 * gap, 0.0, 99.0)));
}

bool DialogBody::event(QEvent* event)
{
    // The gap depends on the theme found from this widget's place in the tree, so a new parent can
    // change it.
    if (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange)
        apply();
    return QWidget::event(event);
}

void DialogBody::apply()
{
    if (m_child) {
        layout()->setContentsMargins(0, 0, 0, bottomSpacing());
    } else {
        layout()->setContentsMargins(0, 0, 0, 0);
        setFixedHeight(bottomSpacing());
    }
}

FieldLabel::FieldLabel(const QString& label, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Every look of the application shares one text theme; the colour is inherited.
    auto* text = new TovrilText(label, UiTextWeight::semibold(appTextTheme().small));
    // text() finds the label by this name, so the two must stay the same.
    text->setObjectName(QStringLiteral("fieldLabel.text"));
    column->addWidget(text);
}

QString FieldLabel::text() const
{
    const auto* label = findChild<TovrilText*>(QStringLiteral("fieldLabel.text"));
    return label ? label->text() : QString();
}

QCoro::Task<std::optional<QVariant>> showAppDialog(QWidget* context,
    std::function<QWidget*(QWidget* context)> builder, bool barrierDismissible,
    std::optional<double> barrierBlurSigma)
{
    co_return co_await tovril::showTovrilDialog(
        context, std::move(builder), barrierDismissible, barrierBlurSigma);
}

} // namespace corvane
