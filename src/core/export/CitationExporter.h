#pragma once

#include "citations/Reference.h"
#include "citations/ReferenceKit.h"
#include "foundation/Clock.h"

#include <QList>
#include <QString>

struct VaultFile;

// The citation list export's text: one entry per file, newest first.
namespace CitationExporter {

// Files by id, highest first: the saved record of each, else the detected one. Detection of the
// unsaved ones runs on the pool, the order kept. Stores nothing.
QList<Reference> references(const QList<VaultFile>& files, const QString& workspaceRoot);
// One entry in the style; `index` numbers GB/T 7714 entries (the card's single entry is 1).
QString entry(const Reference& reference, ReferenceKit::Style style, int index = 1);
// BibTeX and RIS entries apart by a blank line, the text styles one a line (GB/T 7714 numbered
// from 1); a final "\n".
QString render(const QList<Reference>& references, ReferenceKit::Style style);
// "bib", "ris", else "md".
QString fileExtension(ReferenceKit::Style style);
// "plivet-refs-<stamp>.<extension>".
QString proposedName(ReferenceKit::Style style, const Clock& clock = Clock::system());

}  // namespace CitationExporter
