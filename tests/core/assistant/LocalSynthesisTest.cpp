/*
 * Checks the answers that are built as Markdown from the hits alone, without a model. The words of
 * the question choose the form, and each form turns the hits into a table with its own columns,
 * order and limits. Where there is no table to give, the result is nullopt. The last test covers
 * packTree, which lists a tag tree as text up to a given number of lines.
 */
#include "assistant/PlivetSkills.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using PlivetSkills::RankedHit;

// Fills only the fields the tables print. Every hit has the same id and score, so rows are told
// apart by path alone.
RankedHit hit(const QString& path, QStringList tags, const QString& text, std::optional<QString> captured = {},
              std::optional<QString> camera = {})
{
    WorkplaceMemory::Entry e;
    e.fileID = 1;
    e.vaultPath = path;
    e.tags = std::move(tags);
    e.text = text;
    e.exifCaptured = std::move(captured);
    e.exifCamera = std::move(camera);
    return RankedHit{e, 2};
}

QStringList lines(const std::optional<QString>& text) { return text ? text->split('\n') : QStringList{"<none>"}; }

TEST(LocalSynthesize, NoneForDraftNoKindOrNoHits)
{
    const QList<RankedHit> hits{hit("vault/a.md", {}, "a")};
    // Three separate reasons for no answer: a draft cannot be made from a table, a question may
    // name no kind, and a known kind may have no hits.
    EXPECT_FALSE(PlivetSkills::localSynthesize(hits, "draft a reply letter"));
    EXPECT_FALSE(PlivetSkills::localSynthesize(hits, "what is this"));
    EXPECT_FALSE(PlivetSkills::localSynthesize({}, "summary"));
}

TEST(LocalSynthesize, Summary)
{
    // Without capture times or tags the text opens with the empty line.
    EXPECT_EQ(lines(PlivetSkills::localSynthesize({hit("vault/a.md", {}, "line one\nline two")}, "summary")),
              (QStringList{"", "| path | tags | date | note |", "| --- | --- | --- | --- |", "| vault/a.md |  | — | line one line two |"}));

    QList<RankedHit> hits;
    // Of 25 hits the even numbers, 0 to 24, are "city" (13) and the odd ones "beach" (12).
    // "kind:doc" is on every hit, yet it is missing from the tag counts and still shown in the
    // row's tag cell.
    for (int i = 0; i < 25; ++i)
        hits.append(hit(QStringLiteral("vault/%1.md").arg(i, 2, 10, QLatin1Char('0')), {"trip", i % 2 ? "beach" : "city", "kind:doc"},
                        QStringLiteral("a|b ") + QString(100, 'x'), i == 3 ? std::optional<QString>("2024:05:01 10:00:00") : std::nullopt));
    // The leading blank stays in the time range line, which explains the double space expected
    // there.
    hits[7].entry.exifCaptured = " 2023:01:02 08:00:00";
    const QStringList out = lines(PlivetSkills::localSynthesize(hits, "give me a summary"));
    EXPECT_EQ(out[0], "**时间范围**:  2023:01:02 08:00:00 ~ 2024:05:01 10:00:00");
    EXPECT_EQ(out[1], "**主题标签**: trip ×25、city ×13、beach ×12");
    // Two heading lines, an empty line, two lines of table head and ten rows: the other 15 hits
    // count in the headings but get no row.
    EXPECT_EQ(out.size(), 2 + 1 + 2 + 10);
    // The note cell keeps a "|" of the text and stops at 80 characters; the date cell is trimmed.
    EXPECT_EQ(out[5 + 7], "| vault/07.md | trip, beach, kind:doc | 2023:01:02 08:00:00 | a|b " + QString(76, 'x') + " |");
}

