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

// The four channels of one pixel, written out lane by lane so that the compiler packs them into
// one vector operation.
struct Lanes {
    float v[4];

    void addScaled(const float* p, float k)
    {
        v[0] += k * p[0];
        v[1] += k * p[1];
        v[2] += k * p[2];
        v[3] += k * p[3];
    }
    // Scaled, rounded and clamped into four bytes.
    void storeRounded(uchar* out, float scale) const
    {
        out[0] = uchar(std::min(255.0f, v[0] * scale + 0.5f));
        out[1] = uchar(std::min(255.0f, v[1] * scale + 0.5f));
        out[2] = uchar(std::min(255.0f, v[2] * scale + 0.5f));
        out[3] = uchar(std::min(255.0f, v[3] * scale + 0.5f));
    }
    static void addScaledInto(float* sum, const uchar* p, float k)
    {
        sum[0] += k * float(p[0]);
        sum[1] += k * float(p[1]);
        sum[2] += k * float(p[2]);
        sum[3] += k * float(p[3]);
    }
};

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

    // One row at a time: the column pass gathers the rows around it into one row of floats, and
    // the row pass spreads that into the result. Nothing larger than a row is held, so the work
    // stays in the cache; the four channels of a pixel stay side by side, and every inner loop
    // runs over them lane by lane, which the compiler turns into vector arithmetic.
    const std::size_t stride = std::size_t(width) * 4;
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    std::vector<float> column(stride);
    for (int y = 0; y < height; ++y) {
        std::fill(column.begin(), column.end(), 0.0f);
        const int from = std::max(0, y - radius);
        const int to = std::min(height - 1, y + radius);
        for (int j = from; j <= to; ++j) {
            const float k = kernel[std::size_t(j - y + radius)] * columnScale[std::size_t(y)];
            const uchar* in = source.constScanLine(j);
            for (std::size_t i = 0; i < stride; i += 4)
                Lanes::addScaledInto(column.data() + i, in + i, k);
        }
        uchar* line = result.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int first = std::max(0, x - radius);
            const int last = std::min(width - 1, x + radius);
            Lanes acc {};
            for (int j = first; j <= last; ++j)
                acc.addScaled(column.data() + std::size_t(j) * 4, kernel[std::size_t(j - x + radius)]);
            acc.storeRounded(line + std::size_t(x) * 4, rowScale[std::size_t(x)]);
        }
    }
    return result;
}

} // namespace tovril
