#include "canvas/BubbleSpriteCache.h"

#include "canvas/BubbleRenderer.h"
#include "canvas/CanvasPaint.h"
#include "foundation/Text.h"
#include "foundation/VectorState.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QLinearGradient>
#include <QMap>
#include <QPair>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSet>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <vector>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace BubbleSpriteCache {

namespace {

// What a sprite shows apart from its size: the sizes of one look stand in for each other.
struct Look {
    int gem = 0;
    int liftBucket = 0;
    int glowBucket = 0;
    QString caption;  // unfitted
    bool dream = false;

    bool operator==(const Look&) const = default;
};

std::size_t qHash(const Look& look, std::size_t seed = 0)
{
    return qHashMulti(seed, look.gem, look.liftBucket, look.glowBucket, look.caption, look.dream);
}

// One look at one bucketed radius.
struct Sized {
    Look look;
    int radiusBucket = 0;

    bool operator==(const Sized&) const = default;
};

std::size_t qHash(const Sized& sized, std::size_t seed = 0) { return qHashMulti(seed, sized.look, sized.radiusBucket); }

// The memory of resampled stand-ins: one mapping, first fit in whole pages. A zoom resamples
// tens of stand-ins a frame, and the first write to a fresh page (2.5-15 us for 4 KiB in a
// virtual machine) costs more than the resampling itself: the start of the mapping, as much as
// a zoom at the canvas's density holds, is written once ahead, on a background thread, and
// kept while a canvas shows; the rest is given back whenever no stand-in lives. Huge pages,
// where the system gives them, make even first writes cheap.
class StandInMemory {
public:
    static StandInMemory& shared()
    {
        // Never destroyed: stand-ins still held when the program ends give their blocks back.
        static auto* memory = new StandInMemory;
        return *memory;
    }

    // `bytes` of the mapping, or null when none is left.
    uchar* take(std::size_t bytes)
    {
        bytes = pages(bytes);
        std::lock_guard guard(m_lock);
        if (!mapped()) return nullptr;
        for (auto it = m_free.begin(); it != m_free.end(); ++it) {
            if (it->second < bytes) continue;
            const std::size_t at = it->first;
            if (it->second > bytes) m_free.emplace(at + bytes, it->second - bytes);
            m_free.erase(it);
            m_taken.emplace(at, bytes);
            m_high = std::max(m_high, at + bytes);
            return m_base + at;
        }
        return nullptr;
    }

    void give(uchar* data)
    {
        std::lock_guard guard(m_lock);
        const auto taken = m_taken.find(std::size_t(data - m_base));
        if (taken == m_taken.end()) return;
        auto [it, inserted] = m_free.emplace(taken->first, taken->second);
        m_taken.erase(taken);
        // Joined with its free neighbours.
        if (const auto after = std::next(it); after != m_free.end() && it->first + it->second == after->first) {
            it->second += after->second;
            m_free.erase(after);
        }
        if (it != m_free.begin()) {
            if (const auto before = std::prev(it); before->first + before->second == it->first) {
                before->second += it->second;
                m_free.erase(it);
            }
        }
        if (m_taken.empty()) trim();
    }

    // The turn of the holder that asks now: a later `release` ends it.
    quint64 turn()
    {
        std::lock_guard guard(m_lock);
        return m_turn;
    }

    // Has the system give the first `bytes` their pages now and keeps them, unless the holder's
    // turn has ended. The pages' bytes stay as they are (stand-ins may live there).
    void keep(std::size_t bytes, quint64 turn)
    {
        bytes = std::min(pages(bytes), reserve);
        uchar* base;
        {
            std::lock_guard guard(m_lock);
            if (turn != m_turn || !mapped()) return;
            m_kept = bytes;
            m_high = std::max(m_high, bytes);
            base = m_base;
        }
        madvise(base, bytes, MADV_POPULATE_WRITE);  // none on systems without it: pages come as written
        // A release while the pages came in gave back what was there then, not these.
        std::lock_guard guard(m_lock);
        if (turn == m_turn) return;
        m_high = std::max(m_high, bytes);
        if (m_taken.empty()) trim();
    }

