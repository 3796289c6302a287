// The bubble canvas's per-frame costs: one physics step, one gem bake, and one whole frame (the
// step plus drawing every bubble from baked sprites, as the canvas does once its sprites exist);
// then the canvas view itself: its frame with warm sprites and with every bubble drawn directly,
// its worst frame during a zoom, and how long 300 new tags take to get their sprites. Then the
// two other skins' frames (motion and drawing) beside as many plain capsules or discs.
#include "canvas/BubbleCanvasView.h"
#include "canvas/BubblePhysicsEngine.h"
#include "canvas/BubbleRenderer.h"
#include "canvas/BubbleSpriteCache.h"
#include "canvas/CanvasDensityStore.h"
#include "canvas/CanvasPaint.h"
#include "canvas/CatBalloonCanvasView.h"
#include "canvas/MarqueeCanvasView.h"
#include "canvas/WatchPalette.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <ctime>
#include <random>
#include <thread>

namespace {

constexpr double frameTime = 1.0 / 30;
const QSizeF viewSize(1280, 800);

// N bubbles placed as the engine places tags, then left to settle for two seconds.
std::vector<BubbleNode> settledCloud(int n)
{
    std::mt19937 random(42);
    std::uniform_real_distribution<double> velocity(-40, 40);
    std::uniform_real_distribution<double> share(0, 1);
    std::vector<BubbleNode> nodes;
    for (int i = 0; i < n; ++i) {
        BubbleNode b;
        b.id = QStringLiteral("tag%1").arg(i);
        b.tagId = b.id;
        b.caption = b.id;
        const double angle = 2.39996 * i;
        const double distance = 30 * std::sqrt(double(i)) + 46;
        b.x = distance * std::cos(angle);
        b.y = distance * std::sin(angle);
        b.vx = velocity(random);
        b.vy = velocity(random);
        b.restR = 18 * std::sqrt(share(random)) + 18;
        b.tintIndex = WatchPalette::tagSlot(b.caption);
        b.phase = 1.17 * i + 2 * share(random);
        nodes.push_back(b);
    }
    double t = 0;
    for (int i = 0; i < 60; ++i, t += frameTime)
        BubblePhysicsEngine::integrateAt(t, nodes, frameTime, QPointF(40, -20), std::nullopt, std::nullopt, viewSize,
                                         0.6, QPointF(0, 0), true);
    return nodes;
}

double step(std::vector<BubbleNode>& nodes, double t)
{
    return BubblePhysicsEngine::integrateAt(t, nodes, frameTime, QPointF(40, -20), QStringLiteral("tag3"), std::nullopt,
                                            viewSize, 0.6, QPointF(0, 0), true);
}

void PhysicsStep(benchmark::State& state)
{
    std::vector<BubbleNode> nodes = settledCloud(int(state.range(0)));
    double t = 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(step(nodes, t));
        t += frameTime;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(PhysicsStep)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMicrosecond);

// One bake of a gem into a sprite at the given radius and pixel density.
void GemBake(benchmark::State& state)
{
    const double radius = double(state.range(0));
    const qreal dpr = qreal(state.range(1));
    const double side = (std::max(0.3 * radius, 14.0) + radius) * 2;
    for (auto _ : state) {
        QImage sprite(QSize(int(std::ceil(side * dpr)), int(std::ceil(side * dpr))), QImage::Format_ARGB32_Premultiplied);
        sprite.setDevicePixelRatio(dpr);
        sprite.fill(Qt::transparent);
        QPainter p(&sprite);
        BubbleRenderer::drawTag(WatchPalette::sapphire(), QPointF(side / 2, side / 2), radius, 1, 1, p);
        p.end();
        benchmark::DoNotOptimize(sprite.constBits());
    }
}
BENCHMARK(GemBake)
    ->Args({20, 1})->Args({36, 1})->Args({64, 1})->Args({36, 2})->Args({56, 2})->Args({64, 2})
    ->Unit(benchmark::kMicrosecond);

// One stand-in resampled from a baked sprite to the next size up (4 points more), at 2×, into
// the stand-ins' memory as a zoom finds it.
void StandInResample(benchmark::State& state)
{
    BubbleSpriteCache::BakeRequest request{WatchPalette::sapphire(), double(state.range(0)), 1, 1, QStringLiteral("tag"),
                                           BubbleSpriteCache::fontSizeFor(double(state.range(0))), false, 2,
                                           QApplication::font()};
    const QImage sprite = BubbleSpriteCache::bake(request);
    const double k = (state.range(0) + 4.0) / double(state.range(0));
    const QSize size(int(std::lround(sprite.width() * k)), int(std::lround(sprite.height() * k)));
    // One stand-in held, as a zoom holds many: the memory freed between two resamples is reused.
    const QImage held = BubbleSpriteCache::resample(sprite, size);
    for (auto _ : state) benchmark::DoNotOptimize(BubbleSpriteCache::resample(sprite, size).constBits());
    state.counters["pixels"] = double(size.width()) * size.height();
}
BENCHMARK(StandInResample)->Arg(32)->Arg(64)->Arg(120)->Unit(benchmark::kMicrosecond);

// Sprites by gem and 4-point radius bucket, baked ahead as a warm sprite cache holds them.
class Sprites {
public:
    explicit Sprites(qreal dpr) : m_dpr(dpr) {}

