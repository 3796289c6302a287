/*
 * Checks the Markdown summary from its parts to the finished document. localMarkdown turns tags,
 * files and notes into the file table, timeline and excerpts; wrapDocument then puts front matter,
 * a heading, an engine line and an optional overview before that inventory. The remaining tests
 * cover file names, placeholders and the summaries folder, where a name already taken must give
 * way to a new one. A fixed Tokyo clock keeps the stamps the same on each run.
 */
#include "export/SummaryExporter.h"

#include "ExportTesting.h"
#include "TempHome.h"
#include "vault/FolderOpener.h"
#include "vault/VaultPaths.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

const ManualClock& tokyo()
{
    static const ManualClock clock(exportMoment(), QTimeZone("Asia/Tokyo"));
    return clock;
}

TEST(SummaryExporter, TheWholeDocument)
{
    // Given as 3 then 7, the files keep that order under sources, while the table and excerpts
    // list the higher id first. The report's stored-name prefix goes from its shown name but stays
    // in its path, and the pipe in its tag is escaped so that it does not open another table
    // column.
    const QList<VaultFile> files{exportFile(3, u"0a1b2c3d_report.pdf"_s, u"vault/2024/05"_s, {u"tax"_s, u"a|b"_s}),
                                 exportFile(7, u"photo.jpg"_s, u"vault/2024/06"_s, {u"tax"_s})};
    // The line break in the note must become a space, or it would break the timeline's table row.
    // The report has no note, so it gets a dash for its capture time and an excerpt with the
    // source line alone.
    const QList<WorkplaceMemory::Entry> notes{
        exportNote(7, u"vault/2024/06/photo.jpg"_s, u"Line one\nline two"_s, u"2024:06:01 10:00:00"_s)};
    // The quotes need a backslash in the front matter, where tags are quoted strings, but not in
    // the heading.
    const QStringList tags{u"tax"_s, u"say \"hi\""_s};

    const QString inventory = SummaryExporter::localMarkdown(tags, files, notes, AppLanguage::en);
    // The code fence around the overview is removed. exported_at is in UTC even though the clock
    // is set to Tokyo.
    const QString document =
        SummaryExporter::wrapDocument(tags, files, u"```markdown\nThe overview.\n```\n"_s, inventory, AppLanguage::en, true, tokyo());
    EXPECT_EQ(document, uR"(---
exported_at: 2024-05-01T07:30:00Z
folder: summaries
tags:
  - "tax"
  - "say \"hi\""
file_count: 2
engine: llm
sources:
  - "vault/2024/05/0a1b2c3d_report.pdf"
  - "vault/2024/06/photo.jpg"
---

# Summary: tax × say "hi"

Overview written by current language model based on Vault notes and EXIF. File table below is complete list enumerated locally.

The overview.

## File List

2 files, 1 photos among them. Selected tags: tax、say "hi"

| File | Path | Tags | Capture Time |
| --- | --- | --- | --- |
| photo.jpg | vault/2024/06/photo.jpg | tax | 2024:06:01 10:00:00 |
| report.pdf | vault/2024/05/0a1b2c3d_report.pdf | tax, a\|b | — |

## Timeline

| date | path | tags | note |
| --- | --- | --- | --- |
| 2024:06:01 10:00:00 | vault/2024/06/photo.jpg |  | Line one line two |

## Excerpts

### photo.jpg

`[来源: vault/2024/06/photo.jpg]`

Line one line two

### report.pdf

`[来源: vault/2024/05/0a1b2c3d_report.pdf]`
)"_s);
}

TEST(SummaryExporter, InventoryEdgeCases)
{
    QList<VaultFile> files;
    for (int id = 1; id <= 30; ++id)
        files.append(exportFile(id, u"file%1.txt"_s.arg(id), u"vault/2024/05"_s, {u"t"_s}));
    const QString many = SummaryExporter::localMarkdown({u"t"_s}, files, {}, AppLanguage::en);
    // The table lists all 30 files, but excerpts stop at 24. As the highest id comes first, they
    // run from 30 down to 7, and file6 is the first one left out.
    EXPECT_EQ(many.count(u"\n| file"_s), 30);
    EXPECT_EQ(many.count(u"\n### "_s), 24);
    EXPECT_TRUE(many.contains(u"### file7.txt"_s));
    EXPECT_FALSE(many.contains(u"### file6.txt"_s));
    EXPECT_FALSE(many.contains(u"## Timeline"_s));  // no notes, no timeline
    EXPECT_TRUE(many.endsWith(u"### file7.txt\n\n`[来源: vault/2024/05/file7.txt]`"_s));

    // Several lines, a pipe in the name, a blank note, other languages.
    const QList<VaultFile> two{exportFile(1, u"a|b.txt"_s, u"vault/x"_s, {}), exportFile(2, u"c.txt"_s, u"vault/x"_s, {})};
    // The first note is longer than an excerpt may be: 280 of its 300 letters are kept, so its
    // second line never shows. File 1 also has a second note, to test which one is used.
    const QList<WorkplaceMemory::Entry> notes{exportNote(1, u"vault/x/a|b.txt"_s, QString(300, u'x') + u"\nrest"_s),
                                              exportNote(2, u"vault/x/c.txt"_s, u"  \n "_s), exportNote(1, {}, u"second"_s)};
    const QString ja = SummaryExporter::localMarkdown({u"p"_s, u"q"_s}, two, notes, AppLanguage::ja);
    EXPECT_TRUE(ja.contains(u"| a\\|b.txt | vault/x/a\\|b.txt |"_s));
    // File 1 has the lower id and so comes last. Its pipe is escaped in the table row above but
    // not in this source line, which is no table.
    EXPECT_TRUE(ja.endsWith(u"`[来源: vault/x/a|b.txt]`\n\n"_s + QString(280, u'x')));
    EXPECT_TRUE(ja.contains(u"`[来源: vault/x/c.txt]`\n\n###"_s));  // blank excerpt left out
    EXPECT_TRUE(ja.contains(u"p、q"_s));
    // Splitting at the last heading mark leaves file 1's excerpt alone, since "### " contains "##
    // " as well.
    EXPECT_FALSE(ja.section(u"## "_s, -1).contains(u"second"_s));  // the first note of an id wins
}

