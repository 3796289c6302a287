/*
 * Exercises EPUB reading from single strings up to whole books. container(), opf() and chapter()
 * write the three kinds of XML a book needs, and the Epub fixture zips them in a temporary folder
 * behind a mimetype entry. Extraction is expected to go from the container to the package
 * document, from its spine ids through the manifest to chapter entries, and from those to body
 * text. Headings come from the metadata and from an NCX or navigation document. The first two
 * tests call the string helpers directly; the others need an archive or file on disk.
 */
#include "extract/DocumentExtractor.h"

#include "Fixtures.h"
#include "QtPrinters.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using DocumentExtractor::Result;

// The path goes into the attribute exactly as given. A test can therefore pass a percent-encoded
// path, but one holding a quote or ampersand would break the XML.
QByteArray container(const QString& opfPath)
{
    return "<?xml version=\"1.0\"?>\n<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
           "<rootfiles><rootfile full-path=\"" +
           opfPath.toUtf8() + "\" media-type=\"application/oebps-package+xml\"/></rootfiles></container>";
}

// One manifest row. Leaving out the third value makes the row an XHTML chapter, so style sheets,
// pictures and text/html pages must name their own type.
struct Item {
    QString id;
    QString href;
    QString type = QStringLiteral("application/xhtml+xml");
};

// Metadata is inserted as raw markup, so callers escape it themselves and may pass nested tags or
// odd case. Items and spine ids are written in the order given, with duplicates and ids that match
// no item left in, because several tests depend on exactly those. An item carries only id, href
// and media type.
QByteArray opf(const QByteArray& metadata, const QList<Item>& items, const QStringList& spine)
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
                     "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
                     metadata + "</metadata><manifest>\n";
    for (const Item& item : items)
        xml += "  <item id=\"" + item.id.toUtf8() + "\" href=\"" + item.href.toUtf8() + "\" media-type=\"" + item.type.toUtf8() + "\"/>\n";
    xml += "</manifest><spine toc=\"ncx\">\n";
    for (const QString& id : spine) xml += "  <itemref idref=\"" + id.toUtf8() + "\"/>\n";
    return xml + "</spine></package>";
}

// The body is inserted as markup, so "&amp;amp;" in an argument reaches the extractor as an
// entity. The style rule in the head serves as a tripwire: tests compare the whole text, so a
// style sheet leaking into it makes them fail.
QByteArray chapter(const QString& body)
{
    return "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><head>"
           "<style>p { color: red }</style></head><body><p>" +
           body.toUtf8() + "</p></body></html>";
}

// GoogleTest builds a new fixture for each test, so each one gets its own folder, removed with the
// fixture. Book names need to differ only within one test.
class Epub : public ::testing::Test {
protected:
    // Takes the entries by value because it adds its own in front of them. opfPath changes only
    // what the container says; the caller must store the package document under the matching name,
    // or the container points at nothing. A failed zip is reported, but the path is still returned
    // and the test runs on.
    QString book(const QString& name, QList<Fixtures::ZipEntry> entries, bool withContainer = true,
                 const QString& opfPath = QStringLiteral("OEBPS/content.opf")) const
    {
        entries.prepend({QStringLiteral("mimetype"), "application/epub+zip"});
        // The container goes in second, so mimetype stays the first entry. The prepend has to come
        // before this: with an empty list, as the "noopf" book passes, index 1 is valid only once
        // mimetype is there.
        if (withContainer) entries.insert(1, {QStringLiteral("META-INF/container.xml"), container(opfPath)});
        const QString p = dir.filePath(name);
        EXPECT_TRUE(Fixtures::makeZip(p, entries));
        return p;
    }
    QTemporaryDir dir;
};

