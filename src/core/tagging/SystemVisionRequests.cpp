/*
 * Supplies the process-wide vision backend: face counting and text recognition are forwarded to
 * other components, while classification and animal detection return empty lists.
 */
#include "platform/VisionRequests.h"

#include "platform/FaceDetector.h"
#include "tagging/AutoTaggerImage.h"

namespace {

// No classifier and no animal detector are available here; faces and text are recognised.
class SystemVisionRequests final : public VisionRequests {
public:
    bool canClassify() const override { return false; }
    QList<Classification> classify(const QImage&) const override { return {}; }
    int countFaces(const QImage& image) const override { return static_cast<int>(FaceDetector::faces(image).size()); }
    QList<Animal> recognizeAnimals(const QImage&) const override { return {}; }
    QStringList recognizeText(const QImage& image) const override
    {
        const QString text = AutoTagger::ocrCGImage(image);
        // Splitting an empty string would give a list holding one empty string, so no text must be
        // caught first. Blank lines inside the text are kept.
        if (text.isEmpty()) return {};
        return text.split(QLatin1Char('\n'));
    }
};

}  // namespace

const VisionRequests& VisionRequests::system()
{
    static const SystemVisionRequests instance;
    return instance;
}
