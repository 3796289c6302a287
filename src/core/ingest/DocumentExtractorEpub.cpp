#include "ingest/DocumentExtractor.h"

namespace DocumentExtractor {

// The EPUB reader (container, package metadata, spine chapters, table of contents) replaces
// this body.
Result epub(const QString&) { return {}; }

}  // namespace DocumentExtractor