TEST(EpubPaths, ResolveAgainstThePackageFolder)
{
    struct Case {
        const char* base;
        const char* href;
        const char* resolved;
    };
    // The base is the package document, so its last segment is dropped first. For
    // "OEBPS/Content/content.opf" and "../Text/ch1.xhtml", the folder OEBPS/Content loses Content
    // to the "..", which gives OEBPS/Text/ch1.xhtml. A ".." with nothing left to remove is
    // ignored, a leading slash still counts from the package folder, empty segments vanish and a
    // fragment is kept.
    const Case cases[] = {
        {"OEBPS/content.opf", "chap1.xhtml", "OEBPS/chap1.xhtml"},
        {"OEBPS/Content/content.opf", "../Text/ch1.xhtml", "OEBPS/Text/ch1.xhtml"},
        {"content.opf", "Text/./ch1.xhtml", "Text/ch1.xhtml"},
        {"content.opf", "../../up.xhtml", "up.xhtml"},
        {"a/b/c.opf", "/abs/x.xhtml", "a/b/abs/x.xhtml"},
        {"OEBPS/content.opf", "ch1.xhtml#part2", "OEBPS/ch1.xhtml#part2"},
        {"OEBPS//content.opf", "x//y.xhtml", "OEBPS/x/y.xhtml"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentExtractor::epubResolve(QString::fromLatin1(c.base), QString::fromLatin1(c.href)),
                  QString::fromLatin1(c.resolved))
            << c.base << " + " << c.href;
}

TEST(EpubPackage, ManifestSpineAndMetadata)
{
    // The id c1 is used twice, c2 has an escape that cannot be decoded, and the publisher element
    // is in capitals although it is asked for in lower case below.
    const QByteArray text = opf("<dc:title id=\"t\">The &amp; <b>Book</b></dc:title><DC:PUBLISHER>House</DC:PUBLISHER>",
                                {{QStringLiteral("c1"), QStringLiteral("Chapter%201.xhtml")},
                                 {QStringLiteral("c2"), QStringLiteral("bad%zz.xhtml")},
                                 {QStringLiteral("css"), QStringLiteral("style.css"), QStringLiteral("text/css")},
                                 {QStringLiteral("c1"), QStringLiteral("replaced.html"), QStringLiteral("text/html")}},
                                {QStringLiteral("c2"), QStringLiteral("c1"), QStringLiteral("c2")});
    const QString opfText = QString::fromUtf8(text);
    // Five items go in: c1, c2, css, c1 again and x. The style sheet and the item without a type
    // drop out and the second c1 replaces the first, so two are left.
    const auto manifest = DocumentExtractor::epubManifest(opfText + QStringLiteral("<item id=\"x\" href=\"no-type.xhtml\"/>"));
    // Later items take the place of earlier ones with the same id; invalid escapes stay as written;
    // style sheets and items without a media type are never part of it.
    ASSERT_EQ(manifest.size(), 2);
    // c1 is expected ahead of c2 even though the item that won for c1 comes after c2. The size
    // check above has to be an ASSERT, since these lines index into the list.
    EXPECT_EQ(manifest[0], (QPair<QString, QString>{QStringLiteral("c1"), QStringLiteral("replaced.html")}));
    EXPECT_EQ(manifest[1], (QPair<QString, QString>{QStringLiteral("c2"), QStringLiteral("bad%zz.xhtml")}));
    // The spine comes back as written, repeats included; it is not checked against the manifest
    // here.
    EXPECT_EQ(DocumentExtractor::epubSpine(opfText), (QStringList{QStringLiteral("c2"), QStringLiteral("c1"), QStringLiteral("c2")}));

    // Attributes on the opening tag do not matter, inner tags are removed and entities decoded.
    EXPECT_EQ(DocumentExtractor::epubMetadata(opfText, QStringLiteral("dc:title")), QStringLiteral("The & Book"));
    EXPECT_EQ(DocumentExtractor::epubMetadata(opfText, QStringLiteral("dc:publisher")), QStringLiteral("House"));
    // An absent element gives no value, not an empty string, so a caller can tell the two apart.
    EXPECT_FALSE(DocumentExtractor::epubMetadata(opfText, QStringLiteral("dc:subject")).has_value());
    // A hundred characters are cut to the first 80, with no ellipsis added.
    const QString longTitle = QStringLiteral("<dc:title>") + QString(100, QLatin1Char('x')) + QStringLiteral("</dc:title>");
    EXPECT_EQ(DocumentExtractor::epubMetadata(longTitle, QStringLiteral("dc:title")), QString(80, QLatin1Char('x')));
    // Once the inner tag is stripped only blanks remain, and that counts as no value.
    EXPECT_FALSE(DocumentExtractor::epubMetadata(QStringLiteral("<dc:title> <br/> </dc:title>"), QStringLiteral("dc:title")));
    // Never closed: no value, and no time spent trying every later opening.
    EXPECT_FALSE(DocumentExtractor::epubMetadata(QStringLiteral("<dc:title>").repeated(20000), QStringLiteral("dc:title")));
}

TEST_F(Epub, BodyInReadingOrderFromTheSpine)
{
    // The spine runs c2, missing, c1, the reverse of the manifest, so the prologue must come
    // first. The id "missing" has no item and is skipped without leaving an empty paragraph.
    // "Chapter%201.xhtml" is found only if the href is decoded, because the entry's name has a
    // real space.
    const QString path = book(QStringLiteral("novel.epub"),
                              {{QStringLiteral("OEBPS/content.opf"),
                                opf("<dc:title>Night Train</dc:title><dc:subject>night train</dc:subject><dc:publisher>North Press</dc:publisher>",
                                    {{QStringLiteral("c1"), QStringLiteral("chap1.xhtml")},
                                     {QStringLiteral("c2"), QStringLiteral("Chapter%201.xhtml")},
                                     {QStringLiteral("img"), QStringLiteral("cover.jpg"), QStringLiteral("image/jpeg")}},
                                    {QStringLiteral("c2"), QStringLiteral("missing"), QStringLiteral("c1")})},
                               {QStringLiteral("OEBPS/chap1.xhtml"), chapter(QStringLiteral("The first  chapter\nbegins."))},
                               {QStringLiteral("OEBPS/Chapter 1.xhtml"), chapter(QStringLiteral("A prologue &amp; more"))},
                               {QStringLiteral("OEBPS/cover.jpg"), "\xFF\xD8"}});
    const Result result = DocumentExtractor::extract(path);
    EXPECT_EQ(result.text, QStringLiteral("A prologue & more\n\nThe first chapter begins."));
    // The title and a subject differing only in case make one heading.
    EXPECT_EQ(result.headings, (QStringList{QStringLiteral("Night Train"), QStringLiteral("North Press")}));
}

TEST_F(Epub, HrefsLeadingOutOfTheFolder)
{
    // The package path is given twice, as the entry's name and to the container, and both must
    // agree. The chapter is found only if extraction resolves ".." against OEBPS/Content.
    const QString path = book(QStringLiteral("nested.epub"),
                              {{QStringLiteral("OEBPS/Content/content.opf"),
                                opf({}, {{QStringLiteral("c1"), QStringLiteral("../Text/ch1.xhtml")}}, {QStringLiteral("c1")})},
                               {QStringLiteral("OEBPS/Text/ch1.xhtml"), chapter(QStringLiteral("Nested chapter"))}},
                              true, QStringLiteral("OEBPS/Content/content.opf"));
    EXPECT_EQ(DocumentExtractor::extract(path).text, QStringLiteral("Nested chapter"));
}

TEST_F(Epub, SixtyChaptersAtMost)
{
    QList<Item> items;
    QStringList spine;
    QList<Fixtures::ZipEntry> entries;
    // Each chapter's text is its own number, so the text shows which chapters were read. The
    // closing bracket keeps "[c1]" from also matching the start of "[c10]".
    for (int i = 1; i <= 100; ++i) {
        items.append({QStringLiteral("c%1").arg(i), QStringLiteral("c%1.xhtml").arg(i)});
        spine.append(QStringLiteral("c%1").arg(i));
        entries.append({QStringLiteral("OEBPS/c%1.xhtml").arg(i), chapter(QStringLiteral("[c%1]").arg(i))});
    }
    // The package document can be built only after the loop, when items and spine are complete.
    entries.prepend({QStringLiteral("OEBPS/content.opf"), opf({}, items, spine)});
    const QString text = DocumentExtractor::extract(book(QStringLiteral("long.epub"), entries)).text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("[c1]\n\n[c2]\n\n")));
    // Ending in "[c60]" shows that chapters 61 to 100 were left out, while the check before it
    // shows that reading began at the front.
    EXPECT_TRUE(text.endsWith(QStringLiteral("[c60]")));
}

