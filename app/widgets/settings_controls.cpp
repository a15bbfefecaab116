/*
 * Builds the settings table, the toolbar button and the menu row from the kit's widgets and the
 * theme in force. The table is assembled once in its constructor and afterwards only answers
 * questions of geometry, all resting on the same row height and border width. The toolbar button
 * instead replaces its inner button on each change of arguments, while the menu row paints itself
 * and gets hover and taps through a gesture detector.
 */
#include "app/widgets/settings_controls.h"

#include "app/theme/app_theme.h"
#include "app/widgets/themed.h"
#include "packages/tovril/src/utils/gestures.h"
#include "packages/tovril/src/widgets/badge.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/progress.h"
#include "packages/tovril/src/widgets/table.h"
#include "packages/tovril/src/widgets/text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace corvane {

using namespace tovril;

namespace {

// The label of a row: one line of muted text cut with an ellipsis, which may shrink.
class RowLabel final : public TovrilText {
public:
    explicit RowLabel(const QString& text)
        : TovrilText(text)
    {
        setMaxLines(1);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setStyle(mutedTextStyle(themeAbove(this)));
    }

    // The label gives way to the badge and the row: it is cut rather than pushing them out.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

    // The style is resolved again before the base class reacts, so the label takes its colours and
    // font from the new theme.
    void dependencyChanged() override
    {
        setStyle(mutedTextStyle(themeAbove(this)));
        TovrilText::dependencyChanged();
    }
};

// Used for the painted border, the card's inner margins and the table's height; the three have to
// agree, or the rows would overlap the border or be cut.
constexpr int kCardBorder = 1;

TovrilShadowDecoration cardDecoration(const TovrilThemeData& theme)
{
    const TovrilColorScheme& scheme = theme.colorScheme();
    const BoxBorderSide side { .color = scheme.border, .width = kCardBorder, .style = BorderStyle::solid };
    return TovrilShadowDecoration::box(TovrilBoxBorder { side, side, side, side },
        theme.cardTheme().radius.value_or(theme.radii().lg()), scheme.card, nullptr);
}

} // namespace

QString versionBadgeText(const ToolVersion& version, const std::optional<ToolVersion>& replacing)
{
    if (replacing)
        return replacing->toString() + QStringLiteral(" → ") + version.toString();
    return version.toString();
}

TovrilBadge* versionBadge(const ToolVersion& version, const std::optional<ToolVersion>& replacing)
{
    return new TovrilBadge(
        { .variant = TovrilBadgeVariant::secondary }, versionBadgeText(version, replacing));
}

// Takes over the badge and trailing widgets by placing them in its cells, so a caller must not put
// the same widget into two rows.
SettingsTable::SettingsTable(std::vector<SettingsTableRow> rows, QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // m_table and m_card stay null here, which is why the size and cell methods test m_table
    // first.
    if (rows.empty()) {
        setFixedSize(0, 0);
        return;
    }
    TovrilTable::Rows cells;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SettingsTableRow& row = rows[i];
        auto* labelCell = new QWidget;
        labelCell->setObjectName(QStringLiteral("settingsTable.label.%1").arg(i));
        auto* labelRow = new QHBoxLayout(labelCell);
        labelRow->setContentsMargins(0, 0, 0, 0);
        labelRow->setSpacing(8);
        auto* label = new RowLabel(row.label);
        label->setObjectName(QStringLiteral("settingsTable.labelText.%1").arg(i));
        // Label and badge have no stretch and the spacer after them takes the spare width, which
        // keeps the badge right beside its label. When space runs short the label shrinks, since
        // its minimum width is 0.
        labelRow->addWidget(label, 0);
        if (row.badge) {
            row.badge->setObjectName(QStringLiteral("settingsTable.badge.%1").arg(i));
            labelRow->addWidget(row.badge, 0);
        }
        labelRow->addStretch(1);
        // The cell is created even for a row without a trailing control, so each row has the two
        // cells the column layout expects.
        auto* trailingCell = new QWidget;
        trailingCell->setObjectName(QStringLiteral("settingsTable.trailing.%1").arg(i));
        auto* trailingRow = new QHBoxLayout(trailingCell);
        trailingRow->setContentsMargins(0, 0, 0, 0);
        trailingRow->addStretch(1);
        if (row.trailing)
            trailingRow->addWidget(row.trailing, 0, Qt::AlignRight | Qt::AlignVCenter);
        cells.push_back({ TovrilTableCell { .child = labelCell },
            TovrilTableCell { .child = trailingCell, .alignment = Alignment::centerRight() } });
    }
    // The label column takes what the trailing one leaves.
    m_table = TovrilTable::list(std::move(cells), [](int column) {
        if (column == 1)
            return TovrilSpanExtent::fixed(trailingColumnWidth);
        // Worked out from the viewport at layout time, so the label column follows the width: a
        // viewport of 498 pixels leaves 378 for labels.
        return TovrilSpanExtent::custom([](const TovrilSpanExtent::Delegate& delegate) {
            return delegate.viewportExtent - trailingColumnWidth;
        });
    });
    m_table->setObjectName(QStringLiteral("settingsTable.table"));
    m_card = new ThemedBox(cardDecoration, this);
    m_card->setObjectName(QStringLiteral("settingsTable.card"));
    // Only sets a flag; the card applies the clip when it is resized, so this has to come before
    // the layout gives it a size.
    m_card->setClipsChildren(true);
    auto* inside = new QVBoxLayout(m_card);
    // Inside the card's 1-pixel border.
    inside->setContentsMargins(kCardBorder, kCardBorder, kCardBorder, kCardBorder);
    inside->addWidget(m_table);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);
    // Three rows of 48 pixels give 3 × 48 + 2 = 146, the 2 being the top and bottom border.
    // m_table must be set by now, because rowCount() reads it.
    setFixedHeight(rowHeight() * rowCount() + 2 * kCardBorder);
}

