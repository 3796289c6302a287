#pragma once

#include <QFile>
#include <QString>

#include <string>

// The photographs of dlib's examples (public domain: a portrait, groups, a crowd of small faces,
// dogs), kept with the tests: a package's documentation folder is left out of minimal systems.
namespace SampleFaces {

inline QString folder() { return QStringLiteral(PLIVET_SOURCE_DIR "/tests/support/data/faces/"); }
inline QString path(const char* name) { return folder() + QLatin1String(name); }

// A message for an assertion on a photograph that is not there.
inline std::string missing(const QString& path) { return path.toStdString() + " is missing from the test photographs"; }

}  // namespace SampleFaces
