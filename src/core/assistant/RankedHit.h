#pragma once

#include "assistant/WorkplaceMemory.h"

namespace PlivetSkills {

// One retrieved workspace entry with its score; lists of hits are ordered best first.
struct RankedHit {
    WorkplaceMemory::Entry entry;
    double score = 0;  // lexical scores are sums of small integers; a substitute hit has 1

    bool operator==(const RankedHit&) const = default;
};

}  // namespace PlivetSkills
