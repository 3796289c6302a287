// The bubble canvas's per-frame costs: one physics step, one gem bake, and one whole frame (the
// step plus drawing every bubble from baked sprites, as the canvas does once its sprites exist).
#include "canvas/BubblePhysicsEngine.h"
#include "canvas/BubbleRenderer.h"
#include "canvas/WatchPalette.h"

#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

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

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
