#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

// What image recognition reports about one bitmap: scene and object classification, faces,
// animals and text. The image tagger asks these four questions in this order; a question that
// fails (throws) counts as answered with nothing.
//
// The system's layer (system()) has no classifier and no animal detector on this platform, so
// those two report nothing; faces come from FaceDetector, text from the text recogniser in the
// tagger's order of languages. The tagger puts it together (tagging/SystemVisionRequests.cpp):
// this layer includes nothing above the platform.
class VisionRequests {
public:
    struct Classification {
        QString identifier;  // an English label identifier, e.g. "coffee_cup" or "structure, building"
        double confidence = 0;
        bool operator==(const Classification&) const = default;
    };
    struct Animal {
        QStringList labels;  // label identifiers, best first; may be empty
        bool operator==(const Animal&) const = default;
    };

    virtual ~VisionRequests() = default;

    // False when nothing here classifies images, so that "no classification" says nothing about
    // what the picture shows.
    virtual bool canClassify() const = 0;
    // Observations in the order the classifier delivers them.
    virtual QList<Classification> classify(const QImage& image) const = 0;
    virtual int countFaces(const QImage& image) const = 0;
    virtual QList<Animal> recognizeAnimals(const QImage& image) const = 0;
    // The recognised lines, the best reading of each, in reading order.
    virtual QStringList recognizeText(const QImage& image) const = 0;

    static const VisionRequests& system();
};
