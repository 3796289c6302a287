/*
 * Paints the parts of the balloon scene from plain arguments, with no state between calls but a
 * cached set of rainbow stops. drawHead works in a frame whose origin is the head's centre, so its
 * caller translates first; headPicture does that itself and renders the head into an image.
 * Caption size, length limit and fitted text all derive from the radius through the same
 * functions, so what headPicture measures agrees with what drawHead paints. drawString and
 * drawBurst take a centre in the caller's coordinates and their motion from the arguments.
 */
#include "canvas/CatBalloonPainter.h"

#include "canvas/CanvasPaint.h"
#include "foundation/Text.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace CatBalloonPainter {

namespace {

using CanvasPaint::rgb;

constexpr std::array<std::array<double, 3>, 10> headPalette{{
    {0.42, 0.66, 0.95}, {0.95, 0.66, 0.36}, {0.36, 0.75, 0.58}, {0.93, 0.52, 0.62}, {0.66, 0.55, 0.93},
    {0.95, 0.82, 0.44}, {0.36, 0.73, 0.76}, {0.88, 0.60, 0.32}, {0.62, 0.80, 0.42}, {0.84, 0.52, 0.78},
}};

// Head colour `index` with every channel times `k`.
QColor shaded(int index, double k, double opacity = 1)
{
    const QColor c = CanvasPaint::paletteColor(headPalette, index);
    return rgb(c.redF() * k, c.greenF() * k, c.blueF() * k, opacity);
}

QColor pink(double opacity = 1) { return rgb(0.98, 0.62, 0.68, opacity); }

// A radial gradient from `startRadius` to `endRadius` around `centre`.
QRadialGradient radial(QPointF centre, double startRadius, double endRadius)
{
    // Centre and focal point coincide, so the focal radius acts as the inner edge: stop 0 lies on
    // startRadius and stop 1 on endRadius.
    return QRadialGradient(centre, endRadius, centre, startRadius);
}

// Corners are in units of the radius `r`, so the same numbers fit a head of whatever size.
void fillTriangle(QPainter& p, double r, QPointF a, QPointF b, QPointF c, const QColor& color)
{
    const QPointF points[3] = {a * r, b * r, c * r};
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(points, 3);
}

// headPicture repeats this choice of size and weight to measure the caption, so the two must
// change together or the picture no longer fits its text.
QFont captionFont(const CatBalloonPainter::Head& head, const QPainter& p)
{
    return CanvasPaint::fontAt(head.font, captionFontSize(head.r), head.isDream ? QFont::DemiBold : QFont::Medium,
                               p.device() ? p.device()->logicalDpiY() : 96);
}

// Text centred on `centre` (by its advance and line height).
void drawCentred(QPainter& p, const QFontMetricsF& metrics, QPointF centre, const QString& text)
{
    p.drawText(QPointF(centre.x() - metrics.horizontalAdvance(text) / 2,
                       centre.y() - metrics.height() / 2 + metrics.ascent()),
               text);
}

}  // namespace

QColor headColor(int index, double opacity) { return shaded(index, 1, opacity); }

const QGradientStops& dreamStops()
{
    static const QGradientStops stops = CanvasPaint::evenStops({{0.98, 0.66, 0.72}, {0.98, 0.82, 0.54}, {0.80, 0.92, 0.62},
                                                                {0.58, 0.86, 0.84}, {0.62, 0.72, 0.96}, {0.80, 0.66, 0.96},
                                                                {0.96, 0.66, 0.88}});
    return stops;
}

void drawBackground(QPainter& p, QSizeF size, double cornerRadius)
{
    QLinearGradient sky(QPointF(0, 0), QPointF(0, size.height()));
    sky.setColorAt(0, rgb(0.008, 0.008, 0.016));
    sky.setColorAt(1, rgb(0.02, 0.05, 0.16));
    CanvasPaint::fillRounded(p, QRectF(QPointF(0, 0), size), sky, cornerRadius);
}

double captionFontSize(double r) { return std::clamp(0.34 * r, 9.5, 13.5); }