    const QImage& of(int gem, double radius)
    {
        const int bucket = std::max(4, int(std::lround(radius / 4)) * 4);
        const int key = gem * 10000 + bucket;
        auto it = m_images.find(key);
        if (it == m_images.end()) {
            const double side = (std::max(0.3 * bucket, 14.0) + bucket) * 2;
            QImage sprite(QSize(int(std::ceil(side * m_dpr)), int(std::ceil(side * m_dpr))), QImage::Format_ARGB32_Premultiplied);
            sprite.setDevicePixelRatio(m_dpr);
            sprite.fill(Qt::transparent);
            QPainter p(&sprite);
            BubbleRenderer::drawTag(WatchPalette::satellite(gem), QPointF(side / 2, side / 2), bucket, 1, 1, p);
            p.end();
            it = m_images.insert(key, sprite);
        }
        return *it;
    }

private:
    qreal m_dpr;
    QHash<int, QImage> m_images;
};

void FullFrame(benchmark::State& state)
{
    const qreal dpr = qreal(state.range(1));
    std::vector<BubbleNode> nodes = settledCloud(int(state.range(0)));
    const double zoom = 0.6;
    QImage frame((viewSize * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(dpr);
    Sprites sprites(dpr);
    auto draw = [&] {
        QPainter p(&frame);
        p.fillRect(QRectF(QPointF(0, 0), viewSize), Qt::black);
        for (const BubbleNode& b : nodes) {
            const double r = std::max(b.restR * b.scale * zoom, 1.5);
            if (r <= 3) continue;
            const QPointF c(b.x * zoom + viewSize.width() / 2, b.y * zoom + viewSize.height() / 2);
            const QImage& sprite = sprites.of(b.tintIndex, r);
            const QSizeF size = sprite.deviceIndependentSize();
            p.drawImage(QPointF(std::round(c.x() - size.width() / 2), std::round(c.y() - size.height() / 2)), sprite);
        }
    };
    draw();  // warms the sprites
    double t = 2;
    for (auto _ : state) {
        step(nodes, t);
        draw();
        t += frameTime;
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(FullFrame)
    ->Args({100, 1})->Args({300, 1})->Args({1000, 1})
    ->Args({100, 2})->Args({300, 2})->Args({1000, 2})
    ->Unit(benchmark::kMillisecond);

// --- the canvas view ---------------------------------------------------------------------------

QList<TagStat> manyTags(int n)
{
    static const char* const words[] = {"travel", "invoice", "garden", "receipt", "family", "water", "food", "plant",
                                        "report", "museum", "contract", "beach", "office", "recipe", "concert", "tax"};
    std::mt19937 random(7);
    std::uniform_int_distribution<int> count(1, 60);
    QList<TagStat> tags;
    for (int i = 0; i < n; ++i) {
        TagStat t;
        t.name = QStringLiteral("%1 %2").arg(QLatin1String(words[i % std::size(words)])).arg(i);
        t.count = count(random);
        tags.append(t);
    }
    return tags;
}

// PLIVET_BENCH_HELPERS=<n> gives the view's frames n band helper threads (0: the main thread
// alone, as on two processors); unset, as many as the canvas takes on this machine.
std::optional<int> benchHelpers()
{
    if (!qEnvironmentVariableIsSet("PLIVET_BENCH_HELPERS")) return std::nullopt;
    return qEnvironmentVariableIntValue("PLIVET_BENCH_HELPERS");
}

// With PLIVET_BENCH_SHOTS=<folder>, frames are saved there as PNG files to be looked at.
void saveShot(const QImage& frame, const QString& name)
{
    const QString folder = qEnvironmentVariable("PLIVET_BENCH_SHOTS");
    if (!folder.isEmpty()) frame.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

double threadSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// A view over an engine with 300 settled tags, fitted to 1280 × 800, rendered into an image of
// the given density; the engine's own timer does not run, so only drawing is measured.
class ViewRig {
public:
    explicit ViewRig(qreal dpr, int tags = 300) : view(engine), frame((viewSize * dpr).toSize(), QImage::Format_ARGB32_Premultiplied)
    {
        BubbleSpriteCache::setScaleFactor(dpr);
        BubbleSpriteCache::clear();
        frame.setDevicePixelRatio(dpr);
        view.resize(viewSize.toSize());
        engine.sync(manyTags(tags), {}, QStringLiteral("A dream of rivers"));
        engine.noteSize(viewSize);
        std::vector<BubbleNode> nodes = engine.nodes();
        double t = 2;
        for (int i = 0; i < 90; ++i, t += frameTime)
            BubblePhysicsEngine::integrateAt(t, nodes, frameTime, std::nullopt, std::nullopt, std::nullopt, viewSize,
                                             engine.camScale(), QPointF(engine.camX(), engine.camY()), false);
        engine.applyIntegration(nodes);
        engine.fitCamera();
    }
    ~ViewRig() { BubbleSpriteCache::clear(); }

    void render() { view.render(&frame); }
    // Frames until one finds every sprite it needs.
    void warm()
    {
        for (int i = 0; i < 1000; ++i) {
            render();
            if (BubbleSpriteCache::bakesInFlight() == 0) return;
            BubbleSpriteCache::finishBakes();
        }
    }
    void zoomTo(double scale) { engine.zoomBy(scale / engine.camScale(), std::nullopt, viewSize); }

    BubblePhysicsEngine engine;
    BubbleCanvasView view;
    QImage frame;
};

// The view's frame with warm sprites, at the zoom that fits the canvas or (second argument) at
// zoom 1 or 4 as a zoom's frames find the canvas once their sprites are there.
void ViewFrame(benchmark::State& state)
{
    ViewRig rig(qreal(state.range(0)));
    if (state.range(1) > 0) rig.zoomTo(double(state.range(1)));
    rig.warm();
    for (auto _ : state) {
        rig.render();
        benchmark::DoNotOptimize(rig.frame.constBits());
    }
    state.counters["bubbles"] = double(rig.engine.nodes().size());
    state.counters["zoom"] = rig.engine.camScale();
    saveShot(rig.frame, QStringLiteral("view-%1x-zoom%2").arg(state.range(0)).arg(state.range(1)));
}
BENCHMARK(ViewFrame)->Args({1, 0})->Args({2, 0})->Args({2, 1})->Args({2, 4})->Unit(benchmark::kMillisecond);

// The same frame with no sprite at all: every bubble painted with its gradients and caption.
void AllDirectFrame(benchmark::State& state)
{
    ViewRig rig(qreal(state.range(0)));
    const QFont font = QApplication::font();
    for (auto _ : state) {
        QPainter p(&rig.frame);
        p.fillRect(QRectF(QPointF(0, 0), viewSize), Qt::black);
        for (const BubbleNode& n : rig.engine.nodes()) {
            const double r = std::max(n.restR * n.scale * rig.engine.camScale(), 1.5);
            if (r <= 3) continue;
            BubbleCanvasView::drawDirectly(p, WatchPalette::satellite(n.tintIndex), rig.engine.toView(QPointF(n.x, n.y), viewSize),
                                           r, 1.0, n.caption, font);
        }
        p.end();
        benchmark::DoNotOptimize(rig.frame.constBits());
    }
}
BENCHMARK(AllDirectFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Frames paced at 60 Hz while `step` changes the canvas, until `done` holds or `limit` frames
// have passed; reports the worst and mean frame (main thread, wall and CPU), which frame was the
// worst and the time taken; PLIVET_BENCH_FRAMES=1 prints every frame. Not inlined, so that a
// profile finds the frames.
template <typename Step, typename Done>
__attribute__((noinline)) void pacedFrames(benchmark::State& state, ViewRig& rig, int limit, Step step, Done done,
                                           const char* shots)
{
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::microseconds(16667);
    double worstWall = 0;
    double worstCpu = 0;
    double sumWall = 0;
    double sumCpu = 0;
    int frames = 0;
    const auto start = Clock::now();
    auto next = start;
    double finishedAfter = -1;
    int worstFrame = 0;
    const bool eachFrame = qEnvironmentVariableIsSet("PLIVET_BENCH_FRAMES");
    for (; frames < limit; ++frames) {
        step(frames);
        const auto before = Clock::now();
        const double cpuBefore = threadSeconds();
        rig.render();
        const double wall = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
        worstWall = std::max(worstWall, wall);
        const double cpu = (threadSeconds() - cpuBefore) * 1000;
        if (cpu > worstCpu) worstFrame = frames;
        worstCpu = std::max(worstCpu, cpu);
        if (eachFrame) std::fprintf(stderr, "frame %d: %.2f ms CPU, %.2f ms wall\n", frames, cpu, wall);
        if (frames % 10 == 0) saveShot(rig.frame, QStringLiteral("%1-%2").arg(QLatin1String(shots)).arg(frames));
        sumCpu += cpu;
        sumWall += wall;
        if (done()) {
            finishedAfter = std::chrono::duration<double>(Clock::now() - start).count();
            ++frames;
            break;
        }
        next += period;
        std::this_thread::sleep_until(next);
    }
    state.counters["worst_ms"] = worstWall;
    state.counters["worst_cpu_ms"] = worstCpu;
    state.counters["worst_frame"] = worstFrame;
    state.counters["mean_ms"] = sumWall / std::max(frames, 1);
    state.counters["mean_cpu_ms"] = sumCpu / std::max(frames, 1);
    state.counters["frames"] = frames;
    if (finishedAfter >= 0) state.counters["done_s"] = finishedAfter;
}

// Zooming from 1 to 4 over one second at 2×, with the sprites of zoom 1 warm: sizes that are
// not baked yet are drawn from the nearest baked size while they bake. The argument is the
// number of helper threads that paint the frame's bands with the main thread (-1: as many as
// the canvas takes on this machine; 0: the main thread paints every band).
void ZoomFrames(benchmark::State& state)
{
    if (state.range(0) >= 0) CanvasPaint::setBandHelpers(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        ViewRig rig(2);
        rig.zoomTo(1);
        rig.warm();
        state.ResumeTiming();
        pacedFrames(state, rig, 60, [&](int frame) { rig.zoomTo(std::pow(4.0, (frame + 1) / 60.0)); },
                    [] { return false; }, "zoom");
    }
    state.counters["helpers"] = CanvasPaint::bandHelpers();
    CanvasPaint::setBandHelpers(benchHelpers());
}
BENCHMARK(ZoomFrames)->Arg(0)->Arg(-1)->Iterations(1)->Unit(benchmark::kMillisecond);

// 300 new tags at 2×: frames until every bubble shows its own sprite, and the worst of them.
void NewTagsFrames(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        ViewRig rig(2);
        state.ResumeTiming();
        pacedFrames(state, rig, 600, [](int) {}, [] { return BubbleSpriteCache::bakesInFlight() == 0; }, "newtags");
    }
}
BENCHMARK(NewTagsFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- the marquee and cat skins -------------------------------------------------------------------

// One skin frame after another at 60 Hz of its own clock, into an image of the given density.
template <typename View>
class SkinRig {
public:
    SkinRig(int tags, qreal dpr) : view(density), frame((viewSize * dpr).toSize(), QImage::Format_ARGB32_Premultiplied)
    {
        frame.setDevicePixelRatio(dpr);
        view.setTimeSource([this] { return now; });
        view.resize(viewSize.toSize());
        view.setTags(manyTags(tags));
        view.setLatestDreamTitle(QStringLiteral("A dream of rivers"));
    }
    void render()
    {
        now += 1.0 / 60;
        QPainter p(&frame);
        p.fillRect(QRectF(QPointF(0, 0), viewSize), Qt::black);  // the host's layer
        view.drawFrame(p, now);
    }

    CanvasDensityStore density;
    View view;
    QImage frame;
    double now = 7e8;
};

void MarqueeFrame(benchmark::State& state)
{
    SkinRig<MarqueeCanvasView> rig(int(state.range(0)), qreal(state.range(1)));
    for (int i = 0; i < 120; ++i) rig.render();
    for (auto _ : state) {
        rig.render();
        benchmark::DoNotOptimize(rig.frame.constBits());
    }
}
BENCHMARK(MarqueeFrame)->Args({300, 1})->Args({300, 2})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// After ten seconds of flight, so the balloons crowd under the ceiling and every picture is made.
void CatFrame(benchmark::State& state)
{
    SkinRig<CatBalloonCanvasView> rig(int(state.range(0)), qreal(state.range(1)));
    for (int i = 0; i < 600; ++i) rig.render();
    for (auto _ : state) {
        rig.render();
        benchmark::DoNotOptimize(rig.frame.constBits());
    }
    state.counters["balloons"] = double(rig.view.clock().balloons.size());
}
BENCHMARK(CatFrame)
    ->Args({300, 1})->Args({300, 2})->Args({600, 1})->Args({600, 2})
    ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

// The cat skin's motion alone (flight, collisions, walls, squash) for one frame.
void CatStep(benchmark::State& state)
{
    SkinRig<CatBalloonCanvasView> rig(int(state.range(0)), 1);
    for (int i = 0; i < 600; ++i) rig.render();
    for (auto _ : state) {
        rig.now += 1.0 / 60;
        rig.view.advance(rig.now, viewSize);
    }
}
BENCHMARK(CatStep)->Arg(300)->Arg(600)->Unit(benchmark::kMicrosecond);

// As many plain antialiased capsules (or discs) as tags, in one colour each, without text.
void PlainShapes(benchmark::State& state, bool discs)
{
    const int n = int(state.range(0));
    const qreal dpr = qreal(state.range(1));
    QImage frame((viewSize * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(dpr);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> x(0, viewSize.width()), y(0, viewSize.height()), size(0, 1);
    struct Shape {
        QRectF rect;
        QColor color;
    };
    std::vector<Shape> shapes;
    for (int i = 0; i < n; ++i) {
        const double h = discs ? 40 + 36 * size(random) : 24 + 14 * size(random);
        const double w = discs ? h : 60 + 80 * size(random);
        shapes.push_back({QRectF(x(random), y(random), w, h), QColor::fromHsv(i * 37 % 360, 160, 230)});
    }
    for (auto _ : state) {
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(QRectF(QPointF(0, 0), viewSize), Qt::black);
        p.setPen(Qt::NoPen);
        for (const Shape& s : shapes) {
            p.setBrush(s.color);
            if (discs) {
                p.drawEllipse(s.rect);
            } else {
                p.drawRoundedRect(s.rect, s.rect.height() / 2, s.rect.height() / 2);
            }
        }
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
void PlainCapsules(benchmark::State& state) { PlainShapes(state, false); }
void PlainDiscs(benchmark::State& state) { PlainShapes(state, true); }
BENCHMARK(PlainCapsules)->Args({300, 1})->Args({300, 2})->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PlainDiscs)
    ->Args({300, 1})->Args({300, 2})->Args({600, 1})->Args({600, 2})
    ->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    CanvasPaint::setBandHelpers(benchHelpers());
    // PLIVET_BENCH_BAND_ROWS=<n> paints the view's frames in bands of n device rows (0: one pass).
    if (qEnvironmentVariableIsSet("PLIVET_BENCH_BAND_ROWS"))
        BubbleCanvasView::setBandRows(qEnvironmentVariableIntValue("PLIVET_BENCH_BAND_ROWS"));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
