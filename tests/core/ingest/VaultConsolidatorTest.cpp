/*
 * The tests build small trees in a temporary root, run VaultConsolidator::consolidate on them and
 * compare what is left on disk with what the call returns. Loose files are expected under
 * vault/year/month with a hash prefix in their name, while their former top folder comes back as a
 * tag keyed by content hash. Catalog records and companion notes are written before the run where
 * a test needs them, because the run only updates records it can match. The last tests cover the
 * pending folder tags, which stay on disk until settleFolderTags finds them in saved records.
 */
#include "ingest/VaultConsolidator.h"

#include "Fixtures.h"
#include "QtPrinters.h"
#include "TempHome.h"

#include "foundation/Sha256.h"
#include "vault/CompanionNote.h"
#include "vault/VaultCatalog.h"
#include "vault/VaultPaths.h"
#include "vault/VaultScanner.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Decodes as UTF-8, so the Japanese and full-width folder names in the tables below survive as
// written.
QString u(const char* s) { return QString::fromUtf8(s); }

// googletest builds a new fixture for each test, so no test sees another's root, catalog or trash.
class VaultConsolidatorTest : public ::testing::Test {
protected:
    QString root() const { return dir.path(); }
    QString path(const QString& rel) const { return dir.filePath(rel); }
    // QFileInfo::exists follows links and is false for one whose target is gone, so the second
    // check makes a dangling link count as present.
    bool exists(const QString& rel) const { return QFileInfo::exists(path(rel)) || QFileInfo(path(rel)).isSymLink(); }
    // Returns the full path so that a call can be passed straight to setModified. A failed write
    // is reported but does not stop the test.
    QString write(const QString& rel, const QByteArray& bytes) const
    {
        EXPECT_TRUE(Fixtures::writeFile(path(rel), bytes));
        return path(rel);
    }
    static QString sha(const QByteArray& bytes) { return Sha256::hex(bytes); }
    // The first eight hex digits of the hash, which stored names carry in front: content b in
    // b.txt is expected as h8("b") + "_b.txt".
    static QString h8(const QByteArray& bytes) { return sha(bytes).left(8); }
    // Sets only the modification time; opening with ReadWrite does not truncate, so the content
    // and its hash stay the same. The ASSERT macros need a void function and on failure leave only
    // this helper, not the calling test.
    static void setModified(const QString& file, const QDateTime& when)
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    // Every path below the root, hidden ones included, relative and sorted.
    QStringList tree() const
    {
        QStringList out;
        // Without FollowSymlinks a linked folder is listed but not entered, so files outside the
        // root never show up here. The System flag also lists broken links.
        QDirIterator it(root(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) out.append(QDir(root()).relativeFilePath(it.next()));
        // The iterator promises no order, and two snapshots can be compared only once sorted.
        out.sort();
        return out;
    }
    // Falls back to an empty catalog when the text does not parse, so an empty result alone does
    // not prove that a catalog was saved. Tests for that also look at the file itself.
    VaultCatalog catalog() const
    {
        return VaultCatalog::fromJson(Fixtures::readFile(path(u(".plivet/catalog.json")))).value_or(VaultCatalog());
    }

    TempHome home;  // the trash lives there
    QTemporaryDir dir;
};

// None of these entries counts as loose: a file already under vault, one under label, a hidden
// file in the root and a zip. The run must then leave even the empty folder in place, although a
// run that moves something prunes empty folders.
TEST_F(VaultConsolidatorTest, NothingLooseMeansNothingReadOrWritten)
{
    write(u("vault/2024/01/aaaaaaaa_a.txt"), "a");
    write(u("label/index.json"), "{}");
    write(u(".hidden.txt"), "mine");
    ASSERT_TRUE(QDir().mkpath(path(u("Empty"))));
    ASSERT_TRUE(QDir().mkpath(path(u("Zips"))));
    write(u("Zips/old.zip"), "PK\x05\x06");
    const QStringList before = tree();

    const auto result = VaultConsolidator::consolidate(root());
    EXPECT_TRUE(result.tagsByHash.isEmpty());
    EXPECT_EQ(result.moved, 0);
    EXPECT_EQ(tree(), before);  // no catalog written, the empty folder not pruned
}

// The capture date in the metadata decides the month, 2019/05, although the file itself is made
// during the test. Only the top folder becomes a tag, so Trips/Rome gives Trips and not Rome.
TEST_F(VaultConsolidatorTest, APhotoGoesToItsCaptureMonthWithItsFolderAsTag)
{
    const QString photo = path(u("Trips/Rome/img.jpg"));
    ASSERT_TRUE(QDir().mkpath(path(u("Trips/Rome"))));
    Fixtures::ImageMeta meta;
    meta.exif.insert(u("Exif.Photo.DateTimeOriginal"), u("2019:05:03 10:20:30"));
    ASSERT_TRUE(Fixtures::makeJpeg(photo, 32, 24, meta));
    // Read back after the metadata is in, because the expected hash has to cover the file exactly
    // as it lies on disk.
    const QByteArray bytes = Fixtures::readFile(photo);

    const auto result = VaultConsolidator::consolidate(root());
    const QString placed = u("vault/2019/05/") + h8(bytes) + u("_img.jpg");
    EXPECT_TRUE(exists(placed));
    EXPECT_EQ(Fixtures::readFile(path(placed)), bytes);
    EXPECT_EQ(result.tagsByHash.value(sha(bytes)), QStringList{u("Trips")});
    EXPECT_EQ(result.moved, 1);
    EXPECT_FALSE(exists(u("Trips")));  // Rome, then Trips, once empty
    // A catalog that was missing is written empty.
    EXPECT_TRUE(exists(u(".plivet/catalog.json")));
    EXPECT_TRUE(catalog().files.isEmpty());
}

// The file date is set to March 2015 so that it disagrees with the folders. Landing in
// vault/2021/07 shows that the month in a managed path wins over the file date.
TEST_F(VaultConsolidatorTest, AManagedPathGivesItsMonthAndNoTag)
{
    const QByteArray bytes = "%PDF-1.4 scan";
    setModified(write(u("files/2021/07/scan.pdf"), bytes), QDateTime(QDate(2015, 3, 10), QTime(12, 0)));
    const auto result = VaultConsolidator::consolidate(root());
    EXPECT_TRUE(exists(u("vault/2021/07/") + h8(bytes) + u("_scan.pdf")));
    EXPECT_TRUE(result.tagsByHash.isEmpty());
    EXPECT_FALSE(exists(u("files")));
}

TEST_F(VaultConsolidatorTest, WithoutOtherDatesTheEarlierFileDateCounts)
{
    // A copy made here is born today, but keeps the date its content was last changed.
    const QByteArray bytes = "notes";
    setModified(write(u("Desk/notes.txt"), bytes), QDateTime(QDate(2015, 3, 10), QTime(12, 0)));
    VaultConsolidator::consolidate(root());
    EXPECT_TRUE(exists(u("vault/2015/03/") + h8(bytes) + u("_notes.txt")));
}

TEST_F(VaultConsolidatorTest, FolderTagRules)
{
    write(u("2023/a.txt"), "a");
    write(u("DSC_0001/b.txt"), "b");
    // Differs from the reserved name summaries by one character and still gives a tag, so reserved
    // names must be compared whole and not as prefixes.
    write(u("summaries2/c.txt"), "c");
    write(u("loose.txt"), "d");
    const auto result = VaultConsolidator::consolidate(root());
    EXPECT_TRUE(result.tagsByHash.value(sha("a")).isEmpty());
    EXPECT_TRUE(result.tagsByHash.value(sha("b")).isEmpty());
    EXPECT_EQ(result.tagsByHash.value(sha("c")), QStringList{u("summaries2")});
    EXPECT_TRUE(result.tagsByHash.value(sha("d")).isEmpty());  // a file in the root names no folder
    EXPECT_EQ(result.moved, 4);
    EXPECT_FALSE(exists(u("loose.txt")));

    // These call folderTags directly, without any files. The tag is the first folder or nothing:
    // reserved names, purely numeric names and dates are refused, and a path without a folder
    // gives an empty list. 三 is a numeric character by itself, while 三月 has a second character
    // that is not, so it stays a tag.
    const struct {
        const char* relative;
        QStringList tags;
    } cases[] = {
        {"Trips/Rome/x.jpg", {u("Trips")}},
        {"files/x.jpg", {}},
        {"vault/x.jpg", {}},
        {"dreams/x.jpg", {}},
        {"summaries/x.jpg", {}},
        {"1999/x.jpg", {}},
        {"２０２３/x.jpg", {}},   // numeric characters of any script
        {"三/x.jpg", {}},
        {"三月/x.jpg", {u("三月")}},
        {"2023-05-01/x.jpg", {}},  // a date is rejected as a tag
        {"x.jpg", {}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VaultConsolidator::folderTags(u(c.relative)), c.tags) << c.relative;
}

TEST_F(VaultConsolidatorTest, ManagedPathDates)
{
    const QTimeZone zone("Asia/Tokyo");
    // A fixed zone keeps the expected dates independent of the machine's own. The dates must come
    // out in the clock's zone.
    const ManualClock clock(QDateTime::currentDateTimeUtc(), zone);
    // A managed path names a month but no day, so the middle of the month at midnight stands for
    // it. The 15th stays in the same month whatever zone it is later read in.
    const auto fifteenth = [&](int y, int m) { return QDateTime(QDate(y, m, 15), QTime(0, 0), zone); };
    // The cases mark the limits: years 1990 to 2100 in exactly four digits and months 1 to 12,
    // with or without a leading zero. Extra slashes are ignored and no file name is needed, so
    // files/2021/07 is enough, but files/2021 has no month and gives nothing. 1989, 2101, month 0
    // and month 13 lie just outside.
    const struct {
        const char* relative;
        std::optional<QDateTime> date;
    } cases[] = {
        {"files/2021/07/scan.pdf", fifteenth(2021, 7)},
        {"vault/1990/1/a", fifteenth(1990, 1)},
        {"/files//2100/12/a", fifteenth(2100, 12)},
        {"files/2021/07", fifteenth(2021, 7)},
        {"files/2021/13/a", std::nullopt},
        {"files/2021/0/a", std::nullopt},
        {"files/1989/05/a", std::nullopt},
        {"files/2101/05/a", std::nullopt},
        {"files/21/05/a", std::nullopt},
        {"files/02021/05/a", std::nullopt},
        {"files/2021/May/a", std::nullopt},
        {"other/2021/05/a", std::nullopt},
        {"files/2021", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(VaultConsolidator::dateFromManagedPath(u(c.relative), clock), c.date) << c.relative;
}

// A loose file whose content is already in the vault is not stored twice. The record that pointed
// at the loose copy must move over to the stored one, and its note with it.
TEST_F(VaultConsolidatorTest, ContentAlreadyStoredIsTrashedAndItsRecordRepointed)
{
    const QByteArray bytes = "same content";
    const QString storedRel = u("vault/2020/01/") + h8(bytes) + u("_dup.txt");
    write(storedRel, bytes);
    write(u("Trips/dup.txt"), bytes);
    // No hash is set, so the path Trips/dup.txt is the only thing that ties this record to the
    // loose file.
    CatalogFile record;
    record.id = 3;
    record.filename = u("dup.txt");
    record.filePath = u("Trips/dup.txt");
    record.path = u("Trips/dup.txt");
    record.tags = QStringList{u("kept")};
    record.markdownPath = u("workplace/file_3_dup.md");
    VaultCatalog before;
    // Higher than the 4 that would follow from the largest id, 3, so a counter worked out again
    // from the records would show up below.
    before.nextFileId = 9;
    before.files = {record};
    VaultScanner::writeCatalog(before, root());
    // The note starts with the old location in it, so finding the stored path there later proves
    // that it was rewritten.
    write(u("workplace/file_3_dup.md"),
          CompanionNote::noteText(3, u("dup.txt"), u("Trips/dup.txt"), {u("kept")}, u("body")).toUtf8());

    const auto result = VaultConsolidator::consolidate(root());
    EXPECT_FALSE(exists(u("Trips")));
    EXPECT_TRUE(exists(storedRel));
    // Into the trash, where a wrong match can still be taken back.
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u("/Trash/files/");
    // Confirms that the trash lies in the temporary home and not in that of the user running the
    // tests.
    EXPECT_TRUE(trash.startsWith(home.path())) << trash.toStdString();
    EXPECT_EQ(Fixtures::readFile(trash + u("dup.txt")), bytes);
    EXPECT_EQ(result.tagsByHash.value(sha(bytes)), QStringList{u("Trips")});  // the tag still comes back

    const VaultCatalog after = catalog();
    EXPECT_EQ(after.nextFileId, 9);
    ASSERT_EQ(after.files.size(), 1);
    const CatalogFile& r = after.files.first();
    EXPECT_EQ(r.filePath, storedRel);
    EXPECT_EQ(r.path, storedRel);
    EXPECT_EQ(r.filename, h8(bytes) + u("_dup.txt"));
    EXPECT_EQ(r.fileHash, sha(bytes));
    EXPECT_EQ(r.byteSize, bytes.size());
    // The record had no original path, so it receives the place the loose file was found at.
    EXPECT_EQ(r.originalPath, u("Trips/dup.txt"));
    // The run does not merge Trips into the record. The folder tag is handed back in tagsByHash,
    // and the record's own tags stay as they were.
    EXPECT_EQ(r.tags, QStringList{u("kept")});
    const QString note = QString::fromUtf8(Fixtures::readFile(path(u("workplace/file_3_dup.md"))));
    EXPECT_TRUE(note.contains(u("hosted_path: \"") + storedRel + u("\""))) << note.toStdString();
}

// The twins are handled in name order: a.txt is moved into the vault, and b.txt then finds its
// content already stored.
TEST_F(VaultConsolidatorTest, TwoLooseCopiesOneMovedOneDeleted)
{
    write(u("Trips/a.txt"), "twin");
    write(u("Trips/b.txt"), "twin");
    const auto result = VaultConsolidator::consolidate(root());
    // Counts loose files dealt with, not files placed: one was moved and one removed as a
    // duplicate, which makes 2.
    EXPECT_EQ(result.moved, 2);
    EXPECT_FALSE(exists(u("Trips")));
    const QStringList placed = tree().filter(u(".txt"));
    ASSERT_EQ(placed.size(), 1);
    EXPECT_TRUE(placed.first().endsWith(h8("twin") + u("_a.txt")));
}

// A matching name with its hash prefix is not taken as proof of equal content. The file in the way
// is kept, and the new one gets a number before its extension, as in _scan (1).pdf.
TEST_F(VaultConsolidatorTest, ADifferentFileAtTheDestinationGetsAFreeName)
{
    const QByteArray bytes = "%PDF new";
    const QString taken = u("vault/2021/07/") + h8(bytes) + u("_scan.pdf");
    write(taken, "something else");
    write(u("files/2021/07/scan.pdf"), bytes);
    VaultConsolidator::consolidate(root());
    EXPECT_EQ(Fixtures::readFile(path(taken)), QByteArray("something else"));
    EXPECT_EQ(Fixtures::readFile(path(u("vault/2021/07/") + h8(bytes) + u("_scan (1).pdf"))), bytes);
}

// The bytes PK 03 04 open a zip entry, so data.bin is recognised although its name says nothing.
// The two files that stay also keep Downloads from being pruned after read.txt has left.
TEST_F(VaultConsolidatorTest, ZipsStayAndKeepTheirFolder)
{
    write(u("Downloads/pack.zip"), "PK\x03\x04 not really");
    write(u("Downloads/data.bin"), "PK\x03\x04 no extension says zip");
    write(u("Downloads/read.txt"), "text");
    VaultConsolidator::consolidate(root());
    EXPECT_TRUE(exists(u("Downloads/pack.zip")));
    EXPECT_TRUE(exists(u("Downloads/data.bin")));  // a zip by its bytes
    EXPECT_FALSE(exists(u("Downloads/read.txt")));
}

// A folder named vault is skipped below the top level too, so x.jpg is neither moved nor given the
// tag Trips, while its neighbour y.txt is tidied as usual.
TEST_F(VaultConsolidatorTest, AnOriginalUnderANestedVaultIsLeftAlone)
{
    write(u("Trips/vault/x.jpg"), "x");
    write(u("Trips/y.txt"), "y");
    const auto result = VaultConsolidator::consolidate(root());
    EXPECT_TRUE(exists(u("Trips/vault/x.jpg")));
    EXPECT_FALSE(exists(u("Trips/y.txt")));
    EXPECT_FALSE(result.tagsByHash.contains(sha("x")));
}

// Covers a linked folder and a linked file in the root, and a linked file beside a real one. Only
// the real file may move; the links and what they point at must remain.
TEST_F(VaultConsolidatorTest, LinksAreNeitherFollowedNorTouched)
{
    QTemporaryDir outside;
    ASSERT_TRUE(Fixtures::writeFile(outside.filePath(u("album/a.jpg")), "outside"));
    ASSERT_TRUE(Fixtures::writeFile(outside.filePath(u("single.txt")), "outside single"));
    ASSERT_TRUE(QFile::link(outside.filePath(u("album")), path(u("Linked"))));
    ASSERT_TRUE(QFile::link(outside.filePath(u("single.txt")), path(u("single.txt"))));
    write(u("Mixed/real.txt"), "real");
    ASSERT_TRUE(QFile::link(outside.filePath(u("single.txt")), path(u("Mixed/link.txt"))));

    VaultConsolidator::consolidate(root());
    EXPECT_TRUE(QFileInfo(path(u("Linked"))).isSymLink());
    EXPECT_TRUE(QFileInfo(path(u("single.txt"))).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(u("album/a.jpg"))));
    EXPECT_TRUE(QFileInfo::exists(outside.filePath(u("single.txt"))));
    EXPECT_FALSE(exists(u("Mixed/real.txt")));
    EXPECT_TRUE(QFileInfo(path(u("Mixed/link.txt"))).isSymLink());  // keeps its folder
    EXPECT_EQ(tree().filter(u("outside")).size(), 0);
}

// The run is given the link, while tree() looks through the real root. Paths must be taken
// relative to the resolved root, or the folder tag and the vault location would come out wrong.
TEST_F(VaultConsolidatorTest, ARootReachedThroughALinkWorksOnItsRealPath)
{
    QTemporaryDir links;
    const QString alias = links.filePath(u("ws"));
    ASSERT_TRUE(QFile::link(root(), alias));
    write(u("Trips/a.txt"), "a");
    const auto result = VaultConsolidator::consolidate(alias);
    EXPECT_EQ(result.tagsByHash.value(sha("a")), QStringList{u("Trips")});
    EXPECT_EQ(tree().filter(u("_a.txt")).size(), 1);
    EXPECT_EQ(tree().filter(u("_a.txt")).first().left(6), u("vault/"));
}

// The path files/2021/07 leads to vault/2021/07, which here is a link out of the root. The file
// must stay where it is rather than be written through the link.
TEST_F(VaultConsolidatorTest, AMonthFolderLinkedOutsideReceivesNothing)
{
    QTemporaryDir outside;
    ASSERT_TRUE(QDir().mkpath(path(u("vault/2021"))));
    ASSERT_TRUE(QFile::link(outside.path(), path(u("vault/2021/07"))));
    write(u("files/2021/07/scan.pdf"), "%PDF x");
    VaultConsolidator::consolidate(root());
    EXPECT_TRUE(exists(u("files/2021/07/scan.pdf")));
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
}

// Here the link sits one level higher and has no 07 below it. It must be noticed before the month
// folder is created, or an empty 07 would be left outside even if no file followed.
TEST_F(VaultConsolidatorTest, AYearFolderLinkedOutsideGetsNoFolderMade)
{
    QTemporaryDir outside;
    ASSERT_TRUE(QDir().mkpath(path(u("vault"))));
    ASSERT_TRUE(QFile::link(outside.path(), path(u("vault/2021"))));
    write(u("files/2021/07/scan.pdf"), "%PDF y");
    VaultConsolidator::consolidate(root());
    EXPECT_TRUE(exists(u("files/2021/07/scan.pdf")));
    EXPECT_TRUE(QDir(outside.path()).isEmpty());
}

// Hidden files are not moved, but they differ in whether they hold their folder: .git/config keeps
// Project, while .DS_Store and .directory do not stop Shown and Shown/sub from being removed.
TEST_F(VaultConsolidatorTest, HiddenUserDataKeepsItsFolder)
{
    write(u("Project/.git/config"), "[core]");
    write(u("Project/notes.txt"), "notes");
    write(u("Shown/.DS_Store"), "finder");
    write(u("Shown/sub/.directory"), "[Desktop Entry]");
    write(u("Shown/sub/pic.txt"), "pic");
    // Pruned although its parent stays, since emptiness is judged folder by folder.
    ASSERT_TRUE(QDir().mkpath(path(u("Project/empty"))));

    VaultConsolidator::consolidate(root());
    EXPECT_FALSE(exists(u("Project/notes.txt")));
    EXPECT_TRUE(exists(u("Project/.git/config")));
    EXPECT_FALSE(exists(u("Project/empty")));
    EXPECT_FALSE(exists(u("Shown")));  // only a file manager's settings were left
}

// Report.pages is a folder handled as a single item, so its two files count as one move, and the
// zip inside does not hold it back as a loose zip would. Tool.app is a package of another kind: it
// stays, and its contents are not picked out one by one.
TEST_F(VaultConsolidatorTest, IWorkPackagesMoveWholeOtherPackagesStay)
{
    write(u("Docs/Report.pages/Index.zip"), "PK\x03\x04");
    write(u("Docs/Report.pages/preview.jpg"), "jpg");
    write(u("Docs/Tool.app/Contents/run"), "bin");
    const auto result = VaultConsolidator::consolidate(root());
    EXPECT_EQ(result.moved, 1);
    EXPECT_TRUE(exists(u("Docs/Tool.app/Contents/run")));
    EXPECT_FALSE(exists(u("Docs/Report.pages")));
    // Searches by the end of the path, so the month and the prefix of the package are left open,
    // and its inner file must still sit directly below it.
    const QStringList moved = tree().filter(u("_Report.pages/preview.jpg"));
    ASSERT_EQ(moved.size(), 1);
    EXPECT_TRUE(moved.first().startsWith(u("vault/")));
}

// Files are still tidied when the catalog cannot be parsed, but the catalog must stay byte for
// byte as it was. The raw bytes are compared because catalog() would turn the damage into an empty
// catalog.
TEST_F(VaultConsolidatorTest, ADamagedCatalogIsNeverReplaced)
{
    write(u(".plivet/catalog.json"), "{ not json");
    write(u("Trips/a.txt"), "a");
    VaultConsolidator::consolidate(root());
    EXPECT_FALSE(exists(u("Trips/a.txt")));
    EXPECT_EQ(Fixtures::readFile(path(u(".plivet/catalog.json"))), QByteArray("{ not json"));
}

// The recorded path names no file in this tree, so only the hash can link the record to
// Inbox/report.txt.
TEST_F(VaultConsolidatorTest, ARecordMatchedByHashFollowsItsFile)
{
    const QByteArray bytes = "moved by hand";
    write(u("Inbox/report.txt"), bytes);
    CatalogFile record;
    record.id = 5;
    record.filename = u("old_report.txt");
    record.filePath = u("vault/2019/01/old_report.txt");
    // Upper case on purpose: hashes must match regardless of case, and the saved record holds the
    // form that Sha256::hex gives.
    record.fileHash = sha(bytes).toUpper();
    record.originalPath = u("Desktop/report.txt");
    VaultCatalog before;
    before.files = {record};
    VaultScanner::writeCatalog(before, root());

    VaultConsolidator::consolidate(root());
    // value(0) gives a default record when the list is empty, so the next check fails cleanly
    // instead of reading past the end.
    const CatalogFile r = catalog().files.value(0);
    ASSERT_TRUE(r.filePath);
    EXPECT_TRUE(r.filePath->startsWith(u("vault/")));
    // The stored name comes from the file found on disk, report.txt, and not from the name the
    // record had before.
    EXPECT_TRUE(r.filePath->endsWith(h8(bytes) + u("_report.txt")));
    EXPECT_TRUE(exists(*r.filePath));
    EXPECT_EQ(r.fileHash, sha(bytes));
    EXPECT_EQ(r.originalPath, u("Desktop/report.txt"));  // an existing value is kept
}

TEST_F(VaultConsolidatorTest, TheFirstRecordMatchingByHashOrPathIsTheOneUpdated)
{
    write(u("In/p.txt"), "p");
    write(u("In/q.txt"), "q");
    write(u("In/r.txt"), "q");  // a twin of q, tidied after it
    struct Given {
        qint64 id;
        const char* stored;
        const char* content;
    };
    // p matches 1 by hash before 2 by path; q matches 3 by path before 4 by hash, and r then
    // matches 3 by the hash that q gave it.
    const QList<Given> given{
        {1, "vault/2019/01/h.txt", "p"},
        {2, "In/p.txt", "p before"},
        {3, "In/q.txt", "q before"},
        {4, "vault/2019/01/q.txt", "q"},
    };
    VaultCatalog before;
    for (const Given& g : given) {
        CatalogFile record;
        record.id = g.id;
        record.filename = VaultPaths::lastPathComponent(u(g.stored));
        record.filePath = u(g.stored);
        record.fileHash = sha(g.content);
        record.markdownPath = QStringLiteral("workplace/file_%1.md").arg(g.id);
        before.files.append(record);
        // Each note starts with its record's old path, so both a missed update and an unwanted one
        // can be seen afterwards.
        write(*record.markdownPath, CompanionNote::noteText(g.id, record.filename, u(g.stored), {}, u("body")).toUtf8());
    }
    VaultScanner::writeCatalog(before, root());

    VaultConsolidator::consolidate(root());
    const VaultCatalog after = catalog();
    ASSERT_EQ(after.files.size(), 4);
    const auto hosted = [&](qint64 id) {
        return QString::fromUtf8(Fixtures::readFile(path(QStringLiteral("workplace/file_%1.md").arg(id))));
    };
    const auto hostedAt = [](const QString& stored) { return u("hosted_path: \"") + stored + u("\""); };
    struct Expected {
        const char* content;   // what the record holds afterwards
        const char* suffix;    // how its stored path ends
        const char* original;  // the original path it keeps, if any
    };
    // Rows follow the order of the records, which saving must keep. Row three shows the twin's
    // effect: record 3 takes q's hash and path, then r.txt matches it by that hash, but the
    // original path stays In/q.txt and does not become In/r.txt. Records 2 and 4 also fit a file
    // but come later, so they stay unchanged.
    const QList<Expected> expected{
        {"p", "_p.txt", "In/p.txt"},
        {"p before", "In/p.txt", nullptr},
        {"q", "_q.txt", "In/q.txt"},
        {"q", "vault/2019/01/q.txt", nullptr},
    };
    for (int i = 0; i < expected.size(); ++i) {
        const CatalogFile& r = after.files[i];
        const Expected& e = expected[i];
        ASSERT_TRUE(r.filePath) << i;
        EXPECT_TRUE(r.filePath->endsWith(u(e.suffix))) << i << " " << r.filePath->toStdString();
        EXPECT_EQ(r.fileHash, sha(e.content)) << i;
        EXPECT_EQ(r.originalPath, e.original ? std::optional<QString>(u(e.original)) : std::nullopt) << i;
        // Each note names where its record's file is now; only the updated ones changed.
        EXPECT_TRUE(hosted(r.id).contains(hostedAt(*r.filePath))) << i << " " << hosted(r.id).toStdString();
    }
    EXPECT_TRUE(after.files[0].filePath->startsWith(u("vault/")));
    EXPECT_TRUE(after.files[2].filePath->startsWith(u("vault/")));
    EXPECT_FALSE(exists(u("In")));
}

// Follows three files: one moved with a tag, one with a tag whose content was already stored, and
// one from a managed path that has no tag. Only the first two may be recorded with a place.
TEST_F(VaultConsolidatorTest, EachTaggedOriginalIsKeptByWhereItWentAndByItsContent)
{
    write(u("Trips/a.txt"), "a");
    const QString storedB = u("vault/2024/01/") + h8("b") + u("_b.txt");
    write(storedB, "b");
    write(u("Trips/b.txt"), "b");  // already stored
    write(u("files/2021/07/c.txt"), "c");

    const auto result = VaultConsolidator::consolidate(root());
    ASSERT_TRUE(exists(result.hostedPaths.value(sha("a"))));
    EXPECT_TRUE(result.hostedPaths.value(sha("a")).endsWith(h8("a") + u("_a.txt")));
    // For a duplicate, the place given is that of the copy already in the vault, since the loose
    // one is gone from the tree.
    EXPECT_EQ(result.hostedPaths.value(sha("b")), storedB);
    EXPECT_FALSE(result.hostedPaths.contains(sha("c")));  // no tag to keep
    EXPECT_EQ(result.failure, std::nullopt);

    // On disk as returned, for a run that dies before its catalog is saved.
    const VaultConsolidator::PendingTags pending = VaultConsolidator::pendingFolderTags(root());
    EXPECT_EQ(pending.tagsByHash(), result.tagsByHash);
    EXPECT_EQ(pending.hostedPaths(), result.hostedPaths);
    const QString hostedA = result.hostedPaths.value(sha("a"));
    // Found by its place once keywords changed its content, and by its content wherever it is.
    EXPECT_EQ(pending.tagsFor(hostedA, sha("changed")), QStringList{u("Trips")});
    EXPECT_EQ(pending.tagsFor(u("vault/2030/01/elsewhere.txt"), sha("a")), QStringList{u("Trips")});
    EXPECT_TRUE(pending.tagsFor(u("vault/2030/01/elsewhere.txt"), sha("changed")).isEmpty());
}

TEST_F(VaultConsolidatorTest, AnOlderPendingFileOfTagsAloneIsStillRead)
{
    // The older form maps a hash directly to a list of tags and has no places. Reading it must
    // bring the hash to lower case and drop the empty tag.
    write(u(".plivet/folder-tags.json"), QByteArray("{\"") + sha("a").toUpper().toLatin1() + "\": [\"Trips\", \"\"]}");
    const VaultConsolidator::PendingTags pending = VaultConsolidator::pendingFolderTags(root());
    EXPECT_EQ(pending.tagsByHash().value(sha("a")), QStringList{u("Trips")});
    EXPECT_TRUE(pending.hostedPaths().isEmpty());
    // And returned by a run with nothing loose.
    EXPECT_EQ(VaultConsolidator::consolidate(root()).tagsByHash.value(sha("a")), QStringList{u("Trips")});
}

// An entry is settled once a saved record, found by its place or its hash, holds all its tags, or
// once there is neither a record nor a file left for it. Anything else has to stay pending, or the
// tag would be lost.
TEST_F(VaultConsolidatorTest, SettlingKeepsWhatNoSavedRecordHoldsYet)
{
    const auto record = [](const QString& filePath, const QString& hash, const QStringList& tags) {
        VaultFile f;
        f.filePath = filePath;
        f.contentHash = hash;
        f.tags = tags;
        return f;
    };
    // The only file of this table that is really on disk. That is what separates the unrecorded
    // entry, which is kept, from the gone one, which is dropped.
    const QString onDisk = u("vault/2024/01/d.txt");
    write(onDisk, "d");
    // An empty hostedPath means that no place is known and only the hash can find the record. kept
    // tells whether the entry is still pending after the first settling.
    struct Entry {
        const char* content;
        QStringList tags;
        QString hostedPath;
        bool kept;
    };
    const QList<Entry> entries{
        {"by place", {u("Trips")}, u("vault/2024/01/a.jpg"), false},   // its content changed since
        {"by content", {u("Trips")}, {}, false},                      // the record holds "trips"
        {"lacking", {u("Trips")}, u("vault/2024/01/c.txt"), true},    // its record lacks the tag
        {"unrecorded", {u("Trips")}, onDisk, true},                   // there, not yet recorded
        {"gone", {u("Trips")}, u("vault/2024/01/e.txt"), false},      // nothing left to tag
        {"half", {u("Trips"), u("Rome")}, {}, true},                  // one of two tags saved
    };
    // The first record has a different hash from its entry, so only the path links them. The
    // second and fourth link by hash alone, and the second also shows that trips counts as Trips.
    const QList<VaultFile> saved{
        record(u("vault/2024/01/a.jpg"), sha("after keywords"), {u("beach"), u("Trips")}),
        record(u("vault/2024/01/b.txt"), sha("by content"), {u("trips")}),
        record(u("vault/2024/01/c.txt"), sha("lacking"), {u("other")}),
        record(u("vault/2024/01/f.txt"), sha("half"), {u("Trips")}),
    };
    VaultConsolidator::PendingTags pending;
    QHash<QString, QStringList> tags;
    QHash<QString, QString> paths;
    for (const Entry& e : entries) {
        tags.insert(sha(e.content), e.tags);
        // Entries without a place are left out of the map. Looking one up later gives an empty
        // string, which is what the check for the half entry expects.
        if (!e.hostedPath.isEmpty()) paths.insert(sha(e.content), e.hostedPath);
    }
    pending.add(tags, paths);

    // No pending file exists at this point, so settling has to work from the entries passed in and
    // write down those that remain.
    VaultConsolidator::settleFolderTags(root(), pending, saved);
    const VaultConsolidator::PendingTags left = VaultConsolidator::pendingFolderTags(root());
    for (const Entry& e : entries) {
        EXPECT_EQ(left.tagsByHash().contains(sha(e.content)), e.kept) << e.content;
        if (e.kept) {
            EXPECT_EQ(left.hostedPaths().value(sha(e.content)), e.hostedPath) << e.content;
        }
    }

    // Once a catalog holds them all, the file goes.
    QList<VaultFile> all = saved;
    // Index 2 is the record for c.txt and index 3 the one for f.txt, which still lacks Rome. With
    // d.txt added as well, all three kept entries are covered.
    all[2].tags.append(u("Trips"));
    all[3].tags.append(u("Rome"));
    all.append(record(onDisk, sha("d"), {u("Trips")}));
    VaultConsolidator::settleFolderTags(root(), left, all);
    EXPECT_FALSE(exists(u(".plivet/folder-tags.json")));
}

}  // namespace
