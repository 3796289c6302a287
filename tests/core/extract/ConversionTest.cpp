/*
 * Runs the conversions of DocumentExtractor on small files, with the real external tools. Each
 * test writes its input into a temporary folder, hands over the path and compares the text that
 * comes back; the file extension, in either case, picks the converter. Input that yields nothing
 * is expected to give empty text, not an error. The last test covers the zip helpers and the plain
 * process runner.
 */
#include "extract/DocumentExtractor.h"

#include "Fixtures.h"
#include "QtPrinters.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The folder is created anew for each test and removed with it. The helper uses EXPECT because
// gtest's ASSERT macros cannot stand in a function that returns a value.
class Conversion : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& bytes) const
    {
        const QString p = dir.filePath(name);
        EXPECT_TRUE(Fixtures::writeFile(p, bytes));
        return p;
    }
    QTemporaryDir dir;
};

// Western text with a code-page character, characters only Unicode escapes can carry, markup
// characters in the text, and paragraphs.
const QByteArray kRtf =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Times;}}\\f0 "
    "Caf\\'e9 \\uc1\\u26085?\\u26412? <tag> & more\\par "
    "{\\b Second} line\\par\\pard Third\\par}";

TEST_F(Conversion, RtfKeepsItsCharactersAndLines)
{
    const QString text = DocumentExtractor::textutil(write(QStringLiteral("letter.rtf"), kRtf));
    EXPECT_EQ(text.trimmed(), QStringLiteral("Café 日本 <tag> & more\nSecond line\nThird"));
}

TEST_F(Conversion, CyrillicCodePage)
{
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fcharset204 Arial;}}\\f0 "
                           "\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2\\par}";
    // Read as code page 1252, the same six bytes would give "Ïðèâåò".
    EXPECT_EQ(DocumentExtractor::textutil(write(QStringLiteral("ru.RTF"), rtf)).trimmed(), QStringLiteral("Привет"));
}

TEST_F(Conversion, PathsReachTheToolAsOneArgument)
{
    QDir(dir.path()).mkdir(QStringLiteral("-d"));
    // A shell would split this name at the space and the semicolon and run the touch. The file
    // could then appear in the test's folder or in the working directory, so both are checked.
    const QString odd = QStringLiteral("-d/a $(touch pwned); b.rtf");
    write(odd, kRtf);
    const QString text = DocumentExtractor::textutil(dir.filePath(odd));
    EXPECT_TRUE(text.contains(QStringLiteral("Café")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(QStringLiteral("pwned"))));
}

TEST_F(Conversion, LegacyWordGoesToCatdoc)
{
    // catdoc passes a file that is no Word document through as text.
    EXPECT_EQ(DocumentExtractor::textutil(write(QStringLiteral("old.doc"), "Plain words\n")),
              QStringLiteral("Plain words\n"));
}

TEST_F(Conversion, NothingToConvertGivesEmptyText)
{
    EXPECT_EQ(DocumentExtractor::textutil(write(QStringLiteral("notes.pages"), "x")), QString());
    EXPECT_EQ(DocumentExtractor::textutil(write(QStringLiteral("sheet.xls"), "not a workbook")), QString());
    EXPECT_EQ(DocumentExtractor::textutil(dir.filePath(QStringLiteral("missing.rtf"))), QString());
    EXPECT_EQ(DocumentExtractor::spotlightText(write(QStringLiteral("any.txt"), "indexed?")), QString());
}

TEST_F(Conversion, ZipMembersThroughTheExtractor)
{
    const QString docx = dir.filePath(QStringLiteral("report.docx"));
    ASSERT_TRUE(Fixtures::makeZip(docx, {{QStringLiteral("word/"), {}, true},
                                         {QStringLiteral("word/document.xml"), "<w:t>Hi</w:t>"}}));
    EXPECT_TRUE(DocumentExtractor::isZip(docx));
    // The folder entry is listed too, with its slash, in the order the archive was built.
    EXPECT_EQ(DocumentExtractor::zipMembers(docx), (QStringList{QStringLiteral("word/"), QStringLiteral("word/document.xml")}));
    EXPECT_EQ(DocumentExtractor::extractMember(docx, QStringLiteral("word/document.xml")), QByteArray("<w:t>Hi</w:t>"));
    EXPECT_FALSE(DocumentExtractor::extractMember(docx, QStringLiteral("word/missing.xml")));
    EXPECT_EQ(DocumentExtractor::run(QStringLiteral("/usr/bin/printf"), {QStringLiteral("ok")}), QByteArray("ok"));
}

}  // namespace
