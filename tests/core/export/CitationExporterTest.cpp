/*
 * Checks how a list of references becomes one export text, where the references come from, and
 * what the file is called. The layout tests compare against ReferenceKit's single-record
 * renderers, so they pin separators and numbering rather than the styles themselves. The lookup
 * test needs a workspace under TempHome, because saved records are kept per root and file id.
 */
#include "export/CitationExporter.h"

#include "ExportTesting.h"
#include "TempHome.h"
#include "citations/ReferenceStore.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using ReferenceKit::Style;

namespace {

Reference titled(const QString& title, const QString& year = u"2020"_s)
{
    Reference r;
    r.authors = {u"Ann Lee"_s};
    r.title = title;
    r.year = year;
    return r;
}

TEST(CitationExporter, RenderJoinsAndNumbers)
{
    const QList<Reference> refs{titled(u"Nine"_s), titled(u"Seven"_s), titled(u"Five"_s)};
    const QString gb = CitationExporter::render(refs, Style::gb7714);
    // GB/T 7714 entries are numbered from 1 by their place in the list, one to a line, with a
    // newline after the last as well.
    EXPECT_EQ(gb, ReferenceKit::renderGB7714(refs[0], 1) + u'\n' + ReferenceKit::renderGB7714(refs[1], 2) + u'\n'
                      + ReferenceKit::renderGB7714(refs[2], 3) + u'\n');
    EXPECT_TRUE(gb.startsWith(u"[1] "_s));
    EXPECT_TRUE(gb.contains(u"\n[3] "_s));

    const QString bib = CitationExporter::render({refs[0], refs[1]}, Style::bibtex);
    // BibTeX entries have a blank line between them, but the text still ends in a single newline.
    EXPECT_EQ(bib, ReferenceKit::renderBibTeX(refs[0]) + u"\n\n"_s + ReferenceKit::renderBibTeX(refs[1]) + u'\n');
    EXPECT_FALSE(bib.contains(u"\n\n\n"_s));
    EXPECT_EQ(CitationExporter::render({refs[0]}, Style::ris), ReferenceKit::renderRIS(refs[0]) + u'\n');
    EXPECT_EQ(CitationExporter::render(refs, Style::chicago).count(u'\n'), 3);
}

TEST(CitationExporter, StoredRecordsFirstElseDetectedInIdOrder)
{
    TempHome home;
    const QString root = home.file(u"ws"_s);
    ASSERT_TRUE(QDir().mkpath(root + u"/workplace"_s));
    QList<VaultFile> files;
    // The ids are out of order on purpose: the result must run 9, 7, 5, highest first, which
    // neither the given order nor its reverse would produce.
    for (const qint64 id : {5, 9, 7}) files << exportFile(id, u"file%1.pdf"_s.arg(id), u"vault/2024/05"_s, {}, root);
    // Only file 7 has a saved record; 9 and 5 must fall back to what detect finds.
    ReferenceStore::shared().save(titled(u"Saved by hand"_s, u"1999"_s), 7, root);

    const QList<Reference> refs = CitationExporter::references(files, root);
    ASSERT_EQ(refs.size(), 3);
    EXPECT_EQ(refs[0], ReferenceKit::detect(files[1], root));
    EXPECT_EQ(refs[1].title, u"Saved by hand"_s);
    EXPECT_EQ(refs[2], ReferenceKit::detect(files[0], root));
    EXPECT_FALSE(ReferenceStore::shared().reference(files[0], root));  // the export stores nothing
    // The store is shared by the whole process, so the record is taken out again for the tests
    // that follow.
    ReferenceStore::shared().forget(7, root);
}

TEST(CitationExporter, ProposedNames)
{
    // The stamp uses the clock's own zone: 07:30 UTC is 16:30 in Tokyo, hence 1630 in the names.
    const ManualClock tokyo(exportMoment(), QTimeZone("Asia/Tokyo"));
    EXPECT_EQ(CitationExporter::proposedName(Style::ris, tokyo), u"plivet-refs-20240501-1630.ris"_s);
    EXPECT_EQ(CitationExporter::proposedName(Style::bibtex, tokyo), u"plivet-refs-20240501-1630.bib"_s);
    EXPECT_EQ(CitationExporter::proposedName(Style::chicago, tokyo), u"plivet-refs-20240501-1630.md"_s);
}

}  // namespace
