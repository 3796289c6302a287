/*
 * Simulates and paints the balloons. rebuildLayout() turns the ranked tags and the dream into
 * m_clock.balloons; each drawFrame() then advances that state through fly, collide, bounce and
 * squash before drawing it. Wind and drags edit the same positions and velocities between frames,
 * and the next step carries on from them. The vector's order matters throughout: it is the drawing
 * order, hit testing walks it backwards, and collisions name balloons by index, so nothing may
 * reorder it during a step.
 */
#include "canvas/CatBalloonCanvasView.h"

#include "canvas/CanvasDensityStore.h"
#include "canvas/CanvasPaint.h"
#include "canvas/CatBalloonInteractor.h"
#include "canvas/CatBalloonPainter.h"
#include "canvas/FrameTicker.h"
#include "canvas/TagRanking.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace {

constexpr double cornerRadius = 12;
constexpr double hitSlack = 6;         // a balloon answers within its radius plus this
constexpr double pairGap = 2;          // balloons keep this far apart
constexpr double windFactor = 0.85;
constexpr double maxWindSpeed = 700;
constexpr double maxDragSpeed = 1200;
constexpr double wallBounce = 0.45;

struct CellHash {
    std::size_t operator()(std::uint64_t key) const { return std::size_t(key ^ (key >> 29)); }
};

// Floor gives negative positions cells of their own, so with a cell of 82 the position -1 falls in
// cell -1, not 0. The clamp comes before the cast because converting a double outside the
// integer's range is undefined; a non-finite position goes to cell 0.
std::int64_t cellOf(double v, double cell)
{
    const double c = std::floor(v / cell);
    return std::isfinite(c) ? std::int64_t(std::clamp(c, -1e15, 1e15)) : 0;
}

// Different cells may share a key. That only adds candidates to a bucket, since resolve() measures
// the real distance before it moves anything.
std::uint64_t cellKey(std::int64_t cx, std::int64_t cy)
{
    return (std::uint64_t(cx) * 73856093u) ^ (std::uint64_t(cy) * 19349663u);
}

// Mass grows with the balloon's area, so a radius of 20 gives 1/400. The floor of 1 keeps a tiny
// or zero radius from dividing by zero.
double ownInverseMass(const CatBalloonCanvasView::Balloon& b) { return 1 / std::max(1.0, b.r * b.r); }

}  // namespace

QString CatBalloonCanvasView::dreamId() { return QStringLiteral("__dream__"); }

double CatBalloonCanvasView::referenceTime()
{
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count() - 978307200.0;
}

CatBalloonCanvasView::CatBalloonCanvasView(CanvasDensityStore& density, QWidget* parent)
    : CanvasSkinView(density, &CatBalloonCanvasView::referenceTime, parent), m_interactor(new CatBalloonInteractor(this))
{
    setInputLayer(m_interactor);
    m_ticker->setMaxRate(maxFrameRate);
    m_interactor->setHitTest([this](QPointF at) { return hitTest(at); });
    connect(m_interactor, &CatBalloonInteractor::wind, this, &CatBalloonCanvasView::applyWind);
    connect(m_interactor, &CatBalloonInteractor::dragMoved, this, &CatBalloonCanvasView::dragMove);
    connect(m_interactor, &CatBalloonInteractor::dragEnded, this, &CatBalloonCanvasView::dragEnd);
    connect(m_interactor, &CatBalloonInteractor::clicked, this, &CatBalloonCanvasView::click);
    connect(m_interactor, &CatBalloonInteractor::hovered, this, &CatBalloonCanvasView::hover);
}

CatBalloonCanvasView::~CatBalloonCanvasView() = default;

double CatBalloonCanvasView::scale() const
{
    const QSizeF size = canvasSize();
    if (size.width() <= 100) return 1;
    // A canvas of 1600 by 1200 has a diagonal of 2000, which gives 1.38 and tag radii from about
    // 27.6 to 52.4. The result stays within 1 to 1.9.
    const double s = std::hypot(size.width(), size.height()) / 1450;
    return s < 1 ? 1 : std::min(s, 1.9);
}

double CatBalloonCanvasView::uniform(double low, double high) const
{
    return low + (high - low) * QRandomGenerator::global()->generateDouble();
}

