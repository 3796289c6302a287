#include "platform/FaceDetector.h"

#include "foundation/Shortcuts.h"
#include "platform/FaceDetectorWide.h"

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_transforms.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

// dlib's model bytes as the build unpacked them (FaceModelBytes.cpp, made by face_model_bytes).
namespace FaceModelBytes {
extern const unsigned char data[];
extern const std::size_t size;
}  // namespace FaceModelBytes

namespace FaceDetector {

namespace {

// Pictures up to this size on their longer side are searched enlarged as well, when their own
// size shows no face: the detector's window is 80 pixels, enlarged it sees faces of about 40.
constexpr int kUpsampleBelow = 800;

const std::string& builtModel()
{
    static const std::string bytes(reinterpret_cast<const char*>(FaceModelBytes::data), FaceModelBytes::size);
    return bytes;
}

// The detector dlib unpacks from its compressed copy: a third of a second, while every other
// thread's first search waits for it.
const dlib::frontal_face_detector& unpacked()
{
    static const dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    return detector;
}

// The same detector read from the bytes built in, in milliseconds. Copying either is cheap.
const dlib::frontal_face_detector& built()
{
    static const dlib::frontal_face_detector detector = [] {
        dlib::frontal_face_detector d;
        std::istringstream in(builtModel());
        dlib::deserialize(d, in);
        return d;
    }();
    return detector;
}

// The unpacked detector as dlib writes it.
const std::string& unpackedModel()
{
    static const std::string bytes = [] {
        std::ostringstream out;
        dlib::serialize(unpacked(), out);
        return out.str();
    }();
    return bytes;
}

// The model as dlib writes it, for the AVX2 build to read: the bytes built in, or the unpacked
// detector written out, which are the same bytes (FaceDetector's tests compare them).
const std::string& model() { return Shortcuts::on(Shortcuts::builtFaceModel) ? builtModel() : unpackedModel(); }

std::vector<FaceDetectorWide::Window> plainSearch(const QImage& gray, bool enlarged, double threshold)
{
    // The detector keeps scratch state while it scans, so threads never share one.
    thread_local dlib::frontal_face_detector fromBytes;
    thread_local dlib::frontal_face_detector fromDlib;
    const bool useBuilt = Shortcuts::on(Shortcuts::builtFaceModel);
    dlib::frontal_face_detector& detector = useBuilt ? fromBytes : fromDlib;
    if (detector.num_detectors() == 0) detector = useBuilt ? built() : unpacked();
    dlib::array2d<unsigned char> pixels(gray.height(), gray.width());
    for (int y = 0; y < gray.height(); ++y) {
        const uchar* row = gray.constScanLine(y);
        std::copy(row, row + gray.width(), &pixels[y][0]);
    }
    if (enlarged) dlib::pyramid_up(pixels);
    std::vector<dlib::rect_detection> found;
    detector(pixels, found, threshold);
    std::vector<FaceDetectorWide::Window> out;
    out.reserve(found.size());
    for (const auto& d : found) out.push_back({d.rect.left(), d.rect.top(), d.rect.right(), d.rect.bottom(), d.detection_confidence});
    return out;
}

std::vector<FaceDetectorWide::Window> search(const QImage& gray, bool enlarged, double threshold, bool wide)
{
    if (!wide) return plainSearch(gray, enlarged, threshold);
    return FaceDetectorWide::search(model(), gray.constBits(), gray.width(), gray.height(), gray.bytesPerLine(), enlarged,
                                    threshold);
}

}  // namespace

QList<QRect> faces(const QImage& image)
{
    QList<QRect> found;
    if (image.isNull()) return found;
    try {
        const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
        const bool wide = Shortcuts::on(Shortcuts::wideFaces) && FaceDetectorWide::available();
        const auto keep = [&](const std::vector<FaceDetectorWide::Window>& windows, int scale) {
            for (const FaceDetectorWide::Window& w : windows) {
                const long width = w.right - w.left + 1;
                const long height = w.bottom - w.top + 1;
                found.append(QRect(static_cast<int>(w.left) / scale, static_cast<int>(w.top) / scale,
                                   static_cast<int>(width) / scale, static_cast<int>(height) / scale));
            }
        };
        // The search at the picture's own size costs a quarter of the enlarged one and settles
        // most pictures; the enlarged one runs only when it found nothing.
        keep(search(gray, false, 0.0, wide), 1);
        if (found.isEmpty() && std::max(gray.width(), gray.height()) <= kUpsampleBelow) keep(search(gray, true, 0.0, wide), 2);
    } catch (const std::exception&) {
        found.clear();  // a failed detection counts as no faces
    }
    return found;
}

bool hasWideBuild() { return FaceDetectorWide::available(); }

bool builtModelMatchesDlib() { return unpackedModel() == builtModel(); }

QList<Window> windows(const QImage& image, bool enlarged, double threshold, bool wide)
{
    QList<Window> out;
    if (wide && !FaceDetectorWide::available()) return out;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    for (const FaceDetectorWide::Window& w : search(gray, enlarged, threshold, wide))
        out.append({QRect(QPoint(static_cast<int>(w.left), static_cast<int>(w.top)),
                          QPoint(static_cast<int>(w.right), static_cast<int>(w.bottom))),
                    w.score});
    return out;
}

QImage pyramidResized(const QImage& image, QSize to, bool wide)
{
    if (wide && !FaceDetectorWide::available()) return {};
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    std::vector<uchar> bytes;
    if (wide) {
        bytes = FaceDetectorWide::resized(gray.constBits(), gray.width(), gray.height(), gray.bytesPerLine(), to.width(),
                                          to.height());
    } else {
        dlib::array2d<unsigned char> pixels(gray.height(), gray.width());
        for (int y = 0; y < gray.height(); ++y) std::copy(gray.constScanLine(y), gray.constScanLine(y) + gray.width(), &pixels[y][0]);
        dlib::array2d<unsigned char> out(to.height(), to.width());
        dlib::resize_image(pixels, out, dlib::interpolate_bilinear());
        for (int y = 0; y < to.height(); ++y) bytes.insert(bytes.end(), &out[y][0], &out[y][0] + to.width());
    }
    QImage out(to, QImage::Format_Grayscale8);
    for (int y = 0; y < to.height(); ++y)
        std::copy(bytes.begin() + qsizetype(y) * to.width(), bytes.begin() + qsizetype(y + 1) * to.width(), out.scanLine(y));
    return out;
}

}  // namespace FaceDetector