TEST_F(Epub, WithoutUsableSpineEveryManifestChapterIsRead)
{
    // The only spine id matches no item, so the spine yields no chapter and the manifest order is
    // used instead. The style sheet really is in the archive, with text of its own, so it is its
    // media type that keeps it out. A text/html item counts as a chapter just like an XHTML one.
    const QString path = book(QStringLiteral("loose.epub"),
                              {{QStringLiteral("OEBPS/content.opf"),
                                opf({},
                                    {{QStringLiteral("a"), QStringLiteral("a.xhtml")},
                                     {QStringLiteral("css"), QStringLiteral("style.css"), QStringLiteral("text/css")},
                                     {QStringLiteral("b"), QStringLiteral("b.html"), QStringLiteral("text/html")}},
                                    {QStringLiteral("nowhere")})},
                               {QStringLiteral("OEBPS/a.xhtml"), chapter(QStringLiteral("Alpha"))},
                               {QStringLiteral("OEBPS/style.css"), "body { content: 'Style text'; }"},
                               {QStringLiteral("OEBPS/b.html"), chapter(QStringLiteral("Beta"))}});
    EXPECT_EQ(DocumentExtractor::extract(path).text, QStringLiteral("Alpha\n\nBeta"));
}

TEST_F(Epub, ChapterTitlesFromTheNcx)
{
    // The labels cover digits only, a single letter, a tag in capitals with an entity and inner
    // markup, and text padded with line breaks.
    const QByteArray ncx = "<ncx><docTitle><text>Night Train</text></docTitle><docAuthor><text>A. Writer</text></docAuthor>"
                           "<navMap><navPoint><navLabel><text>1</text></navLabel></navPoint>"
                           "<navPoint><navLabel><text>X</text></navLabel></navPoint>"
                           "<navPoint><navLabel><TEXT>Departure &amp; <i>Arrival</i></TEXT></navLabel></navPoint>"
                           "<navPoint><navLabel><text>\n  The Station\n</text></navLabel></navPoint></navMap></ncx>";
    // The manifest does not list toc.ncx, yet its labels are expected. The navigation page is
    // listed and has a link, but "From the nav" must not turn up: with an NCX present, the
    // navigation document adds nothing.
    const QString path = book(QStringLiteral("ncx.epub"),
                              {{QStringLiteral("OEBPS/content.opf"),
                                opf("<dc:title>Night Train</dc:title>", {{QStringLiteral("c1"), QStringLiteral("c1.xhtml")},
                                                                        {QStringLiteral("nav"), QStringLiteral("nav.xhtml")}},
                                    {QStringLiteral("c1")})},
                               {QStringLiteral("OEBPS/toc.ncx"), ncx},
                               {QStringLiteral("OEBPS/nav.xhtml"), "<nav><a href=\"c1.xhtml\">From the nav</a></nav>"},
                               {QStringLiteral("OEBPS/c1.xhtml"), chapter(QStringLiteral("Body"))}});
    // Digits only are no title; one letter is a title but no heading; the document's own title
    // and author are labels like the others.
    EXPECT_EQ(DocumentExtractor::epubChapterTitles(path, QString(), QStringLiteral("OEBPS/content.opf")),
              (QStringList{QStringLiteral("Night Train"), QStringLiteral("A. Writer"), QStringLiteral("X"),
                           QStringLiteral("Departure & Arrival"), QStringLiteral("The Station")}));
    // The metadata title and the NCX's document title are the same words, so "Night Train" is
    // expected once.
    EXPECT_EQ(DocumentExtractor::extract(path).headings,
              (QStringList{QStringLiteral("Night Train"), QStringLiteral("A. Writer"), QStringLiteral("Departure & Arrival"),
                           QStringLiteral("The Station")}));
}

