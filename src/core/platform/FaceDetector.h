#pragma once

#include <QImage>
#include <QList>
#include <QRect>

// Frontal faces in a bitmap, found by dlib's HOG detector (its model is built into the library,
// no file is loaded). It finds faces of 80 pixels and more; a picture narrower or lower than that
// is searched at twice its size. Any thread; each thread works on its own copy of the detector.
namespace FaceDetector {

QList<QRect> faces(const QImage& image);

}  // namespace FaceDetector
