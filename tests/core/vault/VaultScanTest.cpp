// The scan as a refresh runs it, on real folders: what is recorded, how records keep their ids
// and tags, which notes are written.
#include "VaultTestPrinters.h"
#include "VaultWorkspace.h"

#include "TempHome.h"
#include "store/VaultManager.h"
#include "vault/CompanionNote.h"
#include "vault/VaultPaths.h"
#include "vault/VaultScanner.h"

#include <QCoro/QCoroTask>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Each test lays out files and perhaps a catalog in ws, runs a refresh, then compares the returned
// records with what is on disk. Tests that loop over cases assign a new workspace to ws, and
// refresh() follows because it asks for the root on each call. The services object is shared with
// the manager, so a test can set its answers beforehand and read its records afterwards.
class VaultScanTest : public TempHomeTest {
protected:
    VaultWorkspace ws{home.file("ws")};
    std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();

    // Builds a new manager on each call, so nothing known in memory carries over from an earlier
    // refresh; what persists comes from the disk and the shared services. The wait runs the
    // coroutine to its end before the records are read.
    QList<VaultFile> refresh()
    {
        VaultManager vm(ws.root(), services);
        QCoro::waitFor(vm.refresh());
        EXPECT_EQ(vm.lastError(), std::nullopt);
        return vm.files();
    }

    // The pointer leads into the caller's list, so it is valid only while that list lives
    // unchanged. With equal filenames the first one wins, and nullptr means none was found.
    static const VaultFile* byName(const QList<VaultFile>& files, const QString& filename)
    {
        for (const VaultFile& f : files)
            if (f.filename == filename) return &f;
        return nullptr;
    }
    // Sorted, so a test can compare the set of paths without depending on the order the scan
    // returns.
    static QStringList names(const QList<VaultFile>& files)
    {
        QStringList out;
        for (const VaultFile& f : files) out.append(f.filePath);
        out.sort();
        return out;
    }
};

TEST_F(VaultScanTest, RecordsFilesAndPackagesButNoArchivesHiddenItemsOrMembers)
{
    // The extension alone rules this one out, in any letter case, since its content is no archive
    // at all.
    ws.write("vault/2024/05/photo.ZIP", "anything");
    // The reverse case: a harmless extension, but the content starts with a ZIP signature. The
    // next file holds the signature of an empty archive. report.docx starts with the same four
    // bytes as this file and is still recorded, so the signature alone must not decide for
    // document formats that are ZIP files inside.
    ws.write("vault/2024/05/data.bin", QByteArray("PK\x03\x04rest", 8));
    ws.write("vault/2024/05/empty.bin", QByteArray("PK\x05\x06", 4));
    ws.write("vault/2024/05/report.docx", QByteArray("PK\x03\x04word", 8));
    ws.write("vault/2024/05/.hidden.txt", "hidden");
    ws.write("vault/.cache/inside.txt", "hidden folder");
    // A package is a folder recorded as one item. Its path appears in the result and its members'
    // paths do not.
    ws.write("vault/2024/05/Doc.pages/Index.xml", "pages member");
    ws.write("vault/2024/05/Note.rtfd/TXT.rtf", "rtfd member");
    ws.write("vault/2024/05/plain.txt", "plain");
    ws.write("files/2021/07/scan.pdf", "scan");
    ws.write("conversations/chat.md", "chat");
    ws.write("label/index.md", "not scanned");
    ws.write("elsewhere/loose.txt", "not scanned");

    const QList<VaultFile> files = refresh();
    EXPECT_EQ(names(files), (QStringList{"conversations/chat.md", "files/2021/07/scan.pdf", "vault/2024/05/Doc.pages",
                                         "vault/2024/05/Note.rtfd", "vault/2024/05/plain.txt", "vault/2024/05/report.docx"}));
    const VaultFile* pages = byName(files, "Doc.pages");
    ASSERT_TRUE(pages);
    // The record of a package carries the hash computed over the whole folder, as sha256File gives
    // it for a directory.
    EXPECT_EQ(pages->contentHash, VaultScanner::sha256File(ws.path("vault/2024/05/Doc.pages")));
}