TEST(SummaryExporter, OverviewsAndEngineLines)
{
    const QList<VaultFile> none;
    // No files and a short marker for the inventory, so the ends of the texts below show exactly
    // what stands between the engine line and the inventory.
    const auto doc = [&](std::optional<QString> overview, bool usedModel, const QStringList& tags = {u"t"_s}) {
        return SummaryExporter::wrapDocument(tags, none, overview, u"INV"_s, AppLanguage::en, usedModel, tokyo());
    };
    EXPECT_TRUE(doc(u"```\n```"_s, true).endsWith(u"locally.\n\nINV\n"_s));  // a bare fence gives no overview
    // With no overview at all, a single blank line parts the two, just as with an empty one.
    EXPECT_TRUE(doc(std::nullopt, false).endsWith(u"only from current Vault notes and EXIF.\n\nINV\n"_s));
    EXPECT_TRUE(doc(u"  \n"_s, false).contains(u"engine: local\n"_s));
    // Without tags an empty line stands where the list would be.
    EXPECT_TRUE(doc(std::nullopt, false, {}).contains(u"tags:\n\nfile_count: 0\n"_s));
}

TEST(SummaryExporter, NamesAndStamps)
{
    EXPECT_EQ(SummaryExporter::stamp(tokyo()), u"20240501-1630"_s);
    // Only the first three tags go into the name; the fourth is dropped.
    EXPECT_EQ(SummaryExporter::filename({u"a"_s, u"b"_s, u"c"_s, u"d"_s}, tokyo()), u"a+b+c_20240501-1630.md"_s);
    // A slash would make a folder of the name, so just the part after it is kept: x/y gives y.
    EXPECT_EQ(SummaryExporter::filename({u"x/y"_s, u"z"_s}, tokyo()), u"y+z_20240501-1630.md"_s);
    EXPECT_EQ(SummaryExporter::dash(std::nullopt), u"—"_s);
    // White space counts as no value, and a real value is trimmed, as the next check shows.
    EXPECT_EQ(SummaryExporter::dash(u" \n"_s), u"—"_s);
    EXPECT_EQ(SummaryExporter::dash(u" 2024 "_s), u"2024"_s);
    EXPECT_EQ(SummaryExporter::message(SummaryExporter::ExportError::noFiles, AppLanguage::en), u"No files match current tag."_s);
}

// Notes the paths it is asked to open, so the test needs no file manager window.
struct RecordingFolders : FolderOpener {
    QStringList opened;
    void openFolder(const QString& path) override { opened << path; }
};

TEST(SummaryExporter, TwoExportsInOneMinuteGetTwoNamesAndTheFolderOpens)
{
    TempHome home;
    const QString root = home.file(u"ws"_s);
    RecordingFolders folders;
    // The test does not create the summaries folder itself; openFolder has to do so before it
    // passes the path on.
    SummaryExporter::openFolder(root, folders);
    const QString summaries = root + u"/summaries"_s;
    EXPECT_EQ(folders.opened, QStringList{summaries});
    ASSERT_TRUE(QDir(summaries).exists());

    const QString name = SummaryExporter::filename({u"t"_s}, tokyo());
    const QString first = VaultPaths::uniqueURL(summaries, name);
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement. The name is now taken on disk, so the second call must put (1) before the
    // extension.
    QFile(first).open(QIODevice::WriteOnly);
    EXPECT_EQ(VaultPaths::lastPathComponent(VaultPaths::uniqueURL(summaries, name)), u"t_20240501-1630 (1).md"_s);
}

}  // namespace
