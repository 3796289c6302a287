#pragma once

#include "vault/TagStat.h"

#include <QList>

// How the marquee and cat skins rank and size the tags they show.
namespace TagRanking {

// The tags by use (larger count first, equal counts by name descending), each tag key once: a
// later tag with a key already taken gets no pill or balloon, as in the bubble skin.
QList<TagStat> ranked(const QList<TagStat>& tags);

// Where a count lies between the smallest and largest of a ranked list, on a log scale. Counts
// below 1 count as 1: a 0 would give NaN sizes.
class LogScale {
public:
    explicit LogScale(const QList<TagStat>& ranked);
    // 0 for the smallest count, 1 for the largest; `flat` when all counts are equal.
    double weight(int count, double flat) const;

private:
    double m_minCount = 1;
    double m_logRange = 0;
};

}  // namespace TagRanking