int SettingsTable::rowCount() const { return m_table ? m_table->rowCount() : 0; }

// A fractional height from the theme is rounded to whole pixels; 48 applies when the theme sets
// none.
int SettingsTable::rowHeight() const
{
    return int(std::lround(themeAbove(this).tableTheme().cellHeight.value_or(48)));
}

// The kit's rectangle is relative to the table's body, so its corner is mapped into this widget
// while its size is kept. Without rows the result is an empty rectangle.
QRect SettingsTable::cellIn(int row, int column) const
{
    if (!m_table)
        return {};
    const QRect cell = m_table->cellRect(row, column);
    return QRect(m_table->body()->mapTo(this, cell.topLeft()), cell.size());
}

QRect SettingsTable::labelCell(int row) const { return cellIn(row, 0); }

QRect SettingsTable::trailingCell(int row) const { return cellIn(row, 1); }

// Prefers 3 × 120 = 360 pixels of width, though minimumSizeHint() lets it shrink further.
QSize SettingsTable::sizeHint() const
{
    return m_table ? QSize(trailingColumnWidth * 3, rowHeight() * rowCount() + 2 * kCardBorder) : QSize(0, 0);
}

QSize SettingsTable::minimumSizeHint() const
{
    return m_table ? QSize(0, rowHeight() * rowCount() + 2 * kCardBorder) : QSize(0, 0);
}

ToolbarActionButton::ToolbarActionButton(Args args, QWidget* parent)
    : QWidget(parent)
    , m_args(std::move(args))
{
    // The layout must exist before rebuild(), which adds the button to it.
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
}

// Builds a new button even when the arguments are equal, so a pointer obtained from button() must
// not be kept across this call.
void ToolbarActionButton::setArgs(Args args)
{
    m_args = std::move(args);
    rebuild();
}

bool ToolbarActionButton::showsSpinner() const
{
    return m_button && m_button->findChild<TovrilSpinner*>() != nullptr;
}

void ToolbarActionButton::rebuild()
{
    // The tooltip wrapper, when there is one, takes the old button with it. A press may change
    // what the button shows, so the old one must outlive its own click.
    if (m_host) {
        // deleteLater() waits for the event loop; hiding the old host now keeps it from showing or
        // taking space beside the new one until then.
        m_host->hide();
        m_host->deleteLater();
    }
    QWidget* content = nullptr;
    // Busy wins over failed: with both set the spinner shows and the destructive colour is not
    // used.
    if (m_args.busy) {
        content = new TovrilSpinner(14);
    } else {
        std::optional<Color> color;
        if (m_args.failed)
            color = themeAbove(this).colorScheme().destructive;
        content = new TovrilIcon(m_args.icon, 16, color);
    }
    // An empty function both leaves the button without an action and disables it.
    const std::function<void()> onPressed = m_args.onPressed;
    m_button = new TovrilIconButton({ .variant = TovrilButtonVariant::outline,
                                        .onPressed = onPressed,
                                        .enabled = bool(onPressed),
                                        .semanticsLabel = m_args.label,
                                        .iconSize = 16,
                                        .width = 34,
                                        .height = 34 },
        content);
    m_button->setObjectName(QStringLiteral("toolbarAction.button"));
    // With an empty tooltip text the host is the button itself, so removing m_host on the next
    // rebuild removes the button in either case.
    m_host = withTooltip(m_args.tooltip, m_button);
    layout()->addWidget(m_host);
}

MenuItemTile::MenuItemTile(const QString& label, std::function<void()> onTap, char32_t icon, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_icon(icon)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setHoverAndTap(
        new TovrilGestureDetector(this),
        [this](bool hovered) {
            m_hovered = hovered;
            update();
        },
        std::move(onTap));
}

QSize MenuItemTile::sizeHint() const
{
    const QFontMetricsF metrics(themeAbove(this).textTheme().small.toQFont());
    // The label's width plus 38: 8 before the icon, 14 for the icon, 8 between icon and label and
    // 8 at the end. A label measuring 60.4 asks for 61 + 38 = 99. paintEvent() uses the same
    // distances.
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_label))) + 8 + 14 + 8 + 8, 32);
}

void MenuItemTile::paintEvent(QPaintEvent*)
{
    const TovrilThemeData& theme = themeAbove(this);
    const TovrilColorScheme& scheme = theme.colorScheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The highlight is painted first so that the icon and the label lie on top of it.
    if (m_hovered)
        painter.fillPath(roundedRectPath(QRectF(rect()), theme.radii().sm()), scheme.accent.toQColor());
    const QRectF icon(8, (height() - 14) / 2.0, 14, 14);
    paintIconGlyph(painter, icon, m_icon, 14, scheme.mutedForeground);
    const TextStyle style = theme.textTheme().small;
    painter.setFont(style.toQFont());
    painter.setPen(scheme.foreground.toQColor());
    // QRectF::right() is left plus width, here 22, so the text starts at 30. In a row 200 pixels
    // wide it gets 200 - 22 - 16 = 162 and ends 8 short of the edge.
    const QRectF text(icon.right() + 8, 0, width() - icon.right() - 16, height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
        painter.fontMetrics().elidedText(m_label, Qt::ElideRight, int(text.width())));
}

} // namespace corvane
