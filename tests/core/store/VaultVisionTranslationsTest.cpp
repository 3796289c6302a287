/*
 * Drives a store opened on prepared files through translations of recognised labels, then reads
 * back what reached the file entries, the notes, the image keywords, the catalog and the label
 * index. Two maps go in: label to translation, and label to the ids of the files it was recognised
 * in. Files already carrying a label have it replaced, while the others listed get the translation
 * appended.
 */
#include "TagStore.h"

#include <QFile>

namespace {

using Translations = QHash<QString, QString>;
using Hits = QHash<QString, QList<qint64>>;

class VaultVisionTranslationsTest : public TagStoreTest {};

TEST_F(VaultVisionTranslationsTest, ALabelBecomesItsTranslationInEveryFile)
{
    // The tag reads "Dog" while the translation's key is "dog": labels match whatever their case,
    // and the translation takes the old tag's place ahead of "park".
    VaultFile tagged = stored(1, "a.png", {"Dog", "park"}, "Walk in the park.");
    tagged.tagLanguages = {{"dog", "en"}, {"park", "en"}};
    VaultManager& store = open({tagged, stored(2, "b.pdf", {"dog"}), stored(3, "c.jpg", {"cat"}),
                                stored(4, "d.jpg", {"dog", "犬"}), stored(5, "e.txt", {"tree"})});
    // File 5 carries no translated label, so its note must stay missing; a needless rewrite would
    // bring it back.
    QFile::remove(ws.path(file(5).markdownPath));
    removeLexiconFile();

    // The padded translation must arrive trimmed, and id 99, which belongs to no file, must add no
    // entry.
    store.applyVisionTranslations({{"dog", " 犬 "}}, {{"dog", {3, 4, 99}}});

    EXPECT_EQ(file(1).tags, (QStringList{"犬", "park"}));
    EXPECT_EQ(file(1).tagLanguages, (QMap<QString, QString>{{"犬", "en"}, {"park", "en"}}));  // the code moves along
    EXPECT_EQ(body(file(1)), "Walk in the park.");
    EXPECT_EQ(noteTags(file(1)), (QStringList{"犬", "park"}));
    EXPECT_EQ(file(2).tags, QStringList{"犬"});  // given by hand, not recognised: changed too
    EXPECT_EQ(file(3).tags, (QStringList{"cat", "犬"}));  // recognised there, appended
    // Replacing "dog" here would give "犬" twice, so the two merge into one.
    EXPECT_EQ(file(4).tags, QStringList{"犬"});
    EXPECT_EQ(file(5).tags, QStringList{"tree"});
    EXPECT_FALSE(QFile::exists(ws.path(file(5).markdownPath)));

    EXPECT_EQ(keywordsOf(file(1)), QList<QStringList>{(QStringList{"犬", "park"})});
    EXPECT_TRUE(keywordsOf(file(2)).isEmpty());  // a PDF
    EXPECT_EQ(keywordsOf(file(3)), QList<QStringList>{(QStringList{"cat", "犬"})});

    EXPECT_EQ(ws.catalog().files.size(), 5);
    EXPECT_EQ(ws.catalog().files.value(2).tags, (QStringList{"cat", "犬"}));
    // Four files change, yet the index is written once for the whole batch.
    EXPECT_EQ(services->labelIndexWrites.load(), 1);
    EXPECT_TRUE(ws.exists(".plivet/plivet.json"));
    EXPECT_EQ(store.tree().size(), 1);
    EXPECT_FALSE(lexiconFileExists());
    EXPECT_TRUE(store.smartRulesPending());
    EXPECT_EQ(store.tagStats().first().name, QString::fromUtf8("犬"));
}

TEST_F(VaultVisionTranslationsTest, UnusableAnnouncementsChangeNothing)
{
    // The first case names a file but no translation, so a hit alone must not touch it.
    const QList<QPair<Translations, Hits>> cases{
        {{}, {{"dog", {1}}}},
        {{{"dog", "  "}}, {{"dog", {1}}}},  // blank translation
        {{{"  ", "犬"}}, {{"  ", {1}}}},     // a label that folds to nothing
        {{{"volcano", "火山"}}, {{"volcano", {}}}},  // no file carries it any more
    };
    for (const auto& [translations, hits] : cases) {
        VaultManager& store = open({stored(1, "a.png", {"dog"})});
        QSignalSpy changed(&store, &VaultManager::filesChanged);
        store.applyVisionTranslations(translations, hits);
        EXPECT_EQ(file(1).tags, QStringList{"dog"});
        EXPECT_EQ(changed.size(), 0);
        EXPECT_FALSE(catalogExists());
        EXPECT_EQ(services->labelIndexWrites.load(), 0);
        EXPECT_TRUE(services->keywordWrites.isEmpty());
        EXPECT_FALSE(store.smartRulesPending());
    }
}

TEST_F(VaultVisionTranslationsTest, SeveralLabelsAndTheirFiles)
{
    VaultManager& store = open({stored(1, "a.jpg", {"Cat", "sofa"}), stored(2, "b.jpg", {})});
    store.visionTranslationsArrived({{"cat", "猫"}, {"sofa", "ソファ"}, {"lamp", "ランプ"}}, AppLanguage::ja,
                                    {{"CAT", {2}}, {"lamp", {2}}, {"sofa", {1}}});
    EXPECT_EQ(file(1).tags, (QStringList{"猫", "ソファ"}));
    // Appended translations of one file come in code-point order: the same on every run.
    EXPECT_EQ(file(2).tags, (QStringList{"ランプ", "猫"}));
}

TEST_F(VaultVisionTranslationsTest, TheGroupsAreNotEnforcedHere)
{
    TagGroupsStore::shared().setGroups({group({"犬", "猫"})});
    VaultManager& store = open({stored(1, "a.jpg", {"cat"})});
    store.applyVisionTranslations({{"dog", "犬"}}, {{"dog", {1}}});
    EXPECT_EQ(file(1).tags, (QStringList{"cat", "犬"}));
}

}  // namespace