// The pointer reaches into the vector, so it is good only until the next rebuild; keep the id to
// find a balloon again later.
const CatBalloonCanvasView::Balloon* CatBalloonCanvasView::balloon(const QString& id) const
{
    for (const Balloon& b : m_clock.balloons) {
        if (b.id == id) return &b;
    }
    return nullptr;
}

// --- layout ----------------------------------------------------------------------------------

void CatBalloonCanvasView::rebuildLayout()
{
    const QSizeF size = canvasSize();
    const QList<TagStat> visible = m_density->slice(m_tags);
    if (size.width() <= 60 || (visible.isEmpty() && !m_latestDreamTitle)) {
        m_clock.balloons.clear();
        m_ticker->setEnabled(false);
        update();
        return;
    }
    const double W = size.width();
    const double H = size.height();
    const QList<TagStat> ranked = TagRanking::ranked(visible);
    const TagRanking::LogScale logScale(ranked);
    const double minRadius = effMinR();
    const double maxRadius = effMaxR();

    // The old balloons are moved out first, so survivors can be taken over by id below; those not
    // taken over vanish with this vector.
    std::vector<Balloon> previous = std::move(m_clock.balloons);
    QHash<QString, std::size_t> byId;
    for (std::size_t i = 0; i < previous.size(); ++i) byId.insert(previous[i].id, i);  // a later one wins

    std::vector<Balloon> next;
    const qsizetype count = std::min<qsizetype>(ranked.size(), maxBalloons);
    next.reserve(std::size_t(count) + 1);
    for (qsizetype i = 0; i < count; ++i) {
        const TagStat& tag = ranked[i];
        const QString key = tag.id();
        const bool selected = m_selectedNames.contains(tag.name);
        if (const auto it = byId.constFind(key); it != byId.constEnd()) {
            Balloon& kept = previous[*it];
            // A survivor keeps its position, speed, radius, colour and cached picture. Only the
            // selection is refreshed, and drawBalloon() notices the difference and redraws the
            // head.
            kept.isSelected = selected;
            next.push_back(std::move(kept));
            continue;
        }
        Balloon b;
        b.id = key;
        b.tag = tag;
        b.caption = tag.name;
        // Weight 0 gives the smallest radius and weight 1 the largest; at scale 1 a weight of 0.5
        // gives 20 + 18 * 0.5 = 29.
        b.r = minRadius + (maxRadius - minRadius) * logScale.weight(tag.count, 0.5);
        b.colorIndex = int(i);
        b.isSelected = selected;
        // The upper bound stays above the lower one even when the canvas is narrower than the
        // balloon: with W 61 and r 38 the range is 38 to 39.
        b.x = uniform(b.r, std::max(W - b.r, b.r + 1));
        b.y = b.r + H + uniform(0, 0.9 * H);  // below the bottom edge, to float in
        b.phase = uniform(0, 2 * std::numbers::pi);
        b.vy = -uniform(50, 110);
        next.push_back(std::move(b));
    }

    // Added last, so the dream is drawn over the tags and hit before them. A changed title does
    // not reuse the old balloon: a new one rises from below with its own picture.
    if (m_latestDreamTitle) {
        const auto it = byId.constFind(dreamId());
        if (it != byId.constEnd() && previous[*it].caption == *m_latestDreamTitle) {
            next.push_back(std::move(previous[*it]));
        } else {
            Balloon b;
            b.id = dreamId();
            b.caption = *m_latestDreamTitle;
            b.isDream = true;
            b.r = effDreamR();
            b.x = std::max(b.r, W / 2);
            b.y = b.r + H + 60;
            b.phase = 2.1;
            b.vy = -90;
            next.push_back(std::move(b));
        }
    }
    m_clock.balloons = std::move(next);
    m_ticker->setEnabled(!m_clock.balloons.empty());
    update();
}

// --- motion ----------------------------------------------------------------------------------