    // Keeps no pages from now on.
    void release()
    {
        std::lock_guard guard(m_lock);
        m_turn += 1;
        m_kept = 0;
        if (m_taken.empty()) trim();
    }

private:
    static constexpr std::size_t page = 4096;
    static constexpr std::size_t reserve = std::size_t(1) << 30;  // address space only

    static std::size_t pages(std::size_t bytes) { return (bytes + page - 1) / page * page; }

    bool mapped()
    {
        if (m_base) return true;
        void* base = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base == MAP_FAILED) return false;
        m_base = static_cast<uchar*>(base);
        madvise(m_base, reserve, MADV_HUGEPAGE);
        m_free = {{0, reserve}};
        return true;
    }

    // With nothing taken: the pages past those kept go back to the system.
    void trim()
    {
        if (!m_base || m_high <= m_kept) return;
        madvise(m_base + m_kept, m_high - m_kept, MADV_DONTNEED);
        m_high = m_kept;
    }

    std::mutex m_lock;
    uchar* m_base = nullptr;
    std::map<std::size_t, std::size_t> m_free;   // offset -> length
    std::map<std::size_t, std::size_t> m_taken;  // offset -> length
    std::size_t m_high = 0;                      // the end of the pages that may hold bytes
    std::size_t m_kept = 0;
    quint64 m_turn = 0;
};

// An uninitialised premultiplied image of `size` in stand-in memory (elsewhere when it is full).
QImage standInImage(QSize size)
{
    if (size.isEmpty()) return {};
    const qsizetype line = qsizetype(size.width()) * 4;
    StandInMemory& memory = StandInMemory::shared();
    uchar* data = memory.take(std::size_t(line) * std::size_t(size.height()));
    if (!data) return QImage(size, QImage::Format_ARGB32_Premultiplied);
    return QImage(data, size.width(), size.height(), line, QImage::Format_ARGB32_Premultiplied,
                  [](void* block) { StandInMemory::shared().give(static_cast<uchar*>(block)); }, data);
}

struct Finished {
    Key key;
    Look look;
    QImage image;
};

struct Resampled {
    Sized sized;
    QImage image;
    quint64 askedIn = 0;  // the last frame that asked for it
};

struct State {
    // Main thread.
    QHash<Key, QImage> sprites;
    QHash<Look, QMap<int, QImage>> sizes;  // bucketed radius -> sprite, per look
    QSet<Key> baking;
    struct Pending {
        std::function<void()> work;
        int priority = 0;
    };
    std::vector<Pending> pending;  // asked for in this frame, started once it is drawn
    int frameBudget = 0;
    bool zooming = false;
    // Another size of a look resampled to a size still missing its sprite; dropped once that
    // size's own sprite is stored, or when neither this frame nor the one before asked for it
    // (a zoom has passed that size, or the bubble has left the canvas).
    struct Resample {
        QImage image;
        quint64 askedIn = 0;
    };
    QHash<Sized, Resample> resampled;
    QSet<Sized> resampling;
    std::vector<Pending> pendingResamples;
    // Sizes expected in the next frame, resampled ahead at the end of this one with what is left
    // of its allowance (the sizes it shows come first).
    std::vector<std::pair<Sized, StandIn>> expected;  // the size, and the sprite to resample
    int resampleBudget = 0;
    bool memoryKept = false;  // the stand-ins' memory is made ready for a zoom
    std::optional<double> scaleOverride;
    // Captions as fitted into a bucketed radius: every frame asks again for every bubble, and
    // cutting a caption walks its characters.
    QHash<QPair<QString, int>, QString> fitted;
    QThreadPool* pool = nullptr;
    QThreadPool* resamplePool = nullptr;

