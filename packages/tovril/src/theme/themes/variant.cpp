/*
 * Derives the shared colours, borders, paddings and text styles from which a default theme look is
 * built, and gives its variants value identity. A variant holds a colour scheme, radius, text
 * theme, style tokens and spacing, all set at construction and only read here, so each result is
 * computed afresh on request. The base class draws focus as a ring outside the control. The
 * derived class adds no fields and overrides focusReserve() and decorationTheme() to use a 2-pixel
 * border, and base helpers such as reserving() pick that up through virtual dispatch.
 */
#include "packages/tovril/src/theme/themes/variant.h"

#include <typeinfo>

namespace tovril {

TovrilDefaultThemeVariant::TovrilDefaultThemeVariant(TovrilColorScheme colorScheme, BorderRadius radius,
    TovrilTextTheme textTheme, TovrilStyleTokens style, TovrilSpacing spacing)
    : m_colorScheme(std::move(colorScheme))
    , m_radius(radius)
    , m_textTheme(std::move(textTheme))
    , m_style(std::move(style))
    , m_spacing(spacing)
{
}

// ---- shared derivations ------------------------------------------------------------------------

bool TovrilDefaultThemeVariant::schemeIsDark(const TovrilColorScheme& scheme)
{
    // The comparison is strict, so a luminance of exactly 0.5 counts as light. Only the background
    // decides; the other scheme colours play no part.
    return scheme.background.computeLuminance() < 0.5;
}

// Being static, this reads the quilla() tokens and not an instance's m_style, so a variant's own
// tokens do not alter this border.
Color TovrilDefaultThemeVariant::surfaceBorderColorOf(const TovrilColorScheme& scheme)
{
    // Light and dark schemes share the factor; the tokens carry one per brightness, both 0.1.
    const TovrilStyleTokens& tokens = TovrilStyleTokens::quilla();
    return wash(
        scheme.foreground, schemeIsDark(scheme) ? tokens.surfaceBorderAlphaDark : tokens.surfaceBorderAlpha);
}

std::optional<Color> TovrilDefaultThemeVariant::fill(
    TovrilSurfaceFill surfaceFill, const TovrilColorScheme& scheme)
{
    switch (surfaceFill) {
    case TovrilSurfaceFill::none:
        return std::nullopt;
    case TovrilSurfaceFill::background:
        return scheme.background;
    case TovrilSurfaceFill::muted:
        return scheme.muted;
    case TovrilSurfaceFill::muted50:
        // wash() multiplies the alpha already present: a muted colour at alpha 0.8 comes out at
        // 0.4, not 0.5.
        return wash(scheme.muted, 0.5);
    case TovrilSurfaceFill::input20:
        return wash(scheme.input, 0.2);
    case TovrilSurfaceFill::input30:
        return wash(scheme.input, 0.3);
    case TovrilSurfaceFill::input50:
        return wash(scheme.input, 0.5);
    case TovrilSurfaceFill::input90:
        break;
    }
    // Any index past input50 names the strongest input fill.
    return wash(scheme.input, 0.9);
}

TovrilBorder TovrilDefaultThemeVariant::ringFor(const BorderRadius& radius) const
{
    const BorderRadius grown = radius.mapCorners([](const Radius& corner) {
        // Growing each corner by the same 3 as the offset below keeps the ring's curve parallel to
        // the box: a corner of 8 becomes 11. A zero corner stays zero so that a square box gets a
        // square ring.
        return corner.isZero() ? corner : Radius { corner.x + 3, corner.y + 3 };
    });
    return TovrilBorder::all({ .color = m_colorScheme.ring.withAlpha(m_style.ringAlpha),
        .width = m_style.ringWidth,
        .radius = grown,
        .offset = 3 });
}

std::optional<Insets> TovrilDefaultThemeVariant::focusReserve(double) const { return std::nullopt; }

std::optional<Insets> TovrilDefaultThemeNoSecondaryBorderVariant::focusReserve(double width) const
{
    if (width >= 2)
        return std::nullopt;
    // The gap is worked out in pixels and divided by the step because all() counts in spacing
    // steps. A border of width 1 leaves 1 pixel to reserve, which is 0.25 steps if the step is 4.
    return spacing().all((2 - width) / spacing().step);
}

TovrilBorder TovrilDefaultThemeVariant::reserving(TovrilBorder border, double width) const
{
    // Any padding the caller had set is overwritten, even when focusReserve() returns none.
    border.padding = focusReserve(width);
    return border;
}

std::optional<Color> TovrilDefaultThemeVariant::fieldFillColor() const
{
    return fill(isDark() ? TovrilSurfaceFill::input30 : TovrilSurfaceFill::none, m_colorScheme);
}

Color TovrilDefaultThemeVariant::uncheckedControlFill() const
{
    return fieldFillColor().value_or(Color::transparent());
}

double TovrilDefaultThemeVariant::menuItemHeight() const
{
    const double size = m_style.bodyRole.size;
    // Two line-height ratios, 16/12 up to size 12 and 20/14 above it, plus 8: size 12 gives 16 + 8
    // = 24 and size 14 gives 20 + 8 = 28.
    return size <= 12 ? size * 16 / 12 + 8 : size * 20 / 14 + 8;
}

TovrilBorder TovrilDefaultThemeVariant::textareaBorder() const
{
    return TovrilBorder::all({ .color = m_colorScheme.input, .width = 1, .radius = controlRadius() });
}

TextStyle TovrilDefaultThemeVariant::role(const TextStyle& base, double size,
    std::optional<FontWeight> weight, std::optional<double> lineHeight) const
{
    return TovrilTextRole { .size = size, .weight = weight, .lineHeight = lineHeight }.apply(base);
}

// ---- decoration --------------------------------------------------------------------------------

TovrilDecoration TovrilDefaultThemeVariant::decorationTheme() const
{
    const TovrilColorScheme& c = m_colorScheme;
    const TextStyle body = role(m_textTheme.muted, 14);
    const TextStyle error = body.copyWith({ .color = c.destructive, .fontWeight = FontWeight::w500 });
    return {
        .labelStyle = body.copyWith({ .color = c.foreground, .height = 1.375 }),
        .errorLabelStyle = error,
        .secondaryBorder = TovrilBorder::all({ .width = 0 }),
        .secondaryFocusedBorder = ringFor(controlRadius()),
        .errorStyle = error,
        .descriptionStyle = body,
        .labelPadding = m_spacing.only(0, 2),
        .descriptionPadding = m_spacing.only(2),
        .errorPadding = m_spacing.only(2),
    };
}

TovrilDecoration TovrilDefaultThemeNoSecondaryBorderVariant::decorationTheme() const
{
    // The resting border is transparent but as wide as the focused one, so gaining focus changes
    // the colour without shifting the content. The qualified call takes the base record directly;
    // an unqualified one would recurse.
    return TovrilDefaultThemeVariant::decorationTheme().copyWith({
        .border = TovrilBorder::all({ .color = Color::transparent(), .width = 2 }),
        .focusedBorder = TovrilBorder::all({ .color = colorScheme().ring, .width = 2, .radius = radius() }),
    });
}

// ---- identity ----------------------------------------------------------------------------------

bool TovrilDefaultThemeVariant::builtFrom(
    const TovrilColorScheme& scheme, const BorderRadius& radius, const TovrilTextTheme& textTheme) const
{
    // Spacing is left out of the comparison as well as the style tokens, so a match here is weaker
    // than equals().
    return m_colorScheme == scheme && m_radius == radius && m_textTheme == textTheme;
}

TovrilThemeVariantRef TovrilDefaultThemeVariant::rebuiltFrom(const TovrilColorScheme& scheme,
    const BorderRadius& radius, const TovrilTextTheme& textTheme,
    const std::optional<TovrilStyleTokens>& style) const
{
    return std::make_shared<const TovrilDefaultThemeVariant>(
        scheme, radius, textTheme, style.value_or(m_style), m_spacing);
}

// Overridden so that a rebuild keeps this class; the inherited version would return a plain
// TovrilDefaultThemeVariant. The parameter `style` hides the accessor of that name, hence
// this->style().
TovrilThemeVariantRef TovrilDefaultThemeNoSecondaryBorderVariant::rebuiltFrom(const TovrilColorScheme& scheme,
    const BorderRadius& radius, const TovrilTextTheme& textTheme,
    const std::optional<TovrilStyleTokens>& style) const
{
    return std::make_shared<const TovrilDefaultThemeNoSecondaryBorderVariant>(
        scheme, radius, textTheme, style.value_or(this->style()), spacing());
}

bool TovrilDefaultThemeVariant::equals(const TovrilThemeVariant& other) const
{
    if (this == &other)
        return true;
    // typeid compares the dynamic classes, so a base and a derived variant with equal fields
    // differ. It must come before the static_cast, which is valid only once the classes are known
    // to match.
    if (typeid(*this) != typeid(other))
        return false;
    const auto& o = static_cast<const TovrilDefaultThemeVariant&>(other);
    return m_colorScheme == o.m_colorScheme && m_radius == o.m_radius && m_textTheme == o.m_textTheme
        && m_style == o.m_style && m_spacing == o.m_spacing;
}

bool TovrilDefaultThemeNoSecondaryBorderVariant::equals(const TovrilThemeVariant& other) const
{
    // Delegating is enough because the base check sees the dynamic class and this class has no
    // fields of its own. A field added here would need comparing here and mixing into hash().
    return TovrilDefaultThemeVariant::equals(other);
}

std::size_t TovrilDefaultThemeVariant::hash() const
{
    // Covers the same five fields as equals(), so equal variants hash alike; keep the two in step.
    return hashCombine(hashText("TovrilDefaultThemeVariant"),
        hashAll(m_colorScheme, m_radius, m_textTheme, m_style, m_spacing));
}

std::size_t TovrilDefaultThemeNoSecondaryBorderVariant::hash() const
{
    // Mixing in a second class name keeps this hash apart from that of a base variant with the
    // same fields.
    return hashCombine(
        hashText("TovrilDefaultThemeNoSecondaryBorderVariant"), TovrilDefaultThemeVariant::hash());
}

QString TovrilDefaultThemeVariant::toString() const
{
    // The colour scheme and text theme are not printed, so unequal variants can give the same
    // text.
    return QStringLiteral("TovrilDefaultThemeVariant(radius: %1, style: %2, spacing: %3)")
        .arg(m_radius.toString(), m_style.toString(), m_spacing.toString());
}

QString TovrilDefaultThemeNoSecondaryBorderVariant::toString() const
{
    return QStringLiteral("TovrilDefaultThemeNoSecondaryBorderVariant(radius: %1, style: %2, spacing: %3)")
        .arg(radius().toString(), style().toString(), spacing().toString());
}

} // namespace tovril