TEST_F(Epub, NavigationDocumentWhenThereIsNoNcx)
{
    // The second link has a line break right after the "a", which must still be read as a link,
    // while "abbr" merely starts with the same letter and must not. The label "42" is digits only
    // and is dropped, as in the NCX.
    const QByteArray nav = "<html><body><nav epub:type=\"toc\"><ol><li><a href=\"../Text/c1.xhtml\">Opening</a></li>"
                           "<li><a\nclass=\"x\" href=\"c2.xhtml\">Second <span>Part</span></a></li><li><abbr>Not a link</abbr></li>"
                           "<li><a href=\"c3.xhtml\">42</a></li></ol></nav></body></html>";
    // opf() writes no properties attribute, so nothing in the manifest marks this item as the
    // navigation document beyond its id and its name, here in capitals. It is not in the spine, so
    // its link texts become headings and stay out of the body.
    QList<Item> items{{QStringLiteral("nav"), QStringLiteral("Nav/NAV.xhtml")}, {QStringLiteral("c1"), QStringLiteral("Text/c1.xhtml")}};
    const QString path = book(QStringLiteral("nav.epub"),
                              {{QStringLiteral("EPUB/package/book.opf"), opf({}, items, {QStringLiteral("c1")})},
                               {QStringLiteral("EPUB/package/Nav/NAV.xhtml"), nav},
                               {QStringLiteral("EPUB/package/Text/c1.xhtml"), chapter(QStringLiteral("Text"))}},
                              true, QStringLiteral("EPUB/package/book.opf"));
    EXPECT_EQ(DocumentExtractor::extract(path), (Result{{QStringLiteral("Opening"), QStringLiteral("Second Part")}, QStringLiteral("Text")}));
}