    // Shared with the bakers.
    std::mutex lock;
    std::condition_variable idle;
    int running = 0;
    std::vector<Finished> finished;
    std::vector<Resampled> finishedResamples;
    quint64 frame = 0;
    QHash<Key, quint64> askedAt;  // the last frame that wanted each bake in flight
    QHash<Sized, quint64> resampleAskedAt;  // the same for resampling
};

State& state()
{
    static State s;
    return s;
}

// The bakers stop with the application: nothing may paint text once it is gone.
void stopBakers()
{
    State& s = state();
    for (QThreadPool** pool : {&s.pool, &s.resamplePool}) {
        if (!*pool) continue;
        (*pool)->clear();
        (*pool)->waitForDone();
        delete *pool;
        *pool = nullptr;
    }
    // The work dropped from the queues never reports.
    std::lock_guard guard(s.lock);
    s.running = 0;
    s.askedAt.clear();
    s.resampleAskedAt.clear();
    s.baking.clear();
    s.pending.clear();
    s.resampling.clear();
    s.pendingResamples.clear();
    s.expected.clear();
}

// A pool of the cache's own, made on first use; the bakers stop with the application.
QThreadPool& ownPool(QThreadPool*& pool, const QString& name, int threads)
{
    if (!pool) {
        const State& s = state();
        if (!s.pool && !s.resamplePool) qAddPostRoutine(&stopBakers);
        pool = new QThreadPool;
        pool->setObjectName(name);
        pool->setMaxThreadCount(threads);
    }
    return *pool;
}

QThreadPool& bakers()
{
    return ownPool(state().pool, QStringLiteral("plivet.spriteBakes"), std::clamp(QThread::idealThreadCount() / 2, 2, 4));
}

// Threads of its own, so that resampling (a fraction of a millisecond) never waits behind
// bakes (up to tens).
QThreadPool& resamplers()
{
    return ownPool(state().resamplePool, QStringLiteral("plivet.spriteResamples"),
                   std::clamp(QThread::idealThreadCount() / 4, 1, 2));
}

void startPending(State& s)
{
    for (State::Pending& next : s.pending) bakers().start(std::move(next.work), next.priority);
    s.pending.clear();
    for (State::Pending& next : s.pendingResamples) resamplers().start(std::move(next.work), next.priority);
    s.pendingResamples.clear();
}

int rounded(double v) { return int(std::lround(v)); }

// Fitted captions kept before they are all dropped: a zoom passes many sizes of every caption.
constexpr qsizetype fittedKept = 4096;

bool isWide(char32_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xFF00 && c <= 0xFFEF);
}

void store(State& s, Finished&& done)
{
    if (s.sprites.size() >= capacity) {
        s.sprites.clear();
        s.sizes.clear();
        s.resampled.clear();
    }
    s.resampled.remove(Sized{done.look, done.key.radiusBucket});
    s.sizes[done.look].insert(done.key.radiusBucket, done.image);
    s.sprites.insert(std::move(done.key), std::move(done.image));
}

void takeInFinished(State& s)
{
    std::vector<Finished> finished;
    std::vector<Resampled> resampled;
    {
        std::lock_guard guard(s.lock);
        finished.swap(s.finished);
        resampled.swap(s.finishedResamples);
    }
    for (Finished& done : finished) {
        s.baking.remove(done.key);
        // A bake that gave no image is tried again by a later frame.
        if (!done.image.isNull()) store(s, std::move(done));
    }
    for (Resampled& done : resampled) {
        s.resampling.remove(done.sized);
        // Not once the size's own sprite is there.
        const auto sizes = s.sizes.constFind(done.sized.look);
        if (done.image.isNull() || (sizes != s.sizes.constEnd() && sizes->contains(done.sized.radiusBucket))) continue;
        if (s.resampled.size() >= capacity) s.resampled.clear();
        s.resampled.insert(done.sized, State::Resample{std::move(done.image), done.askedIn});
    }
}

