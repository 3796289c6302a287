/*
 * Checks the text that ReferenceKit produces for a Reference in six citation styles, along with
 * the BibTeX key and the list of styles a picker shows. The tests fill a record, render it and
 * compare the whole string, so punctuation, field order and the placeholders for missing data are
 * all pinned. Expected text comes partly from a JSON file of golden entries and partly from tables
 * in the tests. One test starts a step earlier, with a typed author line that goes through
 * splitAuthors before the record is rendered. The tests share no state, so they can run in any
 * order.
 */
#include "citations/ReferenceKit.h"

#include "ReferenceTesting.h"
#include "QtPrinters.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// Decodes UTF-8 explicitly, because the expected strings hold Chinese text, en dashes and accented
// letters.
QString u(const char* s) { return QString::fromUtf8(s); }

// The worked example's entries, the book variant and the empty record's entries.
QJsonObject goldens()
{
    // PLIVET_SOURCE_DIR must expand to a string literal, since it is joined to the path at compile
    // time.
    QFile file(QStringLiteral(PLIVET_SOURCE_DIR "/tests/core/citations/data/harbour_entries.json"));
    // An ASSERT cannot be used in a function that returns a value, so a file that fails to open is
    // reported here and the run goes on. The returned object is then empty, and the comparisons
    // built on it fail as well.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Gives n authors who differ in the last letter of the surname: 1 is "Ann Namea", 20 is "Ann
// Namet" and 25 is "Ann Namey". The letter wraps after z, so names repeat from the 27th on.
QStringList numberedNames(int n)
{
    QStringList names;
    for (int i = 1; i <= n; ++i) names.append(u("Ann Name") + QString(QChar(u'a' + (i - 1) % 26)));
    return names;
}

TEST(CitationStyles, TheWorkedExample)
{
    const QJsonObject article = goldens().value(u("article")).toObject();
    const Reference r = harbourRecord();
    // The second argument is the number printed in brackets before the entry; the other styles
    // take the record alone.
    EXPECT_EQ(ReferenceKit::renderGB7714(r, 1), article.value(u("gb7714")).toString());
    EXPECT_EQ(ReferenceKit::renderAPA(r), article.value(u("apa")).toString());
    EXPECT_EQ(ReferenceKit::renderMLA(r), article.value(u("mla")).toString());
    EXPECT_EQ(ReferenceKit::renderBibTeX(r), article.value(u("bibtex")).toString());
    EXPECT_EQ(ReferenceKit::renderRIS(r), article.value(u("ris")).toString());
    // Chicago inverts the first author only, so the second one reads "Ben Okafor" and not "Okafor,
    // Ben".
    EXPECT_EQ(ReferenceKit::renderChicago(r),
              u("Moreau, Alice, and Ben Okafor. 2019. \"Tidal patterns in small harbours.\" Journal of Coastal Notes 12 (3): "
                "45–67. https://doi.org/10.5555/jcn.2019.045"));
}

TEST(CitationStyles, TheBookVariant)
{
    const QJsonObject book = goldens().value(u("book")).toObject();
    Reference r = harbourRecord();
    // The entry type follows from the fields that are filled: with no venue but a publisher, the
    // same record renders as a book. Both changes are needed to get from one variant to the other.
    r.venue.clear();
    r.publisher = u("Harbour Press");
    EXPECT_EQ(ReferenceKit::renderGB7714(r, 1), book.value(u("gb7714")).toString());

    // Splitting into lines lets the test check only those that differ from the article entry.
    const QStringList bibtex = ReferenceKit::renderBibTeX(r).split(u'\n');
    EXPECT_EQ(bibtex.first(), book.value(u("bibtexFirstLine")).toString());
    // Index 3 is the fourth line, after the entry head, the author and the title. A new line
    // before the publisher would shift it.
    EXPECT_EQ(bibtex.at(3), book.value(u("bibtexPublisherLine")).toString());  // where the journal stood
    EXPECT_FALSE(bibtex.join(u'\n').contains(u("journal")));

    const QStringList ris = ReferenceKit::renderRIS(r).split(u'\n');
    EXPECT_EQ(ris.first(), book.value(u("risFirstLine")).toString());
    const QJsonArray last = book.value(u("risLastLines")).toArray();
    // The RIS text ends with the ER line and no newline after it, so the last two list items are
    // real lines and not an empty tail.
    EXPECT_EQ(ris.mid(ris.size() - 2), (QStringList{last.at(0).toString(), last.at(1).toString()}));
}

TEST(CitationStyles, TheEmptyRecord)
{
    const QJsonObject empty = goldens().value(u("empty")).toObject();
    // Nothing is set, so this pins what each style prints when every field is missing.
    const Reference r;
    EXPECT_EQ(ReferenceKit::renderGB7714(r, 1), empty.value(u("gb7714")).toString());
    EXPECT_EQ(ReferenceKit::renderAPA(r), empty.value(u("apa")).toString());
    EXPECT_EQ(ReferenceKit::renderMLA(r), empty.value(u("mla")).toString());
    EXPECT_EQ(ReferenceKit::renderChicago(r), empty.value(u("chicago")).toString());
    EXPECT_EQ(ReferenceKit::renderBibTeX(r), empty.value(u("bibtex")).toString());
    EXPECT_EQ(ReferenceKit::renderRIS(r), empty.value(u("ris")).toString());
}

TEST(CitationStyles, EdgeCases)
{
    struct Row {
        const char* name;
        Reference r;
        // A plain function pointer, so each row can name a renderer directly. Lambdas fit too as
        // long as they capture nothing.
        QString (*render)(const Reference&);
        QString expected;
    };
    // renderGB7714 needs a number and so does not match the pointer type; this wrapper fixes it at
    // 2, which is why the GB rows expect "[2]".
    const auto gb = [](const Reference& r) { return ReferenceKit::renderGB7714(r, 2); };
    // Builds a record from authors and title, then lets the row's change fill other fields. The
    // change runs last, so it could also override the first two.
    const auto with = [](QStringList authors, const char* title, auto change) {
        Reference r;
        r.authors = std::move(authors);
        r.title = u(title);
        change(r);
        return r;
    };
    const auto nothing = [](Reference&) {};
    // In GB/T 7714 the mark after the title follows the source: [J] with a venue, [M] with only a
    // publisher, [?] with neither. A missing part shows as a bracketed placeholder, but a year
    // alone is enough to drop the one for the source. Beyond three authors the rest become "et
    // al.", or "等" with full-width commas when the first name is CJK. BibTeX and RIS leave missing
    // fields out.
    const Row rows[] = {
        {"surname first, APA", with({u("Smith J.A.")}, "T", nothing), ReferenceKit::renderAPA, u("Smith, J. ([年份?]). T.")},
        {"surname first, GB", with({u("Smith J.A.")}, "T", nothing), gb, u("[2] Smith J. T[?]. [出处?].")},
        {"given name first", with({u("Xiaoming Wang")}, "T", nothing), gb, u("[2] Wang X. T[?]. [出处?].")},
        {"hyphenated given names", with({u("Jean-Paul Sartre")}, "T", nothing), ReferenceKit::renderAPA,
         u("Sartre, J. P. ([年份?]). T.")},
        {"hyphenated given names, GB", with({u("Jean-Paul Sartre")}, "T", nothing), gb, u("[2] Sartre JP. T[?]. [出处?].")},
        {"issue without volume", with({u("Ann Lee")}, "T", [](Reference& r) {
             // With a volume the issue would follow it, as in 7(2). Without one the parentheses
             // stand alone after the year: "V, 2020, (3)".
             r.venue = u("V");
             r.year = u("2020");
             r.issue = u("3");
         }),
         gb, u("[2] Lee A. T[J]. V, 2020, (3).")},
        {"year only", with({}, "T", [](Reference& r) { r.year = u("2020"); }), gb, u("[2] [作者?]. T[?]. 2020.")},
        {"book without year", with({}, "T", [](Reference& r) { r.publisher = u("P"); }), gb, u("[2] [作者?]. T[M]. P, [年份?].")},
        {"four Latin authors", with({u("Ann Lee"), u("Bo Ma"), u("Cy Ng"), u("Di Wu")}, "T", nothing), gb,
         u("[2] Lee A, Ma B, Ng C, et al. T[?]. [出处?].")},
        {"four authors, the first CJK", with({u("张三"), u("李四"), u("Cy Ng"), u("王五")}, "T", nothing), gb,
         u("[2] 张三，李四，Ng C，等. T[?]. [出处?].")},
        {"three authors, MLA", with({u("Ann Lee"), u("Bo Ma"), u("张三")}, "T", nothing), ReferenceKit::renderMLA,
         u("Lee, Ann, Ma, Bo, and 张三. \"T.\" [年份?], [页码?].")},
        {"three authors, Chicago", with({u("Ann Lee"), u("Bo Ma"), u("Cy Ng")}, "T.", nothing), ReferenceKit::renderChicago,
         u("Lee, Ann, Bo Ma, and Cy Ng. [年份?]. \"T.\"")},
        {"question as title, Chicago", with({u("Ann Lee")}, "Why tides?", [](Reference& r) { r.venue = u("V"); }),
         ReferenceKit::renderChicago, u("Lee, Ann. [年份?]. \"Why tides?\" V.")},
        {"publisher only, APA", with({u("Ann Lee")}, "T", [](Reference& r) { r.publisher = u("P"); }), ReferenceKit::renderAPA,
         u("Lee, A. ([年份?]). T. P.")},
        {"hyphenated pages keep their hyphen in BibTeX", with({}, "T", [](Reference& r) { r.pages = u("45-67"); }),
         ReferenceKit::renderBibTeX, u("@article{reft,\n  title = {T},\n  pages = {45-67},\n}")},
        {"hyphenated pages split in RIS", with({}, "T", [](Reference& r) { r.pages = u("45-67"); }), ReferenceKit::renderRIS,
         u("TY  - JOUR\nTI  - T\nSP  - 45\nEP  - 67\nER  - ")},
        {"an article number has no end page", with({}, "", [](Reference& r) { r.pages = u("e1004"); }),
         ReferenceKit::renderRIS, u("TY  - JOUR\nSP  - e1004\nER  - ")},
        {"an open range keeps its empty end", with({}, "", [](Reference& r) { r.pages = u("45—"); }), ReferenceKit::renderRIS,
         u("TY  - JOUR\nSP  - 45\nEP  - \nER  - ")},
        {"CJK names in RIS as written", with({u("张三"), u("Ann Lee")}, "", nothing), ReferenceKit::renderRIS,
         u("TY  - JOUR\nAU  - 张三\nAU  - Lee, Ann\nER  - ")},
    };
    // The row name is printed on failure, and EXPECT lets the remaining rows run.
    for (const Row& row : rows) EXPECT_EQ(row.render(row.r), row.expected) << row.name;

    // 25 authors in APA: 19 names, an ellipsis and the last name.
    Reference many;
    many.authors = numberedNames(25);
    const QString apa = ReferenceKit::renderAPA(many);
    EXPECT_TRUE(apa.startsWith(u("Namea, A., Nameb, A.,"))) << apa.toStdString();
    // The 19th name ends in s and the 25th in y, so this shows that names 20 to 24 are left out
    // and that no ampersand follows the ellipsis.
    EXPECT_TRUE(apa.contains(u("Names, A., … Namey, A. ([年份?])"))) << apa.toStdString();
    many.authors = numberedNames(20);
    // With 20 authors nobody is left out, and the last name is joined by a comma and an ampersand.
    EXPECT_TRUE(ReferenceKit::renderAPA(many).contains(u("Names, A., & Namet, A. ("))) << ReferenceKit::renderAPA(many).toStdString();
}

// Author lines as people type and papers print them, through splitAuthors, in every style: a
// name with a comma is surname first, and each style writes it by its own rule.
TEST(CitationStyles, AuthorLinesInEveryStyle)
{
    // Holds only the parts that depend on the author line; the loop adds the fields that are the
    // same for each row.
    struct Row {
        const char* line;
        const char* gb7714;
        const char* apa;
        const char* mla;
        const char* chicago;
        const char* bibtex;  // the key and the author line
        QStringList ris;     // the AU lines
    };
    // MLA inverts each Latin name, while Chicago inverts just the first: "Smith, John, and Doe,
    // Jane" against "Smith, John, and Jane Doe". The comma in "van der Berg, Anna Maria" keeps the
    // particles with the surname. CJK names stay as written and add nothing to the BibTeX key, so
    // that row's key is tidal2020, from title and year alone.
    const Row rows[] = {
        {"Smith, John; Doe, Jane", "Smith J, Doe J", "Smith, J., & Doe, J.", "Smith, John, and Doe, Jane", "Smith, John, and Jane Doe",
         "@article{smithtidal2020,\n  author = {Smith, John and Doe, Jane},", {u("Smith, John"), u("Doe, Jane")}},
        {"Alice Moreau, Ben Okafor and Chen Li", "Moreau A, Okafor B, Li C", "Moreau, A., Okafor, B., & Li, C.",
         "Moreau, Alice, Okafor, Ben, and Li, Chen", "Moreau, Alice, Ben Okafor, and Chen Li",
         "@article{moreautidal2020,\n  author = {Moreau, Alice and Okafor, Ben and Li, Chen},",
         {u("Moreau, Alice"), u("Okafor, Ben"), u("Li, Chen")}},
        {"Smith, John and van der Berg, Anna Maria", "Smith J, van der Berg AM", "Smith, J., & van der Berg, A. M.",
         "Smith, John, and van der Berg, Anna Maria", "Smith, John, and Anna Maria van der Berg",
         "@article{smithtidal2020,\n  author = {Smith, John and van der Berg, Anna Maria},",
         {u("Smith, John"), u("van der Berg, Anna Maria")}},
        {"张三，李四和王五", "张三，李四，王五", "张三, 李四, & 王五", "张三, 李四, and 王五", "张三, 李四, and 王五",
         "@article{tidal2020,\n  author = {张三 and 李四 and 王五},", {u("张三"), u("李四"), u("王五")}},
    };
    for (const Row& row : rows) {
        Reference r;
        r.authors = ReferenceKit::splitAuthors(u(row.line));
        r.title = u("Tidal notes");
        r.venue = u("Marine Letters");
        r.year = u("2020");
        r.volume = u("7");
        r.issue = u("2");
        // The en dash stays in the prose styles, becomes "--" in BibTeX, and in RIS splits the
        // range into SP 10 and EP 20.
        r.pages = u("10–20");
        const QString tail = u(" Tidal notes[J]. Marine Letters, 2020, 7(2): 10–20.");
        EXPECT_EQ(ReferenceKit::renderGB7714(r, 1), u("[1] ") + u(row.gb7714) + u(".") + tail) << row.line;
        EXPECT_EQ(ReferenceKit::renderAPA(r), u(row.apa) + u(" (2020). Tidal notes. Marine Letters, 7(2), 10–20.")) << row.line;
        EXPECT_EQ(ReferenceKit::renderMLA(r),
                  u(row.mla) + u(". \"Tidal notes.\" Marine Letters, vol. 7, no. 2, 2020, pp. 10–20."))
            << row.line;
        EXPECT_EQ(ReferenceKit::renderChicago(r), u(row.chicago) + u(". 2020. \"Tidal notes.\" Marine Letters 7 (2): 10–20."))
            << row.line;
        EXPECT_EQ(ReferenceKit::renderBibTeX(r),
                  u(row.bibtex) + u("\n  title = {Tidal notes},\n  journal = {Marine Letters},\n  year = {2020},\n"
                                    "  volume = {7},\n  number = {2},\n  pages = {10--20},\n}"))
            << row.line;
        // Builds the expected record in the fixed order of tags, with one AU line per author
        // between TY and TI.
        QStringList ris{u("TY  - JOUR")};
        for (const QString& name : row.ris) ris.append(u("AU  - ") + name);
        ris << u("TI  - Tidal notes") << u("JO  - Marine Letters") << u("PY  - 2020") << u("VL  - 7") << u("IS  - 2")
            << u("SP  - 10") << u("EP  - 20") << u("ER  - ");
        EXPECT_EQ(ReferenceKit::renderRIS(r), ris.join(u'\n')) << row.line;
    }
}

// BibTeX values are escaped so that LaTeX prints them as written; braces that pair up stay, as
// BibTeX users write them to keep capitals. The DOI, which styles print verbatim, changes only
// where a lone brace would break the entry. RIS values keep to one line.
TEST(CitationStyles, BibTeXEscapingAndOneLineRIS)
{
    Reference r;
    // The comma makes "Smith & Sons" the surname. The ampersand is escaped in the author field but
    // dropped from the key, which continues with the title's first word, 5, and the year:
    // smithsons52021.
    r.authors = {u("Smith & Sons, Ltd")};
    // {DNA} and {open} are pairs and stay. The brace after "close" and the one before "left" have
    // no partner, so each turns into a LaTeX command.
    r.title = u("5% of {DNA} costs $10 #1: a_b ~ x^2 \\ {open} close} {left");
    r.venue = u("R&D Notes");
    r.year = u("2021");
    // The underscore and the percent sign stay unescaped here, unlike in the title; only the lone
    // brace changes, to %7B.
    r.doi = u("10.1000/a_b{c%d");
    EXPECT_EQ(ReferenceKit::renderBibTeX(r),
              u("@article{smithsons52021,\n"
                "  author = {Smith \\& Sons, Ltd},\n"
                "  title = {5\\% of {DNA} costs \\$10 \\#1: a\\_b \\textasciitilde{} x\\textasciicircum{}2 \\textbackslash{} "
                "{open} close\\textbraceright{} \\textbraceleft{}left},\n"
                "  journal = {R\\&D Notes},\n"
                "  year = {2021},\n"
                "  doi = {10.1000/a_b%7Bc%d},\n"
                "}"));

    Reference lines;
    lines.authors = {u("Moreau,\nAlice")};
    // Covers CRLF, the Unicode line separator and a final newline. A break and the spaces around
    // it become one space, and the trailing one disappears.
    lines.title = u("Tidal patterns\r\n  in small\u2028harbours\n");
    lines.venue = u("Journal of\n\nCoastal Notes");
    EXPECT_EQ(ReferenceKit::renderRIS(lines), u("TY  - JOUR\nAU  - Moreau, Alice\nTI  - Tidal patterns in small harbours\n"
                                                "JO  - Journal of Coastal Notes\nER  - "));
}

TEST(CitationStyles, BibTeXKeys)
{
    struct Row {
        QStringList authors;
        const char* title;
        const char* year;
        const char* key;
    };
    // A key joins surname, first title word and year, in lower case without accents or
    // punctuation. Missing authors give "ref" and a missing title "untitled", but CJK text that is
    // present adds nothing, so with no year either the key falls back to plivet_ref. The last row
    // has 22 letters of surname, which leaves 10 for the title word and none for the year.
    const Row rows[] = {
        {{u("Jörg Müller")}, "Über Gezeiten", "2020", "mulleruber2020"},
        {{u("张三")}, "海港潮汐", "", "plivet_ref"},
        {{u("张三")}, "海港潮汐", "2021", "2021"},
        {{}, "", "", "refuntitled"},
        {{u("Smith J.A.")}, "Tides", "1999", "smithtides1999"},
        {{u("Maximilian Vandenberghe-Oosterhuis")}, "Hydrodynamics of estuaries", "2018", "vandenbergheoosterhuishydrodynam"},
    };
    for (const Row& row : rows) {
        Reference r;
        r.authors = row.authors;
        r.title = u(row.title);
        r.year = u(row.year);
        EXPECT_EQ(ReferenceKit::bibKey(r), u(row.key)) << row.key;
        // 32 characters is the upper limit, which the longest row reaches exactly.
        EXPECT_LE(ReferenceKit::bibKey(r).size(), 32);
    }
}

TEST(CitationStyles, StylesInPickerOrder)
{
    // The two arrays run parallel and in the order of allStyles, so a new or moved style has to be
    // changed in both.
    const char* const raw[] = {"gb7714", "apa", "mla", "chicago", "bibtex", "ris"};
    const char* const labels[] = {"GB/T 7714", "APA 7", "MLA 9", "Chicago", "BibTeX", "RIS"};
    // Stops the test here on a mismatch, because the loop below indexes six entries.
    ASSERT_EQ(ReferenceKit::allStyles().size(), 6);
    for (int i = 0; i < 6; ++i) {
        const ReferenceKit::Style style = ReferenceKit::allStyles()[i];
        EXPECT_EQ(ReferenceKit::rawValue(style), u(raw[i]));
        // Raw values must survive the round trip back to the same style.
        EXPECT_EQ(ReferenceKit::styleFromRawValue(u(raw[i])), style);
        EXPECT_EQ(ReferenceKit::label(style), u(labels[i]));
    }
    // The lookup is case-sensitive: "apa" is known, "APA" gives no style.
    EXPECT_FALSE(ReferenceKit::styleFromRawValue(u("APA")));
}

}  // namespace
