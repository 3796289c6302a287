#pragma once

#include "platform/VisionRequests.h"

#include <stdexcept>

// A recognition layer that answers what the test scripted, standing in for a classifier and an
// animal detector, which this platform lacks. A question marked failing throws.
struct ScriptedVision : VisionRequests {
    bool classifier = true;
    QList<Classification> classifications;
    int faces = 0;
    QList<Animal> animals;
    QStringList lines;
    bool failClassify = false;
    bool failFaces = false;
    bool failText = false;
    bool failAnimals = false;

    bool canClassify() const override { return classifier; }
    QList<Classification> classify(const QImage&) const override
    {
        if (failClassify) throw std::runtime_error("classification failed");
        return classifications;
    }
    int countFaces(const QImage&) const override
    {
        if (failFaces) throw std::runtime_error("face detection failed");
        return faces;
    }
    QList<Animal> recognizeAnimals(const QImage&) const override
    {
        if (failAnimals) throw std::runtime_error("animal recognition failed");
        return animals;
    }
    QStringList recognizeText(const QImage&) const override
    {
        if (failText) throw std::runtime_error("text recognition failed");
        return lines;
    }
};
