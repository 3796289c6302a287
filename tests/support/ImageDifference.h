#pragma once

#include <QImage>
#include <QRgb>

#include <algorithm>
#include <cstdlib>

// The largest difference of one channel (alpha included) between two pixels, and over two images
// of one size.
inline int largestChannelDifference(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

inline int largestChannelDifference(const QImage& a, const QImage& b)
{
    int largest = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            largest = std::max(largest, largestChannelDifference(a.pixel(x, y), b.pixel(x, y)));
    }
    return largest;
}
