#pragma once

#include "platform/ContentType.h"
#include "vault/ScanMemo.h"
#include "vault/VaultFile.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// What the workspace knows of each stored file's bytes, kept beside the catalog in
// ".plivet/identities.json" so that it outlives the process: the identity the file had (device,
// inode, size, modification and change times to the nanosecond), when it was looked at, the digest
// of the bytes it held then, the tags its last analysis found, the content type found at that
// identity and whether an analysis found text in those bytes. A scan trusts a stored digest
// without reading the file only while the identity is the same and was settled when it was taken
// (ScanMemo's racy margin); else it reads the file, and bytes that hash to another digest are new
// content. The catalog itself says nothing of this, and a workspace without the file works as
// before: each file is hashed once and its state kept from then on. Any thread.
namespace FileStates {

struct State {
    qint64 id = 0;  // of the record the state belongs to
    std::optional<ScanMemo::FileIdentity> identity;
    qint64 readAtNs = 0;  // the moment just before the identity was taken
    QString digest;       // lower-case hex of the bytes at `identity`; empty when not known
    std::optional<QStringList> found;  // the tags the last analysis of the content found
    // The bytes changed since the file was stored: the eight digits its name begins with no
    // longer name its content.
    bool edited = false;
    // The content type a look at the file found (a MIME name), for as long as `identity` holds;
    // empty when not known.
    QString type;
    // The version of the program whose analysis of these bytes (`digest`) found no text in them;
    // empty when none did or it is not known.
    QString textless;
    bool operator==(const State&) const = default;
};
// By stored path.
using Table = QHash<QString, State>;

QString path(const QString& root);

QByteArray encoded(const Table& table);
// None when the bytes are no state file of this version.
std::optional<Table> decoded(const QByteArray& bytes);

// The states last made or read for this root: read from the file when this process has none or
// the file changed since (another process wrote it). Empty when there is no readable file.
std::shared_ptr<const Table> current(const QString& root);
// The states a scan made of the files it recorded, in place of those before.
void adopt(const QString& root, std::shared_ptr<const Table> table);

// The state of the record `id` at `rel`, with what a write of ours (`absolutePath`) made of the
// file since; none when nothing is known of it.
std::optional<State> of(const Table& table, const QString& rel, qint64 id, const QString& absolutePath);
// Whether the file needs no reading: its identity is the one `state` took, and that identity was
// settled then.
bool unchanged(const std::optional<State>& state, const std::optional<ScanMemo::FileIdentity>& now);

// The identity of a stored file or package: a package's folder does not change with its members'
// bytes, so its identity is the folder's device and inode with the total size and the latest
// times of every entry below it (links not followed). An edit or replacement of any member sets
// a change time after all earlier ones. None when it cannot be looked at.
std::optional<ScanMemo::FileIdentity> identityOf(const QString& path, const std::optional<ScanMemo::FileIdentity>& own, bool folder);

// After this process wrote into a stored file (keywords into an image): its new identity and
// digest, so the next scan does not take our own write for new content.
void wroteInto(const QString& absolutePath);
// Forgets the writes into these files taken before `beforeNs`: a scan has looked at them since.
void forgetWrites(const QStringList& absolutePaths, qint64 beforeNs);

// The tags an analysis found for a record made outside a scan (an ingest).
void noteFound(const QString& root, const QString& rel, qint64 id, const QStringList& tags);
// An analysis of the record `id` at `rel` outside a scan found no text in the bytes of `digest`
// (hex).
void noteTextless(const QString& root, const QString& rel, qint64 id, const QString& digest);
// Whether `state` says this program's analysis of the bytes of `digest` (hex) finds no text.
bool textless(const std::optional<State>& state, const QString& digest);
// The content type `state` knows for a file whose identity is `now`: none unless the identity is
// the one the state took, settled then.
std::optional<ContentType> typeOf(const std::optional<State>& state, const std::optional<ScanMemo::FileIdentity>& now);

// The stored files (absolute paths) whose content changed since their names were given.
QSet<QString> editedFiles(const QString& root);

// Writes the states of these records (by stored path and id) beside the catalog; those not known
// are left out. Nothing is written when they are what was written last.
bool persist(const QString& root, const QList<VaultFile>& files, QString* error = nullptr);

}  // namespace FileStates
