// Display components in every state: progress bars (empty, part, full, and the sliding bars
// caught at one instant), spinners, alerts, cards, separators and a table with a hovered row.

#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/widgets/display.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/progress.h"
#include "packages/tovril/src/widgets/table.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"
#include "tools/gallery/gallery_scene.h"
#include "tools/gallery/scene_support.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <chrono>
#include <memory>

namespace tovril::gallery {
namespace {

using namespace std::chrono_literals;

// Animations of the scene run on a clock that stands still, so a render always catches the same
// instant: the sliding bars half a second into their lap.
class StillClock final : public QObject {
public:
    // The owner is the QObject parent, so the clock and its ticker live until the scene's root is
    // deleted.
    explicit StillClock(QObject* owner)
        : QObject(owner)
        , m_scoped(std::make_unique<ScopedTicker>(m_ticker))
    {
    }
    // Time in the scene moves by this call; buildDisplayScene makes it once, after all three
    // columns exist.
    void advance(Microseconds by) { m_ticker.advance(by); }

private:
    // Declared before m_scoped, which is built on it. Members are destroyed in reverse order, so
    // the ScopedTicker goes while the ticker it was given still exists; swapping the two lines
    // would break both ends.
    TestTicker m_ticker;
    std::unique_ptr<ScopedTicker> m_scoped;
};

// Moves the pointer onto a point of a widget the first time the widget has a size.
class RestingPointer final : public QObject {
public:
    // The target is also the parent, so the filter is deleted with the widget it watches and
    // m_target does not outlive it.
    RestingPointer(QWidget* target, QPointF at)
        : QObject(target)
        , m_target(target)
        , m_at(at)
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The widget already has its new size when a resize event arrives. A size that does not
        // yet contain the point is passed over and the filter keeps waiting: for the point (40,
        // 116) the widget must be at least 41 wide and 117 high.
        if (watched == m_target && event->type() == QEvent::Resize && m_target->width() > m_at.x()
            && m_target->height() > m_at.y()) {
            // Removed before the move is sent, so the pointer is placed once, even if handling the
            // move leads to another resize.
            m_target->removeEventFilter(this);
            // A move with no button held is a plain hover. The event can live on the stack because
            // sendEvent returns only after it has been handled.
            QMouseEvent move(QEvent::MouseMove, m_at, m_target->mapToGlobal(m_at), Qt::NoButton, Qt::NoButton,
                Qt::NoModifier);
            QCoreApplication::sendEvent(m_target, &move);
        }
        // The resize is only observed; returning true would keep it from the target.
        return false;
    }

private:
    QWidget* m_target;
    QPointF m_at;
};

TovrilText* wrapped(const QString& text)
{
    auto* label = new TovrilText(text);
    label->setWrap(true);
    return label;
}

QWidget* progressColumn(const TovrilThemeData& theme)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // An optional holding 0.0 is a bar with known progress of nothing, while the last entry holds
    // no value at all and gives the sliding bars.
    for (auto [label, value] : { std::pair { "Empty", std::optional<double>(0.0) },
             std::pair { "35 %", std::optional<double>(0.35) },
             std::pair { "Done", std::optional<double>(1.0) },
             std::pair { "Unknown (sliding bars at 500 ms)", std::optional<double>() } }) {
        column->addWidget(mutedCaption(theme, QString::fromUtf8(label)));
        column->addWidget(new TovrilProgress(value, 3));
    }
    column->addWidget(mutedCaption(theme, QStringLiteral("Theme height")));
    // Leaves out the second argument, the height of 3 given to the bars above, so this bar takes
    // its height from the theme.
    column->addWidget(new TovrilProgress(0.6));

    column->addWidget(mutedCaption(theme, QStringLiteral("Spinners: 16, 14, 12, white on primary")));
    auto* spinners = new QHBoxLayout;
    spinners->setSpacing(16);
    spinners->addWidget(new TovrilSpinner);
    spinners->addWidget(new TovrilSpinner(14));
    spinners->addWidget(new TovrilSpinner(12));
    // A coloured square behind the white spinner, which needs a dark or strong ground to be seen.
    auto* onPrimary = new SceneSurface(theme.colorScheme().primary);
    onPrimary->setFixedSize(28, 28);
    auto* white = new TovrilSpinner(14, Color(0xFFFFFFFF), onPrimary);
    // The spinner is a plain child of the square, outside any layout, so it is centred by hand:
    // (28 - 14) / 2 = 7 on both axes.
    white->move(7, 7);
    spinners->addWidget(onPrimary);
    spinners->addStretch(1);
    column->addLayout(spinners);
    column->addStretch(1);
    return box;
}

QWidget* alertColumn(const TovrilThemeData& theme)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new TovrilAlert({
        .icon = new TovrilIcon(LucideIcons::check),
        .title = new TovrilText(QStringLiteral("Editor set up")),
        .description = wrapped(QStringLiteral("Open the project in your editor to start the agent.")),
    }));
    column->addWidget(new TovrilAlert({
        .variant = TovrilAlertVariant::destructive,
        .icon = new TovrilIcon(LucideIcons::x),
        .title = new TovrilText(QStringLiteral("Publishing failed")),
        .description = wrapped(QStringLiteral("The cloud tool exited with code 1. See the log above.")),
    }));
    // Has an icon and a description but no title, to show how the alert arranges itself without
    // one.
    column->addWidget(new TovrilAlert({
        .icon = new TovrilIcon(LucideIcons::calendar),
        .description = wrapped(QStringLiteral("Without a title the description sits beside the icon.")),
    }));
    column->addWidget(new TovrilSeparator({ .margin = Insets::symmetric(0, 4) }));
    column->addWidget(mutedCaption(theme, QStringLiteral("Separator above: horizontal, margin 4")));
    column->addStretch(1);
    return box;
}

