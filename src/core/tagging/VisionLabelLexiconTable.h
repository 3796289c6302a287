#pragma once

#include <array>
#include <cstddef>

// The literal rows of the built-in label table, kept apart from the lookup.
namespace VisionLabelLexicon {

constexpr std::size_t kLabelCount = 219;
constexpr std::size_t kColumnCount = 8;

struct LabelRow {
    const char16_t* label;
    std::array<const char16_t*, kColumnCount> translations;  // zhHans, zhHant, ja, ko, es, pt, fr, de
};

const std::array<LabelRow, kLabelCount>& labelRows();

}  // namespace VisionLabelLexicon
