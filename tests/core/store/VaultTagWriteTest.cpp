/*
 * Exercises what a change of tags writes: the record, its note, image keywords, the lexicon, the
 * catalog and the label index. applyTags cleans the list and writes the first four, but leaves
 * catalog and index to its caller. updateTags, addTagToFiles and applyNextStep also save the
 * workspace and schedule the smart rules, whereas removeTagsFromAllFiles saves it without touching
 * lexicon or rules. Tests often delete a note or the lexicon file first, so that its presence
 * afterwards proves a write, and they count index writes to see that one call saves once.
 */
#include "TagStore.h"

#include "assistant/AskNextStep.h"
#include "vault/VaultScanner.h"

#include <QFile>

namespace {

// Longer than the cleaning allows, so it disappears from a list on the way to the record.
const QString k33 = QStringLiteral("abcdefghijklmnopqrstuvwxyzabcdefg");

class VaultTagWriteTest : public TagStoreTest {};

TEST_F(VaultTagWriteTest, ApplyTagsMergesCaseRepeatsAndKeepsTheBodyAndTheSummary)
{
    const QString text = QStringLiteral("The tax return of 2023.\n\n## AI 摘要\n\nA short summary.");
    VaultManager& store = open({stored(1, "3fa9c0d1_return.pdf", {"old"}, text)});
    removeLexiconFile();

    store.applyTags(0, {"Tax", "tax", "x"});
    // The new list replaces the former one, so "old" is gone. "tax" folds onto "Tax", and the
    // spelling that came first stays.
    EXPECT_EQ(file(1).tags, (QStringList{"Tax", "x"}));
    EXPECT_EQ(noteTags(file(1)), (QStringList{"Tax", "x"}));
    EXPECT_EQ(body(file(1)), text);
    EXPECT_TRUE(lexiconFileExists());
    EXPECT_TRUE(store.lexicon().resolve("Tax").has_value());
    // A PDF takes no keywords; the catalog is the caller's business.
    EXPECT_TRUE(services->keywordWrites.isEmpty());
    EXPECT_FALSE(catalogExists());
    EXPECT_EQ(services->labelIndexWrites.load(), 0);
}

TEST_F(VaultTagWriteTest, KeywordsAreWrittenOnlyForTheEightImageFormats)
{
    struct Case {
        QString name;
        bool keywords;
    };
    // Letter case in the extension does not matter, and only the last extension counts: n.jpg.txt
    // is a text file and gets no keywords.
    const Case cases[] = {{"a.jpg", true},   {"b.JPEG", true}, {"c.png", true},  {"d.HEIC", true},  {"e.heif", true},
                          {"f.tif", true},   {"g.TIFF", true}, {"h.webp", true}, {"i.pdf", false},  {"j.gif", false},
                          {"k.bmp", false},  {"l.txt", false}, {"m.cr2", false}, {"n.jpg.txt", false}};
    QList<VaultFile> files;
    qint64 id = 1;
    for (const Case& c : cases) files.append(stored(id++, c.name, {}));
    VaultManager& store = open(files);
    // applyTags takes the position in the record list, not the id; the ids here start at 1 and the
    // positions at 0.
    for (qsizetype i = 0; i < files.size(); ++i) store.applyTags(i, {"sea"});
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QList<QStringList> written = keywordsOf(store.files()[i]);
        if (cases[i].keywords) EXPECT_EQ(written, QList<QStringList>{QStringList{"sea"}}) << cases[i].name.toStdString();
        else EXPECT_TRUE(written.isEmpty()) << cases[i].name.toStdString();
    }
}

TEST_F(VaultTagWriteTest, ApplyingTheCurrentTagsStillRewritesTheNoteAndTheLexicon)
{
    VaultManager& store = open({stored(1, "a.txt", {"sea", "sand"}, "Body.")});
    // Note and lexicon are both deleted, so their return proves a write although the list has not
    // changed.
    QFile::remove(ws.path(file(1).markdownPath));
    removeLexiconFile();
    // The spy is attached after open(), so signals sent while opening are not counted.
    QSignalSpy changed(&store, &VaultManager::filesChanged);
    store.applyTags(0, {"sea", "sand"});
    EXPECT_EQ(noteTags(file(1)), (QStringList{"sea", "sand"}));
    EXPECT_TRUE(lexiconFileExists());
    EXPECT_EQ(changed.size(), 1);
}

