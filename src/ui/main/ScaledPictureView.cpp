/*
 * Draws an image centred at the largest size that fits the widget with its aspect kept, and tells
 * layouts how much room it wants. A positive height limit turns on height-for-width, while 0 lets
 * the view expand both ways.
 */
#include "main/ScaledPictureView.h"

#include <QPainter>

#include <algorithm>

ScaledPictureView::ScaledPictureView(const QImage& image, int maxHeight, QWidget* parent)
    : QWidget(parent), m_image(image), m_maxHeight(maxHeight)
{
    QSizePolicy policy(QSizePolicy::Expanding, m_maxHeight > 0 ? QSizePolicy::Preferred : QSizePolicy::Expanding);
    policy.setHeightForWidth(m_maxHeight > 0);
    setSizePolicy(policy);
}

int ScaledPictureView::heightForWidth(int width) const
{
    if (m_image.isNull() || m_image.width() <= 0) return 0;
    // Only the ratio counts, so the device pixel ratio cancels out. A 300x200 image at width 100
    // gives 66.67, rounded up to 67; a limit of 50 then cuts it to 50.
    const int height = static_cast<int>(std::ceil(width * qreal(m_image.height()) / m_image.width()));
    return m_maxHeight > 0 ? std::min(height, m_maxHeight) : height;
}

QSize ScaledPictureView::sizeHint() const
{
    if (m_image.isNull()) return {0, 0};
    const QSize natural = (QSizeF(m_image.size()) / m_image.devicePixelRatio()).toSize();
    return m_maxHeight > 0 ? QSize(natural.width(), std::min(natural.height(), m_maxHeight)) : natural;
}

QRect ScaledPictureView::pictureRect() const
{
    if (m_image.isNull()) return {};
    const QSizeF natural = QSizeF(m_image.size()) / m_image.devicePixelRatio();
    const QSizeF fitted = natural.scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QPointF origin((width() - fitted.width()) / 2, (height() - fitted.height()) / 2);
    // Rounds outward, so a fractional fit still covers every pixel it touches.
    return QRectF(origin, fitted).toAlignedRect();
}

void ScaledPictureView::paintEvent(QPaintEvent*)
{
    if (m_image.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(pictureRect(), m_image);
}
