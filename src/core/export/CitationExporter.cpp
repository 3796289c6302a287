/*
 * Turns vault files into the text of a citation list. references() yields one record per file,
 * render() passes each through entry() for the chosen style and joins the results, and
 * fileExtension() and proposedName() supply a matching file name. Nothing here writes to disk, and
 * the name's time stamp comes from SummaryExporter.
 */
#include "export/CitationExporter.h"

#include "citations/ReferenceStore.h"
#include "export/SummaryExporter.h"
#include "vault/VaultFile.h"

#include <QStringList>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace CitationExporter {

QList<Reference> references(const QList<VaultFile>& files, const QString& workspaceRoot)
{
    QList<VaultFile> ordered = files;
    std::stable_sort(ordered.begin(), ordered.end(), [](const VaultFile& a, const VaultFile& b) { return a.id > b.id; });
    // The lambda runs on several threads at once, so the store lookup and the detection must both
    // bear concurrent calls. The call blocks until the last file is done, which keeps the captured
    // reference to workspaceRoot valid.
    return QtConcurrent::blockingMapped<QList<Reference>>(ordered, [&workspaceRoot](const VaultFile& file) {
        if (auto stored = ReferenceStore::shared().reference(file, workspaceRoot)) return *stored;
        return ReferenceKit::detect(file, workspaceRoot);
    });
}

QString entry(const Reference& reference, ReferenceKit::Style style, int index)
{
    using ReferenceKit::Style;
    switch (style) {
    case Style::gb7714: return ReferenceKit::renderGB7714(reference, index);
    case Style::apa: return ReferenceKit::renderAPA(reference);
    case Style::mla: return ReferenceKit::renderMLA(reference);
    case Style::chicago: return ReferenceKit::renderChicago(reference);
    case Style::bibtex: return ReferenceKit::renderBibTeX(reference);
    case Style::ris: return ReferenceKit::renderRIS(reference);
    }
    // Reached only by a value outside the enumerators; with no default label, a compiler that
    // checks enum switches can point out a style without a case.
    return {};
}

QString render(const QList<Reference>& references, ReferenceKit::Style style)
{
    QStringList entries;
    for (qsizetype i = 0; i < references.size(); ++i) entries << entry(references.at(i), style, int(i) + 1);
    const bool blocks = style == ReferenceKit::Style::bibtex || style == ReferenceKit::Style::ris;
    // An empty list gives just the final line break.
    return entries.join(blocks ? u"\n\n"_s : u"\n"_s) + u'\n';
}

QString fileExtension(ReferenceKit::Style style)
{
    if (style == ReferenceKit::Style::bibtex) return u"bib"_s;
    if (style == ReferenceKit::Style::ris) return u"ris"_s;
    return u"md"_s;
}

QString proposedName(ReferenceKit::Style style, const Clock& clock)
{
    return u"plivet-refs-"_s + SummaryExporter::stamp(clock) + u'.' + fileExtension(style);
}

}  // namespace CitationExporter
