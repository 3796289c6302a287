/*
 * Turns the time since the first show into flight, wordmark, flash and fade values, and paints
 * from those values. Showing the widget starts a 16 ms frame timer; tick() reads the clock,
 * recomputes the state and requests a repaint. A click adds a second, quicker fade that runs
 * beside the timeline. The timeline's end, a skip and an early hide all lead to finish(), which
 * lets the callback through once.
 */
#include "app/LaunchSplashView.h"

#include "app/ReducedMotion.h"
#include "app/SteadyClock.h"
#include "canvas/BubbleRenderer.h"

#include <QEasingCurve>
#include <QFont>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// The timeline, in milliseconds from its start.
constexpr qint64 kFlightStart[3] = {0, 450, 900};
constexpr qint64 kRevealAt = 1750;
constexpr qint64 kRevealMs = 400;
// The flash climbs from 1900 to 2020 ms, holds full strength for 10 ms, then falls from 2030 to
// 2530.
constexpr qint64 kFlashUpAt = 1900;
constexpr qint64 kFlashUpMs = 120;
constexpr qint64 kFlashDownAt = 2030;
constexpr qint64 kFlashDownMs = 500;
// The fade is complete at 3880 + 850 = 4730 ms, 270 ms before the timeline ends and reports.
constexpr qint64 kFadeAt = 3880;
constexpr qint64 kFadeMs = 850;

// The period, in seconds, of the spring without damping. With a damping of 0.7 the value peaks
// near 1.046 about 0.6 s after the start, then settles on 1.
constexpr double kSpringResponse = 0.85;
constexpr double kSpringDamping = 0.7;

// Room around a baked gem for its halos and their blur.
constexpr double kGemMargin = 24;
// Glow levels the flash is baked at.
constexpr double kGlowSteps = 16;

// A cubic Bézier from (0, 0) to (1, 1) with these two control points.
QEasingCurve cubicBezier(QPointF c1, QPointF c2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

const QEasingCurve& easeOut()
{
    static const QEasingCurve curve = cubicBezier(QPointF(0, 0), QPointF(0.58, 1));
    return curve;
}

const QEasingCurve& easeIn()
{
    static const QEasingCurve curve = cubicBezier(QPointF(0.42, 0), QPointF(1, 1));
    return curve;
}

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Fraction of an animation of `duration` begun at `start`, shaped by `curve`.
double animated(qint64 t, qint64 start, qint64 duration, const QEasingCurve& curve)
{
    // Gives 0 until the start, while the clamp below holds the end value after the duration. For
    // the wordmark at t = 1950, (1950 - 1750) / 400 feeds 0.5 into the curve.
    if (t <= start) return 0;
    return curve.valueForProgress(clamp01(double(t - start) / double(duration)));
}

// A damped spring from 0 to 1 (it overshoots a little before it settles).
double spring(double seconds)
{
    if (seconds <= 0) return 0;
    const double omega = 2 * std::numbers::pi / kSpringResponse;
    const double zeta = kSpringDamping;
    // Needs a damping below 1: at exactly 1 this is zero, and the sine term below divides by it.
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    const double decay = std::exp(-zeta * omega * seconds);
    // The sine term cancels the initial velocity, so the motion starts from rest instead of with a
    // jerk.
    return 1 - decay * (std::cos(damped * seconds) + (zeta * omega / damped) * std::sin(damped * seconds));
}

}  // namespace

LaunchSplashView::LaunchSplashView(std::function<void()> onDone, QWidget* parent, Environment environment)
    : QWidget(parent), m_onDone(std::move(onDone)), m_env(std::move(environment))
{
    // Filled in here because the other methods call both functions without checking them.
    if (!m_env.now) m_env.now = SteadyClock::now;
    if (!m_env.reducedMotion) m_env.reducedMotion = ReducedMotion::isOn;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(false);
    m_frame.setInterval(16);
    m_frame.setTimerType(Qt::PreciseTimer);
    connect(&m_frame, &QTimer::timeout, this, &LaunchSplashView::tick);
}

const std::array<WatchPalette::Gem, 3>& LaunchSplashView::gems()
{
    static const std::array<WatchPalette::Gem, 3> list{WatchPalette::amethyst(), WatchPalette::teal(),
                                                       WatchPalette::sapphire()};
    return list;
}

QPointF LaunchSplashView::gemTarget(int index, QSizeF size)
{
    // The triangle hangs on a point 20 above the middle. In a 1280 by 800 splash that is (640,
    // 380), giving targets (640, 334), (592, 418) and (688, 418).
    const double cx = size.width() * 0.5;
    const double cy = size.height() * 0.5 - 20;
    switch (index) {
    case 0: return {cx, cy - 46};
    case 1: return {cx - 48, cy + 38};
    default: return {cx + 48, cy + 38};
    }
}

