#pragma once

#include "vault/TagStat.h"
#include "vault/VaultFile.h"

#include <QList>
#include <QStringList>

// The workspace's tags summarised, and files selected by tags. Tags are compared by their
// folded key (trimmed, lower-cased, case and diacritics folded), so «Café», «cafe » and «CAFE»
// are one tag. Pure functions over a file list; the store caches the statistics.
namespace TagStatistics {

// One statistic per distinct folded tag, named after the first form met; rejected and blank
// tags left out. Ordered by count (descending), then by localized standard comparison, then by
// code point. Canonical ids and aliases are left empty.
QList<TagStat> tagStats(const QList<VaultFile>& files);

// The files, in their order, that carry every requested tag; all files when no request is left
// after folding.
QList<VaultFile> filesWithTags(const QList<VaultFile>& files, const QStringList& tags);

}  // namespace TagStatistics