QWidget* cardColumn(const TovrilThemeData& theme)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* trailing = new TovrilIcon(LucideIcons::chevronRight);
    column->addWidget(new TovrilCard({
        .title = new TovrilText(QStringLiteral("Recent projects")),
        .child
        = wrapped(QStringLiteral("The header row holds the title and a trailing part; the content follows "
                                 "16 below.")),
        .trailing = trailing,
    }));
    column->addWidget(new TovrilCard({
        .child = wrapped(QStringLiteral("A card without a title: content at the padding.")),
    }));

    // Five rows of two cells. In the row that spans both columns the second cell is still listed,
    // but left empty, because the first one covers its place through columnMergeSpan.
    TovrilTable::Rows rows {
        { { .child = new TovrilText(QStringLiteral("Setting")), .variant = TovrilTableCellVariant::header },
            { .child = new TovrilText(QStringLiteral("Value")),
                .variant = TovrilTableCellVariant::header,
                .alignment = Alignment::centerRight() } },
        { { .child = new TovrilText(QStringLiteral("Server port")) },
            { .child = new TovrilText(QStringLiteral("8080")), .alignment = Alignment::centerRight() } },
        { { .child = new TovrilText(QStringLiteral("Hovered row")) },
            { .child = new TovrilText(QStringLiteral("tinted")), .alignment = Alignment::centerRight() } },
        { { .child = new TovrilText(QStringLiteral("Spans both columns")), .columnMergeSpan = 2 }, {} },
        { { .child = new TovrilText(QStringLiteral("Total")), .variant = TovrilTableCellVariant::footer },
            { .child = new TovrilText(QStringLiteral("3")),
                .variant = TovrilTableCellVariant::footer,
                .alignment = Alignment::centerRight() } },
    };
    // As the settings table: the value column is 120 wide, the label column takes the rest.
    TovrilTable* table = TovrilTable::list(std::move(rows), [](int index) {
        // Called with a column index: 1 is the value column, and anything else falls through to
        // the label column.
        if (index == 1)
            return TovrilSpanExtent::fixed(120);
        // Worked out from the viewport, so both columns together fill it exactly: at a viewport of
        // 400 the label column gets 280 beside the fixed 120.
        return TovrilSpanExtent::custom(
            [](const TovrilSpanExtent::Delegate& d) { return d.viewportExtent - 120; });
    });
    // Five rows of 48 make 240, so the height has to follow the number of rows above. The resting
    // pointer counts on the same 48: its y of 2 * 48 + 20 = 116 lies between 96 and 144, inside
    // the third row.
    table->setFixedHeight(5 * 48);
    // No padding, so the table reaches the edges of its card.
    column->addWidget(new TovrilCard({ .child = table, .padding = Insets::zero() }));
    // Once laid out, the pointer rests on the third row.
    new RestingPointer(table->body(), QPointF(40, 2 * 48 + 20));

    auto* rules = new QHBoxLayout;
    rules->addWidget(mutedCaption(theme, QStringLiteral("Vertical separator")));
    rules->addWidget(new TovrilSeparator(
        { .margin = Insets::symmetric(8, 0), .variant = TovrilSeparatorVariant::vertical }));
    rules->addWidget(mutedCaption(theme, QStringLiteral("between two captions")));
    rules->addStretch(1);
    auto* ruleBox = new QWidget;
    // Gives the row a definite height for the vertical separator to stand in.
    ruleBox->setFixedHeight(24);
    ruleBox->setLayout(rules);
    // The layout's default margins would take part of those 24 pixels away from the separator.
    rules->setContentsMargins(0, 0, 0, 0);
    column->addWidget(ruleBox);
    column->addStretch(1);
    return box;
}

QWidget* buildDisplayScene(const SceneContext& context)
{
    const TovrilThemeData theme = referenceThemeData(context.brightness);
    auto* root = themedRoot(theme, QSize(1080, 620));
    // Made before the columns, so that the animated widgets they build start on the still clock
    // and not on real time.
    auto* clock = new StillClock(root);
    auto* grid = new QGridLayout(root);
    grid->setContentsMargins(28, 24, 28, 24);
    grid->setHorizontalSpacing(32);
    // The columns share the width 4 : 5 : 5. Of the 1080, margins take 56 and gaps 64; the
    // remaining 960 split into about 274, 343 and 343, unless a minimum size asks for more.
    grid->setColumnStretch(0, 4);
    grid->setColumnStretch(1, 5);
    grid->setColumnStretch(2, 5);
    grid->addWidget(progressColumn(theme), 0, 0);
    grid->addWidget(alertColumn(theme), 0, 1);
    grid->addWidget(cardColumn(theme), 0, 2);
    // Comes last, because only animations that already exist can be carried forward. The caption
    // of the sliding bars names the same 500 ms, so the two must change together.
    clock->advance(500ms);
    return root;
}

const GalleryScene displayScene(QStringLiteral("display"),
    QStringLiteral("Progress, spinners, alerts, cards, separators and a table with a hovered row"),
    buildDisplayScene);

} // namespace
} // namespace tovril::gallery
