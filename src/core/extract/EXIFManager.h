#pragma once

#include "extract/EXIFInfo.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

// Reads the metadata of image files and writes tag lists back into them as IPTC keywords (and as
// XMP subjects, which other programs read first). IPTC holds a keyword to 64 bytes: a longer one
// is cut there, at a character's end, and kept whole in XMP, from which reading takes it back. Built on Exiv2; the pixel size, colour model and
// resolution come from the file's own headers where Exiv2 has none. Stateless, synchronous, any
// thread. Reading never fails; writing throws EXIFError.
namespace EXIFManager {

// The metadata of an image file; EXIFInfo::empty() for a missing file, a folder or anything that is
// not a readable image. Reads headers and metadata only, never the pixels.
EXIFInfo read(const QString& path);

// Replaces the file's keywords with `keywords` cleaned (trimmed, empty and case-insensitive
// duplicates dropped, first spelling and order kept; an empty list clears them), keeping every
// other property. The new file is built as a hidden sibling (".<UUID>.tmp.<ext>"), checked, and
// renamed over the original in one step; on any failure the original is untouched and no sibling
// is left. Throws EXIFError (cannotOpen, unsupportedType, cannotWrite — the last also for image
// formats whose keywords cannot be written, such as HEIC or WebP) or FileError when the final
// rename fails. Returns what read() gives for the rewritten file.
EXIFInfo writeKeywords(const QStringList& keywords, const QString& path);

// The keyword list as writeKeywords stores it.
QStringList cleanedKeywords(const QStringList& keywords);

// A stored capture time to a point in time: "yyyy:MM:dd HH:mm:ss" (optionally with a zone such
// as "+09:00" or "Z"), "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd HH:mm:ss", "yyyy:MM:dd", "yyyy-MM-dd" in
// local time (a date alone is local midnight), then the ISO 8601 internet form with a zone, with or
// without fractional seconds. Nothing for anything else.
std::optional<QDateTime> parseDate(const std::optional<QString>& text);

// Coercion of metadata values of unknown type; an invalid QVariant is an absent value.
// A text, trimmed of white space and line breaks, when not empty; nothing for other types.
std::optional<QString> stringValue(const QVariant& value);
// A number truncated to an integer; a text holding only a decimal integer with an optional sign.
std::optional<qint64> intValue(const QVariant& value);
// A number; a text holding a decimal floating-point number.
std::optional<double> doubleValue(const QVariant& value);
// The IPTC keywords entry: a list gives its trimmed non-empty texts (other elements skipped); one
// text is one keyword, trimmed, whatever it holds.
QStringList keywords(const QVariant& entry);

}  // namespace EXIFManager
