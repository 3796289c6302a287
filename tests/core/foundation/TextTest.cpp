/*
 * Checks the Unicode text helpers and the ICU regex wrapper on inputs where plain per-unit string
 * handling goes wrong: combining accents, joined emoji, surrogate pairs, case mappings that change
 * the length, and digits inside names. The regex tests cover offsets, optional groups, replacing
 * and escaping, and how a bad pattern or an abandoned search is told from a plain miss.
 */
#include "foundation/IcuRegex.h"
#include "foundation/Text.h"

#include <gtest/gtest.h>

namespace {

// One input with the result expected from each trim. They differ at line breaks: "\t\n x \r\n"
// becomes "x" when newlines go too, but the spaces-only trim removes just the leading tab, as it
// stops at the newline on either side.
struct TrimCase {
    const char16_t* input;
    const char16_t* both;        // trimmedWhitespaceAndNewlines
    const char16_t* spacesOnly;  // trimmedWhitespace
};

TEST(Text, TrimsUnicodeWhiteSpace)
{
    const TrimCase cases[] = {
        {u"\u00A0abc\u00A0", u"abc", u"abc"},
        {u"\u3000全角\u3000", u"全角", u"全角"},
        {u"\u2028line\u2029", u"line", u"\u2028line\u2029"},
        {u"\t\n x \r\n", u"x", u"\n x \r\n"},
        {u"\u2003\u202Fmid dle\u205F", u"mid dle", u"mid dle"},
        {u"\u200Bzero", u"\u200Bzero", u"\u200Bzero"},  // zero-width space is not white space
        {u"   ", u"", u""},
        {u"", u"", u""},
    };
    for (const auto& c : cases) {
        const QString in = QString::fromUtf16(c.input);
        EXPECT_EQ(Text::trimmedWhitespaceAndNewlines(in), QString::fromUtf16(c.both)) << in.toStdString();
        EXPECT_EQ(Text::trimmedWhitespace(in), QString::fromUtf16(c.spacesOnly)) << in.toStdString();
    }
    EXPECT_TRUE(Text::isBlank(QString::fromUtf16(u"\u3000\n\u00A0")));
}

TEST(Text, CountsGraphemeClusters)
{
    const QString composed = QString::fromUtf16(u"\u00E9");
    const QString decomposed = QString::fromUtf16(u"e\u0301");
    // Three emoji joined by two zero-width joiners: 8 UTF-16 units, yet one cluster. A flag is a
    // pair of regional indicators, so the four in flag + flag must split into two pairs.
    const QString family = QString::fromUtf16(u"\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString flag = QString::fromUtf16(u"\U0001F1EF\U0001F1F5");
    EXPECT_EQ(Text::graphemeCount(composed), 1);
    EXPECT_EQ(Text::graphemeCount(decomposed), 1);
    EXPECT_EQ(Text::graphemeCount(family), 1);
    EXPECT_EQ(Text::graphemeCount(flag + flag), 2);
    EXPECT_EQ(Text::graphemeCount(QString()), 0);

    // Five clusters in 13 units: a, b, e with its accent, the family, z. A prefix of 3 therefore
    // takes 4 units and keeps the accent with its letter, and a count beyond the end returns the
    // whole text.
    const QString mixed = QStringLiteral("ab") + decomposed + family + QStringLiteral("z");
    EXPECT_EQ(Text::graphemeCount(mixed), 5);
    EXPECT_EQ(Text::graphemePrefix(mixed, 3), QStringLiteral("ab") + decomposed);
    EXPECT_EQ(Text::graphemeSuffix(mixed, 2), family + QStringLiteral("z"));
    EXPECT_EQ(Text::graphemePrefix(mixed, 99), mixed);
    EXPECT_EQ(Text::graphemeSuffix(mixed, 99), mixed);
    EXPECT_EQ(Text::graphemePrefix(mixed, 0), QString());
    EXPECT_EQ(Text::graphemes(mixed).size(), 5);
}

TEST(Text, FullUnicodeCaseMapping)
{
    EXPECT_EQ(Text::lowercased(QStringLiteral("ÀÉÎ ΣΑΣ")), QStringLiteral("àéî σας"));  // final sigma
    // Case mapping may change the length, here from 6 units to 7, so offsets into the original do
    // not carry over to the result.
    EXPECT_EQ(Text::uppercased(QStringLiteral("straße")), QStringLiteral("STRASSE"));
    EXPECT_EQ(Text::lowercased(QStringLiteral("İ")).size(), 2);  // i + combining dot
}

TEST(Text, FoldsCaseAndDiacritics)
{
    EXPECT_EQ(Text::foldedKey(QStringLiteral("Café")), Text::foldedKey(QStringLiteral("cafe")));
    // The key also drops the white space around the text, including the ideographic space U+3000,
    // and a decomposed accent folds like a composed one.
    EXPECT_EQ(Text::foldedKey(QString::fromUtf16(u" Cafe\u0301\u3000")), QStringLiteral("cafe"));
    EXPECT_EQ(Text::folded(QStringLiteral("Ångström")), QStringLiteral("angstrom"));
    EXPECT_EQ(Text::folded(QStringLiteral("한국어")), QStringLiteral("한국어"));  // Hangul stays composed
    EXPECT_EQ(Text::folded(QStringLiteral("東京")), QStringLiteral("東京"));
    EXPECT_NE(Text::foldedKey(QStringLiteral("cat")), Text::foldedKey(QStringLiteral("cats")));
}

TEST(Text, LocalizedStandardCompareIsNumericAndCaseInsensitive)
{
    // Runs of digits compare by value: 9 is less than 10, although the character "9" sorts after
    // "1".
    EXPECT_LT(Text::localizedStandardCompare(QStringLiteral("b9"), QStringLiteral("b10")), 0);
    EXPECT_GT(Text::localizedStandardCompare(QStringLiteral("file20"), QStringLiteral("file3")), 0);
    EXPECT_EQ(Text::localizedStandardCompare(QStringLiteral("Apple"), QStringLiteral("apple")), 0);
    EXPECT_LT(Text::localizedStandardCompare(QStringLiteral("apple"), QStringLiteral("Banana")), 0);
    // Ties are broken by code point, so sorting is deterministic.
    EXPECT_TRUE(Text::standardLess(QStringLiteral("Apple"), QStringLiteral("apple")));
    // The comparison calls these two equal, so the code points decide: "A" (0x41) comes before "a"
    // (0x61). Exactly one direction is true, which gives a sort a fixed order.
    EXPECT_FALSE(Text::standardLess(QStringLiteral("apple"), QStringLiteral("Apple")));
}

TEST(Text, ComparesByCodePointAboveTheSurrogates)
{
    const QString bmpHigh = QString::fromUtf16(u"\uFF21");        // full-width A
    const QString astral = QString::fromUtf16(u"\U0001F600");     // emoji, surrogate pair
    EXPECT_LT(Text::compareCodePoints(bmpHigh, astral), 0);
    // U+FF21 is a single unit above the surrogate range, while the emoji starts with 0xD83D, so
    // comparing units puts the emoji first.
    EXPECT_GT(QString::compare(bmpHigh, astral), 0);  // UTF-16 order says the opposite
    EXPECT_EQ(Text::compareCodePoints(QStringLiteral("ab"), QStringLiteral("ab")), 0);
    EXPECT_LT(Text::compareCodePoints(QStringLiteral("ab"), QStringLiteral("abc")), 0);
}

TEST(IcuRegex, MatchesWithIcuSyntax)
{
    IcuRegex han(QStringLiteral("\\p{Han}+"));
    ASSERT_TRUE(han.isValid());
    const auto m = han.firstMatch(QStringLiteral("abc 東京 tokyo"));
    ASSERT_TRUE(m.has_value());
    // Offsets count UTF-16 units from the start of the subject: "abc " takes the first four.
    EXPECT_EQ(m->start, 4);
    EXPECT_EQ(m->group(0), QStringLiteral("東京"));

    IcuRegex date(QStringLiteral("(\\d{4})[-/.](\\d{1,2})(?:[-/.](\\d{1,2}))?"));
    const auto d = date.firstMatch(QStringLiteral("on 2024-5 we"));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->group(1), QStringLiteral("2024"));
    EXPECT_EQ(d->group(2), QStringLiteral("5"));
    // The optional third group took no part in the match, which matched() reports.
    EXPECT_FALSE(d->matched(3));

    EXPECT_EQ(IcuRegex(QStringLiteral("(?i)cat")).replaceAll(QStringLiteral("Cat cAT dog"), QStringLiteral("[$0]")),
              QStringLiteral("[Cat] [cAT] dog"));
    EXPECT_EQ(IcuRegex(QStringLiteral("a|b")).allMatches(QStringLiteral("abcab")).size(), 4);
    EXPECT_TRUE(IcuRegex(QStringLiteral("[0-9a-f]{8}")).matchesWhole(QStringLiteral("deadbeef")));
    // The first eight characters would match by themselves; the ninth makes the whole-text match
    // fail.
    EXPECT_FALSE(IcuRegex(QStringLiteral("[0-9a-f]{8}")).matchesWhole(QStringLiteral("deadbeef0")));

    IcuRegex broken(QStringLiteral("(unclosed"));
    EXPECT_FALSE(broken.isValid());
    EXPECT_FALSE(broken.errorString().isEmpty());
    // An invalid pattern matches nothing, and using it does not throw here.
    EXPECT_FALSE(broken.contains(QStringLiteral("unclosed")));
}

TEST(IcuRegex, EscapedTextMatchesOnlyItself)
{
    // Every ASCII character, NUL included, so all pattern metacharacters are tried at once. The
    // "\E.*\Q" text would break out of escaping that merely wraps its input in \Q and \E.
    QString ascii;
    for (char16_t c = 0; c < 0x80; ++c) ascii += QChar(c);
    for (const QString& literal : {ascii, QStringLiteral("\\E.*\\Q"), QStringLiteral("HK$ (¥) 1,000 [x]|y"),
                                   QStringLiteral("元人民币😀")}) {
        // In Comments mode an unescaped space is skipped and "#" starts a comment, so escaping
        // must cover these as well.
        for (unsigned options : {unsigned(IcuRegex::NoOption), unsigned(IcuRegex::Comments)}) {
            const IcuRegex re(IcuRegex::escaped(literal), options);
            ASSERT_TRUE(re.isValid()) << re.errorString().toStdString();
            EXPECT_TRUE(re.matchesWhole(literal));
            // Dropping the last unit must end the match, which shows that no part of the literal
            // became optional. For the emoji this leaves half a surrogate pair.
            EXPECT_FALSE(re.contains(literal.left(literal.size() - 1)));
        }
    }
}

TEST(IcuRegex, SearchTellsAnAbandonedSearchFromNoMatch)
{
    IcuRegex word(QStringLiteral("b+"));
    EXPECT_EQ(word.search(QStringLiteral("abbc")).match->group(0), QStringLiteral("bb"));
    const IcuRegex::Search none = word.search(QStringLiteral("ac"), 10);
    EXPECT_FALSE(none.match);
    EXPECT_FALSE(none.failed);
    // Nested repetition backtracks exponentially on a near miss: the limit ends it.
    const IcuRegex::Search abandoned = IcuRegex(QStringLiteral("(a+)+$")).search(QString(40, u'a') + u'!', 10);
    // The "!" keeps "$" from holding, and 40 letters can be split among the repetitions in 2^39
    // ways. The match is empty as in a plain miss; only failed tells them apart.
    EXPECT_FALSE(abandoned.match);
    EXPECT_TRUE(abandoned.failed);
    // A pattern that does not compile also reports failed, not a search that found nothing.
    EXPECT_TRUE(IcuRegex(QStringLiteral("(")).search(QStringLiteral("(")).failed);
}

}  // namespace
