/*
 * Builds small zips and folders on disk, runs ArchiveImporter::run over them and checks three
 * results: the findings returned, the progress calls made, and the files left under the
 * workspace's vault. The fixture's import() gathers the progress calls, while staged() and tree()
 * read the disk afterwards. A zip's staging folder carries digits of the zip's own hash, so a test
 * must create the zip before it can spell the expected path. Refused sources show up as an
 * ArchiveImportError, and those tests also look at what the run left behind.
 */
#include "ingest/ArchiveImporter.h"

#include "Fixtures.h"
#include "QtPrinters.h"
#include "TempHome.h"

#include "foundation/Sha256.h"
#include "ingest/ArchiveImportError.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <archive.h>
#include <archive_entry.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Fixtures::ZipEntry;

// Decodes literals as UTF-8, so the "…" in the expected progress texts compares as one character.
QString u(const char* s) { return QString::fromUtf8(s); }

// One call of the progress callback, kept in the order of arrival.
struct Report {
    double fraction;
    QString text;
};

// A zip holding one deflated member of `bytes` zero bytes, written in chunks.
bool makeZeroZip(const QString& path, const QString& member, qint64 bytes)
{
    // libarchive opens the file but makes no folders, so the parent has to exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    archive_write_set_format_option(a, "zip", "compression", "deflate");
    if (archive_write_open_filename(a, QFile::encodeName(path).constData()) != ARCHIVE_OK) return false;
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname_utf8(entry, member.toUtf8().constData());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    // The size goes into the header ahead of the data, so the loop below has to supply exactly
    // this many bytes.
    archive_entry_set_size(entry, bytes);
    bool ok = archive_write_header(a, entry) == ARCHIVE_OK;
    // Reusing one chunk of 1 MiB lets a member of 1 GiB be written in 1024 calls without holding
    // it in memory.
    const QByteArray chunk(1 << 20, '\0');
    // `done` grows by a whole chunk even when the last write is shorter. For 2.5 MiB the writes
    // are 1, 1 and 0.5 MiB, and the loop ends with `done` at 3 MiB.
    for (qint64 done = 0; ok && done < bytes; done += chunk.size())
        ok = archive_write_data(a, chunk.constData(), size_t(std::min<qint64>(chunk.size(), bytes - done))) >= 0;
    archive_entry_free(entry);
    // The close comes first in the condition so that it runs even after a failed write. It also
    // writes the zip's directory, so its own failure counts too.
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

// Gives the tests a workspace path and a "sources" folder inside the temporary home. The helpers
// compute expected paths themselves and don't ask the importer for them.
class ArchiveImporterTest : public TempHomeTest {
protected:
    QString root() const { return home.file(u("Workspace")); }
    QString month() const
    {
        // Year and month are padded with zeros, so a day in March 2024 gives "/vault/2024/03"
        // below the root.
        const QDate today = QDate::currentDate();
        return root() + QStringLiteral("/vault/%1/%2").arg(today.year(), 4, 10, QLatin1Char('0')).arg(today.month(), 2, 10, QLatin1Char('0'));
    }
    QString source(const QString& name) const { return home.file(u("sources/") + name); }
    QString zip(const QString& name, const QList<ZipEntry>& entries) const
    {
        const QString path = source(name);
        // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(Fixtures::makeZip(path, entries));
        return path;
    }
    QList<ArchiveImporter::Finding> import(const QStringList& zips, const QStringList& folders = {})
    {
        // Cleared per run, so a test that imports twice sees the second run's calls. When run()
        // throws, the calls made up to then stay here for the test to read.
        reports.clear();
        // The callback appends to the fixture's list while run() is working. The fixed language
        // makes the texts comparable word for word.
        return ArchiveImporter::run(zips, folders, root(), [this](double f, const QString& t) { reports.append({f, t}); },
                                    AppLanguage::en);
    }
    // The staging folders in this month's folder.
    QStringList staged() const { return QDir(month()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }
    // Every path below `folder`, hidden ones included, relative and sorted.
    static QStringList tree(const QString& folder)
    {
        QStringList out;
        // Without FollowSymlinks a link is listed but not entered. System adds links whose target
        // is gone, which would otherwise be missing from the list.
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) out.append(QDir(folder).relativeFilePath(it.next()));
        // QDirIterator promises no order, so the list is sorted before it is compared.
        out.sort();
        return out;
    }
    // The first eight hex digits of the file's SHA-256, as they appear in staging names. A file
    // that can't be hashed gives an empty string.
    static QString h8(const QString& file) { return Sha256::fileHex(file).value_or(QString()).left(8); }

    QList<Report> reports;
};

TEST_F(ArchiveImporterTest, NothingToImportStillMakesTheMonthFolder)
{
    EXPECT_TRUE(import({}).isEmpty());
    // Without sources not even the "Preparing" call is made, though the month folder is.
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_TRUE(QFileInfo(month()).isDir());
}

TEST_F(ArchiveImporterTest, StagingNames)
{
    const QString trip = zip(u("Trip.zip"), {{u("a.txt"), "alpha"}});
    import({trip});
    import({trip});
    // The same zip gives the same hash and so the same name. The second run must step aside to "
    // (1)" and not unpack into the first folder.
    EXPECT_EQ(staged(), (QStringList{u("Trip_") + h8(trip), u("Trip_") + h8(trip) + u(" (1)")}));

    // True means the source is a folder, and a folder's name gets no hash digits.
    EXPECT_EQ(ArchiveImporter::stagingName(u("/x/Photos 2023"), true), u("Photos 2023"));
    // The part after the dot is dropped from a folder's name as well.
    EXPECT_EQ(ArchiveImporter::stagingName(u("/x/my.photos"), true), u("my"));
    // Once spaces and dots are taken off nothing is left, so the fallback for folders is used.
    EXPECT_EQ(ArchiveImporter::stagingName(u("/x/ . "), true), u("folder-import"));
    // A colon can't stand in a file name on Windows, so it becomes an underscore.
    EXPECT_EQ(ArchiveImporter::stagingName(u("/x/a:b"), true), u("a_b"));
    const QString dots = zip(u("....zip"), {{u("a.txt"), "dots"}});
    // The zip exists and could be hashed, yet the fallback name stands without digits.
    EXPECT_EQ(ArchiveImporter::stagingName(dots, false), u("archive"));
    const QString untitled = zip(u("untitled.txt.zip"), {{u("a.txt"), "u"}});
    // One extension goes: "untitled.txt.zip" keeps its ".txt" ahead of the digits.
    EXPECT_EQ(ArchiveImporter::stagingName(untitled, false), u("untitled.txt_") + h8(untitled));
    // An archive that cannot be hashed has no digits.
    EXPECT_EQ(ArchiveImporter::stagingName(source(u("gone.zip")), false), u("gone"));
}

TEST_F(ArchiveImporterTest, OnlyImportableFilesAreFound)
{
    QByteArray inner;
    const QString innerZip = zip(u("inner.zip"), {{u("x.txt"), "inner"}});
    // The bytes of a real zip, reused below under several names to show that the name decides too:
    // "report.docx" is found, while "nested.zip" and "disguised.dat" with the same bytes are not.
    inner = Fixtures::readFile(innerZip);
    // The other members cover skipping by path. "__MACOSX" counts anywhere in the path, even
    // inside the file name "my__MACOSX_note.txt". A leading dot hides a file or everything below a
    // folder, and a ".app" package yields nothing.
    const QString mixed = zip(u("Mixed.zip"), {
                                                  {u("a.txt"), "alpha text"},
                                                  {u("sub/"), {}, true},
                                                  {u("sub/b.md"), "# beta"},
                                                  {u("sub/nested.zip"), inner},
                                                  {u("sub/disguised.dat"), inner},
                                                  {u("__MACOSX/._a.txt"), "apple double"},
                                                  {u("__MACOSX/sub/x.txt"), "resource"},
                                                  {u("sub/my__MACOSX_note.txt"), "path says macosx"},
                                                  {u(".DS_Store"), "finder"},
                                                  {u("sub/.DS_Store"), "finder"},
                                                  {u(".hidden.txt"), "hidden"},
                                                  {u(".secret/c.txt"), "inside a hidden folder"},
                                                  {u("Doc.pages/Index.zip"), inner},
                                                  {u("Doc.pages/preview.jpg"), "jpeg"},
                                                  {u("Tool.app/Contents/run.txt"), "package"},
                                                  {u("report.docx"), inner},
                                              });
    const auto findings = import({mixed});
    // value(0) gives an empty string when nothing was staged, so the checks below fail without an
    // index out of range.
    const QString staging = month() + u("/") + staged().value(0);
    QStringList names;
    for (const auto& f : findings) names.append(QDir(staging).relativeFilePath(f.url));
    // "Doc.pages" is a folder but counts as one document, so its Index.zip and preview.jpg don't
    // appear by themselves. Capitals sort before small letters, which puts it ahead of "a.txt".
    EXPECT_EQ(names, (QStringList{u("Doc.pages"), u("a.txt"), u("report.docx"), u("sub/b.md")}));
    // Everything was staged as stored, only not all of it imported.
    EXPECT_TRUE(QFileInfo::exists(staging + u("/sub/nested.zip")));
    EXPECT_TRUE(QFileInfo::exists(staging + u("/.secret/c.txt")));
}

TEST_F(ArchiveImporterTest, FindingsCarryHashSizeDateAndAnalysis)
{
    // The classic zip time field counts in steps of two seconds, and 12 is even, so it can hold
    // this time exactly.
    const QDateTime when(QDate(2016, 8, 9), QTime(10, 11, 12));
    const QString trip = zip(u("Trip.zip"), {{u("notes/plan.txt"), "Kyoto temple garden visit plan", false, {}, when}});
    const auto findings = import({trip});
    // Fatal, since first() on an empty list is undefined.
    ASSERT_EQ(findings.size(), 1);
    const auto& f = findings.first();
    EXPECT_EQ(f.url, month() + u("/Trip_") + h8(trip) + u("/notes/plan.txt"));
    // The hash is that of the member's contents, not of the zip whose digits stand in the path.
    EXPECT_EQ(f.contentHash, Sha256::hex("Kyoto temple garden visit plan"));
    // The text is 30 ASCII characters, so 30 bytes.
    EXPECT_EQ(f.byteSize, 30);
    EXPECT_EQ(f.createdAt, when);  // the member's own time, not the time of unpacking
    EXPECT_EQ(f.extractedText, u("Kyoto temple garden visit plan"));
    EXPECT_EQ(f.languageCode, u("en"));
}

TEST_F(ArchiveImporterTest, HostileArchivesAreRefusedBeforeAnythingIsWritten)
{
    // The folder must exist, or a write through one of the links would fail by itself and prove
    // nothing.
    QDir().mkpath(home.file(u("outside")));
    // The absolute path lies inside the temporary home under a fresh name, so the check that it is
    // absent can't be upset by an older file.
    const QString absolute = home.file(u("abs-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    ASSERT_TRUE(makeZeroZip(source(u("bomb.zip")), u("zeros.bin"), 1024ll * 1024 * 1024));
    // The packed file is under 4 MiB while its contents take 1 GiB, a ratio above 256 to 1, so the
    // packed size alone doesn't give it away.
    ASSERT_LT(QFileInfo(source(u("bomb.zip"))).size(), 4 * 1024 * 1024);
    // Each bad member follows a harmless one, so an importer that wrote while still checking would
    // leave "ok.txt" behind. In "climb.zip" the link sits in a/b: "../x/.." leads to a, the next
    // ".." to the staging root and the last one above it. The subject is the member as spelt in
    // the zip, or the archive's name when the whole is too large.
    const struct {
        const char* name;
        QList<ZipEntry> entries;
        ArchiveImportError::Kind kind;
        QString subject;
    } cases[] = {
        {"dotdot.zip", {{u("ok.txt"), "fine"}, {u("../evil"), "x"}}, ArchiveImportError::Kind::traversal, u("../evil")},
        {"deep.zip", {{u("ok.txt"), "fine"}, {u("a/../../evil2"), "x"}}, ArchiveImportError::Kind::traversal,
         u("a/../../evil2")},
        {"absolute.zip", {{u("ok.txt"), "fine"}, {absolute, "x"}}, ArchiveImportError::Kind::traversal, absolute},
        {"link.zip",
         {{u("ok.txt"), "fine"}, {u("link"), {}, false, home.file(u("outside"))}, {u("link/file.txt"), "through"}},
         ArchiveImportError::Kind::traversal, u("link")},
        {"up.zip", {{u("ok.txt"), "fine"}, {u("up"), {}, false, u("../outside")}, {u("up/file.txt"), "through"}},
         ArchiveImportError::Kind::traversal, u("up")},
        {"climb.zip", {{u("a/b/ok.txt"), "fine"}, {u("a/b/l"), {}, false, u("../x/../../../outside")}},
         ArchiveImportError::Kind::traversal, u("a/b/l")},
        {"bomb.zip", {}, ArchiveImportError::Kind::tooLarge, u("bomb.zip")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No entries means the zip was already made above, as the large one was.
        const QString path = c.entries.isEmpty() ? source(u(c.name)) : zip(u(c.name), c.entries);
        try {
            import({path});
            // Records a failure without ending the test, so the remaining cases still run.
            ADD_FAILURE() << "imported";
        } catch (const ArchiveImportError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.subject(), c.subject);
        }
        EXPECT_TRUE(staged().isEmpty());  // the staging folder is gone
        // tree() also sees hidden entries and loose files, which staged() leaves out.
        EXPECT_EQ(tree(month()), QStringList{});
    }
    // Nothing landed anywhere outside either.
    EXPECT_FALSE(QFileInfo::exists(root() + u("/vault/") + QDate::currentDate().toString(u("yyyy")) + u("/evil")));
    // tree(month()) covers the month folder itself. This path lies higher up, for a member that
    // climbed further.
    EXPECT_FALSE(QFileInfo::exists(root() + u("/vault/evil2")));
    EXPECT_FALSE(QFileInfo::exists(absolute));
    // Neither the links nor the files named below them reached this folder.
    EXPECT_TRUE(QDir(home.file(u("outside"))).isEmpty());
    EXPECT_EQ(ArchiveImportError::traversal(u("../evil")).localizedDescription(AppLanguage::en),
              u("Archive path traversal blocked: ../evil"));
}

TEST_F(ArchiveImporterTest, LinksThatStayInsideAreSkipped)
{
    // Links as a real collection holds them: a "latest" beside the file it names, one to a
    // sibling folder, one that climbs and comes back. None is created; the files import.
    const QString docs = zip(u("Docs.zip"), {{u("docs/2024/report.txt"), "Harbour ferry timetable report"},
                                             {u("docs/latest"), {}, false, u("2024/report.txt")},
                                             {u("docs/2024/up"), {}, false, u("../../docs/./2024")},
                                             {u("top"), {}, false, u("docs")},
                                             {u("notes.md"), "# Ferry notes"}});
    // The climbing link sits in docs/2024, so "../../" takes it to the staging root and
    // "docs/./2024" back down. It touches the root but doesn't pass it, which separates it from
    // the refused links above.
    const auto findings = import({docs});
    const QString staging = month() + u("/") + staged().value(0);
    QStringList names;
    for (const auto& f : findings) names.append(QDir(staging).relativeFilePath(f.url));
    EXPECT_EQ(names, (QStringList{u("docs/2024/report.txt"), u("notes.md")}));
    // tree() would list a link as an entry of its own, so this also shows that none was made.
    EXPECT_EQ(tree(staging), (QStringList{u("docs"), u("docs/2024"), u("docs/2024/report.txt"), u("notes.md")}));
}

TEST_F(ArchiveImporterTest, InflatedBytesAreCountedNotJustTheDeclaredSizes)
{
    // The sizes in the directory claim 64 bytes; the member inflates to 200 MiB.
    const QString path = source(u("liar.zip"));
    // Written with true sizes first, then falsified below.
    ASSERT_TRUE(makeZeroZip(path, u("zeros.bin"), 200ll * 1024 * 1024));
    QByteArray bytes = Fixtures::readFile(path);
    // The size stands in two places: the header before the member (PK 3 4) and the entry in the
    // central directory (PK 1 2). Both are changed so that they agree with each other.
    for (const QByteArray& signature : {QByteArray("PK\x03\x04", 4), QByteArray("PK\x01\x02", 4)}) {
        const qsizetype header = bytes.indexOf(signature);
        ASSERT_GE(header, 0);
        // The uncompressed size is 22 bytes into the local header. The central entry has one more
        // two-byte version field ahead of it, hence 24.
        const qsizetype sizeField = header + (signature[2] == '\x03' ? 22 : 24);
        // 0x40 in little-endian order is 64. The explicit length is needed because the zero bytes
        // would end a C string, and replacing four bytes by four keeps every offset in the zip
        // valid.
        bytes.replace(sizeField, 4, QByteArray("\x40\x00\x00\x00", 4));
    }
    ASSERT_TRUE(Fixtures::writeFile(path, bytes));
    try {
        import({path});
        ADD_FAILURE() << "imported";
    } catch (const ArchiveImportError& e) {
        EXPECT_EQ(e.kind(), ArchiveImportError::Kind::tooLarge);
    }
    EXPECT_TRUE(staged().isEmpty());
}

TEST_F(ArchiveImporterTest, ProgressOfThreeSources)
{
    const QString a = zip(u("a.zip"), {{u("one.txt"), "first file"}});
    const QString b = zip(u("b.zip"), {{u("two.txt"), "second file"}, {u("three.txt"), "third file"}});
    ASSERT_TRUE(Fixtures::writeFile(source(u("Folder/four.txt")), "fourth file"));
    const auto findings = import({a, b}, {source(u("Folder"))});

    QStringList names;
    for (const auto& f : findings) names.append(QFileInfo(f.url).fileName());
    // Zips come before folders, each in the order given. Within b.zip the files are sorted by
    // path, so "three" precedes "two" although it was added later.
    EXPECT_EQ(names, (QStringList{u("one.txt"), u("three.txt"), u("two.txt"), u("four.txt")}));
    // Staging source i of 3, counted from 0, reports 0.05 + 0.08 * i / 3. Recognizing file k of 4
    // reports 0.15 + 0.85 * k / 4, giving 0.3625, 0.575, 0.7875 and 1.0. The closing text then
    // repeats 1.0.
    const QList<Report> expected{
        {0.02, u("Preparing batch import…")},
        {0.05, u("Extracting a.zip…")},
        {0.05 + 0.08 / 3, u("Extracting b.zip…")},
        {0.05 + 0.16 / 3, u("Copying folder Folder…")},
        {0.15 + 0.85 / 4, u("Recognizing file 1/4… one.txt")},
        {0.15 + 0.85 * 2 / 4, u("Recognizing file 2/4… three.txt")},
        {0.15 + 0.85 * 3 / 4, u("Recognizing file 3/4… two.txt")},
        {1.0, u("Recognizing file 4/4… four.txt")},
        {1.0, u("Archive import finished: tagged 4 file(s).")},
    };
    // Fatal, because the loop indexes both lists by the expected size.
    ASSERT_EQ(reports.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(reports[i].fraction, expected[i].fraction, 1e-9) << i;
        EXPECT_EQ(reports[i].text, expected[i].text) << i;
    }
    // The same values as plain decimals: 0.08 / 3 is about 0.0267 and 0.16 / 3 about 0.0533, each
    // added to 0.05.
    EXPECT_NEAR(reports[2].fraction, 0.0767, 1e-4);
    EXPECT_NEAR(reports[3].fraction, 0.1033, 1e-4);
}

TEST_F(ArchiveImporterTest, SourcesWithoutFilesReportOnlyTheSources)
{
    ASSERT_TRUE(QDir().mkpath(source(u("Empty"))));
    const QString hidden = zip(u("hidden.zip"), {{u(".only-hidden"), "x"}});
    EXPECT_TRUE(import({hidden}, {source(u("Empty"))}).isEmpty());
    // "Preparing", "Extracting" and "Copying". With no file found there is no "Recognizing" call
    // and no closing text.
    ASSERT_EQ(reports.size(), 3);
    EXPECT_EQ(reports.last().text, u("Copying folder Empty…"));
}

TEST_F(ArchiveImporterTest, AFailedUnpackEndsTheRunAndKeepsEarlierStaging)
{
    const QString good = zip(u("good.zip"), {{u("g.txt"), "good"}});
    const QString bad = source(u("bad.zip"));
    ASSERT_TRUE(Fixtures::writeFile(bad, QByteArray("PK\x03\x04 this is no archive at all", 35)));
    try {
        import({good, bad});
        ADD_FAILURE() << "imported";
    } catch (const ArchiveImportError& e) {
        EXPECT_EQ(e.kind(), ArchiveImportError::Kind::extractFailed);
        EXPECT_EQ(e.localizedDescription(AppLanguage::en),
                  u("Could not extract bad.zip. The archive may be corrupted or unsupported."));
    }
    // The folder of the failed zip is gone while that of the zip before it stays.
    EXPECT_EQ(staged(), QStringList{u("good_") + h8(good)});
    // "Preparing" and two times "Extracting". No file of good.zip was recognized, so recognition
    // starts after the sources are staged.
    EXPECT_EQ(reports.size(), 3);
    EXPECT_EQ(reports.last().text, u("Extracting bad.zip…"));
}

TEST_F(ArchiveImporterTest, FolderCopyKeepsTimesAndFollowsNoLink)
{
    const QDateTime when(QDate(2012, 2, 3), QTime(4, 5, 6));
    const QString folder = source(u("Album"));
    ASSERT_TRUE(Fixtures::writeFile(folder + u("/day/pic.txt"), "a picture"));
    {
        // The block closes the file before the import. The time is set after the contents, as a
        // later write would move it again.
        QFile f(folder + u("/day/pic.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(Fixtures::writeFile(folder + u("/.git/config"), "[core]"));
    ASSERT_TRUE(Fixtures::writeFile(home.file(u("outside/secret.txt")), "not yours"));
    ASSERT_TRUE(QFile::link(home.file(u("outside")), folder + u("/elsewhere")));
    ASSERT_TRUE(QFile::link(home.file(u("outside/secret.txt")), folder + u("/secret.txt")));

    const auto findings = import({}, {folder});
    // One finding out of four entries: the file below the hidden .git and the two links give none.
    ASSERT_EQ(findings.size(), 1);
    EXPECT_TRUE(findings.first().url.endsWith(u("/Album/day/pic.txt")));
    EXPECT_EQ(findings.first().createdAt, when);
    const QString staging = month() + u("/Album");
    // Hidden entries are copied although they are not imported, and nothing is listed below
    // "elsewhere".
    EXPECT_EQ(tree(staging), (QStringList{u(".git"), u(".git/config"), u("day"), u("day/pic.txt"), u("elsewhere"),
                                          u("secret.txt")}));
    EXPECT_TRUE(QFileInfo(staging + u("/elsewhere")).isSymLink());  // copied as a link, never entered
    EXPECT_TRUE(QFileInfo(staging + u("/secret.txt")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(folder + u("/day/pic.txt")));  // the source stays as it was
}

TEST_F(ArchiveImporterTest, ADocumentLinkLeadingOutEndsTheRun)
{
    const QString folder = source(u("Docs"));
    ASSERT_TRUE(Fixtures::writeFile(folder + u("/a.txt"), "a"));
    ASSERT_TRUE(Fixtures::writeFile(home.file(u("outside/Real.pages/Index.zip")), "PK\x03\x04"));
    // Unlike the links in the test before, this one is named like a document, so it can't just be
    // passed over: reading it would lead outside.
    ASSERT_TRUE(QFile::link(home.file(u("outside/Real.pages")), folder + u("/Linked.pages")));
    try {
        import({}, {folder});
        ADD_FAILURE() << "imported";
    } catch (const ArchiveImportError& e) {
        EXPECT_EQ(e.kind(), ArchiveImportError::Kind::traversal);
        // For a copied folder the subject is the full path in staging, where a zip's is the
        // member's name.
        EXPECT_EQ(e.subject(), month() + u("/Docs/Linked.pages"));
    }
    EXPECT_TRUE(staged().isEmpty());
    // Clearing the staging folder must remove the link and leave its target's contents.
    EXPECT_TRUE(QFileInfo::exists(home.file(u("outside/Real.pages/Index.zip"))));
}

TEST_F(ArchiveImporterTest, AFolderHoldingTheWorkspaceDoesNotCopyItsOwnCopy)
{
    // The vault lies below the root, so here the copy is written inside the folder being copied.
    ASSERT_TRUE(Fixtures::writeFile(root() + u("/notes/n.txt"), "note"));
    const auto findings = import({}, {root()});
    const QString staging = month() + u("/Workspace");
    EXPECT_TRUE(QFileInfo::exists(staging + u("/notes/n.txt")));
    // "/vault" is six characters, so mid() leaves the year and month, such as "/2024/05". The path
    // asks whether the staging folder holds a copy of itself, which would nest without end.
    EXPECT_FALSE(QFileInfo::exists(staging + u("/vault") + month().mid(root().size() + 6) + u("/Workspace")));
    EXPECT_EQ(findings.size(), 1);
}

}  // namespace
