#pragma once

#include <QImage>
#include <QList>
#include <QRect>

// Frontal faces in a bitmap, found by dlib's HOG detector (its model is built into the library,
// no file is loaded). At its own size a picture shows faces of 80 pixels and more; one up to 800
// pixels where none is seen is searched again at twice its size, for faces of about 40. The
// faces come from the first search that finds any. Any thread; each thread works on its own copy
// of the detector.
namespace FaceDetector {

QList<QRect> faces(const QImage& image);

// For tests: what one search keeps, in dlib's order, with each window's score above the model's
// threshold (inclusive corners, at the searched size), from dlib's build for the plain
// instruction set or from the one for AVX2 (`wide`, where hasWideBuild()).
struct Window {
    QRect rect;
    double score = 0;
    bool operator==(const Window&) const = default;
};
bool hasWideBuild();
// True when the model bytes built into the program are the ones dlib's own copy unpacks to.
bool builtModelMatchesDlib();
QList<Window> windows(const QImage& image, bool enlarged, double threshold, bool wide);
// For tests: the picture in gray, resized as the detector's pyramids resize their levels (dlib's
// bilinear resize), by the plain build or the AVX2 one; a null image when `wide` has no build.
QImage pyramidResized(const QImage& image, QSize to, bool wide);

}  // namespace FaceDetector
