#pragma once

#include "canvas/WatchPalette.h"

#include <QImage>
#include <QList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

// The animation that covers the main window at start: three gems of the canvas palette fly in
// from outside and settle in a triangle, the wordmark fades in beneath them, a soft white flash
// passes, and the whole splash fades out; about five seconds, at once under reduced motion. A
// click skips it. `onDone` is called exactly once, when the animation has finished or been
// skipped (or the splash was hidden before that). Every state is a function of the time since the
// timeline began, so a resize moves the gems with the window.
class LaunchSplashView : public QWidget {
    Q_OBJECT
public:
    struct Environment {
        // Monotonic milliseconds; a steady clock when not given.
        std::function<qint64()> now;
        // Whether motion is to be reduced; ReducedMotion::isOn when not given.
        std::function<bool()> reducedMotion;
    };

    explicit LaunchSplashView(std::function<void()> onDone, QWidget* parent = nullptr, Environment environment = {});

    static constexpr double kOrbRadius = 64;
    static constexpr qint64 kTimelineMs = 5000;  // the sum of the timeline's pauses
    static constexpr qint64 kSkipFadeMs = 150;
    static constexpr qint64 kSkipFinishMs = 160;

    // The gems in flight order: amethyst, teal, sapphire.
    static const std::array<WatchPalette::Gem, 3>& gems();
    // Where gem `index` stands at flight progress `progress` (0 start, 1 target, up to 1.15 past
    // it along its path) in a splash of `size`.
    static QPointF gemPosition(int index, double progress, QSizeF size);
    static QPointF gemStart(int index, QSizeF size);
    static QPointF gemTarget(int index, QSizeF size);

    // The state at this moment (updated by tick()).
    double progress(int index) const { return m_progress[size_t(index)]; }
    bool revealed() const { return m_wordmark > 0; }
    double wordmarkOpacity() const { return m_wordmark; }
    double textScale() const { return 0.92 + 0.08 * m_wordmark; }
    double flash() const { return m_flash; }
    bool fading() const { return m_fade > 0; }
    double fade() const { return m_fade; }
    bool didFinish() const { return m_didFinish; }
    bool isPlaying() const { return m_started.has_value(); }

    // Reacts to a click anywhere on the splash: fades within 0.15 s and finishes 160 ms later.
    void skip();
    // Advances the timeline to the clock's current time; the frame timer calls it.
    void tick();

    // How many times the gem images have been drawn (they are redrawn only while their glow changes).
    int gemBakes() const { return m_bakes; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void play();
    void finish();
    qint64 now() const;
    const QImage& gemImage(int index, double glowBoost, qreal dpr);

    std::function<void()> m_onDone;
    Environment m_env;
    QTimer m_frame;
    std::optional<qint64> m_started;
    std::optional<qint64> m_skippedAt;
    double m_fadeAtSkip = 0;

    std::array<double, 3> m_progress{0, 0, 0};
    double m_wordmark = 0;
    double m_flash = 0;
    double m_fade = 0;
    bool m_didFinish = false;

    // Baked gems: one set at the resting glow, one at the glow of the moment.
    struct Baked {
        std::array<QImage, 3> images;
        double glowBoost = -1;
        qreal dpr = 0;
    };
    Baked m_resting;
    Baked m_current;
    int m_bakes = 0;
};
