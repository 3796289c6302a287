#pragma once

#include <QString>

#include <functional>

// Copies that keep what a user expects of a copy: contents, permission bits and modification
// times. Nothing is read through a symbolic link: a link is copied as a link with its own target
// text, and other special files (pipes, sockets, devices) are passed over. Blocking; any thread.
namespace FileCopy {

// Copies the members of folder `from` into the existing folder `to`, recursively. `skip` is asked
// for every member path of `from` (folders included) and may keep one out of the copy.
bool copyContents(const QString& from, const QString& to, const std::function<bool(const QString&)>& skip = {});
// Copies a regular file or a folder with everything in it to `to`, which must not exist yet.
bool copyItem(const QString& from, const QString& to);
// Removes a file, a link (never its target) or a folder with everything in it.
bool removeItem(const QString& path);

}  // namespace FileCopy
