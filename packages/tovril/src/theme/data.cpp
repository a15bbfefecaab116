/*
 * Turns theme settings into one complete, immutable set of fields, and compares, hashes, copies
 * and blends such sets. Construction settles the text theme first, then the variant, then the
 * records, because each step reads the result of the one before. Copying with a changed value and
 * blending two themes both write settings and go back through the constructor, while a change of
 * records alone works on a copy of the stored fields. The field list macro drives the per-field
 * code, so a field added there reaches resolving, copying, comparison and hashing together.
 */
#include "packages/tovril/src/theme/data.h"

namespace tovril {

QString enumName(Brightness value)
{
    return value == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

namespace {

// A given variant is kept only if it was built from these same colours, radius and resolved text;
// otherwise its defaults would not match the theme and it is rebuilt. The secondary-border flag
// picks a class only when no variant is given.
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

// Overload resolution prefers the non-template form below for the variant, which would otherwise
// be compared as a bare pointer.
template <class T> bool fieldEqual(const T& a, const T& b) { return a == b; }
bool fieldEqual(const TovrilThemeVariantRef& a, const TovrilThemeVariantRef& b)
{
    if (a == b)
        return true;
    // Two null references already compared equal above; one null against a variant is unequal, and
    // the check also guards the dereference.
    return a && b && a->equals(*b);
}

template <class T> std::size_t fieldHash(const T& value) { return hashValue(value); }
// Must agree with fieldEqual: variants that are equal by content have to hash alike, so the
// pointer itself is not hashed.
std::size_t fieldHash(const TovrilThemeVariantRef& value) { return value ? value->hash() : 0; }

// Resolves the records `given` holds (the constructor's settings or copyWith's changes: one
// optional per record) into `f`, whose variant is set: the variant's default record (or the
// record's fixed default, or the variant's decoration) merged with the given one. With
// `onlyGiven`, a record not given keeps what `f` holds.
template <class Fields, class Given> void resolveRecords(Fields& f, const Given& given, bool onlyGiven)
{
    // Needs a non-null variant, so the constructor assigns it before calling here.
    const TovrilThemeVariant& variant = *f.variant;
#define TOVRIL_THEME_DATA_RESOLVE(name, fallback)                                                            \
    if (!onlyGiven || given.name)                                                                            \
        f.name = (fallback).merge(given.name);
// The default is looked up by field name, not by type, since several fields share one type:
// toggleTheme and outlineToggleTheme are both TovrilToggleTheme but take different defaults.
#define TOVRIL_THEME_DATA_RECORD_VARIANT(Type, name) TOVRIL_THEME_DATA_RESOLVE(name, variant.name())
#define TOVRIL_THEME_DATA_RECORD_FIXED(Type, name) TOVRIL_THEME_DATA_RESOLVE(name, Type::fixedDefault())
#define TOVRIL_THEME_DATA_RECORD_DECORATION(Type, name)                                                      \
    TOVRIL_THEME_DATA_RESOLVE(name, variant.decorationTheme())
    // Fields of kind VALUE expand to nothing here; the callers set those themselves.
    TOVRIL_THEME_DATA_FIELDS(TOVRIL_THEME_DATA_ONLY_RECORD)
#undef TOVRIL_THEME_DATA_RECORD_VARIANT
#undef TOVRIL_THEME_DATA_RECORD_FIXED
#undef TOVRIL_THEME_DATA_RECORD_DECORATION
#undef TOVRIL_THEME_DATA_RESOLVE
}

} // namespace

TovrilThemeData::TovrilThemeData(const Args& args)
{
    auto fields = std::make_shared<Fields>();
    Fields& f = *fields;
    // Merged before the variant is chosen, because the variant is checked against and built from
    // the complete text theme.
    const TovrilTextTheme resolvedText = TovrilDefaultThemeVariant::defaultTextTheme().merge(args.textTheme);
    f.variant = resolveVariant(args, resolvedText);
    resolveRecords(f, args, false);

    f.colorScheme = args.colorScheme;
    f.brightness = args.brightness;
    f.radius = args.radius;
    f.textTheme = resolvedText;
    // Only an absent setting takes the default: a given 0.0 stays 0.0.
    f.disabledOpacity = args.disabledOpacity.value_or(0.5);
    f.breakpoints = args.breakpoints.value_or(TovrilBreakpoints());
    f.hoverStrategies = args.hoverStrategies.value_or(TovrilHoverStrategies::defaults());
    f.disableSecondaryBorder = args.disableSecondaryBorder;
    m_fields = std::move(fields);
}

// The style tokens are not among the stored fields, so style stays empty; the variant is always
// passed along, and a rebuild then receives no tokens.
TovrilThemeData::Args TovrilThemeData::toArgs() const
{
    const Fields& f = *m_fields;
    Args args;
    args.colorScheme = f.colorScheme;
    args.brightness = f.brightness;
    args.radius = f.radius;
    args.textTheme = f.textTheme;
    args.variant = f.variant;
    args.disableSecondaryBorder = f.disableSecondaryBorder;
    args.disabledOpacity = f.disabledOpacity;
    args.breakpoints = f.breakpoints;
    args.hoverStrategies = f.hoverStrategies;
#define TOVRIL_THEME_DATA_RECORD_STORED(Type, name) args.name = f.name;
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
    // Records alone change: the variant, the text theme and every other record would resolve
    // as they are stored (a complete record merged over its default is itself), so they are
    // kept and only the given records are resolved, over the same defaults as in the constructor.
    bool valuesChange = false;
#define TOVRIL_THEME_DATA_VALUE_CHANGE(kind, Type, name) TOVRIL_THEME_DATA_VALUE_CHANGE_##kind(name)
// The variant counts as a value too. Setting radius makes this true; setting only cardTheme leaves
// it false.
#define TOVRIL_THEME_DATA_VALUE_CHANGE_VALUE(name) valuesChange = valuesChange || changes.name.has_value();
#define TOVRIL_THEME_DATA_VALUE_CHANGE_VARIANT(name)
#define TOVRIL_THEME_DATA_VALUE_CHANGE_FIXED(name)
#define TOVRIL_THEME_DATA_VALUE_CHANGE_DECORATION(name)
    TOVRIL_THEME_DATA_FIELDS(TOVRIL_THEME_DATA_VALUE_CHANGE)
#undef TOVRIL_THEME_DATA_VALUE_CHANGE_VALUE
#undef TOVRIL_THEME_DATA_VALUE_CHANGE_VARIANT
#undef TOVRIL_THEME_DATA_VALUE_CHANGE_FIXED
#undef TOVRIL_THEME_DATA_VALUE_CHANGE_DECORATION
#undef TOVRIL_THEME_DATA_VALUE_CHANGE
    if (!valuesChange) {
        // The fields may be shared with other handles, so the change goes into a fresh copy and
        // this object keeps its look.
        auto fields = std::make_shared<Fields>(*m_fields);
        resolveRecords(*fields, changes, true);
        TovrilThemeData copy = *this;
        copy.m_fields = std::move(fields);
        return copy;
    }

    // The stored records go in as given ones, so after a colour change they still take precedence
    // over the defaults of the rebuilt variant.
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
    // Also covers both ends absent, which gives none.
    if (a == b)
        return a ? std::optional(*a) : std::nullopt;
    // With a absent, t = 0.99 gives none and t = 1.0 gives b; the test is exact.
    if (!a)
        return t == 1.0 ? std::optional(*b) : std::nullopt;
    if (!b)
        return t == 0.0 ? std::optional(*a) : std::nullopt;
    if (a->m_fields == b->m_fields)
        return *a;

    const Fields& x = *a->m_fields;
    const Fields& y = *b->m_fields;
    // At exactly t = 0.5 the second theme already supplies the switching fields.
    const Fields& from = t < 0.5 ? x : y;
    Args args;
    // Blended colours, radius or text usually differ from what this variant was built from, in
    // which case the constructor rebuilds it from the blended values.
    args.variant = from.variant;
    args.brightness = from.brightness;
    args.hoverStrategies = from.hoverStrategies;
    args.disableSecondaryBorder = from.disableSecondaryBorder;
    args.colorScheme = TovrilColorScheme::lerp(x.colorScheme, y.colorScheme, t);
    args.textTheme = TovrilTextTheme::lerp(x.textTheme, y.textTheme, t);
    args.radius = BorderRadius::lerp(x.radius, y.radius, t);
    args.disabledOpacity = lerpDouble(x.disabledOpacity, y.disabledOpacity, t);
    args.breakpoints = TovrilBreakpoints::lerp(x.breakpoints, y.breakpoints, t);
// Each blended record is merged over the variant's or fixed default by the constructor, so
// whatever a blend leaves unset is filled in there.
#define TOVRIL_THEME_DATA_RECORD_LERP(Type, name) args.name = Type::lerp(x.name, y.name, t);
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
    // Dereferencing is sound because with both ends present every path of the pointer form returns
    // a value.
    return *lerp(&a, &b, t);
}

bool operator==(const TovrilThemeData& a, const TovrilThemeData& b)
{
    // Handles on the same fields skip the comparison of all 65.
    if (a.m_fields == b.m_fields)
        return true;
    const auto& x = *a.m_fields;
    const auto& y = *b.m_fields;
#define TOVRIL_THEME_DATA_COMPARE(kind, Type, name)                                                          \
    if (!fieldEqual(x.name, y.name))                                                                         \
        return false;
    TOVRIL_THEME_DATA_FIELDS(TOVRIL_THEME_DATA_COMPARE)
#undef TOVRIL_THEME_DATA_COMPARE
    return true;
}

std::size_t TovrilThemeData::hash() const
{
    std::size_t seed = hashText("TovrilThemeData");
// Folds in the same fields that equality compares, in list order.
#define TOVRIL_THEME_DATA_HASH(kind, Type, name) seed = hashCombine(seed, fieldHash(m_fields->name));
    TOVRIL_THEME_DATA_FIELDS(TOVRIL_THEME_DATA_HASH)
#undef TOVRIL_THEME_DATA_HASH
    return seed;
}

} // namespace tovril
