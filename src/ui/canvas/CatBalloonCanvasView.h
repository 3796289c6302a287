#pragma once

#include "canvas/CanvasSkinView.h"

#include <QImage>
#include <QPointF>

#include <vector>

class CatBalloonInteractor;

// The cat balloon skin: every shown tag a cat-head balloon on a string that floats up against the
// ceiling, sways, bumps into the others and squashes; the latest dream a larger rainbow balloon
// that swells and pops while the host plays the dream burst. The wheel blows the balloons about,
// a balloon can be grabbed and thrown, hovering enlarges one, a click selects a tag, opens the
// dream or clicks the background.
//
// The simulation lives in `Clock`, which each frame's drawing advances first (at most 60 frames a
// second, at most 0.05 s per step); only a change of size, tags, selection, dream or density
// ratio rebuilds the balloons, and a balloon that survives keeps its motion.
class CatBalloonCanvasView final : public CanvasSkinView {
    Q_OBJECT

public:
    static constexpr double topInset = 14;  // the ceiling lies this far below the top edge
    static constexpr double minR = 20;
    static constexpr double maxR = 38;
    static constexpr double dreamR = 46;
    static constexpr int maxBalloons = 600;
    static constexpr double maxStep = 0.05;
    static constexpr double burstDuration = 1.5;
    static constexpr double maxFrameRate = 60;
    static QString dreamId();  // "__dream__"

    struct Balloon {
        QString id;  // the tag's key, or the dream's id
        std::optional<TagStat> tag;
        QString caption;
        bool isDream = false;
        double r = 0;
        int colorIndex = 0;
        bool isSelected = false;
        double x = 0;
        double y = 0;
        double vx = 0;
        double vy = 0;
        double squish = 0;  // −0.18...0.45; positive is wider and flatter
        double squishVel = 0;
        double phase = 0;
        // The head as drawn once (radius, colour and caption never change), at `pictureScale`
        // device pixels per point and for the selection it was drawn with; and that picture
        // resized to the squash, hover and wobble of the last frame, remade only when they
        // change its size in whole pixels.
        QImage picture;
        double pictureScale = 0;
        bool pictureSelected = false;
        QImage shown;
    };

    struct Clock {
        std::vector<Balloon> balloons;  // in drawing order: later ones on top
        std::optional<double> lastDate;
        std::optional<double> burstStart;
        std::optional<QString> dragID;
        std::optional<QPointF> dragLastLocation;
        std::optional<double> dragLastDate;
    };

    explicit CatBalloonCanvasView(CanvasDensityStore& density, QWidget* parent = nullptr);
    ~CatBalloonCanvasView() override;

    // Seconds since 1 January 2001 UTC by the system clock: what frames, drags and the burst are
    // stamped with unless another time source is set.
    static double referenceTime();

    // The scale of the balloons for the canvas size, and the radii it gives.
    double scale() const;
    double effMinR() const { return minR * scale(); }
    double effMaxR() const { return maxR * scale(); }
    double effDreamR() const { return dreamR * scale(); }

    Clock& clock() { return m_clock; }
    const Clock& clock() const { return m_clock; }
    const std::optional<QString>& hoverId() const { return m_hoverID; }
    const Balloon* balloon(const QString& id) const;

    // One simulation step up to `now` on a canvas of `size`: flight, collisions, walls, squash.
    // The first step only records the time; a step covers at most 0.05 s.
    void advance(double now, QSizeF size);
    // Its parts, over `dt` seconds at time `t`, skipping the dream balloon while it bursts (and,
    // except in the squash, the dragged balloon).
    void fly(double t, double dt);
    void collide();
    void bounce(QSizeF size);
    void squash(double dt);
    // Pushes the pair `i` < `j` apart when they overlap; round 0 also exchanges momentum.
    bool resolve(std::size_t i, std::size_t j, int round);
    void applyWind(double dx, double dy);
    void dragMove(const QString& id, QPointF to);
    void dragEnd(const QString& id);
    // The topmost balloon within its radius + 6 of a point.
    std::optional<QString> hitTest(QPointF at) const;
    bool isDreamHit(QPointF at) const;

    // One frame at `now`: background, simulation step, balloons.
    void drawFrame(QPainter& p, double now) override;

    CatBalloonInteractor& interactor() const { return *m_interactor; }

protected:
    void rebuildLayout() override;
    void burstChanged(std::optional<double> startedAt) override { m_clock.burstStart = startedAt; }

private:
    void click(QPointF at);
    void hover(std::optional<QPointF> at);
    const Balloon* topmostAt(QPointF at) const;
    void drawBalloon(QPainter& p, Balloon& b, double now, QSizeF size);
    double uniform(double low, double high) const;

    Clock m_clock;
    std::optional<QString> m_hoverID;

    CatBalloonInteractor* m_interactor;
};