// For r = 30 the size is 10.2 and 54 / 9.69 = 5.57 gives 5 characters; for r = 10 the size is held
// at 9.5, the quotient falls just under 2, and the floor of 3 applies.
int maxCaptionChars(double r) { return std::max(3, int(std::floor(1.8 * r / (0.95 * captionFontSize(r))))); }

QString fittedCaption(const QString& caption, double r)
{
    const int limit = maxCaptionChars(r);
    if (Text::graphemeCount(caption) <= limit) return caption;
    // The ellipsis takes one of the places: with a limit of 5, a caption of 8 graphemes keeps 4
    // and gains the mark. Cutting by grapheme keeps combined characters whole.
    return Text::graphemePrefix(caption, limit - 1) + QChar(0x2026);
}

void drawHead(QPainter& p, const Head& head)
{
    const double r = head.r;
    const int P = head.colorIndex;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Ears first: the head covers their lower parts.
    const QColor ear = shaded(P, 0.82);
    fillTriangle(p, r, {-0.22, -0.20}, {-0.60, -0.96}, {-0.86, -0.38}, ear);
    fillTriangle(p, r, {-0.32, -0.34}, {-0.57, -0.78}, {-0.72, -0.46}, pink(0.9));
    fillTriangle(p, r, {0.22, -0.20}, {0.60, -0.96}, {0.86, -0.38}, ear);
    fillTriangle(p, r, {0.32, -0.34}, {0.57, -0.78}, {0.72, -0.46}, pink(0.9));

    // The head, lit from the upper left.
    const QRectF disc(-r, -r, 2 * r, 2 * r);
    QRadialGradient body = head.isDream ? radial(QPointF(-0.35 * r, -0.35 * r), 0.1 * r, 1.6 * r)
                                        : radial(QPointF(-0.35 * r, -0.35 * r), 0.15 * r, 1.55 * r);
    if (head.isDream) {
        body.setStops(dreamStops());
    } else {
        body.setColorAt(0, shaded(P, 1, 0.95));
        body.setColorAt(1, shaded(P, 0.78));
    }
    p.setBrush(body);
    p.setPen(QPen(shaded(P, 0.62, 0.9), 1.4));
    p.drawEllipse(disc);

    if (head.isSelected) {
        p.setBrush(Qt::NoBrush);
        // Two points wide around r + 3.5, the ring reaches r + 4.5, just inside the r + 5 that
        // headPicture reserves.
        p.setPen(QPen(CanvasPaint::white(0.95), 2));
        p.drawEllipse(QPointF(0, 0), r + 3.5, r + 3.5);
    }

    p.setPen(Qt::NoPen);
    p.setBrush(CanvasPaint::white(0.5));
    p.drawEllipse(QRectF(-0.62 * r, -0.66 * r, 0.5 * r, 0.3 * r));

    // Closed eyes.
    QPen eyePen(rgb(0.16, 0.12, 0.14), std::max(0.06 * r, 1.4), Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    eyePen.setMiterLimit(10);
    p.setPen(eyePen);
    p.setBrush(Qt::NoBrush);
    // With y pointing down, the control point lies below both ends, so each lid sags from -0.1 r
    // to -0.06 r at its middle.
    for (const double side : {-1.0, 1.0}) {
        const double ex = side * 0.34 * r;
        QPainterPath eye(QPointF(ex - 0.1 * r, -0.1 * r));
        eye.quadTo(QPointF(ex, -0.02 * r), QPointF(ex + 0.1 * r, -0.1 * r));
        p.drawPath(eye);
    }

    fillTriangle(p, r, {-0.06, 0.16}, {0.06, 0.16}, {0, 0.26}, pink());
    p.setPen(QPen(CanvasPaint::white(0.5), 1));
    p.drawLine(QPointF(-0.5 * r, 0.12 * r), QPointF(-0.92 * r, 0.09 * r));
    p.drawLine(QPointF(-0.5 * r, 0.22 * r), QPointF(-0.92 * r, 0.29 * r));
    p.drawLine(QPointF(0.5 * r, 0.12 * r), QPointF(0.92 * r, 0.09 * r));
    p.drawLine(QPointF(0.5 * r, 0.22 * r), QPointF(0.92 * r, 0.29 * r));

    const QString text = fittedCaption(head.caption, r);
    const QFont font = captionFont(head, p);
    const QFontMetricsF metrics(font, p.device());
    p.setFont(font);
    // A dark copy one point lower goes first, as a shadow that keeps the white caption legible on
    // light heads.
    p.setPen(rgb(0, 0, 0, 0.4));
    drawCentred(p, metrics, QPointF(0, 0.48 * r + 1), text);
    p.setPen(CanvasPaint::white(head.isSelected ? 1 : 0.92));
    drawCentred(p, metrics, QPointF(0, 0.48 * r), text);
    p.restore();
}

QImage headPicture(const Head& head, double scale)
{
    // Room for the ears, the selection ring and a caption wider than the head.
    QFont font = CanvasPaint::fontAt(head.font, captionFontSize(head.r), head.isDream ? QFont::DemiBold : QFont::Medium, 96);
    const double text = QFontMetricsF(font).horizontalAdvance(fittedCaption(head.caption, head.r));
    // For r = 30 and a caption 80 wide this is max(35, 42) = 42, which at scale 2 makes a picture
    // 168 pixels square.
    const double extent = std::max(head.r + 5, text / 2 + 2);
    const int pixels = int(std::ceil(2 * extent * scale));
    QImage picture = CanvasPaint::transparentImage(QSize(pixels, pixels), scale);
    if (picture.isNull()) return {};
    // 96 dots per inch, as measured above, whatever the screen's default.
    picture.setDotsPerMeterX(3780);
    picture.setDotsPerMeterY(3780);
    QPainter p(&picture);
    // Taken from the rounded-up pixel count rather than from `extent`, so the head stays exactly
    // centred.
    const double c = pixels / scale / 2;
    p.translate(c, c);
    drawHead(p, head);
    p.end();
    return picture;
}

void drawString(QPainter& p, QPointF centre, double r, double sy, double t, double phase)
{
    // Swings 6 points to either side, once in about 5.7 units of `t`; `phase` keeps strings from
    // moving in step. The control point goes the other way, so the string bends as it sways.
    const double sway = 6 * std::sin(1.1 * t + phase);
    const double bottom = centre.y() + r * sy;
    QPainterPath string(QPointF(centre.x(), bottom + 3));
    string.quadTo(QPointF(centre.x() - 0.6 * sway, bottom + 0.45 * r), QPointF(centre.x() + sway, bottom + 0.9 * r));
    // One device pixel wide, as the fast thin-line path draws it, with the opacity of a
    // one-point line spread over it on denser screens.
    const double scale = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    QPen pen(CanvasPaint::white(0.28 * std::max(scale, 1.0)), 1);
    pen.setCosmetic(true);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(string);
}

void drawBurst(QPainter& p, QPointF centre, double r, double g)
{
    double opacity = 1;
    double s;
    double q = 0;
    if (g < 0.45) {
        // Swells slowly, then faster: at g = 0.225 the scale is 1.175. It reaches 1.7 at 0.45,
        // where the second phase takes over without a jump.
        s = 1 + 0.7 * std::pow(g / 0.45, 2);
    } else {
        q = (g - 0.45) / 0.55;
        s = 1.7 + 0.9 * q;
        opacity = std::max(0.0, 1 - q);
    }
    if (!(opacity > 0)) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity);
    p.translate(centre);
    p.scale(s, s);
    QRadialGradient body = radial(QPointF(-0.3 * r, -0.3 * r), 0.1 * r, 1.5 * r);
    body.setStops(dreamStops());
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawEllipse(QPointF(0, 0), r, r);
    if (g >= 0.45) {
        const double ring = (1 + 2.6 * q) * r;
        p.setBrush(Qt::NoBrush);
        // The ring is also subject to the painter's scale and opacity. At g = 0.725, q is 0.5: the
        // radius 2.3 r is drawn at 2.15 times that, and the pen's 0.3 opacity is halved again.
        p.setPen(QPen(CanvasPaint::white(0.6 * (1 - q)), 2.5 * (1 - q) + 0.5));
        p.drawEllipse(QPointF(0, 0), ring, ring);
    }
    p.restore();
}

}  // namespace CatBalloonPainter