TEST_F(VaultTagWriteTest, TheDocumentLanguageOfTheOldTagsCarriesOver)
{
    VaultFile f = stored(1, "a.txt", {"plage", "mer"});
    f.tagLanguages = {{"plage", "fr"}, {"mer", "fr"}};
    VaultManager& store = open({f});
    store.applyTags(0, {"plage", "soleil"});
    // "soleil" has no language of its own. The former tags were both French, so it takes "fr",
    // while "mer" leaves the map together with its tag.
    EXPECT_EQ(file(1).tagLanguages, (QMap<QString, QString>{{"plage", "fr"}, {"soleil", "fr"}}));
}

TEST_F(VaultTagWriteTest, StoredTagsCleansAndAlwaysWritesTheLexicon)
{
    VaultManager& store = open({});
    removeLexiconFile();
    // The three entries are too long, empty and blank, so nothing is left, and the lexicon file is
    // written nevertheless.
    EXPECT_TRUE(store.storedTags({k33, "", "  "}, QString()).isEmpty());
    EXPECT_TRUE(lexiconFileExists());
    // " harbour " is trimmed first, which makes "Harbour" a repeat in another letter case.
    EXPECT_EQ(store.storedTags({" harbour ", "Harbour", "ferry"}, "A ferry in the harbour."), (QStringList{"harbour", "ferry"}));
    EXPECT_TRUE(store.lexicon().resolve("ferry").has_value());
}

TEST_F(VaultTagWriteTest, UpdateTagsWritesEverythingAndSchedulesTheRules)
{
    VaultManager& store = open({stored(1, "a.txt", {"sea"}), stored(2, "b.txt", {"sand"})});
    // A copy, which can be passed to both calls because updateTags finds the record by its id.
    const VaultFile first = file(1);
    store.updateTags(first, {"sea"});  // unchanged, written all the same
    EXPECT_TRUE(catalogExists());
    EXPECT_EQ(services->labelIndexWrites.load(), 1);
    EXPECT_TRUE(store.smartRulesPending());
    EXPECT_EQ(store.smartRulesDelay(), std::chrono::milliseconds(1500));

    store.updateTags(first, {"sea", "Sun"});
    EXPECT_EQ(file(1).tags, (QStringList{"sea", "Sun"}));
    EXPECT_EQ(ws.catalog().files.value(0).tags, (QStringList{"sea", "Sun"}));
    ASSERT_FALSE(store.tagStats().isEmpty());
    // "sea" and "Sun" in the first file and "sand" in the second make three.
    EXPECT_EQ(store.tagStats().size(), 3);
}

TEST_F(VaultTagWriteTest, UpdateTagsOfARecordThatIsGoneDoesNothing)
{
    VaultManager& store = open({stored(1, "a.txt", {"sea"})});
    VaultFile gone = file(1);
    // Only the id differs from the real record, so a match by name or path would wrongly change
    // file 1.
    gone.id = 7;
    store.updateTags(gone, {"x"});
    EXPECT_EQ(file(1).tags, QStringList{"sea"});
    EXPECT_FALSE(catalogExists());
    EXPECT_FALSE(store.smartRulesPending());
}

TEST_F(VaultTagWriteTest, AddTagToFilesSkipsUnknownIdsAndWritesTheWorkspaceOnce)
{
    VaultManager& store = open({stored(3, "c.txt", {"sand"}), stored(4, "d.txt", {"Beach"})});
    // Id 99 belongs to no record and is passed over without ending the call, so one file is
    // counted.
    EXPECT_EQ(store.addTagToFiles({3, 99}, "beach"), 1);
    // The tag is stored as it was given; the spelling "Beach" in file 4 has no influence on it.
    EXPECT_EQ(file(3).tags, (QStringList{"sand", "beach"}));
    EXPECT_EQ(services->labelIndexWrites.load(), 1);
    // The catalog holds all records, also the one that was not edited.
    EXPECT_EQ(ws.catalog().files.size(), 2);
    EXPECT_TRUE(store.smartRulesPending());
}

