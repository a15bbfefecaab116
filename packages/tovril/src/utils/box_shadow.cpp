/*
 * Scales, interpolates, compares and prints shadows, and makes the shared lists that hold them. A
 * list pointer may be null, which differs from an empty list in comparison but counts as no
 * shadows when interpolating against another list.
 */
#include "packages/tovril/src/utils/box_shadow.h"

#include <QStringList>

namespace tovril {

BoxShadow BoxShadow::scaled(double factor) const
{
    return { color, offset.scaled(factor), blurRadius * factor, spreadRadius * factor };
}

BoxShadow BoxShadow::lerp(const BoxShadow& a, const BoxShadow& b, double t)
{
    return { Color::lerp(a.color, b.color, t), Offset::lerp(a.offset, b.offset, t),
        lerpDouble(a.blurRadius, b.blurRadius, t), lerpDouble(a.spreadRadius, b.spreadRadius, t) };
}

QString BoxShadow::toString() const
{
    return QStringLiteral("BoxShadow(%1, %2, %3, %4)")
        .arg(color.toString(), offset.toString(), formatNumber(blurRadius), formatNumber(spreadRadius));
}

ShadowList constShadows(std::vector<BoxShadow> shadows) { return internList(std::move(shadows)); }

ShadowList newShadows(std::vector<BoxShadow> shadows)
{
    return std::make_shared<const std::vector<BoxShadow>>(std::move(shadows));
}

bool sameShadows(const ShadowList& a, const ShadowList& b)
{
    // Pointer equality settles the same object and two nulls; after the next test both pointers
    // are known to be set and can be dereferenced.
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    return *a == *b;
}

std::size_t shadowsContentHash(const ShadowList& list)
{
    return list ? hashValue(*list) : hashValue(std::optional<int>());
}

ShadowList lerpShadows(const ShadowList& a, const ShadowList& b, double t)
{
    if (!a && !b)
        return nullptr;
    static const std::vector<BoxShadow> none;
    const auto& from = a ? *a : none;
    const auto& to = b ? *b : none;
    const std::size_t common = std::min(from.size(), to.size());
    std::vector<BoxShadow> result;
    result.reserve(std::max(from.size(), to.size()));
    for (std::size_t i = 0; i < common; ++i)
        result.push_back(BoxShadow::lerp(from[i], to[i], t));
    // At most one of the two tail loops runs. From three shadows to one at t = 0.25, the last two
    // keep their colour and shrink by 0.75, a blur of 8 becoming 6; at t = 1 they remain in the
    // list with zero offset, blur and spread.
    for (std::size_t i = common; i < from.size(); ++i)
        result.push_back(from[i].scaled(1.0 - t));
    for (std::size_t i = common; i < to.size(); ++i)
        result.push_back(to[i].scaled(t));
    return newShadows(std::move(result));
}

} // namespace tovril
