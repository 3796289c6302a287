#pragma once

#include "l10n/AppLanguage.h"

#include <QList>
#include <QString>

#include <utility>

struct EXIFInfo;
struct VaultFile;

// The caption-and-value rows of the detail column's path and metadata cards, captions in the
// interface language, values as shown.
namespace DetailRows {

using Row = std::pair<QString, QString>;

// Workspace copy, relative path, note and size always; then camera, capture time and pixel size
// ("4032×3024") as far as the metadata holds them (the size only with both sides).
QList<Row> pathRows(const VaultFile& file, const EXIFInfo& exif, AppLanguage lang);
// Colour model, resolution ("DPI", rounded to a whole number) and keywords (joined by "、"), each
// only when present.
QList<Row> exifRows(const EXIFInfo& exif, AppLanguage lang);

}  // namespace DetailRows
