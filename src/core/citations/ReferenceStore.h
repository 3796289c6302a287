#pragma once

#include "citations/Reference.h"

#include <QString>

#include <map>
#include <mutex>
#include <optional>

struct VaultFile;

// The references the user saved, one per file id, in "workplace/references.json" of the open
// workspace: one compact JSON object whose members are decimal file ids. The cache follows the
// root the callers pass: the first call with a root loads its file, a call with another root
// drops the cache and loads that root's file, and the file is never read again while the root
// stays the same. Any thread may call; every operation runs whole under one lock, so calls never
// overlap and each sees the effect of the earlier ones. Nothing fails towards the caller: a
// missing or unparsable file gives an empty cache, a reference that does not decode is left out
// of it (the others stay), and a failed write leaves the change in the cache and the file as it
// was. A file read in part or not at all is reported (FileDamageReports) and moved aside before
// it is written over. The folder "workplace" is never created, and nothing is written into a
// folder the workspace gate keeps closed.
class ReferenceStore {
public:
    static ReferenceStore& shared();

    std::optional<Reference> reference(const VaultFile& file, const QString& workspaceRoot);
    // Stores the reference under the id, replacing an earlier one, and writes the file.
    void save(const Reference& reference, qint64 fileID, const QString& workspaceRoot);
    // Removes the id's entry, if any, and writes the file in either case.
    void forget(qint64 fileID, const QString& workspaceRoot);

    // root + "/workplace/references.json".
    static QString filePath(const QString& workspaceRoot);

    // The file's strict reading: an object whose every member with a decimal name (optional sign,
    // digits) is a reference; members with other names are left out.
    static std::optional<std::map<qint64, Reference>> decode(const QByteArray& bytes);
    // The reading that keeps what it can: every member with a decimal name whose reference
    // decodes, and how many such members did not. None when the file is no JSON object.
    struct Reading {
        std::map<qint64, Reference> references;
        qsizetype unreadable = 0;
        qsizetype total = 0;
    };
    static std::optional<Reading> read(const QByteArray& bytes);
    // Members in ascending id order.
    static QByteArray encode(const std::map<qint64, Reference>& references);

    ReferenceStore(const ReferenceStore&) = delete;
    ReferenceStore& operator=(const ReferenceStore&) = delete;

private:
    ReferenceStore() = default;
    void loadIfNeeded(const QString& root);
    void persist();

    std::mutex m_mutex;
    std::map<qint64, Reference> m_cache;
    std::optional<QString> m_loadedRoot;
};
