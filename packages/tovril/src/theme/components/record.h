#pragma once

/*
 * The record family: one rule for merge, copyWith, lerp, equality and hash, shared by every
 * Tovril...Theme record (and by TovrilDecoration), written once here instead of per record.
 *
 * Declaring a record:
 *
 *     #define TOVRIL_CARD_THEME_FIELDS(F) \
 *         F(Insets, padding)              \
 *         F(Color, backgroundColor)       \
 *         F(TovrilDecoration, decoration) \
 *         F(ShadowList, shadows)
 *
 *     struct TovrilCardTheme {
 *         TOVRIL_RECORD(TovrilCardTheme, TOVRIL_CARD_THEME_FIELDS)
 *         // record-specific helpers may follow
 *     };
 *
 * Each F(Type, name) becomes `std::optional<Type> name`, after `bool canMerge = true`. The record
 * is an aggregate, so it is built with designated initialisers in field order:
 *     TovrilCardTheme { .padding = Insets::all(8), .backgroundColor = Color(0xFFFFFFFF) }
 *     theme.copyWith({ .padding = Insets::all(4) })       // given fields replace
 *     defaults.merge(callerRecord)                         // caller's present fields win
 *     TovrilCardTheme::lerp(a, b, t)                        // optional ends
 *
 * The rule, by field type (decided at compile time from the type, never per record):
 * - merge: absent argument gives the receiver; an argument with canMerge false replaces the
 *   receiver whole; otherwise each present field of the argument wins, except that types with
 *   `combinesInRecords` (nested records, TovrilDecoration, TextStyle) are merged into the
 *   receiver's value when it has one. The result's canMerge is true.
 * - lerp: both ends absent gives absent; one absent gives the other only at its own end (b at
 *   t == 1, a at t == 0), else absent. Field by field: double and Duration interpolate (a
 *   missing end counts as 0); every type with `static std::optional<T> lerp(optional, optional,
 *   t)` uses it (Color, Insets, BorderRadius, Size, BoxConstraints, TextStyle, TovrilBorder,
 *   TovrilDecoration, nested records); everything else (bool, enums, Alignment, Curve,
 *   ShadowList, callbacks, ...) switches to b's value at t = 0.5. A type that has a lerp but must
 *   switch in records sets `static constexpr bool switchesInRecords = true`.
 * - equality: fields in order with the field type's ==; canMerge is not compared. Held lists
 *   (ShadowList, and any std::shared_ptr field) compare by identity, so build shared defaults
 *   with constShadows() or a function-static so that two identical builds compare equal.
 * - hash: the record's name, then the fields in order, consistent with equality.
 *
 * Field types need == and a hashValue (a hash() member does). Callbacks and builders are held as
 * std::shared_ptr<const std::function<...>> made once per owner, so they compare by identity.
 * Field types must not contain a top-level comma (use an alias for templates with several
 * arguments). A record with fields that no default ever sets may leave them out of its list;
 * its header then says how many fields the record declares.
 */

#include "packages/tovril/src/utils/value_support.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <type_traits>