// The disc's rainbow sheen of the dream bubble, added onto the gem inside the disc only.
void drawSheen(QPainter& p, QPointF c, double R)
{
    static const QColor colours[] = {QColor(255, 59, 48), QColor(255, 149, 0), QColor(255, 204, 0), QColor(52, 199, 89),
                                     QColor(48, 176, 199), QColor(0, 122, 255), QColor(175, 82, 222)};
    constexpr int n = int(std::size(colours));
    const QRectF square(c.x() - R, c.y() - R, 2 * R, 2 * R);
    QLinearGradient rainbow(square.topLeft(), square.bottomRight());
    for (int i = 0; i < n; ++i) {
        QColor colour = colours[i];
        colour.setAlphaF(0.28f);
        rainbow.setColorAt(double(i) / (n - 1), colour);
    }
    QPainterPath disc;
    disc.addEllipse(square);
    p.save();
    p.setClipPath(disc, Qt::IntersectClip);
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    p.fillRect(square, rainbow);
    p.restore();
}

// Where the pixels of an axis of `outSize` sample one of `inSize`: the source pixel at or before
// each output pixel's centre mapped back, and the share (in 256ths) of the one after it; clamped
// at the edges. As Qt's smooth scaling samples.
struct Tap {
    int index = 0;
    std::uint32_t weight = 0;
};

std::vector<Tap> taps(int outSize, int inSize)
{
    std::vector<Tap> out(std::size_t(std::max(outSize, 0)));
    const double step = double(inSize) / outSize;
    for (int i = 0; i < outSize; ++i) {
        const double at = (i + 0.5) * step - 0.5;
        const double below = std::floor(at);
        Tap& tap = out[std::size_t(i)];
        if (at <= 0) {
            tap = {0, 0};
        } else if (below >= inSize - 1) {
            tap = {inSize - 1, 0};
        } else {
            tap = {int(below), std::uint32_t(std::lround((at - below) * 256))};
            if (tap.weight == 256) tap = {tap.index + 1, 0};
        }
    }
    return out;
}

// a × (256 − w) + b × w, over 256, on the four premultiplied channels at once.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t w)
{
    const std::uint32_t v = 256 - w;
    const std::uint32_t rb = (((a & 0x00ff00ffu) * v + (b & 0x00ff00ffu) * w) >> 8) & 0x00ff00ffu;
    const std::uint32_t ag = (((a >> 8) & 0x00ff00ffu) * v + ((b >> 8) & 0x00ff00ffu) * w) & 0xff00ff00u;
    return rb | ag;
}

// `out[x]` = mix(upper[x], lower[x], w) for `n` pixels. Each channel's a × (256 − w) + b × w is
// at most 255 × 256, so 16-bit lanes hold it and give `mix`'s bits.
void mixRows(const std::uint32_t* upper, const std::uint32_t* lower, std::uint32_t w, std::uint32_t* out, std::size_t n)
{
    std::size_t x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i below = _mm_set1_epi16(short(w));
    const __m128i above = _mm_set1_epi16(short(256 - w));
    const auto half = [&](__m128i a, __m128i b) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, above), _mm_mullo_epi16(b, below)), 8);
    };
    for (; x + 4 <= n; x += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + x));
        const __m128i low = half(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i high = half(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < n; ++x) out[x] = mix(upper[x], lower[x], w);
}

// The sprite without the clear margin that every side shares, so that drawing it touches fewer
// pixels; its centre, and so the disc's, stays where it was.
QImage trimmed(const QImage& sprite)
{
    const int w = sprite.width();
    const int h = sprite.height();
    int margin = std::min(w, h) / 2;
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(sprite.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (qAlpha(line[x]) != 0) margin = std::min({margin, x, y, w - 1 - x, h - 1 - y});
        }
    }
    if (margin <= 0) return sprite;
    QImage inner = sprite.copy(margin, margin, w - 2 * margin, h - 2 * margin);
    inner.setDevicePixelRatio(sprite.devicePixelRatio());
    return inner;
}

}  // namespace

