#pragma once

#include "foundation/StampHash.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What a derived file was made from, kept on the file itself (an extended attribute): a process
// that would make the file again from the same inputs learns what the file then holds without
// making it. A file replaced by anyone else loses the stamp with its old inode; one edited in
// place keeps it, so what the stamp tells is a claim to check against the file's bytes, never a
// substitute for them. Where the file system keeps no extended attributes nothing is stamped and
// everything is made as before. Any thread.
namespace MadeStamp {

// The inputs, fed in one after another and told by their digest. The maker's name and the
// version of its output go first: a maker whose bytes change for the same inputs changes it.
class Inputs {
public:
    explicit Inputs(const char* maker);
    void add(const QString& text);
    void add(qint64 number);
    // Once, at the end.
    QByteArray digest();

private:
    void append(const char* data, qsizetype size);
    // Fed to the hasher a block at a time: one buffer of all the inputs would be megabytes of
    // fresh pages.
    StampHash m_hash;
    QByteArray m_block;
};

// Stamps the file at `path`, made from `inputs`, with `made` (what the maker needs to know of its
// bytes). False when the file cannot take it.
bool keep(const QString& path, const QByteArray& inputs, const QByteArray& made);
// What the file's stamp says was made, when it was made from `inputs`.
std::optional<QByteArray> made(const QString& path, const QByteArray& inputs);

}  // namespace MadeStamp
