/*
 * Orders tags by use without repeated keys, then maps counts to 0..1 through logarithms taken from
 * that list's two ends.
 */
#include "canvas/TagRanking.h"

#include "canvas/CanvasDensityStore.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace TagRanking {

namespace {

double countOf(const TagStat& tag) { return std::max(tag.count, 1); }

}  // namespace

QList<TagStat> ranked(const QList<TagStat>& tags)
{
    QList<TagStat> result;
    result.reserve(tags.size());
    QSet<QString> keys;
    for (const TagStat& tag : CanvasDensityStore::sortedByUse(tags)) {
        const QString key = tag.id();
        if (keys.contains(key)) continue;
        keys.insert(key);
        result.append(tag);
    }
    return result;
}

LogScale::LogScale(const QList<TagStat>& ranked)
{
    if (ranked.isEmpty()) return;
    m_minCount = countOf(ranked.last());
    m_logRange = std::log(countOf(ranked.first()) / m_minCount);
}

double LogScale::weight(int count, double flat) const
{
    if (!(m_logRange > 0)) return flat;
    // For counts from 1 to 100, a count of 10 gives log 10 / log 100 = 0.5; counts outside the
    // list's range are clamped.
    return std::clamp(std::log(std::max(count, 1) / m_minCount) / m_logRange, 0.0, 1.0);
}

}  // namespace TagRanking
