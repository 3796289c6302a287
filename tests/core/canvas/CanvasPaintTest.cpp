#include "canvas/CanvasPaint.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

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

// A frame painted in bands of device rows is the frame painted in one pass, pixel for pixel:
// pictures put down 1:1 across band edges, partly off the frame and on fractional points;
// antialiased discs and text cut by band edges; scaled pictures and strokes drawn whole between
// them; the background with rounded corners; at 1x and 2x, with the frame at an offset in its
// device as a widget in a window is; pictures on whole device pixels blended straight into it. The same when helper threads paint the bands at once, the
// strokes then drawn by the calling thread alone.
TEST(CanvasPaintTest, AFrameInBandsIsTheFrameInOnePass)
{
    const QSizeF size(300, 200);
    struct Piece {
        enum Kind { Picture, Scaled, Disc, Text, Stroke } kind;
        QRectF rect;
    };
    const std::vector<Piece> pieces = {
        {Piece::Picture, {-12, -9, 45, 45}},    {Piece::Disc, {30, 20, 70, 70}},      {Piece::Scaled, {50, 40, 90, 75}},
        {Piece::Picture, {80.5, 30.5, 45, 45}}, {Piece::Text, {60, 50, 120, 30}},     {Piece::Stroke, {20, 100, 200, 60}},
        {Piece::Picture, {270, 170, 45, 45}},   {Piece::Disc, {190, -20, 60, 80}},    {Piece::Picture, {100, 60, 45, 45}},
        {Piece::Scaled, {-30, 120, 80, 100}},   {Piece::Picture, {150.25, 7, 45, 45}}, {Piece::Text, {10, 170, 200, 24}},
    };  // a picture is 45 points square
    const QImage source = picture(QSize(64, 64), 1);
    for (const auto& [scale, helpers] : {std::pair(1.0, 0), std::pair(2.0, 0), std::pair(1.0, 2), std::pair(2.0, 3), std::pair(2.0, 7)}) {
        CanvasPaint::setBandHelpers(helpers);
        const QImage sprite = picture(QSize(int(45 * scale), int(45 * scale)), scale);
        for (const int rows : {1, 7, CanvasPaint::bandRows}) {
            SCOPED_TRACE(testing::Message() << "at " << scale << ", " << rows << " rows a band, " << helpers << " helpers");
            std::vector<CanvasPaint::BandedPiece> banded;
            for (const Piece& piece : pieces) {
                banded.push_back({piece.rect.adjusted(-2, -2, 2, 2), piece.kind == Piece::Scaled || piece.kind == Piece::Stroke,
                                  piece.kind == Piece::Stroke});
                // A picture on whole device pixels may be blended straight into the frame.
                const QPointF at = (piece.rect.topLeft() + QPointF(7 / scale, 5 / scale)) * scale;
                if (piece.kind == Piece::Picture && at == QPointF(at.toPoint())) {
                    banded.back().picture = &sprite;
                    banded.back().at = at.toPoint();
                }
            }
            std::atomic<int> strokesElsewhere = 0;
            const std::thread::id caller = std::this_thread::get_id();
            auto frame = [&](int bandRows) {
                QImage out((QSizeF(size.width() + 9, size.height() + 7) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
                out.setDevicePixelRatio(scale);
                out.fill(Qt::red);
                QPainter p(&out);
                p.setRenderHint(QPainter::Antialiasing);
                p.translate(7 / scale, 5 / scale);
                const QRectF area(QPointF(0, 0), size);
                p.setClipRect(area);  // as a widget's painter is
                CanvasPaint::paintInBands(
                    p, area, banded,
                    [&](QPainter& q, QRectF) {
                        CanvasPaint::fillRoundedOver(q, area, Qt::black, 12, QColor(200, 200, 210));
                    },
                    [&](QPainter& q, std::size_t i) {
                        const Piece& piece = pieces[i];
                        switch (piece.kind) {
                        case Piece::Picture:
                            q.drawImage(piece.rect.topLeft(), sprite);
                            break;
                        case Piece::Scaled:
                            q.save();
                            q.setRenderHint(QPainter::SmoothPixmapTransform);
                            q.drawImage(piece.rect, source);
                            q.restore();
                            break;
                        case Piece::Disc:
                            q.setPen(Qt::NoPen);
                            q.setBrush(QColor(40, 220, 120, 170));
                            q.drawEllipse(piece.rect);
                            break;
                        case Piece::Text:
                            q.setPen(QColor(255, 255, 255, 200));
                            q.drawText(piece.rect, Qt::AlignCenter, QStringLiteral("Banded 123"));
                            break;
                        case Piece::Stroke:
                            if (std::this_thread::get_id() != caller) strokesElsewhere += 1;
                            q.setPen(QPen(QColor(250, 200, 0, 180), 5));
                            q.setBrush(Qt::NoBrush);
                            q.drawEllipse(piece.rect);
                            break;
                        }
                    },
                    bandRows);
                return out;
            };
            const QImage onePass = frame(0);
            const QImage inBands = frame(rows);
            int differing = 0;
            QRect where;
            for (int y = 0; y < onePass.height(); ++y) {
                for (int x = 0; x < onePass.width(); ++x) {
                    if (onePass.pixel(x, y) == inBands.pixel(x, y)) continue;
                    differing += 1;
                    where |= QRect(x, y, 1, 1);
                }
            }
            EXPECT_EQ(differing, 0) << "within " << where.x() << "," << where.y() << " " << where.width() << "x" << where.height();
            // Only the frame is painted; its free corner shows the colour outside it.
            EXPECT_EQ(inBands.pixel(0, 0), qRgb(255, 0, 0));
            EXPECT_EQ(inBands.pixel(7 + int(size.width() * scale) - 1, 5), QColor(200, 200, 210).rgb());
            EXPECT_EQ(strokesElsewhere, 0);
        }
    }
    CanvasPaint::setBandHelpers(std::nullopt);
}