TEST_F(VaultScanTest, AMovedFileKeepsItsIdTagsAndNote)
{
    const QByteArray bytes = "tax return";
    const QString name = VaultWorkspace::storedName(bytes, "tax.pdf");
    const QString oldRel = "vault/2023/04/" + name;
    const QString newRel = "vault/2024/01/renamed.pdf";
    // The tags are untidy on purpose: "  tax " must come back trimmed and the two blank ones
    // dropped, which leaves the single tag "tax" expected below.
    CatalogFile e = VaultWorkspace::entry(7, oldRel, bytes, {"  tax ", "", "\t"});
    e.markdownPath = VaultPaths::markdownRelative(7, name);
    ws.writeCatalog({e}, 8);
    CompanionNote::writeMarkdown(ws.root(), 7, name, oldRel, {"tax"}, "body text");
    // The new path and the new filename both differ from the entry, so only the equal bytes can
    // tie this file to record 7.
    ws.write(newRel, bytes);  // the file now lives here; nothing is left at the old place

    const QList<VaultFile> files = refresh();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].id, 7);
    EXPECT_EQ(files[0].tags, QStringList{"tax"});
    EXPECT_EQ(files[0].filePath, newRel);
    EXPECT_EQ(files[0].markdownPath, e.markdownPath);
    const QString note = QString::fromUtf8(ws.read(*e.markdownPath));
    // The note stays where it was, under its old name. Only the path in its front matter follows
    // the move, and the body must survive that patch.
    EXPECT_EQ(CompanionNote::readFrontMatter(note).hostedPath, newRel);
    EXPECT_EQ(CompanionNote::bodyOf(note), "body text");
    EXPECT_EQ(ws.catalog().files.value(0).filePath, newRel);
}

TEST_F(VaultScanTest, ACopyBesideAStoredFileGetsANewIdAndIsCollapsed)
{
    const QByteArray bytes = "scanned page";
    const QString name = VaultWorkspace::storedName(bytes, "scan.pdf");
    const QString rel = "vault/2024/05/" + name;
    ws.write(rel, bytes);
    ws.writeCatalog({VaultWorkspace::entry(3, rel, bytes, {"letter"})}, 4);
    const QString copyName = VaultWorkspace::storedName(bytes, "scan (1).pdf");
    ws.write("vault/2024/05/" + copyName, bytes);

    // The manager is kept here instead of calling refresh(), because the collapsed names, the
    // notice and the next id are read from it after the run.
    VaultManager vm(ws.root(), services);
    QCoro::waitFor(vm.refresh());
    ASSERT_EQ(vm.files().size(), 1);
    EXPECT_EQ(vm.files()[0].id, 3);
    // The report uses the original filename, while the trash is searched for the stored name.
    EXPECT_EQ(vm.recentCollapsedNames(), QStringList{"scan (1).pdf"});
    EXPECT_EQ(vm.lastNotice(), "Found 1 duplicate originals, deleted copies and kept one: scan (1).pdf");
    EXPECT_FALSE(ws.exists("vault/2024/05/" + copyName));
    EXPECT_TRUE(VaultWorkspace::trashed(home.path()).contains(copyName));
    // The copy's id (4) is spent: the next new file gets 5.
    EXPECT_EQ(ws.catalog().nextFileId, 5);
    EXPECT_EQ(vm.nextFileId(), 5);
}

TEST_F(VaultScanTest, EightStoredDigitsMatchAFullHashSevenDoNot)
{
    const QByteArray bytes = "prefix matched";
    const QString digest = VaultWorkspace::sha(bytes);
    // With eight digits the stored prefix matches the file's digest and entry 42 is claimed,
    // although its path is gone. With seven it does not match, so the file counts as new and takes
    // the catalog's next id, 43.
    for (const int digits : {8, 7}) {
        SCOPED_TRACE(digits);
        // Each round has its own folder, so the catalog of the first round cannot influence the
        // second.
        QTemporaryDir dir;
        ws = VaultWorkspace(dir.path());
        CatalogFile e = VaultWorkspace::entry(42, "vault/2020/01/gone.txt", bytes, {"kept"});
        e.fileHash = digest.left(digits);
        ws.writeCatalog({e}, 43);
        ws.write("vault/2024/05/here.txt", bytes);
        const QList<VaultFile> files = refresh();
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(files[0].id, digits == 8 ? 42 : 43);
        EXPECT_EQ(files[0].contentHash, digest);  // a short stored hash gives way to the real one
    }
}

