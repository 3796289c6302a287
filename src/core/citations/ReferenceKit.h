#pragma once

#include "citations/Reference.h"
#include "foundation/Clock.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct VaultFile;

// Reference detection and the six citation styles. Stateless: every function is a pure function
// of its arguments (and, for detection, of the two files it reads) and may run on any thread.
namespace ReferenceKit {

// Guesses the record of a stored file from its companion note and, for a PDF, the document's
// Title, Author and Subject. Never fails: fields nothing supports stay empty, except the title
// (the file name at worst) and the year (the archive year at worst). Reads the note only when it
// lies inside the workspace, links resolved. The clock gives the current year and the archive
// date's time zone.
Reference detect(const VaultFile& file, const QString& workspaceRoot, const Clock& clock = Clock::system());

// An authors text (an author line, a PDF attribute, the editor's field) as names, in order.
QStringList splitAuthors(const QString& text);

// The citation styles, in the order the picker lists them.
enum class Style : int { gb7714, apa, mla, chicago, bibtex, ris };

const QList<Style>& allStyles();
// The case name ("gb7714" … "ris"); also the style's identity.
QString rawValue(Style style);
std::optional<Style> styleFromRawValue(const QString& raw);
// "GB/T 7714", "APA 7", "MLA 9", "Chicago", "BibTeX", "RIS"; the same in every language.
QString label(Style style);

// One bibliography entry. The four text styles give one line with a bracketed placeholder for
// each missing field they need; BibTeX and RIS give lines joined with "\n", no final line break,
// and leave empty fields out.
QString renderGB7714(const Reference& reference, int index);
QString renderAPA(const Reference& reference);
QString renderMLA(const Reference& reference);
QString renderChicago(const Reference& reference);
QString renderBibTeX(const Reference& reference);
QString renderRIS(const Reference& reference);

// The BibTeX key: first surname, first title word and year, lower-cased, diacritics folded,
// ASCII letters and digits only, at most 32 of them; "plivet_ref" when nothing is left.
QString bibKey(const Reference& reference);

}  // namespace ReferenceKit