QImage resample(const QImage& source, QSize size)
{
    QImage image = standInImage(size);
    if (image.isNull() || source.isNull() || source.format() != QImage::Format_ARGB32_Premultiplied) return {};
    clearWideVectorState();
    const std::vector<Tap> columns = taps(size.width(), source.width());
    const std::vector<Tap> rows = taps(size.height(), source.height());
    const auto width = std::size_t(source.width());
    // A row mixed from two, with its last pixel once more so that every column reads two.
    std::vector<std::uint32_t> line(width + 1);
#if defined(__SSE2__)
    // Per column, the weights of its two pixels side by side in 16-bit lanes.
    std::vector<std::array<std::int16_t, 8>> weights(columns.size());
    for (std::size_t x = 0; x < columns.size(); ++x) {
        const auto w = std::int16_t(columns[x].weight);
        const auto v = std::int16_t(256 - columns[x].weight);
        weights[x] = {v, v, v, v, w, w, w, w};
    }
    const __m128i zero = _mm_setzero_si128();
#endif
    for (int y = 0; y < size.height(); ++y) {
        const Tap row = rows[std::size_t(y)];
        const auto* upper = reinterpret_cast<const std::uint32_t*>(source.constScanLine(row.index));
        if (row.weight != 0) {
            const auto* lower = reinterpret_cast<const std::uint32_t*>(source.constScanLine(row.index + 1));
            mixRows(upper, lower, row.weight, line.data(), width);
        } else {
            std::copy(upper, upper + width, line.begin());
        }
        line[width] = line[width - 1];
        auto* out = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (std::size_t x = 0; x < columns.size(); ++x) {
            const std::uint32_t* pair = line.data() + columns[x].index;
#if defined(__SSE2__)
            const __m128i both = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pair)), zero);
            const __m128i products =
                _mm_mullo_epi16(both, _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights[x].data())));
            const __m128i sum = _mm_srli_epi16(_mm_add_epi16(products, _mm_srli_si128(products, 8)), 8);
            out[x] = std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
#else
            out[x] = mix(pair[0], pair[1], columns[x].weight);
#endif
        }
    }
    image.setDevicePixelRatio(source.devicePixelRatio());
    return image;
}

std::size_t qHash(const Key& key, std::size_t seed)
{
    return qHashMulti(seed, key.gem, key.radiusBucket, key.liftBucket, key.caption, key.fontSizeBucket, key.dream,
                      key.glowBucket);
}

double bucketRadius(double radius) { return std::max(std::round(radius / 4) * 4, 4.0); }

double fontSizeFor(double radius) { return std::clamp(radius * 0.36, 7.5, 16.0); }

double sideFor(double R) { return (std::max(0.3 * R, 14.0) + R) * 2; }

Key keyFor(int gemIndex, double radius, double lift, double glowBoost, const QString& caption, bool dream)
{
    const double R = bucketRadius(radius);
    const double f = fontSizeFor(R);
    QHash<QPair<QString, int>, QString>& fitted = state().fitted;
    const QPair<QString, int> fit(caption, int(R));
    auto text = fitted.constFind(fit);
    if (text == fitted.constEnd()) {
        if (fitted.size() >= fittedKept) fitted.clear();
        text = fitted.insert(fit, fitCaption(caption, R, f));
    }
    return Key{gemIndex, int(R), rounded(lift * 100), *text, rounded(f * 2), dream, rounded(glowBoost * 100)};
}

