#include "canvas/ImageBlur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ImageBlur {

namespace {

// Normalised 16.16 fixed-point weights of a sampled Gaussian, centre first.
std::vector<std::uint32_t> kernel(double sigma)
{
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<double> w(std::size_t(radius) + 1);
    double sum = 0;
    for (int i = 0; i <= radius; ++i) {
        w[std::size_t(i)] = std::exp(-double(i * i) / (2 * sigma * sigma));
        sum += i == 0 ? w[0] : 2 * w[std::size_t(i)];
    }
    std::vector<std::uint32_t> fixed(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) fixed[i] = std::uint32_t(std::lround(w[i] / sum * 65536.0));
    return fixed;
}

// One pass along lines of `count` pixels spaced `step` apart, `lines` lines spaced `lineStep`.
void pass(std::uint32_t* data, int count, qsizetype step, int lines, qsizetype lineStep,
          const std::vector<std::uint32_t>& k, std::vector<std::uint32_t>& scratch)
{
    const int radius = int(k.size()) - 1;
    scratch.resize(std::size_t(count));
    for (int line = 0; line < lines; ++line) {
        std::uint32_t* px = data + line * lineStep;
        for (int i = 0; i < count; ++i) scratch[std::size_t(i)] = px[i * step];
        for (int i = 0; i < count; ++i) {
            std::uint64_t a = 0, r = 0, g = 0, b = 0;
            const int lo = std::max(0, i - radius);
            const int hi = std::min(count - 1, i + radius);
            for (int j = lo; j <= hi; ++j) {
                const std::uint32_t c = scratch[std::size_t(j)];
                const std::uint32_t w = k[std::size_t(std::abs(j - i))];
                a += std::uint64_t(c >> 24) * w;
                r += std::uint64_t((c >> 16) & 0xFF) * w;
                g += std::uint64_t((c >> 8) & 0xFF) * w;
                b += std::uint64_t(c & 0xFF) * w;
            }
            auto channel = [](std::uint64_t v) { return std::uint32_t(std::min<std::uint64_t>((v + 32768) >> 16, 255)); };
            const std::uint32_t ca = channel(a);
            // Premultiplied: no channel may exceed alpha after rounding.
            const std::uint32_t cr = std::min(channel(r), ca);
            const std::uint32_t cg = std::min(channel(g), ca);
            const std::uint32_t cb = std::min(channel(b), ca);
            px[i * step] = (ca << 24) | (cr << 16) | (cg << 8) | cb;
        }
    }
}

}  // namespace

void gaussian(QImage& image, double sigma)
{
    if (image.isNull() || !(sigma > 0.2)) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied) image.convertTo(QImage::Format_ARGB32_Premultiplied);
    const auto k = kernel(sigma);
    const int w = image.width();
    const int h = image.height();
    const qsizetype stride = image.bytesPerLine() / 4;
    auto* data = reinterpret_cast<std::uint32_t*>(image.bits());
    std::vector<std::uint32_t> scratch;
    pass(data, w, 1, h, stride, k, scratch);
    pass(data, h, stride, w, 1, k, scratch);
}

}  // namespace ImageBlur
