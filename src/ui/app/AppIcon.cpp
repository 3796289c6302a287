#include "app/AppIcon.h"

#include <QPainter>
#include <QSvgRenderer>

namespace AppIcon {

namespace {
const QString& path()
{
    static const QString p = QStringLiteral(":/ui/icons/plivet.svg");
    return p;
}
}  // namespace

QPixmap pixmap(int size, qreal devicePixelRatio)
{
    QSvgRenderer renderer(path());
    const int device = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pm(device, device);
    pm.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&p, QRectF(0, 0, device, device));
    }
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

QIcon icon()
{
    QIcon result;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) result.addPixmap(pixmap(size));
    return result;
}

}  // namespace AppIcon
