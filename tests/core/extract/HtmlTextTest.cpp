/*
 * Covers turning HTML into plain text, finding its title, and reading HTML files from disk. The
 * tables pin down the order of the steps: closed script, style and noscript elements and comments
 * go first, then the remaining tags, then entities are decoded, and white space is collapsed last.
 * Swapping steps would change results, for example by stripping a decoded "<b>". The file tests
 * add the rules on encoding, headings and length.
 */
#include "extract/DocumentExtractor.h"

#include "Fixtures.h"
#include "QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using DocumentExtractor::Result;

TEST(HtmlToText, Table)
{
    struct Case {
        const char* html;
        const char* text;
    };
    // "&amp;lt;b&amp;gt;" first becomes "&lt;b&gt;" and then "<b>", which stays because tags are
    // already gone by then. Numeric references that are no valid character remain as written:
    // 55296 and 57343 are the ends of the surrogate range, and 1114112 is one past the last code
    // point, 1114111, which is still decoded.
    const Case cases[] = {
        {"<p>a</p><p>b</p>", "a b"},
        {"A&nbsp;&nbsp;B", "A B"},
        {"Fish &AMP; Chips", "Fish & Chips"},
        {"&amp;lt;b&amp;gt;", "<b>"},  // doubly escaped
        {"&lt;tag&gt; &quot;q&quot; &#39;s&#39; &APOS;t&apos;", "<tag> \"q\" 's' 't'"},
        {"&#65;&#0066;&#x43;&#X44;&eacute;&Eacute;", "ABCD\u00E9\u00C9"},
        {"&ndash; &rsquo; &hellip; &eacute; &#x263A; &#9731;", "\u2013 \u2019 \u2026 \u00E9 \u263A \u2603"},
        {"&NotEqualTilde; &fjlig;", "\u2242\u0338 fj"},                 // two code points
        {"&copy 2024 &notit; &ampx;", "\u00A9 2024 \u00ACit; &x;"},     // legacy names need no ";"
        {"&ndash &NDASH; &nosuch; &#x; &#xD800; &#x110000; &#x10FFFF;",
         "&ndash &NDASH; &nosuch; &#x; &#xD800; &#x110000; \U0010FFFF"},
        // The seven as they always ran: the "&" of "&amp;" begins what follows it, once.
        {"&amp;amp; &amp;nbsp; &AMP;QUOT; &amp;ndash; &amp;#65;", "&amp; &nbsp; \" \u2013 A"},
        {"smile &#128512;", "smile \U0001F600"},
        {"&#55296; &#57343; &#1114112; &#1114111;", "&#55296; &#57343; &#1114112; \U0010FFFF"},
        {"&#99999999999999999999999;", "&#99999999999999999999999;"},
        {"&#\u0661\u0662; &#; &#12", "&#\u0661\u0662; &#; &#12"},  // other digits match but are not decoded
        {"&&#65;", "&A"},
        {"a<script type=\"x\">var s = '<b>';</script>b", "a b"},
        {"a<SCRIPT>x</Script>b", "a b"},
        {"a<style>p { color: red }</style>b<noscript>enable</noscript>c", "a b c"},
        {"a<!-- <p>hidden</p> -->b", "a b"},
        {"a<!---->b", "a b"},
        {"a <> b", "a <> b"},
        {"a < b", "a < b"},
        {"x<br/>y<img src=a.png>z", "x y z"},
        {"line\n\n\tone\r\n  two\u00A0three", "line one two three"},
        {"  <div>  </div>  ", ""},
        {"<script>one<script>two</script>three", "three"},
    };
    // Both columns hold characters outside Latin-1, so they are read as UTF-8.
    for (const Case& c : cases)
        EXPECT_EQ(DocumentExtractor::htmlToText(QString::fromUtf8(c.html)), QString::fromUtf8(c.text)) << c.html;
}

TEST(HtmlToText, AnUnclosedScriptKeepsItsContent)
{
    // With no closing tag there is no element to remove, so only the tags are stripped and the
    // script's text stays between the paragraphs.
    EXPECT_EQ(DocumentExtractor::htmlToText(QStringLiteral("<p>Intro</p><script>var secret = 1;<p>Outro</p>")),
              QStringLiteral("Intro var secret = 1; Outro"));
    // An opening without its ">" is no element; the rest is left to the later steps.
    EXPECT_EQ(DocumentExtractor::htmlToText(QStringLiteral("a <script b")), QStringLiteral("a <script b"));
    EXPECT_EQ(DocumentExtractor::htmlToText(QStringLiteral("a <!-- b")), QStringLiteral("a <!-- b"));
}

