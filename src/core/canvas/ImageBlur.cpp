/*
 * Unpacks an image into float pixels, blurs it along the rows and then down the columns, and
 * rounds the result back into the same image. Every pass works out of place: it reads one buffer,
 * writes the other and swaps the two pointers, so the newest picture is behind `src` whichever
 * route the sigma selects. The buffers belong to the calling thread and outlive the call, so on
 * entry they still hold what the last blur left there.
 */
#include "canvas/ImageBlur.h"

#include "foundation/VectorState.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace ImageBlur {

namespace {

constexpr double boxThreshold = 2.0;  // from this sigma on, three box passes replace the kernel

// One premultiplied pixel as four floats (blue, green, red, alpha in memory order), 0…255.
struct alignas(16) Px {
    float c[4];
};

inline void addTo(Px& a, const Px& b)
{
    for (int i = 0; i < 4; ++i) a.c[i] += b.c[i];
}
inline void subFrom(Px& a, const Px& b)
{
    for (int i = 0; i < 4; ++i) a.c[i] -= b.c[i];
}
inline void addScaled(Px& a, const Px& b, float w)
{
    for (int i = 0; i < 4; ++i) a.c[i] += b.c[i] * w;
}
inline Px scaled(const Px& a, float w)
{
    Px r;
    for (int i = 0; i < 4; ++i) r.c[i] = a.c[i] * w;
    return r;
}

// Scratch memory that only grows, kept per thread: the glow layers are blurred many times in a
// row, and fresh buffers would cost more in page faults than the blur itself.
class Scratch {
public:
    // Returns room for at least `n` pixels with unspecified contents. Growing replaces the block
    // without copying it, so a pointer from an earlier call on the same object dies with a larger
    // request.
    Px* get(std::size_t n)
    {
        if (n > m_size) {
            m_data = std::make_unique_for_overwrite<Px[]>(n);
            m_size = n;
        }
        return m_data.get();
    }

private:
    std::unique_ptr<Px[]> m_data;
    std::size_t m_size = 0;
};

// The image as float rows; passes read `src` and write `dst`, then swap.
struct Planes {
    int w = 0;
    int h = 0;
    Px* src = nullptr;
    Px* dst = nullptr;
    // Running column totals for the vertical box pass, at least `w` entries.
    Px* sums = nullptr;

