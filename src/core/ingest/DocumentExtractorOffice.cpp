#include "ingest/DocumentExtractor.h"

namespace DocumentExtractor {

// The Office reader (Word, workbook and presentation members, else the conversion by textutil)
// replaces this body.
Result office(const QString&, const QString&) { return {}; }

}  // namespace DocumentExtractor