TEST_F(VaultTagWriteTest, AddTagToFilesThatChangesNothingWritesNothing)
{
    struct Case {
        QString tag;
        QStringList existing;
    };
    const Case cases[] = {
        {"beach", {"Beach"}},       // present in another letter case
        {"BEACH ", {"beach", "x"}}, // trimmed and folded to a present tag
        {"   ", {"sea"}},           // blank
        {k33, {"sea"}},             // dropped by the cleaning
    };
    for (const Case& c : cases) {
        VaultManager& store = open({stored(1, "a.txt", c.existing), stored(2, "b.txt", c.existing)});
        // The lexicon has to stay unwritten as well, unlike with applyTags, which writes it even
        // for an unchanged list.
        removeLexiconFile();
        EXPECT_EQ(store.addTagToFiles({1, 2}, c.tag), 0) << c.tag.toStdString();
        EXPECT_EQ(file(1).tags, c.existing);
        EXPECT_FALSE(catalogExists());
        EXPECT_FALSE(lexiconFileExists());
        EXPECT_EQ(services->labelIndexWrites.load(), 0);
        EXPECT_FALSE(store.smartRulesPending());
    }
}

TEST_F(VaultTagWriteTest, TheAddedTagWinsOverAnOlderStateOfItsGroup)
{
    TagGroupsStore::shared().setGroups({group({"pending", "settled"})});
    VaultManager& store = open({stored(1, "a.txt", {"invoice", "pending"})});
    // "settled" is added behind "pending", and the enforcement keeps the last member of the group,
    // so the older state goes.
    EXPECT_EQ(store.addTagToFiles({1}, "settled"), 1);
    EXPECT_EQ(file(1).tags, (QStringList{"invoice", "settled"}));
}

TEST_F(VaultTagWriteTest, AKeywordStepCountsEveryListedFileThatExists)
{
    VaultManager& store = open({stored(1, "a.jpg", {"sea"}), stored(2, "b.jpg", {"sea", "sun"}), stored(3, "c.pdf", {})});

    // A step of another kind is turned away before a file is touched, although its ids and its tag
    // would fit.
    AskNextStep other{"open_file", "Open", {1, 2}, {"sun"}};
    EXPECT_EQ(store.applyNextStep(other), 0);
    EXPECT_FALSE(catalogExists());
    EXPECT_TRUE(services->keywordWrites.isEmpty());

    AskNextStep step{"write_keywords", QString(), {1, 2, 42}, {"sun"}};
    EXPECT_EQ(store.applyNextStep(step), 2);  // file 2 already had the tag and counts all the same
    EXPECT_EQ(file(1).tags, (QStringList{"sea", "sun"}));
    EXPECT_EQ(file(2).tags, (QStringList{"sea", "sun"}));
    // File 2 gets its keywords written even though its tags stay the same.
    EXPECT_EQ(keywordsOf(file(2)), QList<QStringList>{(QStringList{"sea", "sun"})});
    EXPECT_EQ(services->labelIndexWrites.load(), 1);
    EXPECT_EQ(ws.catalog().files.value(0).tags, (QStringList{"sea", "sun"}));
    EXPECT_TRUE(store.smartRulesPending());

    AskNextStep nobody{"write_keywords", QString(), {42}, {"sun"}};
    // Without a single existing file nothing is saved, so the index count stays at the 1 of the
    // step before.
    EXPECT_EQ(store.applyNextStep(nobody), 0);
    EXPECT_EQ(services->labelIndexWrites.load(), 1);
}