    Px* row(Px* v, int y) const { return v + std::size_t(y) * std::size_t(w); }
};

// Sampled Gaussian weights, centre first, normalised.
std::vector<float> kernel(double sigma)
{
    // Sigma 1 gives radius 3, a window of seven pixels; the tails beyond three sigmas are
    // negligible.
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<double> w(std::size_t(radius) + 1);
    double sum = 0;
    for (int i = 0; i <= radius; ++i) {
        w[std::size_t(i)] = std::exp(-double(i * i) / (2 * sigma * sigma));
        // Only the centre and one side are stored, so every weight but the centre counts twice.
        // For sigma 1 the sum is about 2.506 and the centre weight about 0.399.
        sum += i == 0 ? w[0] : 2 * w[std::size_t(i)];
    }
    std::vector<float> k(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) k[i] = float(w[i] / sum);
    return k;
}

// Convolves along one axis. At a border the window is cut off but the weights are not rescaled,
// which is what makes the outside act as transparent. The cost per pixel grows with the radius.
void kernelPass(Planes& p, const std::vector<float>& k, bool horizontal)
{
    const int radius = int(k.size()) - 1;
    if (horizontal) {
        for (int y = 0; y < p.h; ++y) {
            const Px* in = p.row(p.src, y);
            Px* out = p.row(p.dst, y);
            for (int x = 0; x < p.w; ++x) {
                Px sum{};
                const int lo = std::max(0, x - radius);
                const int hi = std::min(p.w - 1, x + radius);
                for (int j = lo; j <= hi; ++j) addScaled(sum, in[j], k[std::size_t(std::abs(j - x))]);
                out[x] = sum;
            }
        }
    } else {
        for (int y = 0; y < p.h; ++y) {
            Px* out = p.row(p.dst, y);
            // The row is built up by adding, and the buffer still holds an older pass.
            std::fill(out, out + p.w, Px{});
            const int lo = std::max(0, y - radius);
            const int hi = std::min(p.h - 1, y + radius);
            for (int j = lo; j <= hi; ++j) {
                const Px* in = p.row(p.src, j);
                const float weight = k[std::size_t(std::abs(j - y))];
                for (int x = 0; x < p.w; ++x) addScaled(out[x], in[x], weight);
            }
        }
    }
    std::swap(p.src, p.dst);
}

// A moving average over 2 × radius + 1 pixels; outside the image counts as transparent.
void boxPass(Planes& p, int radius, bool horizontal)
{
    const float inverse = 1.0f / float(2 * radius + 1);
    if (horizontal) {
        for (int y = 0; y < p.h; ++y) {
            const Px* in = p.row(p.src, y);
            Px* out = p.row(p.dst, y);
            Px sum{};
            // Primes the window one pixel short, since the loop adds the leading pixel itself.
            // With radius 2 it starts as pixels 0 and 1, x = 0 adds pixel 2, and x = 3 adds pixel
            // 5 and drops pixel 0.
            for (int j = 0; j < std::min(radius, p.w); ++j) addTo(sum, in[j]);
            for (int x = 0; x < p.w; ++x) {
                if (x + radius < p.w) addTo(sum, in[x + radius]);
                if (x - radius - 1 >= 0) subFrom(sum, in[x - radius - 1]);
                // The divisor stays the full width even where the window overhangs the image, so
                // edges fade.
                out[x] = scaled(sum, inverse);
            }
        }
    } else {
        // Down the columns a whole row at a time, so memory is walked in order.
        Px* sums = p.sums;
        std::fill(sums, sums + p.w, Px{});
        for (int j = 0; j < std::min(radius, p.h); ++j) {
            const Px* in = p.row(p.src, j);
            for (int x = 0; x < p.w; ++x) addTo(sums[x], in[x]);
        }
        for (int y = 0; y < p.h; ++y) {
            if (y + radius < p.h) {
                const Px* in = p.row(p.src, y + radius);
                for (int x = 0; x < p.w; ++x) addTo(sums[x], in[x]);
            }
            if (y - radius - 1 >= 0) {
                const Px* in = p.row(p.src, y - radius - 1);
                for (int x = 0; x < p.w; ++x) subFrom(sums[x], in[x]);
            }
            Px* out = p.row(p.dst, y);
            for (int x = 0; x < p.w; ++x) out[x] = scaled(sums[x], inverse);
        }
    }
    std::swap(p.src, p.dst);
}

// Radii of three boxes whose succession approximates a Gaussian of `sigma`.
std::array<int, 3> boxRadii(double sigma)
{
    // Width of three equal boxes that would give this variance, as a box of width n has variance
    // (n² − 1) / 12. It is rarely an odd integer, so the odd widths on either side of it are
    // mixed.
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0) lower -= 1;
    const int upper = lower + 2;
    // How many boxes take the smaller width. Sigma 2.5: ideal 5.1, widths 5 and 7, m = 2.875, so
    // all three are 5 wide and the radii are 2, 2, 2. Sigma 2: widths 3 and 5, m = 1.5 rounds to
    // 2, radii 1, 1, 2.
    const double m = (12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4);
    const int lowerCount = int(std::lround(m));
    std::array<int, 3> radii{};
    for (int i = 0; i < 3; ++i) radii[std::size_t(i)] = ((i < lowerCount ? lower : upper) - 1) / 2;
    return radii;
}

}  // namespace

void gaussian(QImage& image, double sigma)
{
    // Written as a negation so that a NaN sigma is turned away too.
    if (image.isNull() || !(sigma > 0.2)) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied) image.convertTo(QImage::Format_ARGB32_Premultiplied);
    clearWideVectorState();
    Planes p;
    p.w = image.width();
    p.h = image.height();
    const std::size_t n = std::size_t(p.w) * std::size_t(p.h);
    thread_local Scratch scratch[3];
    p.src = scratch[0].get(n);
    p.dst = scratch[1].get(n);
    // Sized by the longer side, which covers the one entry per column that boxPass needs.
    p.sums = scratch[2].get(std::size_t(std::max(p.w, p.h)));
    for (int y = 0; y < p.h; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        Px* out = p.row(p.src, y);
        for (int x = 0; x < p.w; ++x) {
            const std::uint32_t c = line[x];
            out[x] = Px{{float(c & 0xFF), float((c >> 8) & 0xFF), float((c >> 16) & 0xFF), float(c >> 24)}};
        }
    }

    if (sigma < boxThreshold) {
        const auto k = kernel(sigma);
        kernelPass(p, k, true);
        kernelPass(p, k, false);
    } else {
        const auto radii = boxRadii(sigma);
        for (const int radius : radii) boxPass(p, radius, true);
        for (const int radius : radii) boxPass(p, radius, false);
    }

    for (int y = 0; y < p.h; ++y) {
        // Unlike constScanLine above, scanLine detaches, so other QImages sharing these pixels
        // keep the unblurred picture.
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        const Px* in = p.row(p.src, y);
        for (int x = 0; x < p.w; ++x) {
            // Adding a half before the cut to an integer rounds to nearest; the clamp catches
            // 255.5 and any slightly negative remainder of the running sums.
            auto channel = [](float v) { return std::uint32_t(std::clamp(v + 0.5f, 0.0f, 255.0f)); };
            const std::uint32_t a = channel(in[x].c[3]);
            // Premultiplied: no colour channel may exceed alpha after rounding.
            line[x] = (a << 24) | (std::min(channel(in[x].c[2]), a) << 16) | (std::min(channel(in[x].c[1]), a) << 8) |
                      std::min(channel(in[x].c[0]), a);
        }
    }
}

}  // namespace ImageBlur