namespace {

// A resample of `near` to `sized` started (within this frame's allowance) or, when one runs,
// asked for again; false when the allowance is spent. Newest first, the current frame's before
// those resampled ahead; dropped unmade when no frame has asked for it since the one before last.
bool resampleTo(State& s, const Sized& sized, const StandIn& near, bool ahead)
{
    if (s.resampling.contains(sized)) {
        std::lock_guard guard(s.lock);
        s.resampleAskedAt.insert(sized, s.frame);
        return true;
    }
    if (s.resampleBudget < 1) return false;
    s.resampleBudget -= 1;
    s.resampling.insert(sized);
    {
        std::lock_guard guard(s.lock);
        s.running += 1;
        s.resampleAskedAt.insert(sized, s.frame);
    }
    const double k = sized.radiusBucket / near.radius;
    const QSize size(std::max(1, rounded(near.image.width() * k)), std::max(1, rounded(near.image.height() * k)));
    // As the frame scales the stand-in: Qt's smooth scaling over the whole image.
    const int priority = int(std::min<quint64>(2 * s.frame + (ahead ? 0 : 1), std::numeric_limits<int>::max()));
    s.pendingResamples.push_back({[source = near.image, size, sized]() mutable {
        State& shared = state();
        quint64 asked;
        {
            std::lock_guard guard(shared.lock);
            asked = shared.resampleAskedAt.value(sized);
        }
        QImage image;
        if (asked + 1 >= shared.frame) image = resample(source, size);
        {
            std::lock_guard guard(shared.lock);
            asked = shared.resampleAskedAt.take(sized);
            shared.finishedResamples.push_back({std::move(sized), std::move(image), asked});
            shared.running -= 1;
        }
        shared.idle.notify_all();
    }, priority});
    return true;
}

// Starts the work a frame asked for: its bakes and resamples, then the resamples ahead.
void startFrameWork(State& s)
{
    for (const auto& [sized, near] : s.expected) {
        if (!s.resampled.contains(sized)) resampleTo(s, sized, near, true);
    }
    s.expected.clear();
    startPending(s);
}

// The stand-in resampled to `sized`, marked as asked for in this frame.
const QImage* resampledFor(State& s, const Sized& sized)
{
    const auto it = s.resampled.find(sized);
    if (it == s.resampled.end()) return nullptr;
    it->askedIn = s.frame;
    return &it->image;
}

}  // namespace

namespace {

// What a zoom's stand-ins hold at once, at `scale` pixels per point: about 32 MiB at 2x.
std::size_t standInMemoryFor(double scale) { return std::size_t(8.0 * scale * scale * (1 << 20)); }

}  // namespace

void beginFrame(bool zooming)
{
    State& s = state();
    if (!s.memoryKept) {
        s.memoryKept = true;
        // Behind the first bakes, never holding up a resample.
        bakers().start([bytes = standInMemoryFor(scaleFactor()), turn = StandInMemory::shared().turn()] {
            StandInMemory::shared().keep(bytes, turn);
        }, -1);
    }
    s.frameBudget = bakesPerFrame;
    s.zooming = zooming;
    s.resampleBudget = resamplesPerFrame;
    s.expected.clear();
    {
        std::lock_guard guard(s.lock);
        s.frame += 1;
    }
    takeInFinished(s);
    // Stand-ins of sizes no bubble showed in the last frame.
    s.resampled.removeIf([&s](QHash<Sized, State::Resample>::iterator it) { return it->askedIn + 1 < s.frame; });
}

