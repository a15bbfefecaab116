#include "packages/tovril/src/utils/curves.h"

#include <algorithm>
#include <cmath>

namespace tovril {

namespace {

// One coordinate of the Bezier with end points 0 and 1 and control values p1, p2.
double bezier(double p1, double p2, double s)
{
    const double u = 1.0 - s;
    return 3.0 * u * u * s * p1 + 3.0 * u * s * s * p2 + s * s * s;
}

double bezierSlope(double p1, double p2, double s)
{
    const double u = 1.0 - s;
    return 3.0 * u * u * p1 + 6.0 * u * s * (p2 - p1) + 3.0 * s * s * (1.0 - p2);
}

} // namespace

double Curve::solveCubic(double x) const
{
    constexpr double tolerance = 1e-12;
    // Newton steps converge fast where the curve is not flat in x; bisection (x is monotonic
    // in s for control x values inside [0, 1]) finishes the flat cases.
    double s = x;
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(m_x1, m_x2, s) - x;
        if (std::abs(error) < tolerance)
            return bezier(m_y1, m_y2, s);
        const double slope = bezierSlope(m_x1, m_x2, s);
        if (std::abs(slope) < 1e-9)
            break;
        s = std::clamp(s - error / slope, 0.0, 1.0);
    }
    double low = 0.0;
    double high = 1.0;
    s = x;
    for (int i = 0; i < 200; ++i) {
        const double value = bezier(m_x1, m_x2, s);
        if (std::abs(value - x) < tolerance)
            break;
        if (value < x)
            low = s;
        else
            high = s;
        s = (low + high) / 2.0;
    }
    return bezier(m_y1, m_y2, s);
}

double Curve::transform(double t) const
{
    t = std::clamp(t, 0.0, 1.0);
    if (m_begin != 0.0 || m_end != 1.0) {
        if (t <= m_begin)
            return 0.0;
        if (t >= m_end)
            return 1.0;
        t = (t - m_begin) / (m_end - m_begin);
    }
    if (t == 0.0 || t == 1.0 || !m_cubic)
        return t;
    return solveCubic(t);
}

QString Curve::toString() const
{
    QString text = m_cubic
        ? QStringLiteral("Cubic(%1, %2, %3, %4)")
              .arg(formatNumber(m_x1), formatNumber(m_y1), formatNumber(m_x2), formatNumber(m_y2))
        : QStringLiteral("Linear");
    if (m_begin != 0.0 || m_end != 1.0)
        text = QStringLiteral("Interval(%1, %2, %3)").arg(formatNumber(m_begin), formatNumber(m_end), text);
    return text;
}

} // namespace tovril