TEST_F(VaultScanTest, NewIdsStartAboveTheCatalogsMark)
{
    // The first new id is the larger of the catalog's mark and the highest id plus one. With mark
    // 5 and highest id 9 it is 10, with mark 5 and highest id 3 it is 5, and an empty catalog with
    // mark 1 gives 1. Taking the mark alone would let the first case reuse an id that is already
    // in the catalog.
    struct Case {
        qint64 nextFileId;
        qint64 highestId;
        qint64 firstNew;
    } cases[] = {{5, 9, 10}, {5, 3, 5}, {1, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstNew);
        QTemporaryDir dir;
        ws = VaultWorkspace(dir.path());
        QList<CatalogFile> entries;
        // None of these files exists on disk and none has the new file's bytes, so the entries
        // affect the result only through their ids.
        for (qint64 id = 1; id <= c.highestId; ++id)
            entries.append(VaultWorkspace::entry(id, QStringLiteral("vault/2020/01/gone%1.txt").arg(id), QByteArray::number(id)));
        ws.writeCatalog(entries, c.nextFileId);
        ws.write("vault/2024/05/new.txt", "brand new");
        const QList<VaultFile> files = refresh();
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(files[0].id, c.firstNew);
    }
}

TEST_F(VaultScanTest, IdsOfDeletedFilesAreNeverHandedOutAgain)
{
    ws.write("vault/2024/05/a.txt", "a");
    ws.write("vault/2024/05/b.txt", "b");
    ws.write("vault/2024/05/c.txt", "c");
    // One manager serves the whole test, since the mark has to hold across several refreshes of
    // the same object as well as in the written catalog.
    VaultManager vm(ws.root(), services);
    QCoro::waitFor(vm.refresh());
    ASSERT_EQ(vm.files().size(), 3);
    EXPECT_EQ(vm.files().last().id, 3);

    // The newest file leaves, first in memory (and written), then on disk.
    QList<VaultFile> two = vm.files();
    two.removeLast();
    vm.setFiles(two);
    vm.persistAll();
    // The remaining records end at id 2, so a mark worked out from them would be 3. It has to stay
    // at 4, because 3 was already given to c.txt.
    EXPECT_EQ(ws.catalog().nextFileId, 4);
    // The record is dropped and written before the file goes, so this refresh finds neither an
    // entry nor a file with id 3, and the mark is the only trace left of it.
    QFile::remove(ws.path("vault/2024/05/c.txt"));
    QCoro::waitFor(vm.refresh());
    EXPECT_EQ(vm.nextFileId(), 4);

    ws.write("vault/2024/05/d.txt", "d");
    QCoro::waitFor(vm.refresh());
    ASSERT_EQ(vm.files().size(), 3);
    EXPECT_EQ(vm.files().last().filename, "d.txt");
    // With c.txt gone there are three files again, but the new one gets 4 and the gap at 3 stays.
    EXPECT_EQ(vm.files().last().id, 4);
}

// A record moved away from its place can be claimed by one file only: two files of that content
// never share its id.
TEST_F(VaultScanTest, TwoFilesNeverClaimOneRecord)
{
    const QByteArray bytes = "twice";
    ws.writeCatalog({VaultWorkspace::entry(7, "vault/2020/01/gone.txt", bytes, {"t"})}, 8);
    ws.write("vault/2024/05/one.txt", bytes);
    ws.write("conversations/two.txt", bytes);  // outside "vault": never collapsed away
    const QList<VaultFile> files = refresh();
    ASSERT_EQ(files.size(), 2);
    // The file under "vault" claims the record and keeps id 7. The one under "conversations" has
    // the same bytes, finds the record taken and gets the mark, 8.
    EXPECT_EQ(files[0].id, 7);
    EXPECT_EQ(files[0].filename, "one.txt");
    EXPECT_EQ(files[1].id, 8);
    EXPECT_EQ(ws.catalog().files.size(), 2);
}

