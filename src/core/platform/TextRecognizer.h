#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <chrono>

// Text in bitmaps, read by Tesseract 5 with the installed language packs. Languages are named by
// identifiers such as "en-US", "zh-Hans", "zh-Hant", "ja-JP" and "ko-KR"; each one stands for one
// pack ("eng", "chi_sim", "chi_tra", "jpn", "kor" …).
//
// Among the languages a caller allows, the recognizer picks one by itself: the script detector
// (the "osd" pack) names the script of the image, the packs of that script read it, and when
// their reading is unsure the other allowed packs are tried too; the most confident reading wins.
// Korean and Japanese are read as one block of text, since the automatic page layout splits and
// garbles their lines.
//
// Any thread. Loaded engines are kept per pack set and handed to one call at a time, and unloaded
// once no call has wanted them for 30 seconds. Each call keeps the numeric runtime (OpenMP) of its
// thread to a single thread, which is what OMP_THREAD_LIMIT=1 does for the whole process but can
// no longer be set once the runtime is loaded: recognitions running in parallel then never
// multiply their threads.
namespace TextRecognizer {

// The identifiers of the languages whose packs are installed, in a fixed order ("en-US" first);
// empty when no pack is installed.
QStringList supportedLanguages();

// The pack an identifier stands for, by the whole identifier ignoring case, else by its language
// ("zh" with a Traditional script or region is "chi_tra", any other "zh" is "chi_sim"); empty
// when no pack is known for it, installed or not.
QString packFor(const QString& languageIdentifier);

// The text of `image`: its recognised lines in reading order, each trimmed, joined by "\n"; lines
// the engine is not reasonably sure of (noise in photographs) are left out. Empty when nothing
// was recognised, the image is null, or none of `languages` is installed (with `languages` empty,
// every installed language is allowed). The order of `languages` is the order of preference.
QString recognize(const QImage& image, const QStringList& languages);

// For tests: how long an engine no call asks for stays loaded, and how many are loaded and idle.
void setIdleEngineLife(std::chrono::milliseconds life);
int idleEngines();

}  // namespace TextRecognizer
