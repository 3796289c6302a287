#include "canvas/CanvasPaint.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A picture with every pixel partly see-through, so a clip's partial coverage shows.
QImage picture(QSize pixels, double scale)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        QLinearGradient ramp(QPointF(0, 0), QPointF(pixels.width(), pixels.height()));
        ramp.setColorAt(0, QColor(255, 40, 10, 230));
        ramp.setColorAt(1, QColor(20, 200, 255, 160));
        p.fillRect(image.rect(), ramp);
    }
    image.setDevicePixelRatio(scale);
    return image;
}

}  // namespace

// A picture near the canvas's rounded corners, clipped to the whole rounded canvas or to the
// canvas cut down around the picture: the same pixels everywhere, antialiased or not, drawn 1:1
// or scaled.
TEST(CanvasPaintTest, ARoundedClipAroundADrawingCutsItAsTheWholeCanvasDoes)
{
    constexpr double radius = 12;
    const QRgb background = qRgb(90, 90, 90);
    const struct {
        double x;
        double y;
        double side;
    } places[] = {
        {-10, -10, 40},  {-3.5, 5, 20},  {6, -2, 17.5},  {11.5, 11.5, 30}, {370, -8, 44},   {388, 290, 30},
        {-20, 280, 50},  {100, -5, 30},  {-6, 120, 30},  {-20, -20, 440},  {-5, 200, 120},  {300, 250, 140},
    };
    for (const QSizeF size : {QSizeF(400, 300), QSizeF(401, 299)}) {
        for (const double scale : {1.0, 2.0}) {
            for (const bool antialiased : {true, false}) {
                for (const bool scaledDraw : {false, true}) {
                    for (const auto& at : places) {
                        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " at " << scale
                                                        << (antialiased ? " aa" : "") << (scaledDraw ? " scaled" : "")
                                                        << " (" << at.x << ", " << at.y << ") side " << at.side);
                        const QImage source = picture(QSize(int(at.side * scale), int(at.side * scale)), scale);
                        const QRectF drawn(at.x, at.y, at.side * (scaledDraw ? 1.25 : 1), at.side * (scaledDraw ? 1.25 : 1));
                        auto frame = [&](bool around) {
                            QImage out((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
                            out.setDevicePixelRatio(scale);
                            out.fill(background);
                            QPainter p(&out);
                            p.setRenderHint(QPainter::Antialiasing, true);
                            p.save();
                            if (around) {
                                CanvasPaint::clipRoundedAround(p, size, radius, drawn);
                            } else {
                                CanvasPaint::clipRounded(p, size, radius);
                            }
                            p.setRenderHint(QPainter::Antialiasing, antialiased);
                            p.setRenderHint(QPainter::SmoothPixmapTransform, scaledDraw);
                            if (scaledDraw) {
                                p.drawImage(drawn, source);
                            } else {
                                p.drawImage(drawn.topLeft(), source);
                            }
                            p.restore();
                            return out;
                        };
                        const QImage whole = frame(false);
                        const QImage around = frame(true);
                        ASSERT_EQ(whole.size(), around.size());
                        int differing = 0;
                        for (int y = 0; y < whole.height(); ++y) {
                            for (int x = 0; x < whole.width(); ++x) differing += whole.pixel(x, y) != around.pixel(x, y);
                        }
                        EXPECT_EQ(differing, 0);
                        // The picture shows, and a corner pixel beyond the arc keeps the background.
                        const QPointF middle = (drawn & QRectF(QPointF(0, 0), size)).center() * scale;
                        EXPECT_NE(whole.pixel(middle.toPoint()), background);
                        if (drawn.contains(QPointF(0, 0))) {
                            EXPECT_EQ(whole.pixel(0, 0), background);
                        }
                    }
                }
            }
        }
    }
}