TEST_F(VaultScanTest, AnEditInPlaceBeforeAnythingWasKnownOfTheBytesTakesTheNewHash)
{
    // A catalog of a workspace whose files' states were never kept: the one digest known is the
    // stored one, and a document (no keywords are written into it) that hashes otherwise changed.
    const QString rel = "vault/2024/05/note.txt";
    // The entry is built from the first version's bytes and the file is then written with others,
    // so the path is all that still links the two. Id and tags must follow the path while the hash
    // follows the bytes.
    ws.writeCatalog({VaultWorkspace::entry(1, rel, "first version", {"n"})}, 2);
    ws.write(rel, "second version");
    const QList<VaultFile> files = refresh();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].id, 1);
    EXPECT_EQ(files[0].contentHash, VaultWorkspace::sha("second version"));
    // Only the presence of the old tag is checked, so further tags on the record would not fail
    // the test.
    EXPECT_TRUE(files[0].tags.contains("n"));
}

TEST_F(VaultScanTest, TagsComeFromTheNoteWhenTheCatalogHasNone)
{
    const QString rel = "vault/2024/05/memo.txt";
    ws.write(rel, "memo");
    // No catalog is written, so the single file gets id 1. The note is made for that id and
    // filename, which is what lets the scan find it. Its tags then reach both the record and the
    // new catalog, in the note's order.
    CompanionNote::writeMarkdown(ws.root(), 1, "memo.txt", rel, {"from note", "second"}, "memo text");
    const QList<VaultFile> files = refresh();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].tags, (QStringList{"from note", "second"}));
    EXPECT_EQ(files[0].markdownPath, "workplace/file_1_memo.md");
    EXPECT_EQ(ws.catalog().files.value(0).tags, (QStringList{"from note", "second"}));
}

TEST_F(VaultScanTest, MissingNotesAreWrittenOnlyForTaggedFiles)
{
    ws.write("vault/2024/05/tagged.txt", "tagged");
    // Empty, and named by a date the tagger refuses: the analysis finds no tag either.
    ws.write("vault/2024/05/20240501.txt", "");
    // Both files are known to the catalog and neither has a note yet. They differ in that entry 1
    // has a tag and entry 2 has none.
    ws.writeCatalog({VaultWorkspace::entry(1, "vault/2024/05/tagged.txt", "tagged", {"kept"}),
                     VaultWorkspace::entry(2, "vault/2024/05/20240501.txt", "")},
                    3);
    const QList<VaultFile> files = refresh();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].markdownPath, "workplace/file_1_tagged.md");
    const QString note = QString::fromUtf8(ws.read("workplace/file_1_tagged.md"));
    // The stored file itself says "tagged", so this body is text obtained through the services.
    // The list checked next shows that extraction ran once, and not for the untagged file.
    EXPECT_EQ(CompanionNote::bodyOf(note), "extracted body");
    EXPECT_EQ(services->extracted, QStringList{"tagged.txt"});

    EXPECT_TRUE(files[1].tags.isEmpty());
    EXPECT_FALSE(ws.exists("workplace/file_2_20240501.md"));
    EXPECT_TRUE(QDir(ws.path("workplace")).entryList(QDir::Files).size() == 1);
}

// A catalog may point a note anywhere; the scan only reads and patches notes in "workplace" or
// ".plivet/markdowns", so a stored file named there is never rewritten as a note.
TEST_F(VaultScanTest, ACatalogNotePathOutsideTheNoteFoldersIsIgnored)
{
    // The text imitates the front matter of a note. A scan that followed the catalog's path would
    // take the tag "x" from it or rewrite its hosted_path line, and the checks below would notice
    // either.
    const QByteArray victim = "hosted_path: \"keep/me\"\ntags: [\"x\"]\n";
    ws.write("vault/2024/05/victim.txt", victim);
    ws.write("vault/2024/05/a.txt", "a");
    CatalogFile a = VaultWorkspace::entry(1, "vault/2024/05/a.txt", "a");
    a.markdownPath = "vault/2024/05/victim.txt";
    ws.writeCatalog({a, VaultWorkspace::entry(2, "vault/2024/05/victim.txt", victim)}, 3);

    const QList<VaultFile> files = refresh();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0].id, 1);
    // The record gets the usual note path, built from its id and filename, in place of the one the
    // catalog named.
    EXPECT_EQ(files[0].markdownPath, "workplace/file_1_a.md");
    EXPECT_TRUE(files[0].tags.isEmpty());  // not taken from the stored file's text
    EXPECT_EQ(ws.read("vault/2024/05/victim.txt"), victim);
}