void CatBalloonCanvasView::advance(double now, QSizeF size)
{
    if (!m_clock.lastDate) {
        m_clock.lastDate = now;
        return;
    }
    double dt = now - *m_clock.lastDate;
    // After a pause of two seconds the balloons move on by 0.05 s only. The rest is dropped, not
    // caught up, because lastDate still jumps to the present.
    if (dt > maxStep) dt = maxStep;
    m_clock.lastDate = now;
    // Written as a negation so that NaN is turned away too, along with a clock that stood still or
    // was set back.
    if (!(dt > 0) || m_clock.balloons.empty()) return;
    // Walls come after collisions, so a balloon pushed through a wall by its neighbour is back
    // inside before it is drawn. The squash comes last because both earlier steps feed squishVel.
    fly(now, dt);
    collide();
    bounce(size);
    squash(dt);
}

void CatBalloonCanvasView::fly(double t, double dt)
{
    const bool bursting = m_clock.burstStart.has_value();
    // An exponential of the elapsed time, so the slowing per second does not depend on the frame
    // rate.
    const double damping = std::exp(-1.1 * dt);
    const double maxRadius = effMaxR();
    for (Balloon& b : m_clock.balloons) {
        if ((b.isDream && bursting) || m_clock.dragID == b.id) continue;
        // Against the damping this lift settles at a rise of about lift / 1.1, some 36 points a
        // second for the largest tag. The cap below therefore only matters for faster rises, such
        // as a fresh balloon's start or an upward gust.
        const double lift = b.isDream ? 42 : 26 + 14 * b.r / maxRadius;
        // The phase shifts both the start and the frequency, from 0.55 to about 1.05 radians a
        // second, so the balloons do not sway in step.
        const double sway = 26 * std::sin((0.55 + 0.08 * b.phase) * t + b.phase);
        b.vx = (b.vx + sway * dt) * damping;
        b.vy = (b.vy - lift * dt) * damping;
        const double cap = b.isDream ? 92 : 62 + 30 * b.r / maxRadius;
        b.vy = std::clamp(b.vy, -cap, 200.0);  // rising at most `cap`, falling at most 200
        b.x += b.vx * dt;
        b.y += b.vy * dt;
    }
}

void CatBalloonCanvasView::collide()
{
    std::vector<Balloon>& balloons = m_clock.balloons;
    if (balloons.size() < 2) return;
    // Two tag balloons sized for the current scale touch at 2 * effMaxR() + 2 at most, less than
    // one cell, so their centres lie in the same or adjoining cells. At scale 1 that is 78 against
    // a cell of 82.
    const double cell = 2 * effMaxR() + 6;
    std::unordered_map<std::uint64_t, std::vector<std::size_t>, CellHash> grid;
    grid.reserve(balloons.size());
    // Pushing one pair apart can press a balloon into a third; the second round eases such new
    // overlaps, working on positions alone.
    for (int round = 0; round < 2; ++round) {
        grid.clear();
        for (std::size_t i = 0; i < balloons.size(); ++i)
            grid[cellKey(cellOf(balloons[i].x, cell), cellOf(balloons[i].y, cell))].push_back(i);
        bool resolvedAny = false;
        for (std::size_t i = 0; i < balloons.size(); ++i) {
            // The cell where balloon i stands now; the grid keeps the cells of the round's start.
            const std::int64_t cx = cellOf(balloons[i].x, cell);
            const std::int64_t cy = cellOf(balloons[i].y, cell);
            for (std::int64_t ox = -1; ox <= 1; ++ox) {
                for (std::int64_t oy = -1; oy <= 1; ++oy) {
                    const auto it = grid.find(cellKey(cx + ox, cy + oy));
                    if (it == grid.end()) continue;
                    for (const std::size_t j : it->second) {
                        if (i < j && resolve(i, j, round)) resolvedAny = true;
                    }
                }
            }
        }
        if (!resolvedAny) break;
    }
}

