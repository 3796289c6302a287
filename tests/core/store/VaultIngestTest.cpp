/*
 * Exercises the path of dropped files into the vault: which items are kept, how duplicates are
 * found, and the ids, notes, catalog entries, notices and errors that result. Some tests run a
 * whole ingest through the store, others call ingestToDisk or ingestDiskBatch to see the placement
 * step alone, with the id and hash supplied by the test. The ordering tests hold a service midway,
 * check what has not happened yet, then release it and wait; a held run cannot be waited for
 * before its release.
 */
#include "IngestStore.h"

#include "extract/EXIFManager.h"
#include "vault/VaultScanner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

namespace {

using Imported = VaultManager::IngestImported;
using Duplicate = VaultManager::IngestDuplicate;
using Failed = VaultManager::IngestFailed;

QString sha(const QByteArray& bytes) { return VaultWorkspace::sha(bytes); }

// Lets the event loop run for a while, for checks that something does not happen.
void idle(int ms)
{
    // Events are processed instead of putting the thread to sleep, so work that is wrongly queued
    // on the event loop gets its chance to run and be noticed.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Hidden entries are included, so a leftover dot file would show up in the checks too. A folder
// that does not exist gives an empty list, as an empty one does.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

class VaultIngestTest : public IngestTest {};

TEST_F(VaultIngestTest, OnlyImportableItemsAreKeptAndTheRestIsLeftAloneSilently)
{
    VaultManager& store = openStore();
    const QString zip = home.file("drop/photos.zip");
    const QString capsZip = home.file("drop/OLD.ZIP");
    // A zip under a neutral extension and the .docx below, which is a zip inside as well, end
    // differently: the first is skipped, the second is stored.
    const QString disguised = home.file("drop/backup.dat");
    const QString docx = home.file("drop/letter.docx");
    for (const QString& path : {zip, capsZip, disguised})
        ASSERT_TRUE(Fixtures::makeZip(path, {{"inside.txt", "inside"}}));
    ASSERT_TRUE(Fixtures::makeZip(docx, {{"word/document.xml", "<w:document/>"}}));
    const QString deck = home.file("drop/Deck.key");
    ASSERT_TRUE(Fixtures::writeFile(deck + "/Index/Slide.iwa", "slide"));
    // A directory just as Deck.key is, yet it is skipped, and the loose.txt inside it is not
    // picked up on its own either.
    const QString folder = home.file("drop/folder");
    ASSERT_TRUE(Fixtures::writeFile(folder + "/loose.txt", "loose"));
    const QString missing = home.file("drop/gone.txt");
    const QString tiny = dropped("ab.txt", "ab");

    ingest({zip, capsZip, disguised, docx, deck, folder, missing, tiny});

    EXPECT_EQ(storedNames(), (QStringList{"letter.docx", "Deck.key", "ab.txt"}));
    // Skipped items use up no id: the kept files were fourth, fifth and eighth in the drop and get
    // 1, 2 and 3 in that order.
    EXPECT_EQ(store.lastImportedIDs(), (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(store.lastNotice(), std::nullopt);
    EXPECT_EQ(store.lastError(), std::nullopt);
    EXPECT_TRUE(alert->shown.isEmpty());
    EXPECT_FALSE(store.isScanning());
    // The package is one file, stored as a folder.
    const std::optional<VaultFile> stored = storedAs("Deck.key");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(QFileInfo(stored->physicalURL).isDir());
    EXPECT_EQ(Fixtures::readFile(stored->physicalURL + "/Index/Slide.iwa"), "slide");
    // Nothing of the skipped items reached the vault.
    EXPECT_EQ(entriesOf(ws.path(thisMonth())).size(), 3);
}

TEST_F(VaultIngestTest, TheSameNewContentTwiceInOneCallIsImportedOnce)
{
    VaultManager& store = openStore();
    const QString a = dropped("a.txt", kHarbourText);
    const QString copy = dropped("copy of a.txt", kHarbourText);

    // Three paths with one content. The first supplies the stored name; the repeated path and the
    // copy under another name are counted separately, which makes 2 skipped.
    ingest({a, a, copy});

    EXPECT_EQ(storedNames(), QStringList{"a.txt"});
    // A repeat within one call adds no id to this list, unlike content the catalog held before the
    // call, whose id is reported.
    EXPECT_EQ(store.lastImportedIDs(), QList<qint64>{1});
    const QString notice = "Imported 1 new files. Skipped 2 previously imported: a.txt, copy of a.txt";
    EXPECT_EQ(store.lastNotice(), notice);
    ASSERT_EQ(alert->shown.size(), 1);
    EXPECT_EQ(alert->shown.first(), (NoticeAlert::Texts{"Previously Imported File", notice, "Dismiss"}));
}

TEST_F(VaultIngestTest, ContentTheCatalogHoldsIsNamedAndItsIdReported)
{
    const VaultFile kept = stored(7, VaultWorkspace::storedName(kHarbourText, "harbour.txt"), {"harbour"}, {}, kHarbourText);
    // A stored copy whose bytes changed since: its name still carries the dropped content's digits.
    const QByteArray other = "other content";
    // The name starts with the first eight digits of the hash of "other content", while the bytes
    // on disk are "changed since".
    const VaultFile renamed = stored(9, sha(other).left(8) + "_old.txt", {"old"}, {}, "changed since");
    VaultManager& store = openStore({kept, renamed});
    const QString again = dropped("harbour again.txt", kHarbourText);

    ingest({again});
    EXPECT_EQ(store.lastImportedIDs(), QList<qint64>{7});
    EXPECT_EQ(store.lastNotice(), QString::fromUtf8("「harbour again.txt」 was previously imported, skipped to avoid duplication."));
    EXPECT_EQ(alert->shown.size(), 1);
    EXPECT_EQ(store.files().size(), 2);
    // Shows that no copy was left in this month's folder; a folder that was never made passes as
    // well.
    EXPECT_TRUE(entriesOf(ws.path(thisMonth())).isEmpty());

    // Ids and names are given per dropped path, not per content: the harbour file listed twice
    // yields 7 twice, and other.txt leads to record 9.
    ingest({again, again, dropped("other.txt", other)});
    EXPECT_EQ(store.lastImportedIDs(), (QList<qint64>{7, 7, 9}));
    EXPECT_EQ(store.lastNotice(),
              "Skipped 3 previously imported files: harbour again.txt, harbour again.txt, other.txt");
    EXPECT_EQ(store.files().size(), 2);
    EXPECT_TRUE(entriesOf(ws.path(thisMonth())).isEmpty());
}

TEST_F(VaultIngestTest, IdsContinueFromTheHighestAndAreNeverHandedOutTwice)
{
    const VaultFile old = stored(41, "0000abcd_old.txt", {"old"});
    VaultManager& store = openStore({old});
    // The highest id in the store is 41, so the three files take 42, 43 and 44 in the order they
    // were dropped.
    ingest({dropped("one.txt", "first text"), dropped("two.txt", "second text"), dropped("three.txt", "third text")});
    EXPECT_EQ(store.lastImportedIDs(), (QList<qint64>{42, 43, 44}));
    EXPECT_EQ(storedAs("one.txt")->id, 42);
    EXPECT_EQ(storedAs("two.txt")->id, 43);
    EXPECT_EQ(storedAs("three.txt")->id, 44);

    // Id 45 goes to content that proves to be in the vault already; it stays spent.
    const QByteArray loose = "loose in the vault";
    // This file lies in the vault without a catalog entry, so the match is only found on disk,
    // after an id has been given to the job.
    ws.write("vault/2024/05/" + VaultWorkspace::storedName(loose, "loose.txt"), loose);
    ingest({dropped("loose.txt", loose)});
    EXPECT_EQ(store.lastNotice(), QString::fromUtf8("「loose.txt」 was previously imported, skipped to avoid duplication."));
    // A duplicate found on disk reports no id, whereas one found in the catalog reports the id of
    // its record.
    EXPECT_TRUE(store.lastImportedIDs().isEmpty());
    ingest({dropped("four.txt", "fourth text")});
    EXPECT_EQ(store.lastImportedIDs(), QList<qint64>{46});
}

TEST_F(VaultIngestTest, ThePlacedFileIsNamedByItsHashAndRecordsItsSource)
{
    const QByteArray bytes = "A report about the harbour.";
    const QString source = dropped("Report: May?.txt", bytes);
    // The fixed clock decides both the month folder, vault/2023/03, and createdAt, so the expected
    // path does not depend on the day the test runs.
    const ManualClock clock(QDateTime(QDate(2023, 3, 9), QTime(12, 0)));

    const VaultManager::IngestDiskOutcome outcome =
        VaultManager::ingestToDisk(source, 5, sha(bytes), ws.root(), IngestMode::copy, AppLanguage::en, *services, clock);

    const auto* imported = std::get_if<Imported>(&outcome);
    ASSERT_TRUE(imported);
    const VaultFile& f = imported->file;
    // The stored name is the first eight digits of the hash, an underscore and the dropped name,
    // where ":" and "?" each become "_": "Report: May?.txt" turns into "Report_ May_.txt".
    const QString name = sha(bytes).left(8) + "_Report_ May_.txt";
    EXPECT_EQ(f.id, 5);
    EXPECT_EQ(f.filename, name);
    // One location in three forms: relative to the workspace root, for display with a "~" prefix,
    // and the path under the root in use, through which the file is opened.
    EXPECT_EQ(f.filePath, "vault/2023/03/" + name);
    EXPECT_EQ(f.displayPath(), "~/Documents/PlivetWorkspace/vault/2023/03/" + name);
    EXPECT_EQ(f.physicalURL, ws.path(f.filePath));
    EXPECT_EQ(f.markdownPath, VaultPaths::markdownRelative(5, name));
    EXPECT_EQ(f.markdownDisplayPath(), "~/Documents/PlivetWorkspace/" + f.markdownPath);
    EXPECT_EQ(f.contentHash, sha(bytes));
    EXPECT_EQ(f.byteSize, bytes.size());
    // A text file has no pixel size, and the record leaves both values unset instead of storing
    // zero.
    EXPECT_EQ(f.width, std::nullopt);
    EXPECT_EQ(f.height, std::nullopt);
    EXPECT_EQ(f.createdAt, clock.now());
    EXPECT_EQ(f.originalPath, source);
    EXPECT_EQ(f.tags, imported->tags);
    EXPECT_EQ(f.tagLanguages, VaultScanner::tagLanguages(imported->tags, imported->language));
    EXPECT_EQ(imported->excerpt, QString::fromUtf8(bytes));
    // The copy, its note, and the source where it was.
    EXPECT_EQ(Fixtures::readFile(f.physicalURL), bytes);
    EXPECT_EQ(Fixtures::readFile(source), bytes);
    // The note is read back from the workspace. Its front matter has to lead to the stored file by
    // id, name and relative path, and its body has to be the extracted text.
    const CompanionNote::FrontMatter front = CompanionNote::readFrontMatter(QString::fromUtf8(ws.read(f.markdownPath)));
    EXPECT_EQ(front.sourceFileId, 5);
    EXPECT_EQ(front.sourceFilename, name);
    EXPECT_EQ(front.hostedPath, f.filePath);
    EXPECT_EQ(CompanionNote::bodyOf(QString::fromUtf8(ws.read(f.markdownPath))), QString::fromUtf8(bytes));
}

TEST_F(VaultIngestTest, AnIngestFilesIntoThisMonth)
{
    VaultManager& store = openStore();
    const QByteArray bytes = "harbour notes";
    ingest({dropped("notes.txt", bytes)});
    const std::optional<VaultFile> f = storedAs("notes.txt");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->filePath, thisMonth() + "/" + sha(bytes).left(8) + "_notes.txt");
    EXPECT_EQ(f->contentHash, sha(bytes));
    EXPECT_EQ(f->originalPath, home.file("drop/notes.txt"));
    // Searches the workspace's catalog and not the store's own list, so it also proves that the
    // new record was saved.
    const std::optional<CatalogFile> entry = [&]() -> std::optional<CatalogFile> {
        for (const CatalogFile& e : ws.catalog().files)
            if (e.id == f->id) return e;
        return std::nullopt;
    }();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->filePath, f->filePath);
    EXPECT_EQ(entry->fileHash, sha(bytes));
    EXPECT_EQ(store.lastImportedIDs(), QList<qint64>{f->id});
}

TEST_F(VaultIngestTest, ContentAlreadyInTheVaultOrATakenNameIsADuplicate)
{
    const ManualClock clock(QDateTime(QDate(2023, 3, 9), QTime(12, 0)));
    // Stored under another month and not catalogued.
    const QByteArray stored = "stored before";
    ws.write("vault/2021/07/" + VaultWorkspace::storedName(stored, "before.txt"), stored);
    // The destination's name already taken by other bytes.
    const QByteArray taken = "name taken";
    // Here only the name fits the content about to be dropped: its digits come from "name taken",
    // but the file holds "other bytes".
    const QString destination = ws.write("vault/2023/03/" + VaultWorkspace::storedName(taken, "taken.txt"), "other bytes");

    struct Case {
        QString name;
        QByteArray bytes;
    };
    // Both cases would be placed in 2023/03. The first one is a duplicate because of a file in
    // 2021/07, so the check has to look beyond the destination folder; the second is one because
    // its destination is occupied.
    for (const Case& c : {Case{"before.txt", stored}, Case{"taken.txt", taken}}) {
        const QString source = dropped(c.name, c.bytes);
        const auto outcome =
            VaultManager::ingestToDisk(source, 1, sha(c.bytes), ws.root(), IngestMode::copy, AppLanguage::en, *services, clock);
        EXPECT_EQ(outcome, VaultManager::IngestDiskOutcome(Duplicate{c.name})) << c.name.toStdString();
    }
    // The occupied name gets no second file beside it, and before.txt was not copied in; the next
    // check shows that the old bytes were not overwritten.
    EXPECT_EQ(entriesOf(ws.path("vault/2023/03")), QStringList{VaultWorkspace::storedName(taken, "taken.txt")});
    EXPECT_EQ(Fixtures::readFile(destination), "other bytes");
    EXPECT_FALSE(ws.exists("workplace"));
}

TEST_F(VaultIngestTest, APhotosKeywordsGoIntoTheStoredCopyOnly)
{
    // The two keywords differ only in case. They come out as one tag, in the spelling that was
    // first.
    const QString photo = droppedPhoto("beach.jpg", {"Holiday", "holiday"});
    const QByteArray before = Fixtures::readFile(photo);

    // The standard services replace the fixture's here, so the keywords are really written into
    // the copy and can be read back from it.
    const auto outcome = VaultManager::ingestToDisk(photo, 1, sha(before), ws.root(), IngestMode::copy, AppLanguage::en,
                                                    *VaultServices::standard());

    const auto* imported = std::get_if<Imported>(&outcome);
    ASSERT_TRUE(imported);
    ASSERT_EQ(imported->tags, QStringList{"Holiday"});
    EXPECT_EQ(EXIFManager::read(imported->file.physicalURL).keywords, QStringList{"Holiday"});
    EXPECT_NE(Fixtures::readFile(imported->file.physicalURL), before);
    // The source is untouched; the record describes the bytes that were dropped.
    EXPECT_EQ(Fixtures::readFile(photo), before);
    EXPECT_EQ(EXIFManager::read(photo).keywords, (QStringList{"Holiday", "holiday"}));
    // The hash was computed before the keywords were written, so it no longer describes the stored
    // bytes. Record and filename keep the hash of the dropped file, by which the same photo can be
    // recognised when it is dropped again.
    EXPECT_EQ(imported->file.contentHash, sha(before));
    EXPECT_EQ(imported->file.byteSize, before.size());
    EXPECT_EQ(imported->file.filename.left(8), sha(before).left(8));
}

TEST_F(VaultIngestTest, APhotoWithoutTagsKeepsItsMetadata)
{
    const QString photo = droppedPhoto("plain.jpg");
    const QByteArray before = Fixtures::readFile(photo);
    const auto outcome =
        VaultManager::ingestToDisk(photo, 1, sha(before), ws.root(), IngestMode::copy, AppLanguage::en, *services);
    const auto* imported = std::get_if<Imported>(&outcome);
    ASSERT_TRUE(imported);
    ASSERT_TRUE(imported->tags.isEmpty());
    // With no tags the keyword service is not called at all, and the stored copy stays identical
    // to the source byte for byte.
    EXPECT_EQ(holding->keywordCalls, 0);
    EXPECT_EQ(Fixtures::readFile(imported->file.physicalURL), before);
}

TEST_F(VaultIngestTest, APackageIsCopiedWholeWithoutItsLinks)
{
    const QString pages = home.file("drop/Draft.pages");
    ASSERT_TRUE(Fixtures::writeFile(pages + "/Index/Document.iwa", "iwa bytes"));
    ASSERT_TRUE(Fixtures::writeFile(pages + "/Data/notes.txt", "data"));
    ASSERT_TRUE(Fixtures::writeFile(pages + "/.meta", "meta"));
    // A link that points out of the package. Its target is written on the next line, so the link
    // is valid when the package is copied and is not left out merely for being broken.
    ASSERT_TRUE(QFile::link(home.file("drop/secret.txt"), pages + "/outside"));
    ASSERT_TRUE(Fixtures::writeFile(home.file("drop/secret.txt"), "secret"));
    const QString hash = *VaultScanner::sha256File(pages);

    const auto outcome = VaultManager::ingestToDisk(pages, 3, hash, ws.root(), IngestMode::copy, AppLanguage::en, *services);

    const auto* imported = std::get_if<Imported>(&outcome);
    ASSERT_TRUE(imported);
    const QString copy = imported->file.physicalURL;
    EXPECT_TRUE(QFileInfo(copy).isDir());
    EXPECT_EQ(Fixtures::readFile(copy + "/Index/Document.iwa"), "iwa bytes");
    EXPECT_EQ(Fixtures::readFile(copy + "/Data/notes.txt"), "data");
    EXPECT_EQ(Fixtures::readFile(copy + "/.meta"), "meta");
    // exists() follows links and reports a broken one as absent, so isSymLink() is needed to
    // notice a link that was copied as a link.
    EXPECT_FALSE(QFileInfo(copy + "/outside").exists() || QFileInfo(copy + "/outside").isSymLink());
    EXPECT_EQ(imported->file.contentHash, hash);
    // A folder package is recorded with size 0, not with the sum of the files inside it.
    EXPECT_EQ(imported->file.byteSize, 0);
    // Only the owner's bits are compared, so the rights of group and others do not matter. The
    // owner needs all three to list, enter and change the copied folder.
    const QFileDevice::Permissions wanted = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    EXPECT_EQ(QFileInfo(copy).permissions() & wanted, wanted);
    // In copy mode the dropped package stays where it was.
    EXPECT_TRUE(QFileInfo::exists(pages + "/Index/Document.iwa"));
}

TEST_F(VaultIngestTest, ANoteThatCannotBeWrittenFailsThePlacementAndTheCopyStays)
{
    const QByteArray alpha = "alpha text";
    const QByteArray beta = "beta text";
    const QString betaName = VaultWorkspace::storedName(beta, "b.txt");
    // The second job's note has a folder in its place.
    ASSERT_TRUE(QDir().mkpath(ws.path(VaultPaths::markdownRelative(2, betaName))));
    // The ids are chosen by hand. The blocked path above was built from id 2 and the stored name
    // of b.txt, so it has to change together with the second job, or its note would be written
    // without trouble.
    const QList<VaultManager::IngestJob> jobs{{dropped("a.txt", alpha), 1, sha(alpha)}, {dropped("b.txt", beta), 2, sha(beta)}};

    const QList<VaultManager::IngestDiskOutcome> outcomes =
        QCoro::waitFor(VaultManager::ingestDiskBatch(jobs, ws.root(), IngestMode::copy, AppLanguage::en, services));

    // Each job has its outcome at its own position, and the failure of the second leaves the first
    // one's result intact.
    ASSERT_EQ(outcomes.size(), 2);
    EXPECT_TRUE(std::holds_alternative<Imported>(outcomes[0]));
    const auto* failed = std::get_if<Failed>(&outcomes[1]);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->name, "b.txt");
    EXPECT_TRUE(failed->reason.contains(VaultPaths::markdownRelative(2, betaName))) << failed->reason.toStdString();
    // The copy is present although the note failed, so the file is placed before its note is
    // written and is not taken back afterwards.
    EXPECT_TRUE(entriesOf(ws.path(thisMonth())).contains(betaName));
    EXPECT_TRUE(QCoro::waitFor(VaultManager::ingestDiskBatch({}, ws.root(), IngestMode::copy, AppLanguage::en, services)).isEmpty());
}

TEST_F(VaultIngestTest, APlacementFailureStaysVisibleAfterTheRescan)
{
    VaultManager& store = openStore();
    const QByteArray beta = "beta text";
    // In a new store the second dropped file gets id 2, so this folder blocks the note of b.txt
    // and leaves that of a.txt alone.
    ASSERT_TRUE(QDir().mkpath(ws.path(VaultPaths::markdownRelative(2, VaultWorkspace::storedName(beta, "b.txt")))));

    ingest({dropped("a.txt", "alpha text"), dropped("b.txt", beta)});

    EXPECT_TRUE(storedAs("a.txt"));
    // Only the file that went through is reported; the failed one appears in the error, which
    // contains its id as part of the note's name.
    EXPECT_EQ(store.lastImportedIDs(), QList<qint64>{1});
    ASSERT_TRUE(store.lastError());
    EXPECT_TRUE(store.lastError()->contains("file_2_")) << store.lastError()->toStdString();
    EXPECT_FALSE(store.isScanning());

    // A run that imports nothing reports it too, and a later good run clears it.
    const QByteArray gamma = "gamma text";
    // Read before the drop, because the blocked path has to contain the very id that the coming
    // run will hand out.
    const qint64 next = store.nextFileId();
    ASSERT_TRUE(QDir().mkpath(ws.path(VaultPaths::markdownRelative(next, VaultWorkspace::storedName(gamma, "c.txt")))));
    ingest({dropped("c.txt", gamma)});
    ASSERT_TRUE(store.lastError());
    EXPECT_TRUE(store.lastError()->contains(QStringLiteral("file_%1_").arg(next)));
    ingest({dropped("d.txt", "delta text")});
    EXPECT_EQ(store.lastError(), std::nullopt);
}

TEST_F(VaultIngestTest, IngestsRunOneAfterTheOther)
{
    VaultManager& store = openStore();
    // Makes the keyword write block, which keeps a run inside its placement step until release()
    // is called.
    holding->holdKeywords = true;
    QList<QList<qint64>> published;
    QObject::connect(&store, &VaultManager::lastImportedIDsChanged, [&](const QList<qint64>& ids) { published.append(ids); });

    // The photo needs a tag: without one the keyword service is not called, nothing would be held,
    // and the wait below would fail.
    QCoro::Task<> first = store.ingest({droppedPhoto("first.jpg", {"Holiday"})});
    QCoro::Task<> second = store.ingest({dropped("second.txt", "second text")});
    ASSERT_TRUE(holding->waitUntilHeld());
    // The first sits in its placement: the second has not even hashed its file.
    idle(300);
    EXPECT_FALSE(storedAs("second.txt"));
    // The single entry is the photo's own copy, which is already in place when its keywords are
    // written.
    EXPECT_EQ(entriesOf(ws.path(thisMonth())).size(), 1);
    EXPECT_TRUE(published.isEmpty());
    holding->release();

    // Only the second task is waited for; finding the first one ready afterwards shows that they
    // ran in order.
    QCoro::waitFor(std::move(second));
    EXPECT_TRUE(first.isReady());
    // The empty list in the middle is the second run clearing the first one's result. None comes
    // before {1}, since the list was empty at the start and there was nothing to clear.
    EXPECT_EQ(published, (QList<QList<qint64>>{{1}, {}, {2}}));
    EXPECT_EQ(storedAs("first.jpg")->id, 1);
    EXPECT_EQ(storedAs("second.txt")->id, 2);
}

TEST_F(VaultIngestTest, ASecondIngestWaitsEvenWhenTheFirstImportsNothing)
{
    // Record 3 already holds this content, so the first run places nothing. It takes a shorter way
    // to its end and still has to keep the second waiting.
    const VaultFile kept = stored(3, VaultWorkspace::storedName(kHarbourText, "harbour.txt"), {"harbour"}, {}, kHarbourText);
    VaultManager& store = openStore({kept});
    QList<QList<qint64>> published;
    QObject::connect(&store, &VaultManager::lastImportedIDsChanged, [&](const QList<qint64>& ids) { published.append(ids); });
    QCoro::Task<> first = store.ingest({dropped("again.txt", kHarbourText)});
    QCoro::Task<> second = store.ingest({dropped("new.txt", "new text")});
    QCoro::waitFor(std::move(second));
    EXPECT_TRUE(first.isReady());
    // The first run's result came out before the second run began by clearing it.
    EXPECT_EQ(published, (QList<QList<qint64>>{{3}, {}, {4}}));
    // The first run skipped again.txt and the second skipped nothing, so no notice of the earlier
    // run may remain.
    EXPECT_EQ(store.lastNotice(), std::nullopt);
}

TEST_F(VaultIngestTest, ARegistrationWhileAnIngestIsPlacingTakesOtherIds)
{
    VaultManager& store = openStore();
    holding->holdKeywords = true;
    QCoro::Task<> running = store.ingest({droppedPhoto("first.jpg", {"Holiday"})});
    ASSERT_TRUE(holding->waitUntilHeld());

    const QByteArray staged = "staged notes about the harbour";
    // Describes a file that already lies in a staging folder below this month's folder, with its
    // hash, size, tags and text filled in beforehand.
    ArchiveImporter::Finding finding;
    finding.url = ws.write(thisMonth() + "/import-1/notes.txt", staged);
    finding.contentHash = sha(staged);
    finding.byteSize = staged.size();
    finding.createdAt = QDateTime::currentDateTime();
    finding.tags = {"notes"};
    finding.extractedText = QString::fromUtf8(staged);
    // This returns while the photo is still held, so a registration does not wait for a running
    // placement. If it did, the test would hang here, because release() comes later.
    EXPECT_EQ(registered({finding}), 1);
    // Id 1 went to the photo being placed.
    ASSERT_EQ(store.files().size(), 1);
    EXPECT_EQ(store.files().first().id, 2);
    holding->release();
    QCoro::waitFor(std::move(running));

    QList<qint64> ids;
    for (const VaultFile& f : store.files()) ids.append(f.id);
    // The photo is listed first although its record was added after the other one: the order
    // follows the ids, not the time of arrival.
    EXPECT_EQ(ids, (QList<qint64>{1, 2})) << storedNames().join(", ").toStdString();
    EXPECT_EQ(storedAs("first.jpg")->id, 1);
    EXPECT_EQ(store.lastImportedIDs(), QList<qint64>{1});
}

// At launch the store has no records until the first scan ends. An ingest and an archive's
// registration that arrive in the meantime wait for it: their ids start above the catalog's,
// and the catalog keeps every record and manual tag.
TEST_F(VaultIngestTest, AnIngestAndARegistrationDuringTheLaunchScanKeepEveryIdAndTag)
{
    QList<CatalogFile> entries;
    QString missingNote;
    // Writes four letters with ids 10 to 13. Each catalog entry also gets a tag of its own, "kept
    // 0" to "kept 3", which is not among the tags passed to stored(), so an entry that is lost or
    // mixed up shows.
    for (int i = 0; i < 4; ++i) {
        const QString name = QStringLiteral("letter%1.txt").arg(i);
        const QByteArray bytes = "letter number " + QByteArray::number(i);
        const VaultFile f = stored(10 + i, VaultWorkspace::storedName(bytes, name), {"Grandma", "letter"}, {}, bytes);
        entries.append(VaultWorkspace::entry(f.id, f.filePath, bytes, {"Grandma", "letter", QStringLiteral("kept %1").arg(i)}));
        // Overwritten in each round, so the note removed below is that of the last letter, id 13.
        missingNote = f.markdownPath;
    }
    // The highest entry is 13 but the counter stands at 20. Numbering from the entries alone would
    // hand out 14 a second time.
    ws.writeCatalog(entries, 20);  // ids up to 19 were handed out once
    // The scan recreates this note: it stops there, after its walk and before any write.
    QFile::remove(ws.path(missingNote));

    // The launch: a store with no records and its first refresh held.
    vm = std::make_unique<VaultManager>(ws.root(), services);
    // Has to be set before refresh() starts, so that the launch scan is caught at its first
    // extraction.
    services->holdFirstExtraction = true;
    QCoro::Task<> launch = vm->refresh();
    ASSERT_TRUE(services->waitUntilHeld());

    QCoro::Task<> ingesting = vm->ingest({dropped("new.txt", "a new letter")});
    // What an archive import has staged by the time it registers.
    const QByteArray staged = "staged from an archive";
    ArchiveImporter::Finding finding;
    finding.url = ws.write(thisMonth() + "/import-1/staged.txt", staged);
    finding.contentHash = sha(staged);
    finding.byteSize = staged.size();
    finding.createdAt = QDateTime::currentDateTime();
    finding.tags = {"archive"};
    QCoro::Task<int> registering = vm->registerExtractedFiles({finding});
    // Both wait; nothing has touched the catalog.
    EXPECT_EQ(ws.catalog().files, entries);
    EXPECT_FALSE(ingesting.isReady());
    EXPECT_FALSE(registering.isReady());
    // Must come before the waits below: the launch scan cannot end while it is held, and the other
    // two tasks wait for that scan.
    services->release();

    QCoro::waitFor(std::move(launch));
    EXPECT_EQ(QCoro::waitFor(std::move(registering)), 1);
    QCoro::waitFor(std::move(ingesting));

    const VaultCatalog after = ws.catalog();
    QMap<qint64, QStringList> tagsById;
    for (const CatalogFile& e : after.files) tagsById.insert(e.id, e.tags.value_or(QStringList()));
    // Tags are compared by id, and an entry that vanished would give an empty list and fail as
    // well.
    for (const CatalogFile& e : entries) EXPECT_EQ(tagsById.value(e.id), *e.tags) << e.id;
    QList<qint64> ids;
    for (const VaultFile& f : vm->files()) ids.append(f.id);
    ASSERT_EQ(ids.size(), 6) << storedNames().join(", ").toStdString();
    EXPECT_EQ(ids.mid(0, 4), (QList<qint64>{10, 11, 12, 13}));
    // The two new files: above every id handed out before, one id each.
    EXPECT_GE(ids[4], 20);
    EXPECT_GT(ids[5], ids[4]);
    // The keys of a QMap are sorted, so this shows at once that catalog and store hold the same
    // ids and that the store lists them in ascending order.
    EXPECT_EQ(tagsById.keys(), ids);
    ASSERT_TRUE(storedAs("new.txt"));
    EXPECT_EQ(vm->lastImportedIDs(), QList<qint64>{storedAs("new.txt")->id});
    // Picks whichever of the two new ids does not belong to new.txt; that one must be the
    // archive's file.
    const std::optional<qsizetype> at = vm->positionOf(ids[4] == storedAs("new.txt")->id ? ids[5] : ids[4]);
    ASSERT_TRUE(at);
    EXPECT_TRUE(vm->files()[*at].tags.contains("archive"));
}

TEST_F(VaultIngestTest, AnEmptyListStillCollapsesDuplicateContent)
{
    const QByteArray bytes = "the same content";
    const VaultFile a = stored(1, VaultWorkspace::storedName(bytes, "a.txt"), {"x"}, {}, bytes);
    const VaultFile b = stored(2, VaultWorkspace::storedName(bytes, "a (1).txt"), {"y"}, {}, bytes);
    VaultManager& store = openStore({a, b});

    // With nothing to import the run still rescans the vault, and the two records with equal bytes
    // are reduced to one.
    ingest({});

    ASSERT_EQ(store.files().size(), 1);
    EXPECT_EQ(store.files().first().id, 1);
    // The record with id 1 is kept. The removed copy is named without the hash digits that its
    // stored name begins with.
    EXPECT_EQ(store.recentCollapsedNames(), QStringList{"a (1).txt"});
    const QString notice = "Found 1 duplicate originals, deleted copies and kept one: a (1).txt";
    EXPECT_EQ(store.lastNotice(), notice);
    ASSERT_EQ(alert->shown.size(), 1);
    EXPECT_EQ(alert->shown.first().notice, notice);
    EXPECT_TRUE(store.lastImportedIDs().isEmpty());
    EXPECT_FALSE(store.isScanning());
}

TEST_F(VaultIngestTest, AnUncreatableWorkspaceEndsTheRunWithItsMessage)
{
    // A regular file at the path of the workspace root makes it impossible to create folders
    // there.
    ASSERT_TRUE(Fixtures::writeFile(ws.root(), "a file where the workspace should be"));
    VaultManager& store = openStore();
    ingest({dropped("a.txt", "alpha")});
    ASSERT_TRUE(store.lastError());
    EXPECT_TRUE(store.lastError()->contains(ws.root()));
    // A run that ends early still has to reset the scanning state. The failure is reported through
    // lastError() alone and raises no alert.
    EXPECT_FALSE(store.isScanning());
    EXPECT_TRUE(store.files().isEmpty());
    EXPECT_TRUE(alert->shown.isEmpty());
}

TEST_F(VaultIngestTest, TheOldContentOfAnEditedFileIsImportedAsANewFile)
{
    VaultManager& store = openStore();
    const QByteArray before = kHarbourText;
    ingest({dropped("notes.txt", before)});
    ASSERT_EQ(store.files().size(), 1);
    // Taken as a copy, because it is compared with later states after another store has been
    // opened and the file list has changed.
    const VaultFile first = store.files().first();
    const QStringList found = first.tags;
    ASSERT_FALSE(found.isEmpty());
    ASSERT_EQ(store.addTagToFiles({first.id}, "mine"), 1);

    // Edited in place where it is stored, then the store opened again.
    const QByteArray after = "The volcano erupted at dawn.\nAsh from the volcano covered the village.\n"
                             "The volcano still smokes, and the volcano museum is closed.\n";
    // The path stays the same while the bytes change, so from here on the digits in the filename
    // belong to the old content and no longer to what the file holds.
    ASSERT_TRUE(Fixtures::writeFile(first.physicalURL, after));
    VaultManager& again = openStore();
    QCoro::waitFor(again.refresh());
    ASSERT_EQ(again.files().size(), 1);
    const VaultFile edited = again.files().first();
    EXPECT_EQ(edited.id, first.id);
    EXPECT_EQ(edited.physicalURL, first.physicalURL);
    EXPECT_EQ(edited.contentHash, sha(after));
    // The tag added by hand survives the edit. The tags found in the old text are gone, because
    // they no longer fit the new text.
    EXPECT_TRUE(edited.tags.contains("mine"));
    for (const QString& t : found) EXPECT_FALSE(edited.tags.contains(t)) << t.toStdString();
    EXPECT_TRUE(CompanionNote::bodyOf(QString::fromUtf8(ws.read(edited.markdownPath))).contains("volcano"));

    // The old content dropped again is another file, beside the edited one.
    ingest({dropped("notes.txt", before)});
    // The edited file's name still begins with the old content's digits, but its record now
    // carries the new hash. The drop therefore counts as new content and gets the next id.
    EXPECT_EQ(again.lastImportedIDs(), QList<qint64>{first.id + 1});
    ASSERT_EQ(again.files().size(), 2);
    const VaultFile& kept = again.files()[0];
    const VaultFile& added = again.files()[1];
    EXPECT_EQ(kept.id, first.id);
    EXPECT_EQ(kept.physicalURL, first.physicalURL);
    EXPECT_EQ(kept.contentHash, sha(after));
    EXPECT_EQ(kept.tags, edited.tags);
    EXPECT_EQ(kept.markdownPath, edited.markdownPath);
    EXPECT_EQ(Fixtures::readFile(kept.physicalURL), after);
    EXPECT_EQ(added.id, first.id + 1);
    EXPECT_EQ(added.contentHash, sha(before));
    EXPECT_EQ(Fixtures::readFile(added.physicalURL), before);
    EXPECT_NE(added.markdownPath, kept.markdownPath);
    // A tag added by hand stays with the file it was given to and does not follow that file's
    // former content to the new record.
    EXPECT_FALSE(added.tags.contains("mine"));
    // Both files were dropped as notes.txt, so this makes sure that the second one's note did not
    // replace the first one's: the note still names the edited file's id and path.
    const CompanionNote::FrontMatter note = CompanionNote::readFrontMatter(QString::fromUtf8(ws.read(kept.markdownPath)));
    EXPECT_EQ(note.sourceFileId, first.id);
    EXPECT_EQ(note.hostedPath, kept.filePath);
}

}  // namespace
