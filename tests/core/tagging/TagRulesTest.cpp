/*
 * Fixes the rules by which AutoTagger accepts, cleans and limits tags, and how it falls back on
 * tags for a Markdown body. isRejected judges a single text, while uniqued runs a list through
 * trimming, filtering, removal of duplicates and an optional limit. The functions are called on
 * the class without an instance, and the last test runs uniqued from several threads at once.
 */
#include "tagging/AutoTagger.h"

#include <QtConcurrent>

#include <gtest/gtest.h>

namespace {

QString u(const char* s) { return QString::fromUtf8(s); }

TEST(TagTables, Sizes)
{
    // The sizes catch an entry lost or added by accident; a deliberate change to a table has to
    // update its number.
    EXPECT_EQ(AutoTagger::fileKindWords().size(), 159);
    EXPECT_EQ(AutoTagger::stopwords().size(), 344);
    EXPECT_EQ(AutoTagger::cameraBrands().size(), 28);
    EXPECT_EQ(AutoTagger::cameraBrands().first(), u("索尼"));
    EXPECT_EQ(AutoTagger::cameraBrands().last(), u("ilce"));
    // Tags are looked up by compact form, so a word stored in another form could not be matched.
    for (const QString& w : AutoTagger::fileKindWords()) EXPECT_EQ(w, AutoTagger::compactForm(w)) << w.toStdString();
    for (const QString& w : AutoTagger::stopwords()) EXPECT_EQ(w, w.toLower()) << w.toStdString();
}

TEST(TagRules, IsRejected)
{
    struct Case {
        const char* text;
        bool rejected;
    };
    // Many cases sit on either side of an edge: 1989 and 2101 pass while 1990 and 2100 are
    // rejected. Dates must fill the whole text, so "2024-03-15-01" passes. "E-Books" is rejected
    // but "E Books" is not, so hyphen and blank are not interchangeable.
    const Case cases[] = {
        // empty and blank
        {"", true}, {"   ", true}, {" \n\t\u3000", true},
        // file-kind words by compact form
        {"Spread Sheet", true}, {"Spread_Sheet", true}, {" SPREADSHEET ", true}, {"E Books", false}, {"e-books", true},
        {"E-Books", true}, {"表格", true}, {"Hoja de cálculo", true}, {"Spreadsheets 2", false},
        // year-months and dates
        {"2024年3月", true}, {"2024年12月", true}, {"2024年3月号", false}, {"2024-03", true}, {"2024/03/15", true},
        {"2024.3.5", true}, {"2024-03-15-01", false}, {"24-03-15", false},
        // bare years
        {"1990", true}, {"2100", true}, {"1989", false}, {"2101", false}, {"0042", false}, {"12345", false},
        {"\uFF12\uFF10\uFF12\uFF10", false},  // full-width digits have no integer value
        // camera brands anywhere in the compact form
        {"Canon EOS", true}, {"Pixel art", true}, {"Pineapple", true}, {"索尼相机", true}, {"ILCE-7M3", true},
        {"Pine", false},
        // camera file names
        {"DSC_0123", true}, {"dscn0042", true}, {"IMG-20240101", true}, {"img2", true}, {"IMG_E1234", true},
        {"mov-12", true}, {"DCIM 100", true}, {"Imagine", false}, {"imaging", false}, {"Dscribe", false},
        // stored-file names: eight hex digits, then an underscore
        {"a1b2c3d4_Quarterly", true}, {"A1B2C3D4_report", true}, {"a1b2c3d4", false}, {"a1b2c3d4 notes", false},
        {"a1b2c3d_x", false}, {"deadbeefcafe", false},
        // ordinary tags
        {"Cat", false}, {"The Beatles", false}, {"咖啡", false}, {"Holiday", false},
    };
    for (const Case& c : cases) EXPECT_EQ(AutoTagger::isRejected(u(c.text)), c.rejected) << c.text;
}

TEST(TagRules, UniquedTrimsDedupesAndFilters)
{
    // The first spelling wins, after trimming; later ones that differ only in case are dropped.
    EXPECT_EQ(AutoTagger::uniqued({u("  Cat "), u("cat"), u("CAT")}), QStringList{u("Cat")});
    // A stopword is dropped only when it is the whole tag, so "The Beatles" stays.
    EXPECT_EQ(AutoTagger::uniqued({u("the"), u("The Beatles"), u("THE")}), QStringList{u("The Beatles")});
    EXPECT_EQ(AutoTagger::uniqued({u(""), u(" \n"), u("2024-01"), u("DSC_0001"), u("文件"), u("咖啡")}),
              QStringList{u("咖啡")});
    // The longest allowed tag has 32 characters; one of 33 is dropped, not shortened.
    const QString t32 = QString(32, QLatin1Char('x'));
    const QString t33 = QString(33, QLatin1Char('y'));
    EXPECT_EQ(AutoTagger::uniqued({t33, t32}), QStringList{t32});
    // Characters are user-perceived: 32 flags of two code points each still count 32.
    QString flags;
    // Each flag takes four UTF-16 units, so the string's size() is 128 although a reader sees 32
    // characters.
    for (int i = 0; i < 32; ++i) flags += u("\U0001F1EF\U0001F1F5");
    EXPECT_EQ(AutoTagger::uniqued({flags}), QStringList{flags});
    EXPECT_EQ(AutoTagger::uniqued({flags + u("\U0001F1EF\U0001F1F5")}), QStringList{});
    // Blanks around a 32-character tag do not count.
    EXPECT_EQ(AutoTagger::uniqued({u("  ") + t32 + u("\n")}), QStringList{t32});
}

TEST(TagRules, UniquedLimit)
{
    const QStringList tags{u("alpha"), u("ALPHA"), u("beta"), u("gamma"), u("delta")};
    // The limit counts tags kept, so the duplicate "ALPHA" uses up no place and "beta" still gets
    // in.
    EXPECT_EQ(AutoTagger::uniqued(tags, 2), (QStringList{u("alpha"), u("beta")}));
    EXPECT_EQ(AutoTagger::uniqued(tags, 1), QStringList{u("alpha")});
    EXPECT_EQ(AutoTagger::uniqued(tags, 10), (QStringList{u("alpha"), u("beta"), u("gamma"), u("delta")}));
    EXPECT_EQ(AutoTagger::uniqued(tags), (QStringList{u("alpha"), u("beta"), u("gamma"), u("delta")}));
}

TEST(TagRules, CjkJunkParticle)
{
    struct Case {
        const char* text;
        bool junk;
    };
    // The exceptions hold for the exact text only: "目的" passes, but with a trailing blank it
    // counts as junk, since nothing is trimmed here.
    const Case cases[] = {
        {"目的", false}, {"标的", false}, {"我的", true}, {"好吗", true}, {"咖啡", false},
        {"the", false},  {"の的", true},  {"这", true},   {"目的 ", true}, {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(AutoTagger::containsCjkJunkParticle(u(c.text)), c.junk) << c.text;
}

TEST(TagRules, MarkdownBody)
{
    // Text made of blanks counts as none, so the tags are listed instead. Real text wins over
    // tags, and with neither the body is empty.
    EXPECT_EQ(AutoTagger::markdownBody(u("stem"), {u("a"), u("b")}, u("  \n \t\n")), u("标签：a、b"));
    EXPECT_EQ(AutoTagger::markdownBody(u("stem"), {u("a"), u("b")}, u("\n Real text.\n")), u("Real text."));
    EXPECT_EQ(AutoTagger::markdownBody(u("stem"), {}, u(" ")), QString());
    EXPECT_EQ(AutoTagger::markdownBody(u("stem"), {u("only")}, QString()), u("标签：only"));
}

TEST(TagRules, SafeFromManyThreads)
{
    QStringList inputs;
    for (int i = 0; i < 400; ++i) inputs << QStringLiteral("tag %1").arg(i) << QStringLiteral("IMG_%1").arg(i);
    // The numbers only set how many jobs there are. Capturing inputs by reference works because
    // blockingMapped returns after all jobs are done.
    const QList<int> counts = QtConcurrent::blockingMapped(QList<int>{0, 1, 2, 3, 4, 5, 6, 7}, [&](int) {
        return static_cast<int>(AutoTagger::uniqued(inputs).size());
    });
    // Of the 800 inputs, the 400 "IMG_" names are rejected as camera files and the 400 distinct
    // "tag" texts remain.
    for (int c : counts) EXPECT_EQ(c, 400);
}

}  // namespace