TEST_F(VaultScanTest, NothingIsReachedThroughALinkThatLeavesTheWorkspace)
{
    // This second workspace lies outside the first and serves only as a target for links. Its
    // secret file is made write-only, so that a change of its mode can be detected later.
    QTemporaryDir outside;
    VaultWorkspace out(outside.path());
    const QString secret = out.write("secret.txt", "secret");
    out.write("folder/inner.txt", "inner");
    ::chmod(QFile::encodeName(secret).constData(), 0200);

    ws.write("vault/2024/05/real.txt", "real");
    QFile::link(secret, ws.path("vault/2024/05/link.txt"));
    QFile::link(out.path("folder"), ws.path("vault/2024/05/linked"));
    // Here the link stands where the scan expects one of its own top folders, so the check has to
    // cover the starting folders and not only the items found inside them.
    QFile::link(out.path("folder"), ws.path("files"));  // a whole scan folder elsewhere
    QFile::link(ws.path("vault/2024/05/real.txt"), ws.path("vault/2024/05/alias.txt"));  // stays inside

    const QList<VaultFile> files = refresh();
    EXPECT_EQ(names(files), QStringList{"vault/2024/05/alias.txt"});  // real.txt reached once, by its first name
    // Had the scan prepared the linked file for opening, the owner's read bit would have been
    // added and 0200 would have become 0600. The mask keeps the permission bits and drops the file
    // type.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(secret).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0200));
}

TEST_F(VaultScanTest, PermissionsOfStoredFilesOnlyGainTheOwnersBits)
{
    const QString kept = ws.write("vault/2024/05/private.txt", "p");
    const QString opened = ws.write("vault/2024/05/writeonly.txt", "w");
    ::chmod(QFile::encodeName(kept).constData(), 0600);
    ::chmod(QFile::encodeName(opened).constData(), 0220);
    refresh();
    struct stat st {};
    ::stat(QFile::encodeName(kept).constData(), &st);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
    ::stat(QFile::encodeName(opened).constData(), &st);
    // The owner gains read, which turns 0220 into 0620. The group's write bit stays and others
    // gain nothing.
    EXPECT_EQ(st.st_mode & 07777, mode_t(0620));
}