// Returns whether the pair overlapped, not whether anything moved. The normal (nx, ny) points from
// a to b, and all the signs below rely on that.
bool CatBalloonCanvasView::resolve(std::size_t i, std::size_t j, int round)
{
    Balloon& a = m_clock.balloons[i];
    Balloon& b = m_clock.balloons[j];
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double minDist = a.r + b.r + pairGap;
    if (std::abs(dx) > minDist || std::abs(dy) > minDist) return false;
    const double dist = std::hypot(dx, dy);
    if (dist >= minDist) return false;

    double nx = 0;
    double ny = 0;
    if (dist < 0.001) {
        // Centres on top of each other: a direction fixed for the pair.
        const double theta = 0.41 * double(13 * i + j);
        nx = std::cos(theta);
        ny = std::sin(theta);
    } else {
        nx = dx / dist;
        ny = dy / dist;
    }

    const bool aDragged = m_clock.dragID == a.id;
    const bool bDragged = m_clock.dragID == b.id;
    double invA;
    double invB;
    // An inverse mass of 0 makes a balloon immovable. The one held by the pointer stays put and
    // the other takes the whole push, which moves even the dream.
    if (aDragged) {
        if (bDragged) return true;
        invA = 0;
        invB = ownInverseMass(b);
    } else if (bDragged) {
        invA = ownInverseMass(a);
        invB = 0;
    } else {
        // The dream balloon is not pushed by the tags.
        invA = a.isDream ? 0 : ownInverseMass(a);
        invB = b.isDream ? 0 : ownInverseMass(b);
    }
    const double sum = invA + invB;
    if (!(sum > 0)) return true;

    // The overlap is shared by inverse mass. With radii 20 and 40 and centres 52 apart, the pair
    // needs 62, so the overlap is 10: the small balloon moves 8 and the large one 2.
    const double pen = minDist - std::max(dist, 0.001);
    a.x -= nx * pen * invA / sum;
    a.y -= ny * pen * invA / sum;
    b.x += nx * pen * invB / sum;
    b.y += ny * pen * invB / sum;

    if (round == 0) {
        // The relative speed along the normal is negative while the two approach. The factor 1.35
        // leaves 35% of it as rebound: -100 becomes +35. Pairs already parting get no impulse.
        const double vn = (b.vx - a.vx) * nx + (b.vy - a.vy) * ny;
        if (vn < 0) {
            const double J = -1.35 * vn / sum;
            a.vx -= nx * J * invA;
            a.vy -= ny * J * invA;
            b.vx += nx * J * invB;
            b.vy += ny * J * invB;
        }
        // Contacts slower than 90 leave the shape alone, so balloons resting against each other do
        // not quiver. Harder ones count up to 420, and an approach at 100 adds 0.18 to each
        // squishVel.
        const double k = vn < -420 ? 420 : (vn < -90 ? -vn : 0);
        if (k > 0) {
            a.squishVel += k * 0.0018;
            b.squishVel += k * 0.0018;
        }
    }
    return true;
}

void CatBalloonCanvasView::bounce(QSizeF size)
{
    const bool bursting = m_clock.burstStart.has_value();
    const double W = size.width();
    const double H = size.height();
    for (Balloon& b : m_clock.balloons) {
        if ((b.isDream && bursting) || m_clock.dragID == b.id) continue;
        bool bounced = false;
        if (b.x < b.r) {
            b.x = b.r;
            // The absolute value points the speed inwards whatever its sign was, so a balloon
            // already heading back is not turned into the wall again. A speed of -200 comes back
            // as 90.
            b.vx = std::abs(b.vx) * wallBounce;
            bounced = true;
        } else if (b.x > W - b.r) {
            b.x = W - b.r;
            b.vx = -std::abs(b.vx) * wallBounce;
            bounced = true;
        }
        if (bounced) b.squishVel += std::min(std::abs(b.vx), 300.0) * 0.0015;
        if (b.y < topInset + b.r) {
            // Has to read vy before it is zeroed below. The threshold of 40 ignores the small
            // speed that lift gives a resting balloon in each step, so only a real impact squashes
            // it.
            if (b.vy < -40) b.squishVel += std::min(-b.vy, 600.0) * 0.0022;
            b.y = topInset + b.r;
            if (b.vy < 0) b.vy = 0;
        }
        // The floor lies out of sight, four radii under the bottom edge, so lift can soon bring
        // back a balloon blown downwards: with H 600 and r 20 it stops at 680.
        if (b.y > H + 4 * b.r) {
            b.y = H + 4 * b.r;
            b.vy = 0;
        }
    }
}