TEST_F(VaultTagWriteTest, RemovalFoldsCaseAndAccentsAndBypassesLexiconAndRules)
{
    VaultFile a = stored(1, "a.jpg", {"beach", "sun"}, "Photo notes.");
    a.tagLanguages = {{"beach", "en"}, {"sun", "en"}};
    // "BEACH " and "Béach" both fold to the key "beach" and are removed together. The cleaning
    // takes the over-long tag as well, which leaves "tax".
    VaultFile b = stored(2, "b.pdf", {"BEACH ", "Béach", "tax", k33}, "Report.");
    b.tagLanguages = {{"Béach", "fr"}, {"tax", "en"}};
    VaultFile c = stored(3, "c.txt", {"forest"});
    VaultManager& store = open({a, b, c});
    // The rules would give everything "sun": they must not run.
    SmartRulesStore::shared().setRules({rule({"forest"}, {"sun"})});
    // Both files are deleted so that an unwanted write would bring them back.
    QFile::remove(ws.path(c.markdownPath));
    removeLexiconFile();
    // The number of terms is kept to show that the lexicon in memory stays as it was too, not just
    // its file.
    const qsizetype terms = store.lexicon().terms().size();

    store.removeTagsFromAllFiles({"Beach"});

    EXPECT_EQ(file(1).tags, QStringList{"sun"});
    EXPECT_EQ(file(1).tagLanguages, (QMap<QString, QString>{{"sun", "en"}}));
    EXPECT_EQ(file(2).tags, QStringList{"tax"});  // the over-long tag goes with the cleaning
    EXPECT_EQ(file(2).tagLanguages, (QMap<QString, QString>{{"tax", "en"}}));
    EXPECT_EQ(file(3).tags, QStringList{"forest"});
    EXPECT_EQ(noteTags(file(1)), QStringList{"sun"});
    EXPECT_EQ(body(file(1)), "Photo notes.");
    EXPECT_EQ(noteTags(file(2)), QStringList{"tax"});
    EXPECT_FALSE(QFile::exists(ws.path(c.markdownPath)));  // an untouched file's note is not written
    EXPECT_EQ(keywordsOf(file(1)), QList<QStringList>{QStringList{"sun"}});
    EXPECT_TRUE(keywordsOf(file(2)).isEmpty());

    EXPECT_EQ(ws.catalog().files.value(1).tags, QStringList{"tax"});
    EXPECT_EQ(services->labelIndexWrites.load(), 1);
    EXPECT_TRUE(ws.exists(".plivet/plivet.json"));
    EXPECT_FALSE(lexiconFileExists());
    EXPECT_EQ(store.lexicon().terms().size(), terms);
    EXPECT_FALSE(store.smartRulesPending());
    // "sun", "tax" and "forest" are what remains, one in each file.
    EXPECT_EQ(store.tagStats().size(), 3);
}

TEST_F(VaultTagWriteTest, RemovalThatMatchesNothingWritesNothing)
{
    VaultManager& store = open({stored(1, "a.txt", {"sea"})});
    QSignalSpy changed(&store, &VaultManager::filesChanged);
    store.removeTagsFromAllFiles({"beach"});
    // Blank names have an empty key, which must not match a tag, since a check for containment
    // would find it in all of them.
    store.removeTagsFromAllFiles({"", "  "});
    store.removeTagsFromAllFiles({});
    EXPECT_EQ(file(1).tags, QStringList{"sea"});
    EXPECT_FALSE(catalogExists());
    EXPECT_EQ(services->labelIndexWrites.load(), 0);
    EXPECT_FALSE(ws.exists(".plivet/plivet.json"));
    EXPECT_EQ(changed.size(), 0);
}

TEST_F(VaultTagWriteTest, AnEditOfManyFilesPublishesTheRecordsOnce)
{
    VaultManager& store = open({stored(1, "a.txt", {"sea"}), stored(2, "b.txt", {"sea"}), stored(3, "c.txt", {"sea"})});
    QSignalSpy changed(&store, &VaultManager::filesChanged);
    // All three files change, but the records are published after the last one, so the spy sees a
    // single signal.
    EXPECT_EQ(store.addTagToFiles({1, 2, 3}, "sun"), 3);
    EXPECT_EQ(changed.size(), 1);
    store.removeTagsFromAllFiles({"sun"});
    // The spy keeps counting, so 2 means one signal for the addition and one for the removal.
    EXPECT_EQ(changed.size(), 2);
}

}  // namespace
