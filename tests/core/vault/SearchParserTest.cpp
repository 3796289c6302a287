/*
 * Checks how a search query is split into words and how known tags are picked out of it, leaving
 * the rest as free text. The parser tests are tables of queries with the tags and remainder
 * expected, run against small hand-made tag statistics. A last test covers the statistics
 * themselves: which queries one answers to, and how its identity differs from equality.
 */
#include "VaultTestPrinters.h"

#include "vault/SearchParser.h"
#include "vault/TagStat.h"

#include <gtest/gtest.h>

namespace {

QString u(const char16_t* s) { return QString::fromUtf16(s); }

TagStat stat(const QString& name, const QStringList& aliases = {}, const QString& canonicalId = {})
{
    TagStat s;
    s.name = name;
    s.count = 1;
    s.aliases = aliases;
    s.canonicalId = canonicalId;
    return s;
}

TEST(SearchParser, Tokenize)
{
    const std::pair<const char16_t*, QStringList> cases[] = {
        {u"", {}},
        {u"  \t\n ", {}},
        {u"cat beach 2023", {"cat", "beach", "2023"}},
        {u"foo,bar\uFF1Bbaz", {"foo", QString::fromUtf16(u"bar\uFF1Bbaz")}},
        {u"a\u3001b\uFF0Cc;d", {"a", "b", "c", "d"}},
        {u"x\u00A0y\u3000z\u2028w", {"x", "y", "z", "w"}},
        {u",,a;;  b,", {"a", "b"}},
        {u"Ab-c_d.", {"Ab-c_d."}},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(SearchParser::tokenize(u(in)), want) << u(in).toStdString();
}

TEST(SearchParser, Parse)
{
    struct Case {
        const char* name;
        const char16_t* query;
        QList<TagStat> stats;
        QStringList tags;
        const char16_t* remainder;
    };
    // Both names occur in "new york city hall". Taking the shorter first would leave "city hall"
    // instead of "hall".
    const QList<TagStat> cityStats{stat("new york"), stat("new york city")};
    // Phrases match even inside words: "renew yorkshire" gives up "new york" and leaves "re
    // shire". A key is used once, so the second "cat" stays in the remainder, yet a name and its
    // alias are two keys and can list the same tag twice.
    const Case cases[] = {
        {"empty", u"", {stat("cat")}, {}, u""},
        {"blank", u"  \n ", {stat("cat")}, {}, u""},
        {"no statistics", u"cat  beach", {}, {}, u"cat beach"},
        {"name as stored", u"Cat", {stat("cat")}, {"cat"}, u""},
        {"a key is used once", u"cat cat", {stat("cat")}, {"cat"}, u"cat"},
        {"separators", u"foo,bar\uFF1Bbaz", {}, {}, u"foo bar\uFF1Bbaz"},
        {"longest phrase first", u"new york city hall", cityStats, {"new york city"}, u"hall"},
        {"phrase in any case", u"trip NEW YORK 2023", {stat("new york")}, {"new york"}, u"trip 2023"},
        {"phrase inside words", u"renew yorkshire", {stat("new york")}, {"new york"}, u"re shire"},
        {"alias", u"ML", {stat("machine learning", {"ml"})}, {"machine learning"}, u""},
        {"canonical id", u"felis", {stat(u(u"猫"), {}, "Felis")}, {u(u"猫")}, u""},
        {"no diacritic folding", u"cafe", {stat(u(u"café"))}, {}, u"cafe"},
        {"underscore phrase", u"my_tag rest", {stat("my_tag")}, {"my_tag"}, u"rest"},
        {"name and alias both listed", u"machine learning ml", {stat("machine learning", {"ml"})},
         {"machine learning", "machine learning"}, u""},
        {"last statistic wins a shared key", u"jag", {stat("jaguar", {"jag"}), stat("Jaguar car", {"jag"})},
         {"Jaguar car"}, u""},
        {"words keep their spelling", u"Foo  BAR", {stat("cat")}, {}, u"Foo BAR"},
        {"CJK words", u"旅行、海边", {stat(u(u"旅行"))}, {u(u"旅行")}, u"海边"},
    };
    for (const Case& c : cases) {
        const SearchParser::Result r = SearchParser::parse(u(c.query), c.stats);
        EXPECT_EQ(r.tags, c.tags) << c.name;
        EXPECT_EQ(r.remainder, u(c.remainder)) << c.name;
    }
}

TEST(SearchParser, PhrasesOfEqualLengthKeepTheStatisticsOrder)
{
    // Both phrases are found; the first statistic's phrase is taken first and consumes its text.
    const QList<TagStat> stats{stat("ab cd"), stat("cd ef")};
    // Taking "ab cd" leaves "ef", where "cd ef" no longer occurs; the opposite order would leave
    // "ab".
    const SearchParser::Result r = SearchParser::parse("ab cd ef", stats);
    EXPECT_EQ(r.tags, QStringList{"ab cd"});
    EXPECT_EQ(r.remainder, "ef");
}

TEST(TagStat, MatchesQueryAndIdentity)
{
    const TagStat cat = stat("cat");
    EXPECT_TRUE(cat.matchesQuery("  CAT "));
    EXPECT_FALSE(cat.matchesQuery("ca"));
    // This statistic has an empty canonical id, which a blank query must not match.
    EXPECT_FALSE(cat.matchesQuery(""));
    EXPECT_FALSE(cat.matchesQuery(" \n"));
    const TagStat felis = stat(u(u"猫"), {"kitty"}, "Felis");
    EXPECT_TRUE(felis.matchesQuery("felis"));
    EXPECT_TRUE(felis.matchesQuery(u(u"猫")));
    EXPECT_TRUE(felis.matchesQuery("KITTY"));
    // Names, aliases and canonical ids match only as a whole, so the start of "kitty" is not
    // enough.
    EXPECT_FALSE(felis.matchesQuery("kit"));

    // The id ignores case and comes from the canonical id where there is one, while equality also
    // compares the spelling and the count.
    TagStat upper = stat("Cup");
    TagStat lower = stat("cup");
    EXPECT_EQ(upper.id(), "cup");
    EXPECT_EQ(upper.id(), lower.id());
    EXPECT_FALSE(upper == lower);
    EXPECT_EQ(felis.id(), "felis");
    TagStat more = lower;
    more.count = 2;
    EXPECT_EQ(more.id(), lower.id());
    EXPECT_FALSE(more == lower);
}

}  // namespace
