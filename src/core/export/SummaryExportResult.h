#pragma once

#include <QString>

// A tag summary that was written: where, how many files it covers and whether the model wrote
// its overview.
struct SummaryExportResult {
    QString url;           // absolute path of the written file
    QString relativePath;  // workspace-relative
    int fileCount = 0;
    bool usedModel = false;

    bool operator==(const SummaryExportResult&) const = default;
};
