#include "packages/tovril/src/widgets/checkbox.h"

#include "packages/tovril/src/widgets/icon.h"
#include "packages/tovril/src/widgets/styled_text.h"

namespace tovril {

TovrilCheckbox::TovrilCheckbox(const Args& args, QWidget* parent)
    : TovrilToggleControl(args.label, args.sublabel, args.value, args.enabled, parent)
    , m_onChanged(args.onChanged)
{
    resolve();
}

TovrilToggleControl::Look TovrilCheckbox::look(const TovrilThemeData& theme) const
{
    const TovrilCheckboxTheme& record = theme.checkboxTheme();
    const TovrilColorScheme& scheme = theme.colorScheme();
    const Color fill
        = value() ? record.color.value_or(scheme.primary) : record.uncheckedColor.value_or(scheme.input);
    TovrilDecoration box
        = (value() ? record.checkedDecoration : record.decoration).value_or(TovrilDecoration {});
    box.color = fill;
    // The theme's ring is shaped for fields: its corners are a field's radius grown by the ring's
    // offset, which around a 16-pixel box closes into a circle that covers the box's border (an
    // unchecked box then reads as a radio button). Around the box the ring keeps the box's own
    // corners, grown by that offset; a ring the record gives itself is left as it is.
    const std::optional<TovrilBorder>& ring = theme.decoration().secondaryFocusedBorder;
    if (ring && !box.secondaryFocusedBorder && box.border && box.border->radius) {
        const double grow = ring->offset.value_or(0.0);
        box.secondaryFocusedBorder
            = TovrilBorder { .radius = box.border->radius->mapCorners([grow](const Radius& corner) {
                  return corner.isZero() ? corner : Radius { corner.x + grow, corner.y + grow };
              }) };
    }
    return {
        .side = record.size.value_or(16),
        .fadeDuration = record.duration.value_or(Duration(100'000)),
        .decoration = box,
        .boxPadding = record.checkboxPadding.value_or(Insets::fromLTRB(0, 1, 0, 0)),
        .labelPadding = record.padding.value_or(Insets::directional(8, 0, 0, 0)),
        .labelStyle
        = theme.textTheme().muted.copyWith({ .color = scheme.foreground, .fontWeight = FontWeight::w500 }),
        .sublabelStyle = fallback(theme.textTheme().muted, scheme.mutedForeground),
    };
}

void TovrilCheckbox::paintIndicator(
    QPainter& painter, const QRectF& square, const TovrilThemeData& theme) const
{
    const double side = square.width();
    paintIconGlyph(painter, square, LucideIcons::check, side - 2, theme.colorScheme().primaryForeground);
}

void TovrilCheckbox::activate()
{
    if (m_onChanged)
        m_onChanged(!value());
    releaseOtherFocus();
}

} // namespace tovril
