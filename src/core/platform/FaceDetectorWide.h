#pragma once

#include <QtGlobal>

#include <string>
#include <vector>

// dlib's face detector built a second time, for AVX2: its eight-lane float code then runs on one
// register instead of two, with the same operations in the same order on every lane, so every
// score is bit for bit the plain build's (FaceDetector's tests compare them). Only FaceDetector
// calls it, and only where available() says the processor runs it.
namespace FaceDetectorWide {

struct Window {
    long left = 0, top = 0, right = 0, bottom = 0;  // dlib's inclusive corners
    double score = 0;
};

// True when this build holds the AVX2 detector and the processor and system run AVX2 code.
bool available();

// The windows dlib's detector keeps in a gray picture (`stride` bytes a row), in its order, each
// scoring at least `threshold` above the model's own; searched at twice the size when `enlarged`.
// `model` is the detector as dlib serialises it. Throws what dlib throws.
std::vector<Window> search(const std::string& model, const uchar* pixels, int width, int height, qsizetype stride,
                           bool enlarged, double threshold);

// For tests: the gray picture resized to `toWidth` × `toHeight` as the pyramids resize each level,
// row after row.
std::vector<uchar> resized(const uchar* pixels, int width, int height, qsizetype stride, int toWidth, int toHeight);

}  // namespace FaceDetectorWide
