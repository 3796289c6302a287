// The order in which the preview card tests a file's kind.
#include "QtPrinters.h"

#include "vault/VaultFile.h"
#include "window/FilePreviewChoice.h"

#include <gtest/gtest.h>

namespace {

using P = FilePreviewChoice::Presentation;

// Builds a record without creating a file, so the choice rests on the names and the picture flag.
// An omitted name falls back to the location and an omitted path to the name: "book" with
// "book.epub" gives the path "vault/book.epub".
VaultFile stored(const QString& location, const QString& name = {}, const QString& path = {})
{
    VaultFile file;
    file.physicalURL = QStringLiteral("/nowhere/vault/") + location;
    file.filename = name.isEmpty() ? location : name;
    file.filePath = path.isEmpty() ? QStringLiteral("vault/") + file.filename : path;
    return file;
}

// The HTML test comes before the picture test: "page.htm" stays HTML even with a picture at hand.
// A .jpg without a picture falls through to unknownText.
TEST(FilePreviewChoiceTest, FirstHoldingTestDecides)
{
    struct Case {
        VaultFile file;
        bool hasPicture;
        P expected;
    };
    // The "blob" and "book" rows have a location without an extension, so the kind must come from
    // the filename or filePath. In the second "blob" row only the path, ending in readme.txt,
    // makes it text.
    const QList<Case> cases = {
        {stored("a1b2c3d4_photo.jpg"), true, P::picture},
        {stored("a1b2c3d4_photo.jpg"), false, P::unknownText},  // a damaged picture
        {stored("page.html"), false, P::html},
        {stored("page.htm"), true, P::html},
        {stored("notes.md"), false, P::text},
        {stored("data.json"), false, P::text},
        {stored("table.csv"), false, P::text},
        {stored("config.yaml"), false, P::text},
        {stored("run.log"), false, P::text},
        {stored("blob", "blob.txt", "vault/blob"), false, P::text},
        {stored("blob", "blob", "vault/2024/readme.txt"), false, P::text},
        {stored("paper.pdf"), false, P::pdf},
        {stored("book.epub"), false, P::epub},
        {stored("book", "book.epub"), false, P::epub},
        {stored("letter.pages"), false, P::iwork},
        {stored("sheet.numbers"), false, P::iwork},
        {stored("talk.key"), false, P::iwork},
        {stored("report.docx"), false, P::document},
        {stored("budget.xlsx"), false, P::document},
        {stored("slides.pptx"), false, P::document},
        {stored("memo.rtf"), false, P::document},
        {stored("bundle.zip"), false, P::unknownText},
        {stored("song.mp3"), false, P::unknownText},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilePreviewChoice::choose(c.file, c.hasPicture), c.expected) << c.file.physicalURL.toStdString();
}

}  // namespace
