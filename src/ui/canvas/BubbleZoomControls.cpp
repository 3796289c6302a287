#include "canvas/BubbleZoomControls.h"

#include "canvas/CanvasPaint.h"
#include "widgets/StyleKit.h"
#include "widgets/SystemSymbol.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int buttonSide = 26;
constexpr int spacing = 6;
constexpr int zoomWidth = 44;
constexpr int rateWidth = 40;
constexpr int symbolSize = 10;

// A round button holding one symbol: white on a faint white disc.
class RoundSymbolButton final : public QAbstractButton {
public:
    RoundSymbolButton(const QString& symbol, QWidget* parent)
        : QAbstractButton(parent), m_icon(SystemSymbol::icon(symbol, symbolSize, Qt::white))
    {
        setFixedSize(buttonSide, buttonSide);
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
        setAccessibleName(symbol);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Pressed, the button dims as plain buttons do.
        p.setOpacity(isDown() ? 0.55 : 1.0);
        // The canvas beneath repaints on every frame, and so do the buttons above it. Filled as a
        // path, the disc's antialiased edge gives Qt enough spans to hand them to its painting
        // threads, and the handover costs the frame more than the disc: put down as an image
        // (made once per pixel density) it gives the same pixels where it lands on whole device
        // pixels at rest.
        const QTransform device = p.deviceTransform();
        const bool onWholePixels = device.type() <= QTransform::TxScale && device.m11() == device.m22() &&
                                   device.dx() == std::round(device.dx()) && device.dy() == std::round(device.dy());
        if (onWholePixels && !isDown()) {
            if (m_disc.isNull() || m_disc.devicePixelRatio() != device.m11()) m_disc = disc(size(), device.m11());
            p.drawImage(QPointF(0, 0), m_disc);
        } else {
            drawDisc(p, QRectF(rect()));
        }
        const QRect square((width() - symbolSize) / 2, (height() - symbolSize) / 2, symbolSize, symbolSize);
        m_icon.paint(&p, square);
    }

private:
    static void drawDisc(QPainter& p, const QRectF& area)
    {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgbF(1, 1, 1, 0.12f));
        p.drawEllipse(area);
    }
    static QImage disc(QSize size, double scale)
    {
        QImage image = CanvasPaint::transparentImage((QSizeF(size) * scale).toSize(), scale);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        drawDisc(p, QRectF(QPointF(0, 0), QSizeF(size)));
        return image;
    }

    QIcon m_icon;
    QImage m_disc;
};

// `text` centred in `box`, every digit in a cell of the widest digit's advance.
void drawTabular(QPainter& p, const QRectF& box, const QString& text)
{
    const QFontMetricsF metrics(p.font(), p.device());
    double digit = 0;
    for (char d = '0'; d <= '9'; ++d) digit = std::max(digit, metrics.horizontalAdvance(QChar(d)));
    auto advance = [&](QChar ch) { return ch.isDigit() ? digit : metrics.horizontalAdvance(ch); };
    double width = 0;
    for (const QChar ch : text) width += advance(ch);
    double x = box.center().x() - width / 2;
    const double baseline = box.center().y() - metrics.height() / 2 + metrics.ascent();
    for (const QChar ch : text) {
        const double cell = advance(ch);
        p.drawText(QPointF(x + (cell - metrics.horizontalAdvance(ch)) / 2, baseline), QString(ch));
        x += cell;
    }
}

}  // namespace

BubbleZoomControls::BubbleZoomControls(QWidget* parent)
    : QWidget(parent), m_zoomOut(new RoundSymbolButton(QStringLiteral("minus"), this)),
      m_zoomIn(new RoundSymbolButton(QStringLiteral("plus"), this)),
      m_fit(new RoundSymbolButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), this))
{
    int x = 0;
    m_zoomOut->move(x, 0);
    x += buttonSide + spacing + zoomWidth + spacing + rateWidth + spacing;
    m_zoomIn->move(x, 0);
    x += buttonSide + spacing;
    m_fit->move(x, 0);
    setFixedSize(x + buttonSide, buttonSide);
    connect(m_zoomOut, &QAbstractButton::clicked, this, &BubbleZoomControls::zoomOutClicked);
    connect(m_zoomIn, &QAbstractButton::clicked, this, &BubbleZoomControls::zoomInClicked);
    connect(m_fit, &QAbstractButton::clicked, this, &BubbleZoomControls::fitClicked);
    setZoom(1);
    setRate(0);
}

QString BubbleZoomControls::zoomLabel(double camScale)
{
    return QString::number(static_cast<long long>(std::trunc(camScale * 100))) + QLatin1Char('%');
}

QString BubbleZoomControls::rateLabel(double tickHz)
{
    return QString::number(static_cast<long long>(std::trunc(tickHz))) + QStringLiteral("Hz");
}

void BubbleZoomControls::setZoom(double camScale)
{
    const QString text = zoomLabel(camScale);
    if (text == m_zoomText) return;
    m_zoomText = text;
    update();
}

void BubbleZoomControls::setRate(double tickHz)
{
    const QString text = rateLabel(tickHz);
    if (text == m_rateText) return;
    m_rateText = text;
    update();
}

void BubbleZoomControls::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(StyleKit::caption());
    p.setPen(QColor::fromRgbF(1, 1, 1, 0.7f));
    const int zoomX = buttonSide + spacing;
    drawTabular(p, QRectF(zoomX, 0, zoomWidth, height()), m_zoomText);
    drawTabular(p, QRectF(zoomX + zoomWidth + spacing, 0, rateWidth, height()), m_rateText);
}

// The row lies above the canvas and keeps its clicks, the readouts' included.
void BubbleZoomControls::mousePressEvent(QMouseEvent* event) { event->accept(); }
void BubbleZoomControls::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