TEST_F(VaultScanTest, AnUndecodableCatalogIsKeptAsideBeforeANewOneIsWritten)
{
    ws.write("vault/2024/05/a.txt", "a");
    // This is well-formed JSON whose id has the wrong type, so it parses but does not decode as a
    // catalog.
    const QByteArray broken = "{\"files\": [{\"id\": \"not a number\", \"filename\": \"a\"}]}";
    ws.write(".plivet/catalog.json", broken);
    refresh();
    const QStringList aside = QDir(ws.path(".plivet")).entryList({"catalog.json.*.bak"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // The copy kept aside must equal the old file byte for byte, so whatever it held can still be
    // recovered.
    EXPECT_EQ(ws.read(".plivet/" + aside[0]), broken);
    // The new catalog starts from the scan alone and lists the one file on disk.
    EXPECT_EQ(ws.catalog().files.size(), 1);
}

// A catalog too large to read whole is not replaced either.
TEST_F(VaultScanTest, AnUnreadableCatalogIsKeptAsideBeforeANewOneIsWritten)
{
    ws.write("vault/2024/05/a.txt", "a");
    QFile huge(ws.path(".plivet/catalog.json"));
    // Constructing the QFile above opens nothing, so the folder has to exist only from the call to
    // open() onwards.
    QDir().mkpath(ws.path(".plivet"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(300ll * 1024 * 1024));  // sparse: no real space taken
    huge.close();

    refresh();
    const QStringList aside = QDir(ws.path(".plivet")).entryList({"catalog.json.*.bak"}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // The size is enough to recognize the old file, and comparing it avoids reading 300 MiB into
    // memory.
    EXPECT_EQ(QFileInfo(ws.path(".plivet/" + aside[0])).size(), 300ll * 1024 * 1024);
    EXPECT_EQ(ws.catalog().files.size(), 1);
}

TEST_F(VaultScanTest, FolderTagsFromTheTidyingGoIntoTheCatalogOnly)
{
    const QByteArray bytes = "loose photo";
    const QString rel = "vault/2024/05/" + VaultWorkspace::storedName(bytes, "beach.jpg");
    ws.write(rel, bytes);
    ws.writeCatalog({VaultWorkspace::entry(1, rel, bytes, {"sea"})}, 2);
    // The answer has to be set before the refresh, which asks the services for it. Folder tags are
    // keyed by content hash and not by path, so they still find their file after it has been
    // moved.
    services->nextConsolidation.moved = 1;
    services->nextConsolidation.folderTags.insert(VaultWorkspace::sha(bytes), {"Holiday", "sea"});

    const QList<VaultFile> files = refresh();
    ASSERT_EQ(files.size(), 1);
    // The record's own tags come first and only the missing ones are added: "sea" is already
    // there, so {"Holiday", "sea"} contributes just "Holiday".
    EXPECT_EQ(files[0].tags, (QStringList{"sea", "Holiday"}));
    EXPECT_EQ(ws.catalog().files.value(0).tags, (QStringList{"sea", "Holiday"}));
}

TEST_F(VaultScanTest, TheNotesItReadsAreTheFilesNamedLikeNotes)
{
    // Seven of these ten names fit "file_*.md" when letter case is ignored: the first four and the
    // three with characters outside ASCII. The endings ".md.bak" and ".mdx" and the leading "x"
    // rule out the others.
    for (const char* name : {"file_1.md", "FILE_2.MD", "File_3.Md", "file_.md", "file_4.md.bak", "xfile_5.md", "file_6.mdx",
                             "file_\u00e9t\u00e9.md", "file_\U0001F600.md", "file_\uFFFD.md"})
        ws.write(QStringLiteral("workplace/") + QString::fromUtf8(name), "---\nsource_file_id: 1\n---\n");
    // A folder with a fitting name is not a note. The links that follow split the same way: the
    // one leading to a real file counts, the dangling one does not.
    QDir().mkpath(ws.path("workplace/file_7.md"));
    ASSERT_EQ(::symlink("file_1.md", QFile::encodeName(ws.path("workplace/file_8.md")).constData()), 0);
    ASSERT_EQ(::symlink("gone.md", QFile::encodeName(ws.path("workplace/file_9.md")).constData()), 0);
    // Opening a pipe for reading normally blocks until something writes to it, so a scan that
    // tried to read this entry as a note could hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(ws.path("workplace/file_10.md")).constData(), 0600), 0);

    QStringList listed;
    // The directory listing serves as the reference. The name filter ignores case by default, and
    // QDir::Files leaves out folders, dangling links and pipes.
    for (const QFileInfo& note : QDir(ws.path("workplace")).entryInfoList({QStringLiteral("file_*.md")}, QDir::Files | QDir::Hidden, QDir::Name))
        listed.append(QStringLiteral("workplace/") + note.fileName());
    // Seven regular files plus the link to file_1.md. Checking the count first keeps an empty
    // listing from agreeing with an empty scan.
    ASSERT_EQ(listed.size(), 8);
    // The scan is called directly because its result exposes the notes, keyed by path relative to
    // the root. Both lists are then sorted, as their order does not matter here.
    QStringList read = VaultScanner::scan(ws.root(), AppLanguage::en, *services).notes.keys();
    read.sort();
    listed.sort();
    EXPECT_EQ(read, listed);
}

}  // namespace
