/*
 * Builds a next step's text id, and a hash over the same four fields that its equality compares.
 */
#include "assistant/AskNextStep.h"

#include <QHash>

QString AskNextStep::id() const
{
    QString out = kind;
    for (qint64 fileID : fileIDs) out += QString::number(fileID);
    return out + label;
}

size_t qHash(const AskNextStep& step, size_t seed)
{
    return qHashMulti(seed, step.kind, step.label, step.fileIDs.size(), step.fileIDs, step.tags.size(), step.tags);
}
