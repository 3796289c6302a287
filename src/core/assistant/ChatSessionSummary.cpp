/*
 * Hashes a summary over all the fields its equality compares, so equal rows hash alike.
 */
#include "assistant/ChatSessionSummary.h"

#include <QHash>

size_t qHash(const ChatSessionSummary& summary, size_t seed)
{
    return qHashMulti(seed, summary.id, summary.url, summary.title, summary.updatedAt, summary.preview,
                      summary.turnCount, summary.readInPart);
}
