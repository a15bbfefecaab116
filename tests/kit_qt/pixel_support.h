#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace tovril::test {

// A white (or given) canvas of `size` with `paint` applied, at device pixel ratio 1.
inline QImage canvas(QSize size, const std::function<void(QPainter&)>& paint, QColor background = Qt::white)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    paint(painter);
    painter.end();
    return image;
}

// Source over destination, both straight ARGB, as a painter composites one flat colour.
inline QColor over(QColor source, QColor destination)
{
    const double a = source.alphaF();
    auto mix = [a](int s, int d) { return int(std::lround(s * a + d * (1 - a))); };
    return QColor(mix(source.red(), destination.red()), mix(source.green(), destination.green()),
        mix(source.blue(), destination.blue()));
}

inline std::string describe(QColor c) { return c.name(QColor::HexArgb).toStdString(); }

// Every channel within `tolerance` of the expected colour.
inline ::testing::AssertionResult colourNear(
    const QImage& image, QPoint at, QColor expected, int tolerance = 2)
{
    const QColor actual = image.pixelColor(at);
    const bool ok = std::abs(actual.red() - expected.red()) <= tolerance
        && std::abs(actual.green() - expected.green()) <= tolerance
        && std::abs(actual.blue() - expected.blue()) <= tolerance
        && std::abs(actual.alpha() - expected.alpha()) <= tolerance;
    if (ok)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel (" << at.x() << ", " << at.y() << ") is "
                                         << describe(actual) << ", expected " << describe(expected);
}

} // namespace tovril::test
