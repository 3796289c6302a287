// The preview card: the presentation it builds for real files, and keying by path.
#include "PreviewTesting.h"

#include "main/EPUBTextPreview.h"
#include "main/FilePreviewCard.h"
#include "main/HTMLPreviewView.h"
#include "main/PDFPreviewView.h"
#include "main/PreviewFrame.h"
#include "main/QuickLookPreview.h"
#include "main/ScaledPictureView.h"
#include "main/TextFilePreview.h"

namespace {

using P = FilePreviewChoice::Presentation;
using PreviewTesting::waitUntil;

// Each test writes files into the temporary home's vault folder, hands them to a card through
// setFile, then reads two things back: which presentation the card settled on and which widget it
// put up for it. The presentation may come after setFile has returned, and some views go on
// loading after that, so a check waits first for the presentation and then, where the contents
// matter, for the view's own state.
class FilePreviewCardTest : public TempHomeTest {
protected:
    // Null and empty bytes mean different things. With the default null array only the folder is
    // made, and the caller still has to write the file at physicalURL; with "" the array is empty
    // but not null, so a file of zero bytes is written.
    VaultFile stored(const QString& name, const QByteArray& bytes = {})
    {
        const QString path = home.file(QStringLiteral("vault/") + name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!bytes.isNull()) {
            EXPECT_TRUE(Fixtures::writeFile(path, bytes));
        }
        VaultFile file;
        file.physicalURL = path;
        file.filename = name;
        file.filePath = QStringLiteral("vault/") + name;
        return file;
    }
    // The wait asks only whether a presentation exists, not whether it is new, so the answer
    // belongs to this file because setFile drops or replaces the earlier one before it returns.
    // After a timeout the fallback is unknownText, but the failed expectation has been recorded by
    // then, so a test that expects unknownText cannot pass that way.
    P present(FilePreviewCard& card, const VaultFile& file)
    {
        card.setFile(file, AppLanguage::en);
        EXPECT_TRUE(waitUntil([&] { return card.presentation().has_value(); }));
        return card.presentation().value_or(P::unknownText);
    }
};

TEST_F(FilePreviewCardTest, PresentationsOfRealFiles)
{
    FilePreviewCard card;
    card.resize(480, 700);
    card.show();

    const VaultFile photo = stored("a1b2c3d4_photo.jpg");
    ASSERT_TRUE(Fixtures::makeJpeg(photo.physicalURL, 1600, 900));
    EXPECT_EQ(present(card, photo), P::picture);
    auto* picture = qobject_cast<ScaledPictureView*>(card.presentationView());
    ASSERT_TRUE(picture);
    // The longer side is brought down to 1024, so 1600 by 900 becomes 1024 by 576. Checking only
    // the longer side keeps the rounding of the other one out of the test.
    EXPECT_EQ(std::max(picture->image().width(), picture->image().height()), 1024);
    // A 16:9 picture filling a width of 2000 would be 1125 high; the answer has to stay within the
    // card's maximum however wide the column gets.
    EXPECT_LE(picture->heightForWidth(2000), FilePreviewCard::kPictureMaxHeight);
    QTest::qWait(50);
    PreviewTesting::screenshot(&card, QStringLiteral("card-picture"));

    // The name promises a picture but the bytes cannot be decoded, so the choice falls back to
    // unknownText and no empty picture is shown.
    EXPECT_EQ(present(card, stored("broken.jpg", "\xFF\xD8 not a picture")), P::unknownText);

    const VaultFile pdf = stored("paper.pdf");
    ASSERT_TRUE(Fixtures::makeTextPdf(pdf.physicalURL, {QStringLiteral("A paper"), QStringLiteral("Its second page")}));
    EXPECT_EQ(present(card, pdf), P::pdf);
    ASSERT_TRUE(qobject_cast<PDFPreviewView*>(card.presentationView()));
    // The PDF view must be a direct child of its frame; a widget put between them would make this
    // cast fail.
    auto* frame = qobject_cast<PreviewFrame*>(card.presentationView()->parentWidget());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->kind(), PreviewFrame::Kind::rich);
    EXPECT_GE(frame->height(), PreviewFrame::kRichMinHeight);
    EXPECT_LE(frame->height(), PreviewFrame::kRichMaxHeight);
    QTest::qWait(100);
    PreviewTesting::screenshot(&card, QStringLiteral("card-pdf"));

