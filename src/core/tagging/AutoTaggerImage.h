#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

// The image services of the tagger that the text readers share: decoding at a reduced size and
// text recognition of a bitmap. Stateless; any thread.
namespace AutoTagger {

// The longer side, in pixels, of every image decoded for recognition.
constexpr int kImageDecodeMaxPixel = 1600;

// The image of a file as a bitmap at most 1600 pixels on its longer side, its orientation
// applied (HEIC through libheif, camera raw through its embedded preview); nothing when the file
// cannot be decoded.
std::optional<QImage> cgImage(const QString& path);

// The text recognised in a bitmap, its lines joined by "\n"; empty when nothing was recognised.
// Recognises with the languages of `ocrLanguageHints()`, choosing among them by itself.
QString ocrCGImage(const QImage& image);

// The preferred recognition languages, in order of preference.
const QStringList& preferredOcrLanguages();

// Every language the recogniser supports, those matching a preferred language first.
QStringList ocrLanguageHints();
// The same ordering for a given list of supported identifiers: for each preferred code, the first
// supported identifier equal to it ignoring case or beginning with its first two letters (when
// not taken yet); then the remaining supported ones in their own order. With none supported, the
// preferred codes themselves.
QStringList ocrLanguageHints(const QStringList& supported);

}  // namespace AutoTagger
