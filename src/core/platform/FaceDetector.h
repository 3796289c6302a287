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

}  // namespace FaceDetector
