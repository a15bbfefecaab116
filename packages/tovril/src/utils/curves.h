#pragma once

#include "packages/tovril/src/utils/value_support.h"

#include <QString>

namespace tovril {

// An easing curve: linear or a cubic Bezier through (0, 0), (x1, y1), (x2, y2), (1, 1),
// optionally confined to the interval [begin, end] of the animation (0 before it, 1 after it).
// The Bezier is solved to within 1e-12 of the curve's own x, so results can be asserted to
// the last digit a test prints. Curves are values; component records switch them at t = 0.5.
class Curve {
public:
    [[nodiscard]] static constexpr Curve linear() { return Curve(); }
    [[nodiscard]] static constexpr Curve cubic(double x1, double y1, double x2, double y2)
    {
        Curve c;
        c.m_cubic = true;
        c.m_x1 = x1;
        c.m_y1 = y1;
        c.m_x2 = x2;
        c.m_y2 = y2;
        return c;
    }
    // This curve run within [begin, end] of the overall animation.
    [[nodiscard]] constexpr Curve interval(double begin, double end) const
    {
        Curve c = *this;
        c.m_begin = begin;
        c.m_end = end;
        return c;
    }

    [[nodiscard]] static constexpr Curve ease() { return cubic(0.25, 0.1, 0.25, 1.0); }
    [[nodiscard]] static constexpr Curve easeIn() { return cubic(0.42, 0.0, 1.0, 1.0); }
    [[nodiscard]] static constexpr Curve easeOut() { return cubic(0.0, 0.0, 0.58, 1.0); }
    [[nodiscard]] static constexpr Curve easeInOut() { return cubic(0.42, 0.0, 0.58, 1.0); }
    [[nodiscard]] static constexpr Curve fastOutSlowIn() { return cubic(0.4, 0.0, 0.2, 1.0); }

    // Progress at time fraction `t` (clamped to [0, 1]); exactly 0 at 0 and 1 at 1.
    [[nodiscard]] double transform(double t) const;

    [[nodiscard]] bool isLinear() const { return !m_cubic; }
    [[nodiscard]] double begin() const { return m_begin; }
    [[nodiscard]] double end() const { return m_end; }

    friend constexpr bool operator==(const Curve&, const Curve&) = default;
    [[nodiscard]] std::size_t hash() const
    {
        return hashAll(m_cubic, m_x1, m_y1, m_x2, m_y2, m_begin, m_end);
    }
    [[nodiscard]] QString toString() const;

private:
    [[nodiscard]] double solveCubic(double x) const;

    bool m_cubic = false;
    double m_x1 = 0;
    double m_y1 = 0;
    double m_x2 = 1;
    double m_y2 = 1;
    double m_begin = 0;
    double m_end = 1;
};

} // namespace tovril
