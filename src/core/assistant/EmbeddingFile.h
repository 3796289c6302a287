#pragma once

#include "assistant/FileStamp.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The embeddings cache file, read and written as a stream: the reader decodes numbers straight
// into floats, with no document tree of 100,000 vectors in between, and the writer formats each
// component in the shortest form that reads back as the same float.
namespace EmbeddingFile {

// One record as read. The references live until the callback returns.
struct RecordView {
    const QString& key;
    const QString& hash;
    qint64 dim;
    const std::vector<float>& vector;  // components beyond the float range are infinite
};

enum class Status { missing, undecodable, decoded };

// Reads the file at `path`, handing each record over in file order. A file that does not decode
// may have handed over records before the fault was found: the caller drops them.
Status read(const QString& path, const std::function<void(const RecordView&)>& onRecord);

// `"key":{"hash":…,"dim":…,"vector":[…]}` appended to `out`.
void appendMember(QByteArray& out, const QString& key, const QString& hash, qint64 dim, const float* vector,
                  qsizetype count);
// Writes one compact object of `count` members atomically; `member(i, out)` appends the i-th
// with appendMember. Members are formatted on the thread pool, a slice at a time, and written in
// order. False when the file could not be written.
bool write(const QString& path, qsizetype count, const std::function<void(qsizetype, QByteArray&)>& member);

// One member of a cache about to be written.
struct Member {
    QString key;
    QString hash;
    qint64 dim = 0;
    const float* vector = nullptr;
    qsizetype length = 0;
};
// Writes the members as the root's cache file, when its hidden folder lies inside the root
// (creating the folder). A file there that does not decode is moved aside first: `undecodable`
// is the stamp of one found so before, `known` that of the file as last read or written (any
// other file is read now to tell). False when nothing was written.
bool writeCache(const QString& root, const std::vector<Member>& members, const std::optional<FileStamp>& known,
                const std::optional<FileStamp>& undecodable);

bool isFinite(const float* vector, qsizetype count);

}  // namespace EmbeddingFile