QImage image(int gemIndex, const WatchPalette::Gem& gem, double radius, double lift, double glowBoost,
             const QString& caption, bool dream)
{
    State& s = state();
    Key key = keyFor(gemIndex, radius, lift, glowBoost, caption, dream);
    if (const auto it = s.sprites.constFind(key); it != s.sprites.constEnd()) {
        // Captions that fit alike share the sprite; each of them may use it as a stand-in. (A
        // caption kept whole is the one the sprite was stored for.)
        if (caption != key.caption) {
            QMap<int, QImage>& sizes = s.sizes[Look{gemIndex, key.liftBucket, key.glowBucket, caption, dream}];
            if (!sizes.contains(key.radiusBucket)) sizes.insert(key.radiusBucket, *it);
        }
        return *it;
    }
    if (s.baking.contains(key)) {
        std::lock_guard guard(s.lock);
        s.askedAt.insert(key, s.frame);
        return {};
    }
    if (s.frameBudget < 1) return {};
    if (s.zooming) {
        const auto sizes = s.sizes.constFind(Look{gemIndex, key.liftBucket, key.glowBucket, caption, dream});
        if (sizes != s.sizes.constEnd() && !sizes->isEmpty()) return {};
    }
    s.frameBudget -= 1;
    s.baking.insert(key);

    BakeRequest request{gem, double(key.radiusBucket), lift, glowBoost, key.caption, fontSizeFor(key.radiusBucket), dream,
                  scaleFactor(), QGuiApplication::font()};
    Look look{gemIndex, key.liftBucket, key.glowBucket, caption, dream};
    int priority;
    {
        std::lock_guard guard(s.lock);
        s.running += 1;
        s.askedAt.insert(key, s.frame);
        priority = int(std::min<quint64>(s.frame, std::numeric_limits<int>::max()));
    }
    // Newest first; a bake that no frame has asked for since the one before last is dropped
    // unbaked (during a zoom most sizes are passed before their turn comes).
    s.pending.push_back({
        [request = std::move(request), key = std::move(key), look = std::move(look)]() mutable {
            State& shared = state();
            bool wanted;
            {
                std::lock_guard guard(shared.lock);
                wanted = shared.askedAt.value(key) + 1 >= shared.frame;
            }
            Finished done{std::move(key), std::move(look), wanted ? bake(request) : QImage()};
            {
                std::lock_guard guard(shared.lock);
                shared.askedAt.remove(done.key);
                shared.finished.push_back(std::move(done));
                shared.running -= 1;
            }
            shared.idle.notify_all();
        },
        priority});
    return {};
}

void endFrame() { startFrameWork(state()); }

void releaseStandInMemory()
{
    state().memoryKept = false;
    StandInMemory::shared().release();
}

std::optional<StandIn> nearest(int gemIndex, double radius, double lift, double glowBoost, const QString& caption,
                               bool dream)
{
    const State& s = state();
    const auto it = s.sizes.constFind(Look{gemIndex, rounded(lift * 100), rounded(glowBoost * 100), caption, dream});
    if (it == s.sizes.constEnd() || it->isEmpty()) return std::nullopt;
    // The larger of two equally near sizes: shrinking blurs less than enlarging.
    const int R = int(bucketRadius(radius));
    auto above = it->lowerBound(R);
    if (above == it->constEnd() || (above != it->constBegin() && R - std::prev(above).key() < above.key() - R))
        --above;
    return StandIn{above.value(), double(above.key())};
}


std::optional<StandIn> standIn(int gemIndex, double radius, double lift, double glowBoost, const QString& caption,
                               bool dream)
{
    State& s = state();
    const Sized sized{Look{gemIndex, rounded(lift * 100), rounded(glowBoost * 100), caption, dream},
                      int(bucketRadius(radius))};
    if (const QImage* image = resampledFor(s, sized)) return StandIn{*image, double(sized.radiusBucket)};
    std::optional<StandIn> near = nearest(gemIndex, radius, lift, glowBoost, caption, dream);
    if (!near || near->radius == sized.radiusBucket) return near;
    // Always from the baked size: a resample of a resample would blur twice.
    resampleTo(s, sized, *near, false);
    if (closeEnough(radius, near->radius)) return near;
    for (const int step : {-4, 4}) {
        Sized beside = sized;
        beside.radiusBucket += step;
        if (!closeEnough(radius, beside.radiusBucket)) continue;
        if (const QImage* image = resampledFor(s, beside)) return StandIn{*image, double(beside.radiusBucket)};
    }
    return near;
}

bool closeEnough(double radius, double standInRadius)
{
    return std::abs(radius - standInRadius) <= std::max(3.0, 0.04 * radius);
}