TEST(HtmlToText, ManyUnclosedElementsAreHandled)
{
    QString page;
    // This makes 80,000 openings that are never closed, in about 760,000 characters. Searching to
    // the end of the page anew for each of them would take quadratic time.
    for (int i = 0; i < 20000; ++i) page += QStringLiteral("<script>x <style>y <!-- z <noscript>w ");
    page += QStringLiteral("<b>end</b>");
    const QString text = DocumentExtractor::htmlToText(page);
    // "<!-- z <noscript>" is one tag by the last rule.
    EXPECT_TRUE(text.startsWith(QStringLiteral("x y w x y w")));
    // The result is about 120,000 characters long and still has its end, so the cap tested at the
    // bottom is not applied by htmlToText().
    EXPECT_TRUE(text.endsWith(QStringLiteral("w end")));
}

TEST(HtmlTitle, Table)
{
    // No value means no title; a title of blanks only is treated the same as a missing one.
    struct Case {
        const char* html;
        std::optional<QString> title;
    };
    const QString hundred(100, QLatin1Char('t'));
    const Case cases[] = {
        {"<html><head><title>Quarterly Report</title></head></html>", QStringLiteral("Quarterly Report")},
        {"<TITLE lang=\"en\">\n  Line one\n  two </TITLE>", QStringLiteral("Line one two")},
        {"<title>A <b>B</b></title>", QStringLiteral("A B")},
        {"<title>Fish &amp; Chips</title>", QStringLiteral("Fish & Chips")},
        {"<title> \n </title>", std::nullopt},
        {"<title>never closed", std::nullopt},
        {"<p>no title</p>", std::nullopt},
        {"<title>First</title><title>Second</title>", QStringLiteral("First")},
    };
    for (const Case& c : cases) EXPECT_EQ(DocumentExtractor::htmlTitle(QString::fromUtf8(c.html)), c.title) << c.html;
    // A title of 100 characters is cut to its first 80.
    EXPECT_EQ(DocumentExtractor::htmlTitle(QStringLiteral("<title>") + hundred + QStringLiteral("</title>")),
              hundred.left(80));
}

class HtmlFiles : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes) const
    {
        const QString p = dir.filePath(name);
        EXPECT_TRUE(Fixtures::writeFile(p, bytes));
        return p;
    }
    QTemporaryDir dir;
};

TEST_F(HtmlFiles, TitleIsTheHeadingAndTheBodyTheText)
{
    // The extension is in capitals and must still be taken as HTML. The title's words open the
    // text as well, since the title element is stripped like any other tag and its content kept.
    const QString page = write(QStringLiteral("Page.HTM"),
                               "<html><head><title>Harbour Guide</title><style>b{}</style></head>"
                               "<body><h1>Ferries</h1><p>Daily&nbsp;boats to the island.</p></body></html>");
    EXPECT_EQ(DocumentExtractor::extract(page),
              (Result{{QStringLiteral("Harbour Guide")}, QStringLiteral("Harbour Guide Ferries Daily boats to the island.")}));
    // One character is no heading; the title still counts as text.
    const QString shortTitle = write(QStringLiteral("a.xhtml"), "<title>A</title><p>body</p>");
    EXPECT_EQ(DocumentExtractor::extract(shortTitle), (Result{{}, QStringLiteral("A body")}));
    const QString blankTitle = write(QStringLiteral("b.html"), "<title>   </title><p>body</p>");
    EXPECT_EQ(DocumentExtractor::extract(blankTitle), (Result{{}, QStringLiteral("body")}));
}

TEST_F(HtmlFiles, EncodingsAndUnreadableFiles)
{
    // Latin-1, odd in length so that it is no UTF-16 either.
    const QString latin1 = write(QStringLiteral("latin1.html"), "<title>Caf\xE9 Menu</title><p>cr\xE8me!</p>");
    EXPECT_EQ(DocumentExtractor::extract(latin1), (Result{{QStringLiteral("Café Menu")}, QStringLiteral("Café Menu crème!")}));
    // These two bytes are the little-endian UTF-16 byte order mark. The length is given so that
    // exactly two bytes are taken.
    QByteArray wide("\xFF\xFE", 2);
    for (QChar c : QStringLiteral("<title>東京</title><p>案内</p>")) {
        // Low byte first, to match the mark above.
        wide.append(static_cast<char>(c.unicode() & 0xFF));
        wide.append(static_cast<char>(c.unicode() >> 8));
    }
    EXPECT_EQ(DocumentExtractor::extract(write(QStringLiteral("wide.html"), wide)),
              (Result{{QStringLiteral("東京")}, QStringLiteral("東京 案内")}));
    // A file that cannot be opened gives an empty result.
    EXPECT_EQ(DocumentExtractor::html(dir.filePath(QStringLiteral("missing.html"))), Result{});
}

TEST_F(HtmlFiles, TheTextIsCapped)
{
    const QByteArray body(70000, 'w');
    const Result r = DocumentExtractor::extract(write(QStringLiteral("long.html"), "<p>" + body + "</p>"));
    // Of 70,000 characters the first 60,000 are kept, and a line break with an ellipsis marks the
    // cut, so the capped text is 60,002 long.
    EXPECT_EQ(r.text, QString(60000, QLatin1Char('w')) + QStringLiteral("\n\u2026"));
}

}  // namespace
