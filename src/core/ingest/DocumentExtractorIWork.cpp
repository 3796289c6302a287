#include "ingest/DocumentExtractor.h"

namespace DocumentExtractor {

// The iWork reader (preview text, then textutil and the search index) replaces this body.
Result iWork(const QString&, const QString&) { return {}; }

}  // namespace DocumentExtractor
