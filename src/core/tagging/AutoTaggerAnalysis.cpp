#include "tagging/AutoTaggerAnalysis.h"

namespace AutoTagger {

// Filled in by the image and document roads of the analysis; until they are built a file yields
// nothing, which callers already handle.
Analysis analyze(const QString&) { return {}; }

}  // namespace AutoTagger
