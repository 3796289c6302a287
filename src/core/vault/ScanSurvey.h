#pragma once

#include "vault/ScanMemo.h"
#include "vault/VaultScanner.h"
#include "vault/VaultWalk.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace ScanMemo {

// What a scan looks at before it reads any file: every entry each top-level folder's walk
// visits, every note each note folder lists, each with its identity, and the catalog's identity.
struct Survey {
    struct Walked {
        QStringList boundaries;
        qint64 readAtNs = 0;  // before the walk looked at any entry
        QList<VaultWalk::Item> entries;  // in walk order
    };
    struct Listed {
        QString folder;  // below the root
        qint64 readAtNs = 0;  // before any of its notes was looked at
        QStringList names;
        struct Note {
            bool regular = false;  // a file (links followed)
            std::optional<FileIdentity> identity;
            bool operator==(const Note&) const = default;
        };
        std::vector<Note> notes;  // aligned with `names`
    };
    std::vector<Walked> walks;  // the scan folders walked, in order
    std::vector<Listed> notes;
    qint64 catalogReadAtNs = 0;
    std::optional<FileIdentity> catalog;
    QString zone;  // records hold local times
    bool keepNotes = false;  // the result holds the notes' bytes
};

// The result of a scan that read nothing its survey does not show and wrote nothing: every file
// matched by its stored path with catalog tags, its note read in the listing and reading right,
// each recorded entry a regular file with a modification time, nothing analysed, no copy removed.
struct Whole {
    Survey survey;
    VaultScanner::ScanResult result;
};

// Whether `now` shows what `then` shows, entry for entry, and every identity `then` took had
// settled before it was taken: the files are then the ones `then` read.
bool unchangedSince(const Survey& then, const Survey& now);

}  // namespace ScanMemo
