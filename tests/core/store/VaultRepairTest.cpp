/*
 * Checks the repairs a store makes to records it already has: cleaning stored tags, tagging a
 * document again when its tags say too little, and putting the document's text in place of a
 * placeholder note body. Most cases open a store over prepared records, call one repair directly
 * and compare records, notes, catalogue and write counters, where a write that did not happen
 * matters as much as one that did. One case covers RepairReading, whose answers hold only while a
 * record is unchanged, and the last one reaches the repairs through refresh().
 */
#include "TagStore.h"

#include "Fixtures.h"
#include "foundation/Text.h"
#include "store/RepairReading.h"
#include "tagging/AutoTagger.h"
#include "vault/VaultScanner.h"

#include <QCoro/QCoroTask>

#include <QFile>

#include <functional>

namespace {

// Forty letters, the alphabet followed by a to n; as a tag it is expected to be dropped.
const QString k40 = QStringLiteral("abcdefghijklmnopqrstuvwxyzabcdefghijklmn");

class VaultRepairTest : public TagStoreTest {
protected:
    // A stored PDF with the text drawn on its page.
    VaultFile pdf(qint64 id, const QString& name, const QStringList& tags, const QString& body = {})
    {
        // stored() settles the record and its path first; then a real PDF is written at that path,
        // so that the analysis has a page with text to read.
        VaultFile f = stored(id, name, tags, body);
        EXPECT_TRUE(Fixtures::makeTextPdf(f.physicalURL, {QString::fromUtf8(kHarbourText)}));
        return f;
    }
};

TEST_F(VaultRepairTest, StoredTagsAreNormalisedAndTheNoteKeepsItsBody)
{
    // In record 1 the first spelling wins among tags that differ only in case, and the
    // forty-letter one goes.
    VaultManager& store = open({stored(1, "a.jpg", {"Tax", "tax", k40}, "Receipt from the tax office."),
                                stored(2, "b.pdf", {" Tax ", "文件"}, "Form."), stored(3, "c.txt", {"clean"})});
    // With the note of the clean record removed, a needless write would show, because the file
    // would be back.
    QFile::remove(ws.path(file(3).markdownPath));
    store.sanitizeForbiddenTags();

    EXPECT_EQ(file(1).tags, QStringList{"Tax"});
    EXPECT_EQ(noteTags(file(1)), QStringList{"Tax"});
    EXPECT_EQ(body(file(1)), "Receipt from the tax office.");
    EXPECT_EQ(keywordsOf(file(1)), QList<QStringList>{QStringList{"Tax"}});
    EXPECT_EQ(file(2).tags, QStringList{"Tax"});  // trimmed; the placeholder word is a stop word
    // This record's tags changed too, but it is a PDF; of the two changed records only the image
    // gets keywords.
    EXPECT_TRUE(keywordsOf(file(2)).isEmpty());
    EXPECT_FALSE(QFile::exists(ws.path(file(3).markdownPath)));  // clean records are not written

    EXPECT_EQ(ws.catalog().files.value(0).tags, QStringList{"Tax"});
    // Two records changed, yet the index is written once for the whole run.
    EXPECT_EQ(services->labelIndexWrites.load(), 1);
    EXPECT_EQ(store.tree().size(), 1);
}

TEST_F(VaultRepairTest, CleanTagsCauseNoWriteAtAll)
{
    VaultManager& store = open({stored(1, "a.jpg", {"Tax", "sea"})});
    QFile::remove(ws.path(file(1).markdownPath));
    store.sanitizeForbiddenTags();
    EXPECT_FALSE(QFile::exists(ws.path(file(1).markdownPath)));
    EXPECT_FALSE(catalogExists());
    EXPECT_TRUE(services->keywordWrites.isEmpty());
    EXPECT_EQ(services->labelIndexWrites.load(), 0);
}

// Every record that is analysed again teaches the lexicon and writes its file, even when the
// analysis changes nothing: that is how these cases see which records were analysed.
TEST_F(VaultRepairTest, WhichRecordsAreAnalysedAgain)
{
    struct Case {
        QString name;
        QStringList tags;
        bool analysed;
    };
    // The rows spell out the rule. A record without tags is analysed. One with only the
    // placeholder tag is analysed as a pdf, docx, pages or epub file, but not as jpg or txt, and a
    // real tag beside the placeholder prevents it for a PDF. An epub is also analysed with one or
    // two real tags, but not with three, and its ending counts in either case of letters.
    const Case cases[] = {
        {"3fa9c0d1_scan.bin", {}, true},
        {"a.pdf", {"文件"}, true},
        {"a.docx", {"文件"}, true},
        {"a.pages", {"文件"}, true},
        {"a.epub", {"文件"}, true},
        {"a.jpg", {"文件"}, false},
        {"a.txt", {"文件"}, false},
        {"a.pdf", {"文件", "tax"}, false},
        {"a.pdf", {"tax"}, false},
        {"a.epub", {"novel", "sea"}, true},
        {"3fa9c0d1_book.EPUB", {"novel"}, true},
        {"a.epub", {"novel", "sea", "sun"}, false},
    };
    for (const Case& c : cases) {
        VaultManager& store = open({stored(1, c.name, c.tags, "Some real text.")});
        // This has to come after open() and before the repair; a file left from an earlier row
        // would otherwise count for this one.
        removeLexiconFile();
        store.backfillEmptyTags();
        EXPECT_EQ(lexiconFileExists(), c.analysed) << c.name.toStdString() << " " << c.tags.join(",").toStdString();
    }
}

// What the background reading found of a record holds for that record as it was read: clean
// tags, the same file and name. Anything else is asked again.
TEST_F(VaultRepairTest, AReadingAnswersOnlyForTheRecordAsItRead)
{
    const QList<VaultFile> records{stored(1, "a.pdf", {"文件"}), stored(2, "b.epub", {"novel"}), stored(3, "c.txt", {"tax"}),
                                   stored(4, "d.txt", {"tax", "Tax"}), stored(5, "e.txt", {})};
    const RepairReading reading = RepairReading::read(records, ws.root());
    for (const VaultFile& record : records) {
        // Clean means that uniqued() would return the list unchanged. For any other list the
        // reading must give no answer at all, rather than a false, which is why the result is
        // optional.
        const bool clean = AutoTagger::uniqued(record.tags) == record.tags;
        const std::optional<bool> known = reading.knownNeedsTags(record);
        ASSERT_EQ(known.has_value(), clean) << record.filename.toStdString();
        if (known) {
            EXPECT_EQ(*known, RepairReading::needsTags(record)) << record.filename.toStdString();
        }
    }
    // Each entry changes one field and leaves the others equal, so a comparison that left out that
    // field would still answer and be caught.
    const struct {
        const char* change;
        std::function<void(VaultFile&)> apply;
    } changes[] = {
        {"tags", [](VaultFile& f) { f.tags = {"harbour"}; }},
        {"file", [](VaultFile& f) { f.physicalURL += ".pdf"; }},
        {"name", [](VaultFile& f) { f.filename = "c.epub"; }},
        {"path", [](VaultFile& f) { f.filePath = "vault/2024/05/c.epub"; }},
    };
    for (const auto& c : changes) {
        // A new copy for each entry, so that the changes do not add up.
        VaultFile changed = records[2];
        c.apply(changed);
        // On an optional this checks that it is empty; a contained false would not pass.
        EXPECT_FALSE(reading.knownNeedsTags(changed)) << c.change;
    }
}

TEST_F(VaultRepairTest, AnAnalysisThatFindsNothingChangesNothing)
{
    VaultManager& store = open({stored(1, "0badf00d_2024.bin", {}, QString(), QByteArray(""))});
    // Ends the case if its premise fails: with a tag found, the checks below would say nothing
    // about an analysis without result.
    ASSERT_FALSE(analysisFindsTags(file(1).physicalURL)) << "the analysis names even an empty file";
    store.backfillEmptyTags();
    EXPECT_TRUE(file(1).tags.isEmpty());
    EXPECT_FALSE(catalogExists());
    EXPECT_EQ(services->labelIndexWrites.load(), 0);
}

TEST_F(VaultRepairTest, ADocumentWithTheGenericTagIsTaggedAgainAndKeepsItsBody)
{
    VaultManager& store = open({pdf(1, "3fa9c0d1_harbour.pdf", {"文件"}, "Notes I wrote about the ferry.")});
    // The expected tags come from analysing the same file here, not from a fixed list. The case
    // therefore checks what the repair does with them, not which ones are found.
    const AutoTagger::Analysis analysis = AutoTagger::analyze(file(1).physicalURL);
    ASSERT_FALSE(analysis.tags.isEmpty()) << "the analysis found no tag in the document";
    store.backfillEmptyTags();
    const QStringList fresh = AutoTagger::uniqued(analysis.tags);
    EXPECT_EQ(file(1).tags, fresh);
    EXPECT_EQ(file(1).tagLanguages, VaultScanner::tagLanguages(fresh, analysis.languageCode));
    EXPECT_EQ(noteTags(file(1)), fresh);
    // This body is no placeholder, so only the tags of the note are replaced.
    EXPECT_EQ(body(file(1)), "Notes I wrote about the ferry.");
    EXPECT_EQ(ws.catalog().files.value(0).tags, fresh);
    EXPECT_EQ(services->labelIndexWrites.load(), 1);
}

TEST_F(VaultRepairTest, AnUntaggedDocumentWithAPlaceholderBodyGetsItsText)
{
    VaultManager& store = open({stored(1, "3fa9c0d1_harbour.txt", {}, QString(), kHarbourText)});
    // An empty body given to stored() results in a placeholder, the state in which the repair may
    // put the document's text there.
    ASSERT_TRUE(CompanionNote::isPlaceholderBody(body(file(1))));
    const AutoTagger::Analysis analysis = AutoTagger::analyze(file(1).physicalURL);
    ASSERT_FALSE(analysis.tags.isEmpty() || analysis.extractedText.isEmpty()) << "the analysis found no tag or no text in the document";
    store.backfillEmptyTags();
    EXPECT_EQ(file(1).tags, AutoTagger::uniqued(analysis.tags));
    EXPECT_EQ(body(file(1)), Text::trimmedWhitespaceAndNewlines(analysis.extractedText));
}

TEST_F(VaultRepairTest, PlaceholderBodiesGetTheDocumentsTextWithoutACatalogWrite)
{
    VaultManager& store = open({stored(1, "3fa9c0d1_harbour.txt", {"harbour"}, QString(), kHarbourText),
                                stored(2, "3fa9c0d1_photo.heic", {"harbour"}),
                                stored(3, "3fa9c0d1_notes.txt", {"ferry"}, "My own notes.", kHarbourText)});
    // The placeholder is a line of tags behind the label 标签 ("tags").
    ASSERT_TRUE(body(file(1)).startsWith(QString::fromUtf8("标签：")));
    // Both notes are read before the repair, so that they can be compared as a whole and not only
    // by their bodies.
    const QString photoNote = note(file(2));
    const QString ownNote = note(file(3));
    ASSERT_TRUE(analysisFindsText(file(1).physicalURL)) << "the analysis read no text out of the document";

    store.backfillStubBodies();
    EXPECT_EQ(body(file(1)), Text::trimmedWhitespaceAndNewlines(QString::fromUtf8(kHarbourText)));
    EXPECT_EQ(noteTags(file(1)), QStringList{"harbour"});
    EXPECT_EQ(note(file(2)), photoNote);  // an image keeps its tag line
    EXPECT_EQ(note(file(3)), ownNote);    // a real body stays
    EXPECT_FALSE(catalogExists());
    EXPECT_EQ(services->labelIndexWrites.load(), 0);
    // The tree has an entry because one body was filled; in the next case, where nothing changes,
    // it stays empty.
    EXPECT_EQ(store.tree().size(), 1);
}

TEST_F(VaultRepairTest, AStubBodyStaysWhenTheDocumentGivesNoText)
{
    VaultManager& store = open({stored(1, "a.bin", {"x"}, QString(), QByteArray("\x01\x02", 2))});
    const QString before = note(file(1));
    ASSERT_FALSE(analysisFindsText(file(1).physicalURL)) << "the analysis reads text out of binary bytes";
    store.backfillStubBodies();
    EXPECT_EQ(note(file(1)), before);
    EXPECT_TRUE(store.tree().isEmpty());  // nothing changed, nothing rebuilt
}

TEST_F(VaultRepairTest, ARefreshRunsTheRepairs)
{
    ws.write("vault/2024/01/a.txt", "a");
    // The unclean tags are on disk before the store exists, so they can only come in through
    // refresh(). The cleaned list must then reach the record, the catalogue file and the note.
    ws.writeCatalog({VaultWorkspace::entry(1, "vault/2024/01/a.txt", "a", {"Tax", "tax", k40})}, 2);
    VaultManager store(ws.root(), services);
    QCoro::waitFor(store.refresh());
    ASSERT_EQ(store.files().size(), 1);
    EXPECT_EQ(store.files()[0].tags, QStringList{"Tax"});
    EXPECT_EQ(ws.catalog().files.value(0).tags, QStringList{"Tax"});
    EXPECT_EQ(CompanionNote::tagsFromText(QString::fromUtf8(ws.read(store.files()[0].markdownPath))), QStringList{"Tax"});
}

}  // namespace
