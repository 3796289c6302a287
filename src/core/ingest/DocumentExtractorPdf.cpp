#include "ingest/DocumentExtractor.h"

namespace DocumentExtractor {

// The PDF reader (text layer, with text recognition for scanned pages) replaces this body.
QString pdfText(const QString&) { return {}; }

}  // namespace DocumentExtractor
