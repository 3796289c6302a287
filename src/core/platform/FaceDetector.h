#pragma once

#include <QImage>
#include <QList>
#include <QRect>

// Frontal faces in a bitmap, found by dlib's HOG detector (its model is built into the library,
// no file is loaded). Small pictures are searched at twice their size so that faces of about
// 40 pixels are found too. Any thread; each thread works on its own copy of the detector.
namespace FaceDetector {

QList<QRect> faces(const QImage& image);

}  // namespace FaceDetector
