#pragma once

#include <QString>

// The tag-summary export.
namespace SummaryExporter {

// Model output without the one code fence around it, trimmed (the assistant's rule, so answers
// and summaries are read alike).
QString stripFences(const QString& text);

}  // namespace SummaryExporter
