#include "assistant/AskCitation.h"

#include <QHash>

QString AskCitation::id() const
{
    return QString::number(fileID.value_or(-1)) + QLatin1Char('|') + path + QLatin1Char('|') + anchor;
}

size_t qHash(const AskCitation& citation, size_t seed)
{
    // An absent id hashes as a 0 flag, a present one as a 1 flag and the id, so -1 and absent differ.
    if (!citation.fileID) return qHashMulti(seed, 0, citation.path, citation.anchor);
    return qHashMulti(seed, 1, *citation.fileID, citation.path, citation.anchor);
}
