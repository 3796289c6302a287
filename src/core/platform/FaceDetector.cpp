#include "platform/FaceDetector.h"

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_transforms.h>

#include <algorithm>
#include <exception>

namespace FaceDetector {

namespace {

// The side of the detector's scanning window: it sees no face smaller than this. A picture with a
// side below it is searched at twice its size; any other at its own, which costs a quarter of
// the enlarged search.
constexpr int kDetectorWindow = 80;

// Building the detector unpacks its model (a third of a second); copying it is cheap.
const dlib::frontal_face_detector& prototype()
{
    static const dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    return detector;
}

}  // namespace

QList<QRect> faces(const QImage& image)
{
    QList<QRect> found;
    if (image.isNull()) return found;
    try {
        // The detector keeps scratch state while it scans, so threads never share one.
        thread_local dlib::frontal_face_detector detector = prototype();

        const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
        dlib::array2d<unsigned char> pixels(gray.height(), gray.width());
        for (int y = 0; y < gray.height(); ++y) {
            const uchar* row = gray.constScanLine(y);
            std::copy(row, row + gray.width(), &pixels[y][0]);
        }
        int scale = 1;
        if (std::min(gray.width(), gray.height()) < kDetectorWindow) {
            dlib::pyramid_up(pixels);
            scale = 2;
        }
        for (const dlib::rectangle& r : detector(pixels)) {
            found.append(QRect(static_cast<int>(r.left()) / scale, static_cast<int>(r.top()) / scale,
                               static_cast<int>(r.width()) / scale, static_cast<int>(r.height()) / scale));
        }
    } catch (const std::exception&) {
        found.clear();  // a failed detection counts as no faces
    }
    return found;
}

}  // namespace FaceDetector
