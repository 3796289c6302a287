#pragma once

#include <QColor>
#include <QFont>
#include <QGradientStops>
#include <QImage>
#include <QSizeF>
#include <QString>

class QPainter;

// The look of the cat balloon skin: the night-sky background, and each balloon's cat head (ears,
// glossy head, closed eyes, nose, whiskers and caption), its string, and the dream balloon's
// swell and pop.
namespace CatBalloonPainter {

// Head colour `index` (taken modulo 10) at `opacity`.
QColor headColor(int index, double opacity = 1);
// The dream balloon's rainbow, seven even stops.
const QGradientStops& dreamStops();

// The background gradient over a canvas of `size` with corners rounded by `cornerRadius`.
void drawBackground(QPainter& p, QSizeF size, double cornerRadius);

// The caption's size for a radius: 0.34 of it, within 9.5...13.5.
double captionFontSize(double r);
// The characters a caption keeps: ⌊1.8 r / (0.95 × size)⌋, at least 3.
int maxCaptionChars(double r);
// The caption cut to that many characters, the last of them "…".
QString fittedCaption(const QString& caption, double r);

// What one head looks like; nothing of it changes over a balloon's life but the selection.
struct Head {
    double r = 0;
    int colorIndex = 0;
    bool isDream = false;
    bool isSelected = false;
    QString caption;  // as given; fitted here
    QFont font;       // its family; size and weight are set here
};
// The head in its own frame (origin at the centre, y down, unscaled).
void drawHead(QPainter& p, const Head& head);
// The head drawn once into a picture at `scale` device pixels per point, centred in it.
QImage headPicture(const Head& head, double scale);

// A tag balloon's string below a head at (x, y) squashed vertically by `sy`, at time `t`.
void drawString(QPainter& p, QPointF centre, double r, double sy, double t, double phase);
// The dream balloon at (x, y) at burst progress `g` (0.06...1): swelling, then popping with a ring.
void drawBurst(QPainter& p, QPointF centre, double r, double g);

}  // namespace CatBalloonPainter