TEST(LocalSynthesize, TimelineCompareContradictionsExtract)
{
    const QList<RankedHit> hits{hit("vault/a.md", {"t1", "t2", "t3", "t4", "t5"}, "", std::nullopt, "Canon"),
                                hit("vault/c.md", {}, "c text", "2024:02:01"),
                                hit("vault/b.md", {}, "b", "2023:02:01", " ")};
    // Dated rows come first, oldest on top, and the undated one goes last with a dash. The fifth
    // tag is cut in the table.
    EXPECT_EQ(lines(PlivetSkills::localSynthesize(hits, "timeline")),
              (QStringList{"| date | path | tags | note |", "| --- | --- | --- | --- |", "| 2023:02:01 | vault/b.md |  | b |",
                           "| 2024:02:01 | vault/c.md |  | c text |", "| — | vault/a.md | t1, t2, t3, t4 |  |"}));
    // Unlike the timeline, the comparison keeps the order of the hits. A camera of blanks only is
    // shown as a dash, like a missing one.
    EXPECT_EQ(lines(PlivetSkills::localSynthesize(hits, "compare them")).mid(2),
              (QStringList{"| vault/a.md | t1, t2, t3, t4 | — | Canon |", "| vault/c.md |  | 2024:02:01 | — |",
                           "| vault/b.md |  | 2023:02:01 | — |"}));
    EXPECT_EQ(lines(PlivetSkills::localSynthesize(hits, "any contradictions?")),
              (QStringList{"| file | excerpt |", "| --- | --- |", "| vault/a.md | — |", "| vault/c.md | c text |", "| vault/b.md | b |"}));

    const QList<RankedHit> money{hit("vault/inv.md", {}, "¥100 and ¥200 and ¥300 and ¥400 and ¥500 and ¥600"), hit("vault/none.md", {}, "no money")};
    // Only the first four of the six amounts are listed. A file without amounts keeps its row,
    // with a dash.
    EXPECT_EQ(lines(PlivetSkills::localSynthesize(money, "extract the amounts")),
              (QStringList{"| path | tags | amounts |", "| --- | --- | --- |", "| vault/inv.md |  | ¥100 / ¥200 / ¥300 / ¥400 |",
                           "| vault/none.md |  | — |"}));
}

TEST(PackTree, HeaderCategoriesTagsAndTheLineCut)
{
    EXPECT_EQ(PlivetSkills::packTree(PlivetSkills::Tree{}, 40), "plivet_tree:");

    PlivetSkills::Tree tree;
    // 14 categories of 8 tags exceed both limits, 12 categories and 6 tags each, so every cut
    // shows in the output.
    for (int c = 0; c < 14; ++c) {
        PlivetSkills::Branch category{QStringLiteral("tag.c%1").arg(c), QStringLiteral("c%1").arg(c), {{"en", "c"}}, 16, {}};
        for (int t = 0; t < 8; ++t)
            category.children.append({QStringLiteral("tag.c%1.t%2").arg(c).arg(t), QStringLiteral("t%1").arg(t), {}, 2, {}});
        tree.branches.append(category);
    }
    const QStringList out = PlivetSkills::packTree(tree, 40).split('\n');
    // The limit counts the header too. Each category takes 7 lines, so five of them end at index
    // 35, "c5" is at 36 and its third tag at 39.
    ASSERT_EQ(out.size(), 40);
    EXPECT_EQ(out[0], "plivet_tree:");
    EXPECT_EQ(out[1], "- c0 (tag.c0, 16)");
    EXPECT_EQ(out[2], "  - t0 [tag.c0.t0] ×2");
    EXPECT_EQ(out[8], "- c1 (tag.c1, 16)");  // six tags per category
    EXPECT_EQ(out[39], "  - t2 [tag.c5.t2] ×2");  // stops inside a category
    // With room to spare the fixed limits decide: 1 + 12 * 7 = 85 lines.
    EXPECT_EQ(PlivetSkills::packTree(tree, 1000).split('\n').size(), 1 + 12 * 7);
}

}  // namespace