namespace tovril::record {

template <class T>
concept Record = requires
{
    T::isTovrilRecord;
};

template <class T>
concept CombinesInRecords = requires
{
    T::combinesInRecords;
};

template <class T>
concept SwitchesInRecords = requires
{
    T::switchesInRecords;
};

// Merge policy of the component records.
struct ComponentMerge {
    template <class T> static constexpr bool combines = CombinesInRecords<T>;
};

template <class T>
[[nodiscard]] std::optional<T> lerpField(const std::optional<T>& a, const std::optional<T>& b, double t)
{
    if constexpr (std::is_same_v<T, double>)
        return lerpOptionalDouble(a, b, t);
    else if constexpr (std::is_same_v<T, Duration>)
        return lerpOptionalDuration(a, b, t);
    else if constexpr (!SwitchesInRecords<T> && requires {
                           {
                               T::lerp(a, b, t)
                               } -> std::same_as<std::optional<T>>;
                       })
        return T::lerp(a, b, t);
    else
        return t < 0.5 ? a : b;
}

template <class Policy, class T>
[[nodiscard]] std::optional<T> mergeField(const std::optional<T>& mine, const std::optional<T>& other)
{
    if (!other)
        return mine;
    if constexpr (Policy::template combines<T>) {
        if (mine)
            return mine->merge(*other);
    }
    return other;
}

// ---- over any type with forEachField(visit(name, memberPointer)) --------------------------------

template <class R> [[nodiscard]] bool equalFields(const R& a, const R& b)
{
    bool equal = true;
    R::forEachField([&](const char*, auto member) {
        if (equal && !(a.*member == b.*member))
            equal = false;
    });
    return equal;
}

template <class R> [[nodiscard]] std::size_t hashFields(std::size_t seed, const R& r)
{
    R::forEachField([&](const char*, auto member) { seed = hashCombine(seed, hashValue(r.*member)); });
    return seed;
}

// Every present field of `changes` replaces the one of `base`.
template <class R> [[nodiscard]] R copyPresentFields(R base, const R& changes)
{
    R::forEachField([&](const char*, auto member) {
        if (changes.*member)
            base.*member = changes.*member;
    });
    return base;
}

// "Name(field: value, ...)" listing the present fields.
template <class R> [[nodiscard]] QString fieldsText(const QString& name, const R& r)
{
    QStringList parts;
    R::forEachField([&](const char* field, auto member) {
        if (r.*member)
            parts.append(QString::fromLatin1(field) + QStringLiteral(": ") + valueText(r.*member));
    });
    return name + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// ---- the record rule ---------------------------------------------------------------------------

template <Record R> [[nodiscard]] R copyWith(const R& self, const R& changes)
{
    R result = copyPresentFields(self, changes);
    result.canMerge = true;
    return result;
}

template <Record R> [[nodiscard]] R merge(const R& self, const std::optional<R>& other)
{
    if (!other)
        return self;
    if (!other->canMerge)
        return *other;
    R result = self;
    R::forEachField([&](const char*, auto member) {
        result.*member = mergeField<typename R::MergePolicy>(self.*member, (*other).*member);
    });
    result.canMerge = true;
    return result;
}

// Interpolation of optional values whose absent end does not scale: both absent gives absent;
// one absent gives the other only at its own end (b at t == 1, a at t == 0), else absent; both
// present gives `both(a, b)`.
template <class T, class Both>
[[nodiscard]] std::optional<T> lerpPresentEnds(
    const std::optional<T>& a, const std::optional<T>& b, double t, Both&& both)
{
    if (!a && !b)
        return std::nullopt;
    if (!a)
        return t == 1.0 ? b : std::nullopt;
    if (!b)
        return t == 0.0 ? a : std::nullopt;
    return both(*a, *b);
}

template <Record R>
[[nodiscard]] std::optional<R> lerp(const std::optional<R>& a, const std::optional<R>& b, double t)
{
    return lerpPresentEnds(a, b, t, [t](const R& from, const R& to) {
        R result;
        R::forEachField(
            [&](const char*, auto member) { result.*member = lerpField(from.*member, to.*member, t); });
        result.canMerge = true;
        return result;
    });
}

template <Record R> [[nodiscard]] bool equal(const R& a, const R& b) { return equalFields(a, b); }

template <Record R> [[nodiscard]] std::size_t hash(const R& r)
{
    return hashFields(hashText(R::recordName), r);
}

} // namespace tovril::record

#define TOVRIL_RECORD_DECLARE_FIELD(Type, name) std::optional<Type> name {};
#define TOVRIL_RECORD_VISIT_FIELD(Type, name) visit(#name, &Self::name);

// The record's members and its family operations, with a chosen merge policy (a struct with
// `template <class T> static constexpr bool combines`); the record writes its own toString().
#define TOVRIL_RECORD_CORE(Name, FIELDS, Policy)                                                             \
    bool canMerge = true;                                                                                    \
    FIELDS(TOVRIL_RECORD_DECLARE_FIELD)                                                                      \
    static constexpr bool isTovrilRecord = true;                                                             \
    static constexpr bool combinesInRecords = true;                                                          \
    static constexpr const char* recordName = #Name;                                                         \
    using MergePolicy = Policy;                                                                              \
    template <class Visit> static void forEachField(Visit&& visit)                                           \
    {                                                                                                        \
        using Self = Name;                                                                                   \
        (void)visit;                                                                                         \
        FIELDS(TOVRIL_RECORD_VISIT_FIELD)                                                                    \
    }                                                                                                        \
    [[nodiscard]] Name merge(const std::optional<Name>& other) const                                         \
    {                                                                                                        \
        return ::tovril::record::merge(*this, other);                                                        \
    }                                                                                                        \
    [[nodiscard]] Name copyWith(const Name& changes) const                                                   \
    {                                                                                                        \
        return ::tovril::record::copyWith(*this, changes);                                                   \
    }                                                                                                        \
    [[nodiscard]] static std::optional<Name> lerp(                                                           \
        const std::optional<Name>& a, const std::optional<Name>& b, double t)                                \
    {                                                                                                        \
        return ::tovril::record::lerp(a, b, t);                                                              \
    }                                                                                                        \
    [[nodiscard]] std::size_t hash() const { return ::tovril::record::hash(*this); }                         \
    friend bool operator==(const Name& a, const Name& b) { return ::tovril::record::equal(a, b); }

// A component record: the core with the component merge policy and a text form listing the
// present fields.
#define TOVRIL_RECORD(Name, FIELDS)                                                                          \
    TOVRIL_RECORD_CORE(Name, FIELDS, ::tovril::record::ComponentMerge)                                       \
    [[nodiscard]] QString toString() const                                                                   \
    {                                                                                                        \
        return ::tovril::record::fieldsText(QStringLiteral(#Name), *this);                                   \
    }
