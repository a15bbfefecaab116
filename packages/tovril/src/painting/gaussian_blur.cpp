#include "packages/tovril/src/painting/gaussian_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tovril {
namespace {

std::vector<float> kernelFor(double sigma, int radius)
{
    std::vector<float> kernel(std::size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double w = std::exp(-(double(i) * i) / (2.0 * sigma * sigma));
        kernel[std::size_t(i + radius)] = float(w);
        sum += w;
    }
    for (float& w : kernel)
        w = float(w / sum);
    return kernel;
}

// One pass along rows (or, with `vertical`, along columns) of a float image.
void convolve(const std::vector<float>& in, std::vector<float>& out, int width, int height,
    const std::vector<float>& kernel, int radius, bool vertical)
{
    const int length = vertical ? height : width;
    const int lines = vertical ? width : height;
    const int step = vertical ? width : 1;
    const int lineStep = vertical ? 1 : width;
    for (int line = 0; line < lines; ++line) {
        const float* src = in.data() + std::ptrdiff_t(line) * lineStep;
        float* dst = out.data() + std::ptrdiff_t(line) * lineStep;
        for (int i = 0; i < length; ++i) {
            const int from = std::max(0, i - radius);
            const int to = std::min(length - 1, i + radius);
            float acc = 0;
            for (int j = from; j <= to; ++j)
                acc += src[std::ptrdiff_t(j) * step] * kernel[std::size_t(j - i + radius)];
            dst[std::ptrdiff_t(i) * step] = acc;
        }
    }
}

} // namespace

QImage gaussianBlurAlpha(const QImage& mask, double sigma, int* margin)
{
    const QImage source
        = mask.format() == QImage::Format_Alpha8 ? mask : mask.convertToFormat(QImage::Format_Alpha8);
    if (sigma <= 0 || source.isNull()) {
        if (margin)
            *margin = 0;
        return source;
    }
    const int radius = int(std::ceil(3.0 * sigma));
    const int width = source.width() + 2 * radius;
    const int height = source.height() + 2 * radius;
    std::vector<float> a(std::size_t(width) * std::size_t(height), 0.0f);
    for (int y = 0; y < source.height(); ++y) {
        const uchar* line = source.constScanLine(y);
        float* row = a.data() + std::ptrdiff_t(y + radius) * width + radius;
        for (int x = 0; x < source.width(); ++x)
            row[x] = float(line[x]);
    }
    std::vector<float> b(a.size());
    const std::vector<float> kernel = kernelFor(sigma, radius);
    convolve(a, b, width, height, kernel, radius, false);
    convolve(b, a, width, height, kernel, radius, true);

    QImage result(width, height, QImage::Format_Alpha8);
    for (int y = 0; y < height; ++y) {
        uchar* line = result.scanLine(y);
        const float* row = a.data() + std::ptrdiff_t(y) * width;
        for (int x = 0; x < width; ++x)
            line[x] = uchar(std::clamp(std::lround(row[x]), 0L, 255L));
    }
    if (margin)
        *margin = radius;
    return result;
}

QImage gaussianBlurImage(const QImage& image, double sigma)
{
    if (sigma <= 0 || image.isNull())
        return image;
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = source.width();
    const int height = source.height();
    const int radius = int(std::ceil(3.0 * sigma));
    const std::vector<float> kernel = kernelFor(sigma, radius);
    // The weight that falls inside the picture at each distance from an edge, so edge pixels are
    // averaged over what exists.
    auto weights = [&](int length) {
        std::vector<float> ones(std::size_t(length), 1.0f);
        std::vector<float> out(ones.size());
        convolve(ones, out, length, 1, kernel, radius, false);
        return out;
    };
    const std::vector<float> rowWeight = weights(width);
    const std::vector<float> columnWeight = weights(height);

    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    std::vector<float> a(std::size_t(width) * std::size_t(height));
    std::vector<float> b(a.size());
    for (int channel = 0; channel < 4; ++channel) {
        const int shift = channel * 8;
        for (int y = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const quint32*>(source.constScanLine(y));
            for (int x = 0; x < width; ++x)
                a[std::size_t(y) * std::size_t(width) + std::size_t(x)] = float((line[x] >> shift) & 0xFF);
        }
        convolve(a, b, width, height, kernel, radius, false);
        convolve(b, a, width, height, kernel, radius, true);
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<quint32*>(result.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const float value = a[std::size_t(y) * std::size_t(width) + std::size_t(x)]
                    / (rowWeight[std::size_t(x)] * columnWeight[std::size_t(y)]);
                const auto byte = quint32(std::clamp(std::lround(value), 0L, 255L));
                line[x] = (channel == 0 ? 0u : line[x]) | (byte << shift);
            }
        }
    }
    return result;
}

} // namespace tovril
