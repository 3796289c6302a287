#include "export/SummaryExporter.h"

#include "assistant/PlivetSkills.h"

namespace SummaryExporter {

QString stripFences(const QString& text) { return PlivetSkills::stripCodeFences(text); }

}  // namespace SummaryExporter
