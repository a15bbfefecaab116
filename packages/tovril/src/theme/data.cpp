#include "packages/tovril/src/theme/data.h"

namespace tovril {

QString enumName(Brightness value)
{
    return value == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

namespace {

TovrilThemeVariantRef resolveVariant(const TovrilThemeData::Args& args, const TovrilTextTheme& resolvedText)
{
    if (args.variant) {
        if (args.variant->builtFrom(args.colorScheme, args.radius, resolvedText))
            return args.variant;
        return args.variant->rebuiltFrom(args.colorScheme, args.radius, resolvedText, args.style);
    }
    const TovrilStyleTokens& style = args.style ? *args.style : TovrilStyleTokens::quilla();
    if (args.disableSecondaryBorder)
        return std::make_shared<const TovrilDefaultThemeNoSecondaryBorderVariant>(
            args.colorScheme, args.radius, resolvedText, style);
    return std::make_shared<const TovrilDefaultThemeVariant>(
        args.colorScheme, args.radius, resolvedText, style);
}

template <class T> bool fieldEqual(const T& a, const T& b) { return a == b; }
bool fieldEqual(const TovrilThemeVariantRef& a, const TovrilThemeVariantRef& b)
{
    if (a == b)
        return true;
    return a && b && a->equals(*b);
}

template <class T> std::size_t fieldHash(const T& value) { return hashValue(value); }
std::size_t fieldHash(const TovrilThemeVariantRef& value) { return value ? value->hash() : 0; }

} // namespace

TovrilThemeData::TovrilThemeData(const Args& args)
{
    const TovrilTextTheme resolvedText = TovrilDefaultThemeVariant::defaultTextTheme().merge(args.textTheme);
    m_variant = resolveVariant(args, resolvedText);
    const TovrilThemeVariant& variant = *m_variant;

#define TOVRIL_THEME_DATA_RECORD_VARIANT(Type, name) m_##name = variant.name().merge(args.name);
#define TOVRIL_THEME_DATA_RECORD_FIXED(Type, name) m_##name = Type::fixedDefault().merge(args.name);
#define TOVRIL_THEME_DATA_RECORD_DECORATION(Type, name) m_##name = variant.decorationTheme().merge(args.name);
    TOVRIL_THEME_DATA_FIELDS(TOVRIL_THEME_DATA_ONLY_RECORD)
#undef TOVRIL_THEME_DATA_RECORD_VARIANT
#undef TOVRIL_THEME_DATA_RECORD_FIXED
#undef TOVRIL_THEME_DATA_RECORD_DECORATION

    m_colorScheme = args.colorScheme;
    m_brightness = args.brightness;
    m_radius = args.radius;
    m_textTheme = resolvedText;
    m_disabledOpacity = args.disabledOpacity.value_or(0.5);
    m_breakpoints = args.breakpoints.value_or(TovrilBreakpoints());
    m_hoverStrategies = args.hoverStrategies.value_or(TovrilHoverStrategies::defaults());
    m_disableSecondaryBorder = args.disableSecondaryBorder;
}

TovrilThemeData::Args TovrilThemeData::toArgs() const
{
    Args args;
    args.colorScheme = m_colorScheme;
    args.brightness = m_brightness;
    args.radius = m_radius;
    args.textTheme = m_textTheme;
    args.variant = m_variant;
    args.disableSecondaryBorder = m_disableSecondaryBorder;
    args.disabledOpacity = m_disabledOpacity;
    args.breakpoints = m_breakpoints;
    args.hoverStrategies = m_hoverStrategies;
#define TOVRIL_THEME_DATA_RECORD_STORED(Type, name) args.name = m_##name;
#define TOVRIL_THEME_DATA_RECORD_VARIANT TOVRIL_THEME_DATA_RECORD_STORED
#define TOVRIL_THEME_DATA_RECORD_FIXED TOVRIL_THEME_DATA_RECORD_STORED
#define TOVRIL_THEME_DATA_RECORD_DECORATION TOVRIL_THEME_DATA_RECORD_STORED
    TOVRIL_THEME_DATA_FIELDS(TOVRIL_THEME_DATA_ONLY_RECORD)
#undef TOVRIL_THEME_DATA_RECORD_VARIANT
#undef TOVRIL_THEME_DATA_RECORD_FIXED
#undef TOVRIL_THEME_DATA_RECORD_DECORATION
#undef TOVRIL_THEME_DATA_RECORD_STORED
    return args;
}

TovrilThemeData TovrilThemeData::copyWith(const Changes& changes) const
{
    Args args = toArgs();
#define TOVRIL_THEME_DATA_APPLY_CHANGE(kind, Type, name)                                                     \
    if (changes.name)                                                                                        \
        args.name = *changes.name;
    TOVRIL_THEME_DATA_FIELDS(TOVRIL_THEME_DATA_APPLY_CHANGE)
#undef TOVRIL_THEME_DATA_APPLY_CHANGE
    return TovrilThemeData(args);
}

std::optional<TovrilThemeData> TovrilThemeData::lerp(
    const TovrilThemeData* a, const TovrilThemeData* b, double t)
{
    if (a == b)
        return a ? std::optional(*a) : std::nullopt;
    if (!a)
        return t == 1.0 ? std::optional(*b) : std::nullopt;
    if (!b)
        return t == 0.0 ? std::optional(*a) : std::nullopt;

    const TovrilThemeData& from = t < 0.5 ? *a : *b;
    Args args;
    args.variant = from.m_variant;
    args.brightness = from.m_brightness;
    args.hoverStrategies = from.m_hoverStrategies;
    args.disableSecondaryBorder = from.m_disableSecondaryBorder;
    args.colorScheme = TovrilColorScheme::lerp(a->m_colorScheme, b->m_colorScheme, t);
    args.textTheme = TovrilTextTheme::lerp(a->m_textTheme, b->m_textTheme, t);
    args.radius = BorderRadius::lerp(a->m_radius, b->m_radius, t);
    args.disabledOpacity = lerpDouble(a->m_disabledOpacity, b->m_disabledOpacity, t);
    args.breakpoints = TovrilBreakpoints::lerp(a->m_breakpoints, b->m_breakpoints, t);
#define TOVRIL_THEME_DATA_RECORD_LERP(Type, name) args.name = Type::lerp(a->m_##name, b->m_##name, t);
#define TOVRIL_THEME_DATA_RECORD_VARIANT TOVRIL_THEME_DATA_RECORD_LERP
#define TOVRIL_THEME_DATA_RECORD_FIXED TOVRIL_THEME_DATA_RECORD_LERP
#define TOVRIL_THEME_DATA_RECORD_DECORATION TOVRIL_THEME_DATA_RECORD_LERP
    TOVRIL_THEME_DATA_FIELDS(TOVRIL_THEME_DATA_ONLY_RECORD)
#undef TOVRIL_THEME_DATA_RECORD_VARIANT
#undef TOVRIL_THEME_DATA_RECORD_FIXED
#undef TOVRIL_THEME_DATA_RECORD_DECORATION
#undef TOVRIL_THEME_DATA_RECORD_LERP
    return TovrilThemeData(args);
}

TovrilThemeData TovrilThemeData::lerp(const TovrilThemeData& a, const TovrilThemeData& b, double t)
{
    return *lerp(&a, &b, t);
}

bool operator==(const TovrilThemeData& a, const TovrilThemeData& b)
{
    if (&a == &b)
        return true;
#define TOVRIL_THEME_DATA_COMPARE(kind, Type, name)                                                          \
    if (!fieldEqual(a.m_##name, b.m_##name))                                                                 \
        return false;
    TOVRIL_THEME_DATA_FIELDS(TOVRIL_THEME_DATA_COMPARE)
#undef TOVRIL_THEME_DATA_COMPARE
    return true;
}

std::size_t TovrilThemeData::hash() const
{
    std::size_t seed = hashText("TovrilThemeData");
#define TOVRIL_THEME_DATA_HASH(kind, Type, name) seed = hashCombine(seed, fieldHash(m_##name));
    TOVRIL_THEME_DATA_FIELDS(TOVRIL_THEME_DATA_HASH)
#undef TOVRIL_THEME_DATA_HASH
    return seed;
}

} // namespace tovril
