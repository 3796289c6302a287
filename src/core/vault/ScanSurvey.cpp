/*
 * Decides whether a whole earlier result still holds by comparing two surveys, cheapest parts
 * first: the single values and list sizes, then each walk, then each note listing. Sizes are
 * checked before elements are paired by index, and one difference ends the comparison.
 */
#include "vault/ScanSurvey.h"

#include <algorithm>

namespace ScanMemo {

namespace {

// A path without an identity has no times to distrust; the callers' comparison already requires it
// to lack one both times.
bool settledIdentity(const std::optional<FileIdentity>& identity, qint64 readAtNs)
{
    return !identity || settledBefore(*identity, readAtNs);
}

bool sameWalk(const Survey::Walked& then, const Survey::Walked& now)
{
    if (then.boundaries != now.boundaries || then.entries.size() != now.entries.size()) return false;
    for (qsizetype i = 0; i < then.entries.size(); ++i) {
        const VaultWalk::Item& a = then.entries[i];
        const VaultWalk::Item& b = now.entries[i];
        // Only the earlier look needs checking for settled times, since the identities were just
        // found equal.
        if (!(a.look == b.look) || a.path != b.path || a.resolved != b.resolved || !settledIdentity(a.look.identity, then.readAtNs))
            return false;
    }
    return true;
}

bool sameListing(const Survey::Listed& then, const Survey::Listed& now)
{
    if (then.folder != now.folder || then.names != now.names || then.notes != now.notes) return false;
    return std::all_of(then.notes.cbegin(), then.notes.cend(),
                       [&](const Survey::Listed::Note& n) { return settledIdentity(n.identity, then.readAtNs); });
}

}  // namespace

bool unchangedSince(const Survey& then, const Survey& now)
{
    if (then.zone != now.zone || then.keepNotes != now.keepNotes || then.catalog != now.catalog ||
        !settledIdentity(then.catalog, then.catalogReadAtNs) || then.walks.size() != now.walks.size() ||
        then.notes.size() != now.notes.size())
        return false;
    for (std::size_t i = 0; i < then.walks.size(); ++i)
        if (!sameWalk(then.walks[i], now.walks[i])) return false;
    for (std::size_t i = 0; i < then.notes.size(); ++i)
        if (!sameListing(then.notes[i], now.notes[i])) return false;
    return true;
}

}  // namespace ScanMemo
