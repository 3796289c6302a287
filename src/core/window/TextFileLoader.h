#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A stored file read as text for the preview: its head of at most 400,000 bytes, cut after a
// whole line, decoded strictly in the most plausible encoding that accepts it. Never throws,
// touches no shared state, may block on the disk: callers keep it off the main thread.
namespace TextFileLoader {

struct Outcome {
    enum class Kind { ok, empty, failed };
    Kind kind = Kind::failed;
    QString text;            // untrimmed; only for ok
    bool truncated = false;  // the text is only the head of the file
    bool operator==(const Outcome&) const = default;
};

// Bytes decoded at most; the file is read one byte further to know whether it holds more.
constexpr qsizetype kByteCap = 400000;
// Bytes the binary test looks at.
constexpr qsizetype kSampleSize = 4096;

// `treatAsText` is true when the caller knows the file to be text by its kind: the binary test
// is skipped. A missing, unreadable or non-regular file, binary content or bytes no encoding
// accepts give failed; zero bytes or only white space give empty.
Outcome load(const QString& path, bool treatAsText);

// A byte-order mark makes the bytes text; otherwise they are binary when more than one in eight
// of the first 4,096 bytes is a control byte (00-08, 0E-1F).
bool isProbablyBinary(const QByteArray& bytes);

// The text as extraction reads it too (TextDecoding::unknownText): UTF-8, or UTF-16 with a mark
// or the zero bytes of Latin text; else, among the legacy code pages that accept every byte, the
// one whose text is most plausible. Nothing when none accepts.
std::optional<QString> decode(const QByteArray& bytes);

}  // namespace TextFileLoader
