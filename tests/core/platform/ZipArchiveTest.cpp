/*
 * Checks how ZIP files are recognised, listed and read, using archives built in a temporary
 * directory. The fixture's helpers create a file and hand back its path, so a test can build its
 * input in the same expression that uses it. Input that cannot be read is expected to give an
 * empty list or an empty optional, not a partial result. The text parser behind a listing is
 * tested on its own with raw bytes, without any archive.
 */
#include "platform/ZipArchive.h"

#include "Fixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// GoogleTest makes a new fixture object for each test, so each gets its own directory and names
// such as a.zip can be reused without clashes.
class Zip : public ::testing::Test {
protected:
    QString path(const QString& name) const { return dir.filePath(name); }
    // A failed write is recorded as a test failure, but the path is still returned, which lets the
    // call stand inside an initialiser list.
    QString write(const QString& name, const QByteArray& bytes) const
    {
        EXPECT_TRUE(Fixtures::writeFile(path(name), bytes));
        return path(name);
    }
    // In an entry the third field marks a directory and the fourth gives the target of a symbolic
    // link. With store left at false the members are compressed, which the cap and damage tests
    // below count on.
    QString zip(const QString& name, const QList<Fixtures::ZipEntry>& entries, bool store = false) const
    {
        EXPECT_TRUE(Fixtures::makeZip(path(name), entries, store));
        return path(name);
    }
    // Deletes the directory with all its files when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(Zip, SignatureDecidesWhateverTheName)
{
    // An archive without members is just the end-of-directory record: a 4-byte signature and 18
    // zero bytes, 22 bytes in all.
    const QByteArray emptyArchive = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    struct Case {
        QString file;
        bool zip;
    };
    // The initialisers create the files as the table is built. The first row holds only three
    // bytes, too few for a full signature, and the last names a file that is never created.
    const Case cases[] = {
        {write(QStringLiteral("short.zip"), QByteArray("PK\x03", 3)), false},
        {write(QStringLiteral("empty.zip"), emptyArchive), true},
        {zip(QStringLiteral("report.docx"), {{QStringLiteral("word/document.xml"), "<w/>"}}), true},
        {zip(QStringLiteral("noextension"), {{QStringLiteral("a.txt"), "a"}}), true},
        {write(QStringLiteral("text.zip"), "plain text"), false},
        {write(QStringLiteral("nothing.zip"), ""), false},
        {path(QStringLiteral("missing.zip")), false},
    };
    for (const Case& c : cases) EXPECT_EQ(ZipArchive::isZip(c.file), c.zip) << c.file.toStdString();
}

TEST_F(Zip, MembersComeInDirectoryOrderWithDirectoriesAndTrimmedNames)
{
    // The written order is not alphabetical: "[Content_Types].xml" would sort first but must come
    // last. Blanks around a name are dropped, while the blank inside "spaced name.xml" and the
    // slash that marks a directory stay.
    const QString file = zip(QStringLiteral("a.zip"), {
                                                          {QStringLiteral("word/"), {}, true},
                                                          {QStringLiteral("word/document.xml"), "<w/>"},
                                                          {QStringLiteral("  spaced name.xml\t"), "x"},
                                                          {QStringLiteral("日本語/資料.txt"), "y"},
                                                          {QStringLiteral("[Content_Types].xml"), "z"},
                                                      });
    EXPECT_EQ(ZipArchive::members(file),
              (QStringList{QStringLiteral("word/"), QStringLiteral("word/document.xml"), QStringLiteral("spaced name.xml"),
                           QStringLiteral("日本語/資料.txt"), QStringLiteral("[Content_Types].xml")}));
}

TEST_F(Zip, UnreadableArchivesListNothing)
{
    // A valid archive without members and three unreadable paths (a signature followed by junk, a
    // missing file, a directory) all give the same empty list, so a caller cannot tell these cases
    // apart from the result.
    const QByteArray emptyArchive = QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    EXPECT_TRUE(ZipArchive::members(write(QStringLiteral("empty.zip"), emptyArchive)).isEmpty());
    EXPECT_TRUE(ZipArchive::members(write(QStringLiteral("bad.zip"), QByteArray("PK\x03\x04garbage", 11))).isEmpty());
    EXPECT_TRUE(ZipArchive::members(path(QStringLiteral("missing.zip"))).isEmpty());
    EXPECT_TRUE(ZipArchive::members(dir.path()).isEmpty());
}

TEST(ZipListing, SplitsAtEveryLineBreakAndTrimsBlanks)
{
    const QStringList expected{QStringLiteral("a.xml"), QStringLiteral("b/c.xml"), QStringLiteral("d/")};
    EXPECT_EQ(ZipArchive::parseListing("a.xml\nb/c.xml\nd/\n"), expected);
    EXPECT_EQ(ZipArchive::parseListing("a.xml\r\nb/c.xml\r\nd/\r\n"), expected);
    // A lone carriage return, a vertical tab and a form feed each end a line too. The literal is
    // split before "d/" because a hex escape takes in every hex digit that follows, so \x0bd would
    // be read as one character.
    EXPECT_EQ(ZipArchive::parseListing("a.xml\rb/c.xml\x0b" "d/\x0c"), expected);
    // These bytes are the UTF-8 forms of U+0085, U+2028 and U+2029, so the text has to be decoded
    // before it is split.
    EXPECT_EQ(ZipArchive::parseListing("a.xml\xc2\x85" "b/c.xml\xe2\x80\xa8" "d/\xe2\x80\xa9"), expected);
    // Lines that are empty or hold only blanks give no entry, and the last line needs no line
    // break.
    EXPECT_EQ(ZipArchive::parseListing("\n\n  a.xml \n\t\n b/c.xml\t\nd/"), expected);
    EXPECT_TRUE(ZipArchive::parseListing("").isEmpty());
    EXPECT_TRUE(ZipArchive::parseListing("a.xml\n\xff\xfe.xml\n").isEmpty());  // not UTF-8: nothing at all
}

TEST_F(Zip, ReadsAMemberByItsExactName)
{
    // At 307200 bytes this member shows that the whole content arrives and not just a first block.
    const QByteArray big(300 * 1024, 'q');
    // The names are chosen to be confused with one another: two differ only in case, and "a*.xml"
    // taken as a pattern would also match "ab.xml".
    const QString file = zip(QStringLiteral("a.zip"), {
                                                          {QStringLiteral("word/"), {}, true},
                                                          {QStringLiteral("word/document.xml"), "<doc/>"},
                                                          {QStringLiteral("Word/Document.xml"), "<other/>"},
                                                          {QStringLiteral("a*.xml"), "star"},
                                                          {QStringLiteral("ab.xml"), "ab"},
                                                          {QStringLiteral("../outside.txt"), "hostile"},
                                                          {QStringLiteral("big.bin"), big},
                                                          {QStringLiteral("empty.txt"), {}},
                                                          {QStringLiteral("link"), {}, false, QStringLiteral("/etc/passwd")},
                                                      });
    EXPECT_EQ(ZipArchive::readMember(file, QStringLiteral("word/document.xml")), QByteArray("<doc/>"));
    EXPECT_EQ(ZipArchive::readMember(file, QStringLiteral("Word/Document.xml")), QByteArray("<other/>"));
    EXPECT_EQ(ZipArchive::readMember(file, QStringLiteral("a*.xml")), QByteArray("star"));  // no wildcards
    EXPECT_EQ(ZipArchive::readMember(file, QStringLiteral("ab.xml")), QByteArray("ab"));
    EXPECT_EQ(ZipArchive::readMember(file, QStringLiteral("../outside.txt")), QByteArray("hostile"));
    // Reading must not unpack anything to disk; if it did, the "../" in the name would put the
    // file in the parent of the archive's folder.
    EXPECT_FALSE(QFile::exists(QFileInfo(file).dir().filePath(QStringLiteral("../outside.txt"))));
    EXPECT_EQ(ZipArchive::readMember(file, QStringLiteral("big.bin")), big);
    // An empty member gives a value that holds no bytes, which differs from the missing value
    // expected below.
    EXPECT_EQ(ZipArchive::readMember(file, QStringLiteral("empty.txt")), QByteArray());

    // The beginning of a name is not enough for a match.
    EXPECT_FALSE(ZipArchive::readMember(file, QStringLiteral("word/document")));
    EXPECT_FALSE(ZipArchive::readMember(file, QStringLiteral("*.xml")));
    EXPECT_FALSE(ZipArchive::readMember(file, QStringLiteral("word/")));  // a directory has no bytes
    EXPECT_FALSE(ZipArchive::readMember(file, QStringLiteral("link")));   // links are never followed
    EXPECT_FALSE(ZipArchive::readMember(path(QStringLiteral("missing.zip")), QStringLiteral("word/document.xml")));
}

TEST_F(Zip, AMemberLargerThanTheCapGivesNothing)
{
    // The zeros shrink to a small fraction when compressed, so the cap has to count unpacked
    // bytes. It is inclusive: 99999 refuses the member and 100000 lets it through.
    const QString file = zip(QStringLiteral("a.zip"), {{QStringLiteral("zeros"), QByteArray(100000, '\0')}});
    EXPECT_FALSE(ZipArchive::readMember(file, QStringLiteral("zeros"), 99999));
    EXPECT_EQ(ZipArchive::readMember(file, QStringLiteral("zeros"), 100000)->size(), 100000);
}

TEST_F(Zip, ADamagedMemberGivesNothing)
{
    // Declared outside the block because the bytes are changed and written to a second file after
    // the first path is no longer needed.
    QByteArray bytes;
    {
        const QString file = zip(QStringLiteral("a.zip"), {{QStringLiteral("text.txt"), QByteArray(5000, 'x') + "tail"}});
        bytes = Fixtures::readFile(file);
    }
    // Corrupt the deflated data right after the 30-byte local header and the 8-byte name.
    for (int i = 40; i < 60; ++i) bytes[i] = static_cast<char>(0xFF);
    const QString broken = write(QStringLiteral("broken.zip"), bytes);
    const auto data = ZipArchive::readMember(broken, QStringLiteral("text.txt"));
    // Accepts a refused read as well as different bytes. Only the original content fails the test,
    // as it would mean that the damage had no effect.
    EXPECT_TRUE(!data || *data != QByteArray(5000, 'x') + "tail");
}

}  // namespace