QPointF LaunchSplashView::gemStart(int index, QSizeF size)
{
    const double cx = size.width() * 0.5;
    const double cy = size.height() * 0.5 - 20;
    switch (index) {
    // A gem's image reaches 64 + 24 = 88 from its centre, so starting 140 beyond an edge keeps it
    // wholly out of sight.
    case 0: return {cx, -140};
    case 1: return {-140, cy + 140};
    default: return {size.width() + 140, cy + 140};
    }
}

QPointF LaunchSplashView::gemPosition(int index, double progress, QSizeF size)
{
    const double t = std::clamp(progress, 0.0, 1.15);
    const double e = clamp01(t);
    // Eases the spring's value once more: progress 0.5 already covers 1 - 0.5³ = 0.875 of the
    // path. Past 1 this stays at 1 and the excess is added linearly, so 1.046 puts the gem 4.6 %
    // beyond its target.
    const double k = 1 - std::pow(1 - e, 3);
    const double over = t > 1 ? t - 1 : 0;
    const QPointF start = gemStart(index, size);
    const QPointF path = gemTarget(index, size) - start;
    return start + path * k + path * over;
}

qint64 LaunchSplashView::now() const { return m_env.now(); }

void LaunchSplashView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // m_started stays set once playing, so hiding the window and showing it again does not restart
    // the timeline.
    if (!m_started && !m_didFinish) play();
}

void LaunchSplashView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Taken away before the end: the rest of the timeline has nothing left to wait for. Only an
    // explicit hide counts, not its window closing or being minimised.
    if (!event->spontaneous() && isHidden() && !m_didFinish) {
        m_frame.stop();
        finish();
    }
}

void LaunchSplashView::play()
{
    // On this path m_started stays empty, so the splash paints plain black until it is removed.
    if (m_env.reducedMotion()) {
        // Nothing animates; report at once, after the show has been handled.
        QTimer::singleShot(0, this, &LaunchSplashView::finish);
        return;
    }
    m_started = now();
    m_frame.start();
    // Sets the state for time zero now rather than one timer interval later.
    tick();
}

void LaunchSplashView::skip()
{
    // Only the first click counts; taking the time again would start the fade over.
    if (!m_skippedAt) {
        m_skippedAt = now();
        // Keeps how far the splash has already faded, so the skip continues from there without a
        // jump.
        m_fadeAtSkip = m_fade;
    }
    // The timer may be idle, as under reduced motion; tick() can run the skip without a timeline.
    if (!m_frame.isActive()) m_frame.start();
}

void LaunchSplashView::tick()
{
    const qint64 at = now();
    bool running = false;
    double fade = 0;

    if (m_started) {
        const qint64 t = at - *m_started;
        // A gem that has not set off gets a negative time, which spring() turns into 0. At t =
        // 1000 the three have flown for 1.0, 0.55 and 0.1 s.
        for (int i = 0; i < 3; ++i) m_progress[size_t(i)] = spring(double(t - kFlightStart[i]) / 1000.0);
        m_wordmark = animated(t, kRevealAt, kRevealMs, easeOut());
        if (t < kFlashDownAt)
            m_flash = animated(t, kFlashUpAt, kFlashUpMs, easeOut());
        else
            m_flash = 1 - animated(t, kFlashDownAt, kFlashDownMs, easeIn());
        fade = animated(t, kFadeAt, kFadeMs, easeOut());
        running = t < kTimelineMs;
        if (!running) finish();
    }
    if (m_skippedAt) {
        const qint64 since = at - *m_skippedAt;
        // Covers what is left of the fade: from 0.4 at the click, a curve value of 0.5 gives 0.4 +
        // 0.6 × 0.5 = 0.7.
        const double skipFade = m_fadeAtSkip + (1 - m_fadeAtSkip) * animated(since, 0, kSkipFadeMs, easeOut());
        // Both fades may be running; taking the larger keeps the splash from becoming more opaque
        // again.
        fade = std::max(fade, skipFade);
        // Members are still used below, so a callback that removes the splash has to defer its
        // deletion, as MainWindow::removeOverlay() does.
        if (since >= kSkipFinishMs) finish();
        running = running || since < std::max(kSkipFadeMs, kSkipFinishMs);
    }
    m_fade = fade;
    if (!running) m_frame.stop();
    update();
}

void LaunchSplashView::finish()
{
    if (m_didFinish) return;
    // Set before the call: a callback that hides the splash runs hideEvent(), which would
    // otherwise report a second time.
    m_didFinish = true;
    // The callback may take the splash away; touch nothing after it.
    const auto done = m_onDone;
    // Runs a local copy, so the function object does not depend on the member while it executes.
    if (done) done();
}

void LaunchSplashView::mousePressEvent(QMouseEvent* event)
{
    // An accepted click is not passed on to the parent widget.
    event->accept();
    skip();
}

