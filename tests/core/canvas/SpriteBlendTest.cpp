#include "canvas/SpriteBlend.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <random>

namespace {

// A premultiplied picture with runs of clear, opaque and partly covering pixels, as a sprite's
// glow, body and edge have them.
QImage sprite(QSize size, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int kind = (x / 5 + y / 3) % 4;
            const int alpha = kind == 0 ? 0 : kind == 1 ? 255 : byte(random);
            line[x] = qRgba(byte(random) * alpha / 255, byte(random) * alpha / 255, byte(random) * alpha / 255, alpha);
        }
    }
    return image;
}

}  // namespace

// Blending a picture straight into an image gives the painter's own pixels: at every offset and
// width (the wide and the plain loops and their tails), partly off the image, within a clip,
// onto premultiplied and RGB32 images.
TEST(SpriteBlendTest, BlendsAsThePainterDraws)
{
    const struct {
        QSize size;
        QPoint at;
        QRect clip;
    } cases[] = {
        {{1, 1}, {3, 4}, {0, 0, 64, 48}},        {{7, 5}, {0, 0}, {0, 0, 64, 48}},
        {{37, 29}, {5, 3}, {0, 0, 64, 48}},     {{40, 30}, {-9, -6}, {0, 0, 64, 48}},
        {{50, 40}, {30, 20}, {0, 0, 64, 48}},   {{61, 45}, {1, 2}, {10, 7, 33, 21}},
        {{64, 48}, {0, 0}, {63, 47, 1, 1}},     {{23, 17}, {70, 50}, {0, 0, 64, 48}},
    };
    for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height() << " at " << c.at.x() << ","
                                            << c.at.y() << " format " << int(format));
            QImage below = sprite(QSize(64, 48), 3).convertToFormat(format);
            const QImage picture = sprite(c.size, 11);
            QImage painted = below;
            {
                QPainter p(&painted);
                p.setClipRect(c.clip);
                p.drawImage(c.at, picture);
            }
            QImage blended = below;
            SpriteBlend::blend(blended, c.at, picture, c.clip);
            EXPECT_TRUE(blended == painted);
        }
    }
}
