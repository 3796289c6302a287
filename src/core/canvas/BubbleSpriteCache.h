#pragma once

#include "canvas/WatchPalette.h"

#include <QFont>
#include <QImage>
#include <QString>

#include <cstddef>
#include <optional>

class QPainter;

// Pre-rendered pictures ("sprites") of tag bubbles, one per distinct look, so that the canvas
// draws one image per bubble instead of the gem's blurred layers on every frame.
//
// Sprites are baked on background threads at the screen's pixel density. At most four bakes
// start per frame and a look is never baked twice at once; a finished bake is taken in at the
// start of a later frame, and until then `image` returns nothing (`standIn` offers another size
// of the same look meanwhile). When a sprite arrives while 800 are held, all are dropped first.
// The bakes a frame asks for start at `endFrame` (or `finishBakes`). Everything here is for the
// main thread, except `bake` and `drawCaption`.
namespace BubbleSpriteCache {

constexpr int bakesPerFrame = 4;
constexpr int resamplesPerFrame = 64;
constexpr int capacity = 800;

struct Key {
    int gem = 0;             // index in the satellite list (5 for the dream bubble)
    int radiusBucket = 0;    // the radius in steps of 4 points
    int liftBucket = 0;      // lift × 100
    QString caption;         // as fitted into the bubble
    int fontSizeBucket = 0;  // caption size × 2
    bool dream = false;
    int glowBucket = 0;  // glow × 100, so a bubble that becomes focal shows its glow at once

    bool operator==(const Key&) const = default;
};
std::size_t qHash(const Key& key, std::size_t seed = 0);

// The radius a sprite is baked at: `radius` rounded to a multiple of 4, at least 4.
double bucketRadius(double radius);
// The caption size for a radius: 0.36 of it, within 7.5...16.
double fontSizeFor(double radius);
// Width and height of a sprite of bucketed radius `R`, with room for the glow.
double sideFor(double R);
// Main thread only: the fitted captions it keeps take no lock.
Key keyFor(int gemIndex, double radius, double lift, double glowBoost, const QString& caption, bool dream);

// Opens the allowance of this frame's bakes and takes in the bakes that have finished. While
// `zooming`, a missing sprite whose look has another size cached starts no bake: a zoom passes
// most sizes before their bakes would end, and the bakes would take the processors its frames
// need; the stand-in is resampled instead, and the frames after the zoom bake where it ended.
void beginFrame(bool zooming = false);
// Starts the bakes this frame asked for, now that it is drawn: they never compete with the frame
// that needs the processor most, the one drawing their bubbles directly.
void endFrame();
// The first frame also has the memory a zoom's stand-ins take made ready on a background thread
// (8 MiB at 1x, 32 MiB at 2x); it is kept until this is called, when a canvas goes away.
void releaseStandInMemory();
// The sprite of one bubble (radius in view points, unrounded), or a null image when the caller
// has to draw something else this frame; a missing sprite starts baking when the frame allows.
QImage image(int gemIndex, const WatchPalette::Gem& gem, double radius, double lift, double glowBoost,
             const QString& caption, bool dream);

// A cached sprite of the same look (gem, lift, glow, caption, dream) at the size nearest to
// `radius`, with the bucketed radius it was baked at.
struct StandIn {
    QImage image;
    double radius = 0;
};
std::optional<StandIn> nearest(int gemIndex, double radius, double lift, double glowBoost, const QString& caption,
                               bool dream);
// What to draw while a bubble's own sprite bakes: once made, the nearest size resampled to the
// bubble's (its `radius` is then the bubble's bucketed radius, to be drawn as a sprite is);
// before that the nearest size itself, to be scaled by the caller unless `closeEnough`, while a
// background thread resamples it (at most `resamplesPerFrame` start per frame, those `expect`s
// included). Resampling a sprite takes a fraction of a millisecond where a bake takes up to tens,
// and a frame that scales every stand-in itself costs the main thread far more than one that puts
// them down 1:1. While that resample runs, a neighbouring size resampled for an earlier frame
// serves instead of the baked size when it is `closeEnough` and the nearer. A resampled stand-in
// that neither this frame nor the one before showed is dropped.
std::optional<StandIn> standIn(int gemIndex, double radius, double lift, double glowBoost, const QString& caption,
                               bool dream);
// Whether a stand-in of bucketed radius `standInRadius` is put down as it is for a bubble of
// `radius` rather than scaled: within 3 points or 4% of the radius, little more than the 2 points
// that rounding into buckets allows. A running zoom takes a bubble into the next size a point or
// two past the middle between two sizes, so its first frame there needs no scaling.
bool closeEnough(double radius, double standInRadius);
// The bubble is expected at `radius` in the next frame (a zoom runs): unless that size's sprite
// is there, a stand-in of that size is resampled ahead at `endFrame`, with what is left of the
// frame's allowance after the sizes it shows, so that the next frame finds it made instead of
// scaling another size itself.
void expect(int gemIndex, double radius, double lift, double glowBoost, const QString& caption, bool dream);

// The caption cut to fit a bubble of that radius: wide (CJK) characters count the font size,
// others 0.55 of it, against 1.5 × radius; a cut caption ends in "…".
QString fitCaption(const QString& caption, double radius, double fontSize);

// The caption text, centred on `centre`: its shadow one point lower, then the label colour.
// `font` gives the family; the size and the semibold weight are set here.
void drawCaption(QPainter& p, QPointF centre, const QString& text, double fontSize, QFont font);

// Everything one sprite is rendered from.
struct BakeRequest {
    WatchPalette::Gem gem;
    double radius = 0;  // bucketed
    double lift = 1;
    double glowBoost = 1;
    QString title;  // fitted
    double fontSize = 0;
    bool dream = false;
    double scale = 1;  // device pixels per point
    QFont font;
};
// Renders one sprite: the gem, the dream sheen and the caption centred in a transparent square
// of `sideFor(radius)` points, rounded up to whole device pixels, then trimmed by the clear
// margin all four sides share. Safe on any thread.
QImage bake(const BakeRequest& request);

// `source` (premultiplied) scaled bilinearly to `size` device pixels, sampled as Qt's smooth
// image drawing samples. Ours rather than a painter's: Qt would hand the scaling to its painting
// threads, which the frame is using. Safe on any thread.
QImage resample(const QImage& source, QSize size);

// Pixels per point of the sprites: the primary screen's ratio, 2 without a screen, unless set.
double scaleFactor();
void setScaleFactor(std::optional<double> scale);

// For tests and benchmarks: waits for the bakes in flight and takes them in; the count of
// sprites and of bakes in flight; drops every sprite after waiting.
void finishBakes();
int count();
int bakesInFlight();
void clear();

}  // namespace BubbleSpriteCache