const QImage& LaunchSplashView::gemImage(int index, double glowBoost, qreal dpr)
{
    // The resting glow has its own set, which survives the flash and is reused after it. Glow
    // levels of the flash overwrite the other set one after another.
    const bool resting = std::abs(glowBoost - 1.1) < 1e-9;
    Baked& baked = resting ? m_resting : m_current;
    // The key covers a whole set, so a new glow or pixel ratio redraws all three gems, and later
    // calls for the other two find them ready.
    if (baked.glowBoost != glowBoost || baked.dpr != dpr) {
        const double side = 2 * (kOrbRadius + kGemMargin);
        // The side is 2 × (64 + 24) = 176 logical pixels, or 264 device pixels at a ratio of 1.5.
        // Rounding up keeps a partial pixel at the edge.
        const int device = int(std::ceil(side * dpr));
        for (int i = 0; i < 3; ++i) {
            QImage image(device, device, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::transparent);
            QPainter p(&image);
            BubbleRenderer::drawTag(gems()[size_t(i)], QPointF(side / 2, side / 2), kOrbRadius, 1, glowBoost, p);
            // Painting must end before the image is moved into the set.
            p.end();
            baked.images[size_t(i)] = std::move(image);
            ++m_bakes;
        }
        baked.glowBoost = glowBoost;
        baked.dpr = dpr;
    }
    return baked.images[size_t(index)];
}

void LaunchSplashView::paintEvent(QPaintEvent*)
{
    const QSizeF size = QSizeF(this->size());
    const qreal dpr = devicePixelRatioF();

    // Paints the unfaded scene in logical coordinates, either straight onto the widget or into the
    // fade's layer.
    auto drawStack = [&](QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.fillRect(QRectF(QPointF(0, 0), size), Qt::black);
        if (!m_started) return;

        // The gems glow more while the flash is up; the glow is baked in steps.
        const double level = std::round(m_flash * kGlowSteps) / kGlowSteps;
        // Ranges from 1.1 at rest to 2.0 at full flash. Rounding to sixteenths lets neighbouring
        // frames share a baked set instead of drawing the gems anew.
        const double glowBoost = 1.1 + 0.9 * level;
        const double side = 2 * (kOrbRadius + kGemMargin);
        for (int i = 0; i < 3; ++i) {
            const QPointF at = gemPosition(i, m_progress[size_t(i)], size);
            p.drawImage(QRectF(at.x() - side / 2, at.y() - side / 2, side, side), gemImage(i, glowBoost, dpr));
        }

        if (m_wordmark > 0) {
            QFont font(QStringLiteral("Sora"));
            font.setPixelSize(64);
            font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
            p.save();
            const QPointF centre(size.width() / 2, size.height() / 2 + 140);
            // With the origin at the text's centre, the scaling grows the wordmark from its middle
            // rather than from a corner.
            p.translate(centre);
            p.scale(textScale(), textScale());
            p.setFont(font);
            p.setOpacity(m_wordmark);
            p.setPen(QColor(255, 255, 255, qRound(0.85 * 255)));
            const QRectF box(-size.width() / 2, -60, size.width(), 120);
            p.drawText(box, Qt::AlignCenter, QStringLiteral("Plivet"));
            p.restore();
        }

        if (m_flash > 0) {
            p.save();
            QRadialGradient light(QPointF(size.width() / 2, size.height() / 2), 280);
            light.setColorAt(0, QColor(255, 255, 255, 128));
            light.setColorAt(1, QColor(255, 255, 255, 0));
            // Adds light to what is already painted, so the gems shine through instead of being
            // covered.
            p.setCompositionMode(QPainter::CompositionMode_Plus);
            p.setOpacity(m_flash * 0.55);
            p.fillRect(QRectF(QPointF(0, 0), size), light);
            // The whole scene brightens with the flash.
            p.setOpacity(1);
            p.fillRect(QRectF(QPointF(0, 0), size), QColor(255, 255, 255, qRound(m_flash * 0.22 * 255)));
            p.restore();
        }
    };

    QPainter painter(this);
    // Without a fade the scene goes directly to the widget, sparing a full-size image per frame.
    if (m_fade <= 0) {
        drawStack(painter);
        return;
    }
    // Fading: the stack as one layer, more transparent and slightly larger.
    QImage frame((size * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(dpr);
    frame.fill(Qt::transparent);
    {
        // This painter's scope closes before the frame is drawn, as an image should not be read
        // while it is being painted on.
        QPainter p(&frame);
        drawStack(p);
    }
    const double scale = 1 + 0.05 * m_fade;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(1 - m_fade);
    // Scales about the middle: the origin moves there, the scale applies, and the origin moves
    // back. At a fade of 0.5 the layer is 1.025 times its size at half opacity.
    painter.translate(size.width() / 2, size.height() / 2);
    painter.scale(scale, scale);
    painter.translate(-size.width() / 2, -size.height() / 2);
    painter.drawImage(QRectF(QPointF(0, 0), size), frame);
}
