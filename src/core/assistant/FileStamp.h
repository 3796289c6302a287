#pragma once

#include <QString>

#include <optional>

// What tells a file's content apart from an earlier one without reading it: device, inode, size,
// and modification and change times in nanoseconds. A file replaced by an atomic write has a new
// inode; one written in place a new time.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool regular = false;  // a regular file (of the link's target, when a link was followed)
    bool link = false;     // the path itself is a symbolic link

    bool operator==(const FileStamp&) const = default;

    // None when nothing is there. `followLink`: the stamp of a link's target, with `link` set.
    static std::optional<FileStamp> of(const QString& path, bool followLink);
};
