/*
 * Matches a typed word against a tag by comparing both sides lower-cased.
 */
#include "vault/TagStat.h"

#include "foundation/Text.h"

QString TagStat::id() const { return Text::lowercased(canonicalId.isEmpty() ? name : canonicalId); }

bool TagStat::matchesQuery(const QString& query) const
{
    const QString q = Text::lowercased(Text::trimmedWhitespaceAndNewlines(query));
    // Without this, a blank query would match a tag with an empty alias.
    if (q.isEmpty()) return false;
    if (q == id() || q == Text::lowercased(name)) return true;
    for (const QString& alias : aliases) {
        if (q == Text::lowercased(alias)) return true;
    }
    return false;
}
