#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

// What the program keeps of an image file's metadata: camera, capture time as stored, pixel size,
// IPTC keywords, colour model and horizontal resolution of the first image.
struct EXIFInfo {
    std::optional<QString> camera;      // make and model joined by one blank
    std::optional<QString> capturedAt;  // as stored (trimmed), not parsed
    std::optional<qint64> width;
    std::optional<qint64> height;
    QStringList keywords;               // stored order, trimmed, no empty entries
    std::optional<QString> colorModel;  // "RGB", "Gray" …
    std::optional<double> dpi;

    bool operator==(const EXIFInfo&) const = default;

    // Every field absent, no keywords: what reading gives for anything that is not a readable image.
    static const EXIFInfo& empty();
};