void expect(int gemIndex, double radius, double lift, double glowBoost, const QString& caption, bool dream)
{
    State& s = state();
    if (s.sprites.contains(keyFor(gemIndex, radius, lift, glowBoost, caption, dream))) return;
    const Sized sized{Look{gemIndex, rounded(lift * 100), rounded(glowBoost * 100), caption, dream},
                      int(bucketRadius(radius))};
    if (resampledFor(s, sized)) return;
    std::optional<StandIn> near = nearest(gemIndex, radius, lift, glowBoost, caption, dream);
    if (near && near->radius != sized.radiusBucket) s.expected.emplace_back(sized, std::move(*near));
}

QString fitCaption(const QString& caption, double radius, double fontSize)
{
    const double budget = std::max(1.5 * radius, 2.0);
    // Every frame asks again for every bubble: a caption of narrow BMP characters that fits even
    // counted per UTF-16 unit (never fewer than its characters) needs no walk.
    if (double(caption.size()) * 0.55 * fontSize <= budget &&
        std::all_of(caption.cbegin(), caption.cend(), [](QChar c) { return c.unicode() < 0x2E80; }))
        return caption;
    double used = 0;
    QString kept;
    for (const QString& character : Text::graphemes(caption)) {
        const char32_t first = character.isEmpty() ? 0 : character.toUcs4().value(0);
        const double width = isWide(first) ? fontSize : 0.55 * fontSize;
        if (used + width > budget) return kept + QChar(0x2026);
        used += width;
        kept += character;
    }
    return caption;
}

void drawCaption(QPainter& p, QPointF centre, const QString& text, double fontSize, QFont font)
{
    if (text.isEmpty()) return;
    font = CanvasPaint::fontAt(font, fontSize, QFont::DemiBold, p.device() ? p.device()->logicalDpiY() : 96);
    const QFontMetricsF metrics(font, p.device());
    const QPointF origin(centre.x() - metrics.horizontalAdvance(text) / 2,
                         centre.y() - metrics.height() / 2 + metrics.ascent());
    p.save();
    p.setFont(font);
    p.setPen(WatchPalette::labelShadow());
    p.drawText(origin + QPointF(0, 1), text);
    p.setPen(WatchPalette::label());
    p.drawText(origin, text);
    p.restore();
}

QImage bake(const BakeRequest& request)
{
    // Whole device pixels, with the disc at the image's centre so that drawing the image
    // centred on a bubble centres the disc.
    const int pixels = int(std::ceil(sideFor(request.radius) * request.scale - 1e-9));
    QImage sprite = CanvasPaint::transparentImage(QSize(pixels, pixels), request.scale);
    if (sprite.isNull()) return {};
    const double c = pixels / request.scale / 2;
    QPainter p(&sprite);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    BubbleRenderer::drawTag(request.gem, QPointF(c, c), request.radius, request.lift, request.glowBoost, p);
    if (request.dream) drawSheen(p, QPointF(c, c), request.radius);
    drawCaption(p, QPointF(c, c), request.title, request.fontSize, request.font);
    p.end();
    return trimmed(sprite);
}

double scaleFactor()
{
    const State& s = state();
    if (s.scaleOverride) return *s.scaleOverride;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 2.0;
}

void setScaleFactor(std::optional<double> scale) { state().scaleOverride = scale; }

void finishBakes()
{
    State& s = state();
    startFrameWork(s);
    {
        // Not the pool's own wait, which also ends its threads.
        std::unique_lock guard(s.lock);
        s.idle.wait(guard, [&s] { return s.running == 0; });
    }
    takeInFinished(s);
}

int count() { return int(state().sprites.size()); }

int bakesInFlight() { return int(state().baking.size()); }

void clear()
{
    finishBakes();
    State& s = state();
    s.sprites.clear();
    s.sizes.clear();
    s.resampled.clear();
}

}  // namespace BubbleSpriteCache
