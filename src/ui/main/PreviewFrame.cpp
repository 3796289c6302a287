/*
 * Frames a preview's content: the layout fills the frame with it, and each resize rebuilds a mask
 * that cuts the whole to a rounded shape. The kind chosen at construction decides the rest: rich
 * gets height limits and a stroke widget kept on top, picture gets a band painted behind the
 * content.
 */
#include "main/PreviewFrame.h"

#include "widgets/StyleKit.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr qreal kRadius = 12;

QPainterPath roundedShape(const QRectF& rect)
{
    QPainterPath shape;
    shape.addRoundedRect(rect, kRadius, kRadius);
    return shape;
}

// The line along the inside of the frame's border, drawn above the content, which it lets
// every click pass through to.
class StrokeOverlay : public QWidget {
public:
    explicit StrokeOverlay(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(StyleKit::primary(palette(), 0.08), 1));
        // A 1-pixel pen is centred on its path; half a pixel inwards it fills the outermost row of
        // pixels instead of losing half of itself outside the widget.
        painter.drawPath(roundedShape(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)));
    }
};

}  // namespace

PreviewFrame::PreviewFrame(Kind kind, QWidget* content, QWidget* parent) : QWidget(parent), m_kind(kind), m_content(content)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    if (kind == Kind::rich) {
        setMinimumHeight(kRichMinHeight);
        setMaximumHeight(kRichMaxHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Left out of the layout, which would place it below the content; resizeEvent() gives it
        // the frame's size instead.
        m_stroke = new StrokeOverlay(this);
        m_stroke->raise();
    } else {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
}

QSize PreviewFrame::sizeHint() const
{
    // Asks for the full 560; a layout short of room can still shrink the frame to 420.
    if (m_kind == Kind::rich) return {QWidget::sizeHint().width(), kRichMaxHeight};
    return QWidget::sizeHint();
}

void PreviewFrame::paintEvent(QPaintEvent*)
{
    if (m_kind != Kind::picture) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedShape(QRectF(rect())), QColor(0, 0, 0, qRound(0.08 * 255)));
}

void PreviewFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The mask clips the content, platform views included, to the rounded shape.
    setMask(QRegion(roundedShape(QRectF(rect())).toFillPolygon().toPolygon()));
    if (m_stroke) {
        m_stroke->setGeometry(rect());
        m_stroke->raise();
    }
}