void CatBalloonCanvasView::squash(double dt)
{
    const bool bursting = m_clock.burstStart.has_value();
    const double decay = std::exp(-6 * dt);
    for (Balloon& b : m_clock.balloons) {
        if (b.isDream && bursting) continue;
        const double target = b.y <= b.r + topInset + 0.5 ? 0.14 : 0;  // pressed against the ceiling
        // A damped spring: squish is pulled towards 0.14 at the ceiling and towards 0 elsewhere,
        // while the decay calms the swing. Impacts only add to squishVel, and the clamp keeps the
        // drawn shape within bounds.
        b.squishVel = (b.squishVel + (target - b.squish) * 52 * dt) * decay;
        b.squish = std::clamp(b.squish + b.squishVel * dt, -0.18, 0.45);
    }
}

void CatBalloonCanvasView::applyWind(double dx, double dy)
{
    if (m_clock.balloons.empty()) return;
    const double wx = dx * windFactor;
    const double wy = dy * windFactor;
    for (Balloon& b : m_clock.balloons) {
        if (m_clock.dragID == b.id) continue;
        // A radius of 20 takes 1.4 times the wind and one of 38 about 0.74 times. Scaling both
        // components below limits the speed without changing its direction.
        const double k = std::min(2.2, 28 / b.r);  // smaller balloons are blown harder
        b.vx += k * wx;
        b.vy += k * wy;
        const double speed = std::hypot(b.vx, b.vy);
        if (speed > maxWindSpeed) {
            b.vx *= maxWindSpeed / speed;
            b.vy *= maxWindSpeed / speed;
        }
    }
}

void CatBalloonCanvasView::dragMove(const QString& id, QPointF to)
{
    const auto it = std::find_if(m_clock.balloons.begin(), m_clock.balloons.end(),
                                 [&](const Balloon& b) { return b.id == id; });
    if (it == m_clock.balloons.end()) return;
    const double now = this->now();
    // The first move of a drag has nothing to measure from and only places the balloon. Later ones
    // derive a speed, such as 10 points in 0.02 s giving 500, which collisions use while it is
    // held and fly() takes over once it is released. Very short intervals are skipped, as they
    // would inflate the speed.
    if (m_clock.dragLastLocation && m_clock.dragLastDate) {
        const double dtd = now - *m_clock.dragLastDate;
        if (dtd > 0.001) {
            it->vx = std::clamp((to.x() - m_clock.dragLastLocation->x()) / dtd, -maxDragSpeed, maxDragSpeed);
            it->vy = std::clamp((to.y() - m_clock.dragLastLocation->y()) / dtd, -maxDragSpeed, maxDragSpeed);
        }
    }
    m_clock.dragLastLocation = to;
    m_clock.dragLastDate = now;
    it->x = to.x();
    it->y = to.y();
    m_clock.dragID = id;
}

void CatBalloonCanvasView::dragEnd(const QString& id)
{
    // The balloon keeps its last speed, which is what throws it. Clearing the location and time
    // stops the next drag from measuring its speed from this one.
    if (m_clock.dragID == id) m_clock.dragID.reset();
    m_clock.dragLastLocation.reset();
    m_clock.dragLastDate.reset();
}

// --- pointer ---------------------------------------------------------------------------------

const CatBalloonCanvasView::Balloon* CatBalloonCanvasView::topmostAt(QPointF at) const
{
    for (auto it = m_clock.balloons.rbegin(); it != m_clock.balloons.rend(); ++it) {
        if (std::hypot(at.x() - it->x, at.y() - it->y) <= it->r + hitSlack) return &*it;
    }
    return nullptr;
}

std::optional<QString> CatBalloonCanvasView::hitTest(QPointF at) const
{
    const Balloon* b = topmostAt(at);
    return b ? std::optional<QString>(b->id) : std::nullopt;
}

bool CatBalloonCanvasView::isDreamHit(QPointF at) const
{
    const Balloon* b = topmostAt(at);
    return b && b->isDream && !m_clock.burstStart;
}

void CatBalloonCanvasView::click(QPointF at)
{
    if (isDreamHit(at)) {
        Q_EMIT dreamClicked();
        return;
    }
    const Balloon* b = topmostAt(at);
    // The dream carries no tag, so a click on it while it bursts, when isDreamHit() is false, ends
    // as a background click.
    if (b && b->tag) {
        Q_EMIT tagSelected(*b->tag);
    } else {
        Q_EMIT backgroundClicked();
    }
}