    // A redraw with the same file keeps the view; another file builds a new one.
    QWidget* view = card.presentationView();
    // Both spellings lead to the same file, one with an extra "./" in it. The card therefore has
    // to compare normalised paths, or a mere redraw would throw the view away along with whatever
    // state it holds.
    VaultFile sameAgain = pdf;
    sameAgain.physicalURL = home.file("vault/./paper.pdf");
    card.setFile(sameAgain, AppLanguage::en);
    EXPECT_EQ(card.presentationView(), view);
    const VaultFile other = stored("other.pdf");
    ASSERT_TRUE(Fixtures::makeTextPdf(other.physicalURL, {QStringLiteral("Another")}));
    EXPECT_EQ(present(card, other), P::pdf);
    // Both files are PDFs, so the presentation is the same before and after; only the changed
    // widget shows that the card was keyed by path.
    EXPECT_NE(card.presentationView(), view);

    EXPECT_EQ(present(card, stored("page.html", "<h1>Heading</h1><p>Body text</p>")), P::html);
    EXPECT_TRUE(qobject_cast<HTMLPreviewView*>(card.presentationView()));
    QTest::qWait(100);
    PreviewTesting::screenshot(&card, QStringLiteral("card-html"));

    EXPECT_EQ(present(card, stored("notes.md", "# Notes\n\nSome words.\n")), P::text);
    EXPECT_TRUE(qobject_cast<TextFilePreview*>(card.presentationView()));
    // The presentation is known before the text has been read, so the screenshot waits for the
    // view to leave its loading state.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<TextFilePreview*>(card.presentationView())->state() != TextFilePreview::State::loading; }));
    PreviewTesting::screenshot(&card, QStringLiteral("card-text"));

    const VaultFile book = stored("book.epub");
    ASSERT_TRUE(PreviewTesting::makeEpub(book.physicalURL, QStringLiteral("Once upon a time.")));
    EXPECT_EQ(present(card, book), P::epub);
    EXPECT_TRUE(qobject_cast<EPUBTextPreview*>(card.presentationView()));

    const VaultFile docx = stored("report.docx");
    // Two entries are enough here: the content types and a body with a single paragraph, whose
    // text is looked for below.
    ASSERT_TRUE(Fixtures::makeZip(docx.physicalURL,
                                  {{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                                   {QStringLiteral("word/document.xml"),
                                    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p><w:r>"
                                    "<w:t>Quarterly report text</w:t></w:r></w:p></w:body></w:document>"}}));
    EXPECT_EQ(present(card, docx), P::document);
    auto* document = qobject_cast<QuickLookPreview*>(card.presentationView());
    ASSERT_TRUE(document);
    ASSERT_TRUE(waitUntil([&] { return document->state() != QuickLookPreview::State::loading; }));
    EXPECT_EQ(document->state(), QuickLookPreview::State::text);
    EXPECT_TRUE(document->text().contains(QStringLiteral("Quarterly report text")));
    EXPECT_EQ(document->title(), QStringLiteral("report.docx"));
    QTest::qWait(50);
    PreviewTesting::screenshot(&card, QStringLiteral("card-document"));

    // An empty file is still presented as a document. That there is nothing to show is found out
    // later, by the view, which ends in the state none.
    EXPECT_EQ(present(card, stored("empty.docx", "")), P::document);
    // The earlier pointer belonged to the view of report.docx, so it is fetched again after the
    // change of file.
    document = qobject_cast<QuickLookPreview*>(card.presentationView());
    ASSERT_TRUE(waitUntil([&] { return document->state() != QuickLookPreview::State::loading; }));
    EXPECT_EQ(document->state(), QuickLookPreview::State::none);

    card.setFile(std::nullopt, AppLanguage::en);
    EXPECT_FALSE(card.presentation());
    EXPECT_EQ(card.presentationView(), nullptr);
}

// The first check runs straight after setFile, before the event loop has turned, so a presentation
// at that point would mean the decoding had held up the caller.
TEST_F(FilePreviewCardTest, PictureDecodedOffTheMainThreadBehindTheLoadingPanel)
{
    FilePreviewCard card;
    const VaultFile photo = stored("wide.png");
    QImage image(300, 100, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(photo.physicalURL));
    card.setFile(photo, AppLanguage::en);
    EXPECT_FALSE(card.presentation()) << "decided only once the picture is decoded";
    ASSERT_TRUE(waitUntil([&] { return card.presentation().has_value(); }));
    EXPECT_EQ(*card.presentation(), P::picture);
    // A second selection while the first decodes: only the last one lands.
    const VaultFile text = stored("later.txt", "later");
    // The four calls follow each other without a turn of the event loop, so decodes of wide.png
    // may still be running when the text file is selected. Text is decided within setFile and can
    // be read at once.
    card.setFile(photo, AppLanguage::en);
    card.setFile(std::nullopt, AppLanguage::en);
    card.setFile(photo, AppLanguage::en);
    card.setFile(text, AppLanguage::en);
    EXPECT_EQ(*card.presentation(), P::text);
    // Gives an overtaken decode time to finish; its result must be dropped and not replace the
    // text.
    QTest::qWait(200);
    EXPECT_EQ(*card.presentation(), P::text);
}

}  // namespace
