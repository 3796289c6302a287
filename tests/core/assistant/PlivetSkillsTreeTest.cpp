/*
 * Checks how tag statistics become a two-level tree of categories and tags, and how that tree is
 * saved in a workspace and read back. Each tree comes from extractTree with a lexicon and a fixed
 * clock, so its timestamp and its JSON can be compared exactly. The later tests hand trees to
 * persist and look at the disk: the exact bytes, a folder created on demand, a link leading
 * outside the workspace, and a path that cannot be written.
 */
#include "assistant/PlivetSkills.h"

#include "foundation/AtomicFile.h"
#include "foundation/Clock.h"
#include "tagging/PlivetLexicon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Leaving out canonicalId models a tag that has no id, which extractTree must then file by its
// name.
TagStat stat(const QString& name, int count, const QString& canonicalId = {})
{
    TagStat s;
    s.name = name;
    s.count = count;
    s.canonicalId = canonicalId;
    return s;
}

// Reads one level only; children have to be passed in separately.
QStringList ids(const QList<PlivetSkills::Branch>& branches)
{
    QStringList out;
    for (const PlivetSkills::Branch& b : branches) out.append(b.canonicalId);
    return out;
}

const ManualClock& fixedClock()
{
    // The local zone is deliberately not UTC. 09:30 UTC is 18:30 in Tokyo, so a timestamp written
    // in local time would show up in generatedAt.
    static const ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 30), QTimeZone::utc()), QTimeZone("Asia/Tokyo"));
    return clock;
}

TEST(PlivetSkillsTree, NoStatisticsGiveNoBranches)
{
    const PlivetSkills::Tree tree = PlivetSkills::extractTree({}, PlivetLexicon(), AppLanguage::en, fixedClock());
    EXPECT_EQ(tree.version, 1);
    EXPECT_EQ(tree.generatedAt, "2026-03-01T09:30:00Z");  // in UTC, whatever the local zone
    EXPECT_TRUE(tree.branches.isEmpty());
}

TEST(PlivetSkillsTree, CategoriesFromCanonicalIds)
{
    const PlivetLexicon lexicon;
    // The counts are chosen to add up per category: Alice 4, Bob 4 and Carol 5 give 13 under
    // person, while 3 and 2 give 5 under topic.
    const QList<TagStat> stats{stat("qqzz plain", 3), stat("Invoice", 2, "invoice"), stat("Alice", 4, "tag.person.alice"),
                               stat("Bob", 4, "tag.person.bob"), stat("Carol", 5, "tag.person.carol")};
    const PlivetSkills::Tree tree = PlivetSkills::extractTree(stats, lexicon, AppLanguage::ja, fixedClock());
    ASSERT_EQ(ids(tree.branches), (QStringList{"tag.person", "tag.topic"}));

    const PlivetSkills::Branch& person = tree.branches[0];
    EXPECT_EQ(person.displayTag, "person");
    // A category has no lexicon term here, so its only alias is its own English word, taken from
    // the id.
    EXPECT_EQ(person.aliases, (QMap<QString, QString>{{"en", "person"}}));
    EXPECT_EQ(ids(person.children), (QStringList{"tag.person.carol", "tag.person.alice", "tag.person.bob"}));  // ties keep input order
    EXPECT_EQ(person.fileCount, 13);

    const PlivetSkills::Branch& topic = tree.branches[1];
    // No id: "tag.topic." and the name's slug. An id without dots files under "topic" as it is.
    EXPECT_EQ(ids(topic.children), (QStringList{"tag.topic." + PlivetLexicon::latinSlug("qqzz plain"), "invoice"}));
    EXPECT_EQ(topic.children[0].displayTag, "qqzz plain");
    EXPECT_TRUE(topic.children[0].children.isEmpty());
    EXPECT_EQ(topic.fileCount, 5);
    // The first tree was built for Japanese and this one for English. Equality covers the
    // timestamp too, which holds only because the clock stands still.
    EXPECT_EQ(PlivetSkills::extractTree(stats, lexicon, AppLanguage::en, fixedClock()), tree);  // language plays no part
}

TEST(PlivetSkillsTree, TagBranchesCarryTheLexiconsAliases)
{
    PlivetLexicon lexicon;
    // The merged term is kept because merge returns the aliases as the lexicon holds them, and
    // these are what the branch must carry.
    const PlivetTerm zither = lexicon.merge(PlivetLexicon::term("tag.music.zither", "古筝", "zither", "箏"));
    const PlivetSkills::Tree tree =
        PlivetSkills::extractTree({stat("zither", 2, "tag.music.zither")}, lexicon, AppLanguage::en, fixedClock());
    ASSERT_EQ(tree.branches.size(), 1);
    EXPECT_EQ(tree.branches[0].children[0].aliases, zither.aliases);
}

