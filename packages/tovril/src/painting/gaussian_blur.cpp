#include "packages/tovril/src/painting/gaussian_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// The four channels of one pixel as one vector, so that every step of the blur works on all four
// at once (one SSE or NEON operation each).
using Pixel = float __attribute__((vector_size(16)));
using PixelBytes = std::uint32_t __attribute__((vector_size(16)));

Pixel pixelFrom(const uchar* p)
{
    const PixelBytes bytes { p[0], p[1], p[2], p[3] };
    return __builtin_convertvector(bytes, Pixel);
}

// Rounded and clamped into four bytes.
void storePixel(Pixel value, uchar* out)
{
    const PixelBytes bytes = __builtin_convertvector(value + 0.5f, PixelBytes);
    for (int c = 0; c < 4; ++c)
        out[c] = uchar(std::min<std::uint32_t>(bytes[c], 255));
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
    // averaged over what exists; kept as its inverse, applied once per pass.
    auto inverseWeights = [&](int length) {
        std::vector<float> ones(std::size_t(length), 1.0f);
        std::vector<float> out(ones.size());
        convolve(ones, out, length, 1, kernel, radius, false);
        for (float& w : out)
            w = 1.0f / w;
        return out;
    };
    const std::vector<float> rowScale = inverseWeights(width);
    const std::vector<float> columnScale = inverseWeights(height);

    // One row at a time: the column pass gathers the rows around it into one row, and the row
    // pass spreads that into the result. The picture's rows are turned into floats once each,
    // into a ring that holds the rows one result row needs, so the work stays in the cache.
    const auto span = std::size_t(2 * radius + 1);
    const auto w = std::size_t(width);
    std::vector<Pixel> ring(span * w);
    auto ringRow = [&](int y) { return ring.data() + std::size_t(y) % span * w; };
    int converted = 0; // rows [0, converted) have been put into the ring
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    std::vector<Pixel> column(w);
    std::vector<const Pixel*> rows(span);
    std::vector<float> weights(span);
    for (int y = 0; y < height; ++y) {
        const int from = std::max(0, y - radius);
        const int to = std::min(height - 1, y + radius);
        for (; converted <= to; ++converted) {
            const uchar* in = source.constScanLine(converted);
            Pixel* row = ringRow(converted);
            for (std::size_t x = 0; x < w; ++x)
                row[x] = pixelFrom(in + x * 4);
        }
        const auto count = std::size_t(to - from + 1);
        for (std::size_t n = 0; n < count; ++n) {
            const int j = from + int(n);
            rows[n] = ringRow(j);
            weights[n] = kernel[std::size_t(j - y + radius)] * columnScale[std::size_t(y)];
        }
        for (std::size_t x = 0; x < w; ++x) {
            Pixel sum {};
            for (std::size_t n = 0; n < count; ++n)
                sum += weights[n] * rows[n][x];
            column[x] = sum;
        }
        uchar* line = result.scanLine(y);
        for (int x = 0; x < width; ++x) {
            Pixel sum {};
            if (x >= radius && x + radius < width) {
                const Pixel* near = column.data() + (x - radius);
                for (std::size_t n = 0; n < span; ++n)
                    sum += kernel[n] * near[n];
            } else {
                const int last = std::min(width - 1, x + radius);
                for (int j = std::max(0, x - radius); j <= last; ++j)
                    sum += kernel[std::size_t(j - x + radius)] * column[std::size_t(j)];
            }
            storePixel(sum * rowScale[std::size_t(x)], line + std::size_t(x) * 4);
        }
    }
    return result;
}

} // namespace tovril
