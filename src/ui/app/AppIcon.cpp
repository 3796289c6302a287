/*
 * Renders the bundled SVG into transparent square pixmaps, either one for a given screen ratio or
 * a set of fixed sizes collected in a QIcon.
 */
#include "app/AppIcon.h"

#include <QPainter>
#include <QSvgRenderer>

namespace AppIcon {

namespace {

QString path() { return QStringLiteral(":/ui/icons/plivet.svg"); }

QPixmap draw(QSvgRenderer& renderer, int size, qreal devicePixelRatio)
{
    // Size 16 at ratio 1.5 gives 24 device pixels; the minimum of 1 avoids a null pixmap, which
    // cannot be painted on.
    const int device = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pm(device, device);
    pm.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&p, QRectF(0, 0, device, device));
    }
    // Set after painting, because the drawing above is measured in device pixels.
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

}  // namespace

QPixmap pixmap(int size, qreal devicePixelRatio)
{
    QSvgRenderer renderer(path());
    return draw(renderer, size, devicePixelRatio);
}

QIcon icon()
{
    // One parse of the drawing for all the sizes.
    QSvgRenderer renderer(path());
    QIcon result;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) result.addPixmap(draw(renderer, size, 1.0));
    return result;
}

}  // namespace AppIcon
