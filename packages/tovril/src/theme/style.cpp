/*
 * Compares, hashes and names token sets by walking their fields, taking shadow lists by contents
 * in both comparison and hash so that equal sets hash alike.
 */
#include "packages/tovril/src/theme/style.h"

namespace tovril {

namespace {

template <class T> bool tokenEqual(const T& a, const T& b)
{
    if constexpr (std::is_same_v<T, ShadowList>)
        return sameShadows(a, b);
    else
        return a == b;
}

template <class T> std::size_t tokenHash(const T& value)
{
    if constexpr (std::is_same_v<T, ShadowList>)
        return shadowsContentHash(value);
    else
        return hashValue(value);
}

} // namespace

const TovrilStyleTokens& TovrilStyleTokens::quilla()
{
    // Built on the first call from the members' defaults, then shared by reference.
    static const TovrilStyleTokens tokens;
    return tokens;
}

bool operator==(const TovrilStyleTokens& a, const TovrilStyleTokens& b)
{
    if (&a == &b)
        return true;
    bool equal = true;
    // The walk cannot stop early, so after the first difference the flag just skips the remaining
    // comparisons.
    TovrilStyleTokens::forEachField([&](const char*, auto member) {
        if (equal && !tokenEqual(a.*member, b.*member))
            equal = false;
    });
    return equal;
}

std::size_t TovrilStyleTokens::hash() const
{
    std::size_t seed = hashText("TovrilStyleTokens");
    forEachField([&](const char*, auto member) { seed = hashCombine(seed, tokenHash(this->*member)); });
    return seed;
}

QString TovrilStyleTokens::toString() const
{
    return QStringLiteral("TovrilStyleTokens(") + name + QLatin1Char(')');
}

} // namespace tovril
