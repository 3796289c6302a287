#pragma once

#include "tagging/TagCategory.h"

#include <QString>

// One tag candidate: the term as first spelled, the kind of term it is (which selects its weight)
// and how often it occurred, or the fixed strength the analysis gives labels, headings and keywords.
struct TagCandidate {
    QString text;
    TagCategory category = TagCategory::concept_;
    int count = 0;

    bool operator==(const TagCandidate&) const = default;
};