TEST(PlivetSkillsTree, NothingIsWrittenThroughAHiddenFolderLinkedOutOfTheWorkspace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/ws"));
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/elsewhere"));
    // The hidden folder is a link to a sibling of the workspace. A write that followed it would
    // land outside the root, so persist must leave the target empty.
    ASSERT_TRUE(QFile::link(dir.path() + "/elsewhere", dir.path() + "/ws/.plivet"));
    PlivetSkills::persist(PlivetSkills::extractTree({stat("zither", 2, "")}, PlivetLexicon(), AppLanguage::en, fixedClock()),
                          dir.path() + "/ws");
    EXPECT_TRUE(QDir(dir.path() + "/elsewhere").isEmpty());
}

TEST(PlivetSkillsTree, WrittenPrettyWithSortedKeysCreatingTheFolder)
{
    QTemporaryDir dir;
    PlivetLexicon lexicon;
    lexicon.merge(PlivetLexicon::term("tag.music.zither", "古筝", "zither", "箏"));
    const PlivetSkills::Tree tree = PlivetSkills::extractTree({stat("zither", 2, "tag.music.zither")}, lexicon,
                                                              AppLanguage::en, fixedClock());
    // Neither "ws" nor ".plivet" exists yet, so persist has to create both levels.
    PlivetSkills::persist(tree, dir.path() + "/ws");
    // A missing file becomes an empty array, so a failed write is reported by the comparison
    // below.
    const QByteArray written = AtomicFile::read(dir.path() + "/ws/.plivet/plivet.json").value_or(QByteArray());
    // The layout is part of the format: keys sorted, a space on both sides of the colon, "[]" for
    // an empty list, and no line feed after the closing brace.
    const QByteArray expected = QString::fromUtf8(
        "{\n"
        "  \"branches\" : [\n"
        "    {\n"
        "      \"canonical_id\" : \"tag.music\",\n"
        "      \"children\" : [\n"
        "        {\n"
        "          \"canonical_id\" : \"tag.music.zither\",\n"
        "          \"children\" : [],\n"
        "          \"display_tag\" : \"zither\",\n"
        "          \"file_count\" : 2,\n"
        "          \"multilingual_aliases\" : {\n"
        "            \"en\" : \"zither\",\n"
        "            \"ja\" : \"箏\",\n"
        "            \"zh\" : \"古筝\",\n"
        "            \"zh-Hant\" : \"古筝\"\n"
        "          }\n"
        "        }\n"
        "      ],\n"
        "      \"display_tag\" : \"music\",\n"
        "      \"file_count\" : 2,\n"
        "      \"multilingual_aliases\" : {\n"
        "        \"en\" : \"music\"\n"
        "      }\n"
        "    }\n"
        "  ],\n"
        "  \"generatedAt\" : \"2026-03-01T09:30:00Z\",\n"
        "  \"version\" : 1\n"
        "}").toUtf8();
    EXPECT_EQ(written, expected);
    // Reading the bytes back must give an equal tree, so nothing may be lost or reordered on the
    // way through JSON.
    EXPECT_EQ(PlivetSkills::Tree::fromJson(written), tree);
}

TEST(PlivetSkillsTree, DecodingNeedsEveryMember)
{
    // The first text lacks generatedAt. The second has it, but its branch lacks
    // multilingual_aliases, so one incomplete branch rejects the whole tree.
    EXPECT_FALSE(PlivetSkills::Tree::fromJson(R"({"version":1,"branches":[]})"));
    EXPECT_FALSE(PlivetSkills::Tree::fromJson(
        R"({"version":1,"generatedAt":"x","branches":[{"canonical_id":"a","display_tag":"a","file_count":1,"children":[]}]})"));
    // An empty branch list is valid, and generatedAt is not checked for being a date: "x" passes.
    EXPECT_TRUE(PlivetSkills::Tree::fromJson(R"({"version":1,"generatedAt":"x","branches":[]})"));
}

TEST(PlivetSkillsTree, AFailedWriteIsSilent)
{
    // A root whose ".plivet" is a file cannot take the tree; nothing is thrown or replaced.
    QTemporaryDir dir;
    // A regular file takes the name that the folder needs, so the folder cannot be made.
    AtomicFile::write(dir.path() + "/.plivet", "a file");
    PlivetSkills::persist(PlivetSkills::Tree(), dir.path());
    EXPECT_EQ(AtomicFile::read(dir.path() + "/.plivet"), QByteArray("a file"));
}

}  // namespace
