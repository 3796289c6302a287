#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QMimeData;
class QTemporaryDir;

// A dropped item whose path is not UTF-8 cannot be opened by a QString path: Qt has replaced
// the bytes it could not decode. Each such item gets a stand-in that the imports read in its
// place: a symbolic link under its readable name (FolderEntries::readableName) in a private
// temporary folder. The original is neither renamed nor written. The links and their folder go
// with this object, so it is kept until the imports that read them have ended. Main thread.
class ReadableStandIns {
public:
    ReadableStandIns();
    ~ReadableStandIns();
    ReadableStandIns(const ReadableStandIns&) = delete;
    ReadableStandIns& operator=(const ReadableStandIns&) = delete;

    // A path every import can open for each local path given, in order: a UTF-8 path as it is,
    // any other its stand-in. An item that does not exist stays as it is decoded (the imports
    // skip missing items); one that cannot be given a stand-in is left out and named in
    // `unreadable`.
    QStringList readablePaths(const QList<QByteArray>& localPaths);
    // Each stand-in's path, mapped to where its original is, as far as that can be read.
    const QHash<QString, QString>& origins() const { return m_origins; }
    // The names of the items left out, lossily decoded.
    const QStringList& unreadable() const { return m_unreadable; }

    // The local paths a drop names, their percent-escapes decoded to the bytes they stand for,
    // in drop order; read from the raw "text/uri-list" when the drop has one. Other URLs are
    // left out.
    static QList<QByteArray> localPaths(const QMimeData& data);

private:
    std::unique_ptr<QTemporaryDir> m_folder;
    int m_count = 0;
    QHash<QString, QString> m_origins;
    QStringList m_unreadable;
};