void CatBalloonCanvasView::hover(std::optional<QPointF> at)
{
    const Balloon* b = at ? topmostAt(*at) : nullptr;
    m_hoverID = b ? std::optional<QString>(b->id) : std::nullopt;
}

// --- drawing ---------------------------------------------------------------------------------

void CatBalloonCanvasView::drawFrame(QPainter& p, double now)
{
    const QSizeF size = canvasSize();
    CatBalloonPainter::drawBackground(p, size, cornerRadius);
    // Runs before the drawing, so the balloons appear where they stand at `now`.
    advance(now, size);
    p.setRenderHint(QPainter::Antialiasing);
    for (Balloon& b : m_clock.balloons) drawBalloon(p, b, now, size);
}

void CatBalloonCanvasView::drawBalloon(QPainter& p, Balloon& b, double now, QSizeF size)
{
    const QPointF centre(b.x, b.y);
    if (b.isDream && m_clock.burstStart) {
        const double g = std::min((now - *m_clock.burstStart) / burstDuration, 1.0);
        // The plain head stays for the first 6% of the burst, 0.09 s. Progress stops at 1, so the
        // last burst frame holds until the burst start is cleared.
        if (g >= 0.06) {
            p.save();
            CanvasPaint::clipRounded(p, size, cornerRadius);
            CatBalloonPainter::drawBurst(p, centre, b.r, g);
            p.restore();
            return;
        }
    }
    const double t = now;
    const double hover = m_hoverID == b.id ? 1.07 : 1;
    const double wobble = 1 + 0.012 * std::sin(1.6 * t + b.phase);
    // Squashing widens by less than it flattens: a squish of 0.14 at the ceiling gives about 1.06
    // across and 0.93 down, before hover and wobble.
    const double sx = (1 + 0.42 * b.squish) * hover * wobble;
    const double sy = (1 - 0.5 * b.squish) * hover * wobble;

    // Off the canvas, string and all: nothing to draw and no picture to make yet.
    const double reach = b.picture.isNull() ? 1.2 * b.r + 6 : b.picture.deviceIndependentSize().width() / 2;
    const bool hasString = !b.isDream && b.r > 16;
    QRectF bounds(b.x - reach * sx, b.y - reach * sy, 2 * reach * sx, 2 * reach * sy);
    if (hasString) bounds |= QRectF(b.x - 7, b.y + b.r * sy, 14, 0.9 * b.r + 4);
    const QRectF canvas(QPointF(0, 0), size);
    if (!bounds.intersects(canvas)) return;

    const double scale = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (b.picture.isNull() || b.pictureScale != scale || b.pictureSelected != b.isSelected) {
        b.picture = CatBalloonPainter::headPicture({b.r, b.colorIndex, b.isDream, b.isSelected, b.caption, QApplication::font()}, scale);
        b.pictureScale = scale;
        b.pictureSelected = b.isSelected;
        // Dropped explicitly because a picture redrawn for a new selection can have the same size,
        // and the size check below would then keep the old copy.
        b.shown = QImage();
    }
    // A resized copy drawn 1:1 costs a fraction of the picture drawn through a smooth transform.
    const QSize target(std::max(1, int(std::lround(b.picture.width() * sx))),
                       std::max(1, int(std::lround(b.picture.height() * sy))));
    if (b.shown.size() != target) {
        b.shown = target == b.picture.size()
                      ? b.picture
                      : b.picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The target is counted in device pixels; the ratio makes the copy draw at its size in
        // points.
        b.shown.setDevicePixelRatio(scale);
    }

    // Clipping is set up only for balloons that reach a rounded corner; the others are drawn
    // without it.
    const bool inCorner = CanvasPaint::reachesCorner(bounds, size, cornerRadius);
    if (inCorner) {
        p.save();
        CanvasPaint::clipRounded(p, size, cornerRadius);
    }
    // The string goes first, so the head covers it where they overlap.
    if (hasString) CatBalloonPainter::drawString(p, centre, b.r, sy, t, b.phase);
    // On whole device pixels, so the picture's pixels land 1:1.
    const QSizeF side = b.shown.deviceIndependentSize();
    p.drawImage(QPointF(std::round((b.x - side.width() / 2) * scale) / scale,
                        std::round((b.y - side.height() / 2) * scale) / scale),
                b.shown);
    if (inCorner) p.restore();
}
