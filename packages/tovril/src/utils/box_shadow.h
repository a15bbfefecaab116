#pragma once

#include "packages/tovril/src/utils/color.h"
#include "packages/tovril/src/utils/geometry.h"

#include <memory>
#include <optional>
#include <vector>

namespace tovril {

// One outer shadow: colour, offset, blur radius and spread radius.
struct BoxShadow {
    Color color { 0xFF000000 };
    Offset offset;
    double blurRadius = 0;
    double spreadRadius = 0;

    // The Gaussian sigma that paints this blur radius (0 for no blur).
    [[nodiscard]] double blurSigma() const { return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0.0; }
    // Offset, blur and spread multiplied by `factor`; the colour stays.
    [[nodiscard]] BoxShadow scaled(double factor) const;

    [[nodiscard]] static BoxShadow lerp(const BoxShadow& a, const BoxShadow& b, double t);
    friend bool operator==(const BoxShadow&, const BoxShadow&) = default;
    [[nodiscard]] std::size_t hash() const { return hashAll(color, offset, blurRadius, spreadRadius); }
    [[nodiscard]] QString toString() const;
};

// Lists of shadows are shared and immutable. Component records and decorations compare them by
// identity (the same list object), so a default built twice must hand out the same object:
// constShadows() interns by contents, the way literal constants are shared, while newShadows()
// makes a distinct object. Interpolated lists are always new objects.
using ShadowList = std::shared_ptr<const std::vector<BoxShadow>>;

// The one shared list with these shadows (created on first request, kept for the process's
// life). Meant for constants only: never intern per-frame values.
[[nodiscard]] ShadowList constShadows(std::vector<BoxShadow> shadows);
[[nodiscard]] ShadowList newShadows(std::vector<BoxShadow> shadows);

// Element-wise equality of the contents (both absent counts as equal).
[[nodiscard]] bool sameShadows(const ShadowList& a, const ShadowList& b);
[[nodiscard]] std::size_t shadowsContentHash(const ShadowList& list);

// Pairs up shadows by position; the longer list's extra shadows scale out (from a) or in
// (towards b). Both absent gives absent.
[[nodiscard]] ShadowList lerpShadows(const ShadowList& a, const ShadowList& b, double t);

} // namespace tovril
