/*
 * Checks how tags gathered from vault files are grouped, counted, ordered and used as a filter.
 * Each test builds small in-memory records and passes them to tagStats, which groups spellings
 * into one statistic, or to filesWithTags, which picks the records that carry the wanted tags. No
 * disk or shared state is involved, so the tests can run in any order.
 */
#include "VaultTestPrinters.h"

#include "vault/TagStatistics.h"

#include <gtest/gtest.h>

namespace {

// Takes a UTF-16 literal so that accented and full-width characters are spelled out exactly; the
// literal must end in a zero unit.
QString u(const char16_t* s) { return QString::fromUtf16(s); }

// Sets the id and tags and leaves the other fields at their defaults, as the tests here depend on
// these two alone.
VaultFile tagged(qint64 id, const QStringList& tags)
{
    VaultFile f;
    f.id = id;
    f.tags = tags;
    return f;
}

QStringList names(const QList<TagStat>& stats)
{
    QStringList out;
    for (const TagStat& s : stats) out.append(s.name);
    return out;
}

TEST(TagStatistics, FoldsCaseAccentsAndBlanks)
{
    // Three spellings in three files fold into one statistic. It shows the form of the first file,
    // here "Beach".
    const auto stats = TagStatistics::tagStats({tagged(1, {"Beach"}), tagged(2, {"beach "}), tagged(3, {"BEACH"})});
    ASSERT_EQ(stats.size(), 1);
    EXPECT_EQ(stats[0].name, "Beach");
    EXPECT_EQ(stats[0].count, 3);
    EXPECT_EQ(stats[0].fileIds, (QList<qint64>{1, 2, 3}));
    // Plain tagStats gives no canonical id and no aliases, even when several spellings were folded
    // together.
    EXPECT_TRUE(stats[0].canonicalId.isEmpty());
    EXPECT_TRUE(stats[0].aliases.isEmpty());

    const auto cafe = TagStatistics::tagStats({tagged(5, {u(u"  café")}), tagged(4, {"Cafe"})});
    ASSERT_EQ(cafe.size(), 1);
    EXPECT_EQ(cafe[0].name, u(u"café"));  // the first form met, trimmed
    EXPECT_EQ(cafe[0].fileIds, (QList<qint64>{4, 5}));  // ascending whatever the file order
}

TEST(TagStatistics, CountsFilesNotOccurrences)
{
    // File 1 holds three spellings of one tag, yet the count is 1, since a file counts once per
    // folded tag.
    const auto stats = TagStatistics::tagStats({tagged(1, {"beach", "Beach", "beach"}), tagged(2, {"sun"})});
    ASSERT_EQ(stats.size(), 2);
    EXPECT_EQ(stats[0].name, "beach");
    EXPECT_EQ(stats[0].count, 1);
    EXPECT_EQ(stats[0].fileIds, QList<qint64>{1});
}

TEST(TagStatistics, RejectedAndBlankTagsAreLeftOut)
{
    const QList<VaultFile> files{tagged(1, {"spreadsheet", "2024", "", "  ", "IMG_1234", "beach"}), tagged(2, {"2024-05-01"})};
    const auto stats = TagStatistics::tagStats(files);
    // Numbers, dates, a camera-style name and certain words are rejected, so of the six tags of
    // file 1 just "beach" remains.
    EXPECT_EQ(names(stats), QStringList{"beach"});
    EXPECT_EQ(files[0].tags.size(), 6);  // the files keep them
    EXPECT_TRUE(TagStatistics::tagStats({}).isEmpty());
    EXPECT_TRUE(TagStatistics::tagStats({tagged(1, {"ebook", "2023"})}).isEmpty());
}

TEST(TagStatistics, OrderByCountThenStandardComparisonThenCodePoint)
{
    const QList<VaultFile> files{
        tagged(1, {"b10", "b9", "zeta", "Alpha", "x"}),
        tagged(2, {"b10", "b9", "zeta", "Alpha"}),
        tagged(3, {"zeta"}),
    };
    // The count decides first: zeta has 3, Alpha, b9 and b10 have 2, x has 1. Among equals b9
    // precedes b10, so digits compare as numbers rather than character by character.
    EXPECT_EQ(names(TagStatistics::tagStats(files)), (QStringList{"zeta", "Alpha", "b9", "b10", "x"}));

    // Names that the standard comparison holds equal (width forms) still come out in one order,
    // whichever file comes first.
    const QString wide = u(u"\uFF41");  // full-width a
    const auto one = TagStatistics::tagStats({tagged(1, {wide}), tagged(2, {"a"})});
    const auto two = TagStatistics::tagStats({tagged(2, {"a"}), tagged(1, {wide})});
    ASSERT_EQ(one.size(), 2);
    EXPECT_EQ(names(one), names(two));
}

TEST(TagStatistics, FilesWithTags)
{
    const QList<VaultFile> files{
        tagged(1, {"Beach", "sunset"}),
        tagged(2, {"beach"}),
        tagged(3, {u(u"Café"), "sunset "}),
        tagged(4, {}),
    };
    auto ids = [](const QList<VaultFile>& fs) {
        QList<qint64> out;
        for (const auto& f : fs) out.append(f.id);
        return out;
    };
    // No wanted tags, or blank ones alone, means no filter. Otherwise a file must carry each
    // non-blank tag: "Beach" with "sunset" leaves file 1 alone, though files 2 and 3 each match
    // one of them.
    EXPECT_EQ(ids(TagStatistics::filesWithTags(files, {})), (QList<qint64>{1, 2, 3, 4}));
    EXPECT_EQ(ids(TagStatistics::filesWithTags(files, {" ", "\n"})), (QList<qint64>{1, 2, 3, 4}));
    EXPECT_EQ(ids(TagStatistics::filesWithTags(files, {"Beach", "sunset"})), QList<qint64>{1});
    EXPECT_EQ(ids(TagStatistics::filesWithTags(files, {"beach", " "})), (QList<qint64>{1, 2}));
    EXPECT_EQ(ids(TagStatistics::filesWithTags(files, {"cafe"})), QList<qint64>{3});
    EXPECT_EQ(ids(TagStatistics::filesWithTags(files, {"SUNSET"})), (QList<qint64>{1, 3}));
    EXPECT_TRUE(TagStatistics::filesWithTags(files, {"beach", "nothing"}).isEmpty());
    EXPECT_TRUE(TagStatistics::filesWithTags(files, {"be"}).isEmpty());  // no prefix match
    // Rejected tags still select, as they stay on the files.
    EXPECT_EQ(ids(TagStatistics::filesWithTags({tagged(7, {"2024"})}, {"2024"})), QList<qint64>{7});
}

}  // namespace
