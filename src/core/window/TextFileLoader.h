#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A stored file read as text for the preview: its head of at most 400,000 bytes, cut after a
// whole line, decoded strictly in the first encoding that accepts it. Never throws, touches no
// shared state, may block on the disk: callers keep it off the main thread.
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

// The text in the first encoding that accepts every byte: the shared Unicode decoding
// (TextDecoding::unicode: UTF-8, and UTF-16 only with a mark or the zero bytes of Latin text,
// then first), then the Chinese and Japanese code pages (the one ICU's detector names among those
// that accept, else GB 18030, GBK, Big5, Shift JIS, EUC-JP in this order), then Latin-1 without
// the C1 controls, Windows-1252 without its five unassigned bytes, and Mac Roman. Nothing when
// none accepts.
std::optional<QString> decode(const QByteArray& bytes);

}  // namespace TextFileLoader