TEST_F(Epub, WhatIsNoBookGivesNothing)
{
    // The extension alone promises a book; the content is not an archive at all.
    const QString notZip = dir.filePath(QStringLiteral("fake.epub"));
    ASSERT_TRUE(Fixtures::writeFile(notZip, "<html>not a zip</html>"));
    EXPECT_EQ(DocumentExtractor::extract(notZip), Result{});
    EXPECT_EQ(DocumentExtractor::extract(book(QStringLiteral("nocontainer.epub"),
                                              {{QStringLiteral("OEBPS/content.opf"), opf({}, {}, {})}}, false)),
              Result{});
    // The container is written with the default path, but the archive has no entry of that name.
    EXPECT_EQ(DocumentExtractor::extract(book(QStringLiteral("noopf.epub"), {})), Result{});
    EXPECT_FALSE(DocumentExtractor::epubOPFPath(notZip).has_value());
}

TEST_F(Epub, ContainerPathIsPercentDecoded)
{
    // The container holds the escaped path and the archive the plain one, so the path has to be
    // decoded before the entry is looked up. The chapter's href is then resolved against the
    // decoded folder, "My Book".
    const QString path = book(QStringLiteral("spaced.epub"),
                              {{QStringLiteral("My Book/content.opf"),
                                opf({}, {{QStringLiteral("c1"), QStringLiteral("c1.xhtml")}}, {QStringLiteral("c1")})},
                               {QStringLiteral("My Book/c1.xhtml"), chapter(QStringLiteral("Spaced out"))}},
                              true, QStringLiteral("My%20Book/content.opf"));
    EXPECT_EQ(DocumentExtractor::epubOPFPath(path), QStringLiteral("My Book/content.opf"));
    EXPECT_EQ(DocumentExtractor::extract(path).text, QStringLiteral("Spaced out"));
}

}  // namespace
