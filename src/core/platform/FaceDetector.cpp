#include "platform/FaceDetector.h"

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_transforms.h>

#include <algorithm>
#include <exception>

namespace FaceDetector {

namespace {

// Pictures up to this size on their longer side are searched enlarged as well, when their own
// size shows no face: the detector's window is 80 pixels, enlarged it sees faces of about 40.
constexpr int kUpsampleBelow = 800;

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
        const auto search = [&](int scale) {
            for (const dlib::rectangle& r : detector(pixels)) {
                found.append(QRect(static_cast<int>(r.left()) / scale, static_cast<int>(r.top()) / scale,
                                   static_cast<int>(r.width()) / scale, static_cast<int>(r.height()) / scale));
            }
        };
        // The search at the picture's own size costs a quarter of the enlarged one and settles
        // most pictures; the enlarged one runs only when it found nothing.
        search(1);
        if (found.isEmpty() && std::max(gray.width(), gray.height()) <= kUpsampleBelow) {
            dlib::pyramid_up(pixels);
            search(2);
        }
    } catch (const std::exception&) {
        found.clear();  // a failed detection counts as no faces
    }
    return found;
}

}  // namespace FaceDetector
